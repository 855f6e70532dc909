// A movie that lagged behind the show's clock, then stopped: the frame shown is the one of the
// time the show stands at, whatever the decoding passed over while it followed the clock.
#include "tests/fixtures/temp_folder.h"
#include "tests/viewer/played_stream.h"

#include <QString>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The number of the frame a time shows in a movie of 30 frames a second.
int FrameAt(int64_t us)
{
    return int(us * 30 / 1'000'000);
}

// The show plays from 5 s; the decoder is held for 1.5 s while the clock runs on, as when the
// viewer's process is stopped, and let go. 50 ms later the show stops, by a pause and a seek
// or by a seek alone (the editor's seek stops the clock), back or forward of where it stopped.
TEST(MovieStreamPause, ASeekAfterALagShowsTheFrameOfItsTime)
{
    CTempFolder temp;
    for (const int keys : { 30, 300 })
        ASSERT_TRUE(MakeKeyedMovie(temp.FilePath(QStringLiteral("keys%1.mp4").arg(keys)), keys));
    struct Case {
        int keys;
        bool pauseFirst;
        int64_t seekByUs;
    } const cases[] = {
        { 30, true, -100'000 },
        { 30, true, -400'000 },
        { 30, true, -1'000'000 },
        { 300, true, -100'000 },
        { 300, true, -400'000 },
        { 300, true, -1'000'000 },
        { 30, true, 400'000 },
        { 300, true, 400'000 },
        { 30, false, -400'000 },
        { 300, false, -400'000 },
        { 30, false, 400'000 },
        { 300, false, 400'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("key frames every %1, %2 %3 us")
                         .arg(c.keys)
                         .arg(c.pauseFirst ? "paused, then sought by" : "sought while playing by")
                         .arg(c.seekByUs)
                         .toStdString());
        CPlayedStream played(temp.FilePath(QStringLiteral("keys%1.mp4").arg(c.keys)), 5'000'000);
        played.Play(300'000);
        played.held = true;
        played.Play(1'500'000);
        played.held = false;
        played.Play(50'000);
        const int64_t stoppedUs = played.ClockUs();
        // The decoding is still well behind the clock when the show stops.
        const VideoFramePtr behind = played.stream.FrameFor(stoppedUs);
        ASSERT_TRUE(behind);
        EXPECT_GE(stoppedUs - behind->sequenceUs, 500'000);
        if (c.pauseFirst)
            played.stream.Request(stoppedUs, false);
        // The editor seeks to hundredths of a second.
        const int64_t soughtUs = (stoppedUs + c.seekByUs) / 10'000 * 10'000;
        const VideoFramePtr frame = FrameWhenReady(played.stream, soughtUs);
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->sequenceUs, soughtUs);
        EXPECT_GT(frame->sequenceUs, soughtUs - CPlayedStream::kFrameUs);
        EXPECT_EQ(NumberOfKeyedFrame(frame), FrameAt(soughtUs));
    }
}

// The playhead dragged while the show stands: a time far ahead, which the decoding seeks on to,
// and before its frame has come a time back between the frame shown and that one.
TEST(MovieStreamPause, ASeekBackWhileTheDecodingGoesOnToALaterTimeShowsTheFrameOfItsTime)
{
    CTempFolder temp;
    const QString movie = temp.FilePath("keys30.mp4");
    ASSERT_TRUE(MakeKeyedMovie(movie, 30));
    for (const int64_t soughtUs : { 5'400'000, 5'200'000, 5'000'000, 4'500'000 }) {
        SCOPED_TRACE(soughtUs);
        CPlayedStream shown(movie, 2'000'000);
        // Held for 40 ms, as a drag passes a time (the decoding takes 8 ms a picture).
        for (int i = 0; i < 8; ++i) {
            shown.stream.Request(5'500'000);
            QThread::msleep(5);
        }
        const VideoFramePtr frame = FrameWhenReady(shown.stream, soughtUs);
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->sequenceUs, soughtUs);
        EXPECT_GT(frame->sequenceUs, soughtUs - CPlayedStream::kFrameUs);
        EXPECT_EQ(NumberOfKeyedFrame(frame), FrameAt(soughtUs));
    }
}

} // namespace
