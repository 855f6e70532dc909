/*
 * Helpers that drive a movie stream the way the viewer does. LoopingClockAt builds a looping show
 * clock, and FrameWhenReady polls a stream until a sequence time's frame is decoded.
 * MakeKeyedMovie renders a movie whose pixels encode each frame's number, and NumberOfKeyedFrame
 * reads that number back. CPlayedStream gives its stream a callback that spins while `held` is set
 * and then sleeps a fixed time. It loops the stream over its whole length and starts its wall
 * clock only once the first frame is there; Play then polls every 5 ms against that clock and
 * gathers lag and stillness figures.
 */
#include "tests/viewer/played_stream.h"

#include "tests/project/media_fixtures.h"
#include "tests/viewer/editor_side.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

CPlayClock LoopingClockAt(int32_t in, int32_t out, int64_t timeUs, bool playing)
{
    CPlayClock clock;
    clock.SetRange(in, out);
    clock.SetLoop(true);
    clock.SeekUs(timeUs);
    if (playing)
        clock.Play(CPlayClock::Clock::now());
    return clock;
}

VideoFramePtr FrameWhenReady(CMovieStream& stream, int64_t sequenceUs)
{
    QDeadlineTimer deadline(10000);
    stream.Request(sequenceUs);
    // The request is repeated every 2 ms until the frame is ready or 10 s pass; after a timeout a
    // failure is recorded, but whatever FrameFor gives is still returned.
    while (!stream.IsReadyFor(sequenceUs) && !deadline.hasExpired()) {
        QThread::msleep(2);
        stream.Request(sequenceUs);
    }
    EXPECT_TRUE(stream.IsReadyFor(sequenceUs)) << sequenceUs;
    return stream.FrameFor(sequenceUs);
}

bool MakeKeyedMovie(const QString& path, int keys)
{
    const QString source = QStringLiteral("color=c=black:s=64x48:r=30,format=yuv420p,"
                                          "geq=lum='16+3*if(lt(Y,24),mod(N,64),floor(N/64))'"
                                          ":cb=128:cr=128");
    return media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i", source, "-frames:v", "600", "-c:v", "libx264",
        "-qp", "4", "-g", QString::number(keys), "-keyint_min", QString::number(keys), "-sc_threshold", "0",
        "-bf", "3", "-pix_fmt", "yuv420p", path });
}

int NumberOfKeyedFrame(const VideoFramePtr& frame)
{
    if (!frame || frame->format != CVideoFrame::Format::Yuv)
        return -1;
    const CVideoFrame::Plane& luma = frame->planes[0];
    // Inverts luma 16 + 3k with rounding at column 10: a value of 31 gives (31 - 16 + 1) / 3 = 5.
    // Row 10 lies in the upper band (rows below 24) and row 38 in the lower, so frame 130 reads 2
    // + 64 * 2.
    const auto band = [&luma](int row) { return (luma.data[luma.stride * row + 10] - 16 + 1) / 3; };
    return band(10) + 64 * band(38);
}

CPlayedStream::CPlayedStream(const QString& movie, int64_t fromUs, int msPerPicture)
    : stream(movie, [this, msPerPicture] {
        // While `held` is true the callback busy-waits in 1 ms steps, and only then sleeps its
        // time per picture.
        while (held.load())
            QThread::msleep(1);
        QThread::msleep(msPerPicture);
    })
{
    EXPECT_TRUE(CEditorSide::WaitUntil([&] { return stream.GetState() == CMovieStream::State::Ready; }));
    ItemMediaRange range;
    range.outUs = stream.DurationUs();
    range.loop = true;
    stream.SetRange(range);
    // The wall clock starts only after the first frame is decoded, so Play measures from a shown
    // frame and not from opening.
    FrameWhenReady(stream, fromUs);
    m_baseUs = fromUs;
    m_started = std::chrono::steady_clock::now();
}

int64_t CPlayedStream::ClockUs() const
{
    const auto elapsed = std::chrono::steady_clock::now() - m_started;
    return m_baseUs + std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

CPlayedStream::Played CPlayedStream::Play(int64_t forUs)
{
    Played played;
    const int64_t startUs = ClockUs();
    VideoFramePtr shown;
    int64_t shownSinceUs = startUs;
    for (int64_t now = startUs; now < startUs + forUs; now = ClockUs()) {
        stream.Request(now, true);
        const VideoFramePtr frame = stream.FrameFor(now);
        // A missing frame counts as an infinite lag: it never counts as caught up and dominates
        // the end figure.
        const int64_t lag = frame ? now - frame->sequenceUs : INT64_MAX;
        // Caught up means the frame is not ahead of the clock and at most three frames (100 ms)
        // behind it.
        if (played.caughtUpAfter < 0 && lag >= 0 && lag <= 3 * kFrameUs)
            played.caughtUpAfter = now - startUs;
        if (now >= startUs + forUs - 500'000)
            played.worstLagAtTheEnd = std::max(played.worstLagAtTheEnd, lag);
        if (frame != shown) {
            played.wentBack = played.wentBack || (shown && frame && frame->sequenceUs < shown->sequenceUs);
            shown = frame;
            shownSinceUs = now;
        }
        // Stillness is sampled once per poll, so its resolution is about 5 ms plus the time each
        // poll takes.
        played.longestStillUs = std::max(played.longestStillUs, now - shownSinceUs);
        QThread::msleep(5);
    }
    return played;
}
