// Movies in the viewer by their files' own timestamps and lengths, a movie of sound alone, and
// the movie streams of a looping show kept from lap to lap.
#include "tests/project/media_fixtures.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/played_stream.h"
#include "tests/viewer/show_project.h"
#include "viewer/movie_stream.h"
#include "viewer/play_clock.h"
#include "viewer/show_media.h"
#include "viewer/sound/sound_decoder.h"
#include "viewer/viewer_scene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// The luma in the middle of a frame (16 black, 235 white); -1 without a frame.
int MiddleLuma(const VideoFramePtr& frame)
{
    if (!frame || frame->format != CVideoFrame::Format::Yuv || frame->bitDepth != 8)
        return -1;
    const CVideoFrame::Plane& luma = frame->planes[0];
    return luma.data[ptrdiff_t(luma.stride) * (luma.height / 2) + luma.width / 2];
}

} // namespace

// Each frame where ffmpeg's reading of the file puts it, counted from the file's start as the
// file's sound is: a video track that starts a second after its sound shows its flash at two
// seconds, not at one; the item's length without OUT is the whole file's.
TEST(MovieFileTiming, FramesStandWhereTheFilesOwnTimestampsPutThem)
{
    CTempFolder temp;
    const std::vector<media_fixtures::FlashMovie> movies = media_fixtures::MakeFlashMovies(temp.Path());
    ASSERT_FALSE(movies.empty());
    for (const media_fixtures::FlashMovie& movie : movies) {
        SCOPED_TRACE(movie.path.toStdString());
        const QString& path = movie.path;
        const media_fixtures::ProbedFile probed = media_fixtures::Probe(path);
        const double flash = media_fixtures::ProbedFlashTime(path);
        ASSERT_NEAR(flash, movie.flashSeconds, 0.001);
        CMovieStream stream(path);
        ASSERT_TRUE(
            CEditorSide::WaitUntil([&] { return stream.GetState() != CMovieStream::State::Opening; }));
        ASSERT_EQ(stream.GetState(), CMovieStream::State::Ready);
        EXPECT_EQ(stream.DurationUs(), std::llround(probed.duration * 1e6));
        ItemMediaRange range;
        range.outUs = stream.DurationUs();
        stream.SetRange(range);
        const int64_t flashUs = std::llround(flash * 1e6);
        struct Moment {
            int64_t us;
            bool white;
        };
        // Forward, and back (a new start) to before the flash.
        const Moment moments[] = { { 0, false }, { flashUs - 40'000, false }, { flashUs, true },
            { flashUs + 79'000, true }, { flashUs + 160'000, false }, { flashUs - 1'000, false } };
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.us);
            const int luma = MiddleLuma(FrameWhenReady(stream, m.us));
            EXPECT_NEAR(luma, m.white ? 235 : 16, 12);
        }
    }
}

// A movie's sound counts from the file's start as its picture does: a sound track that starts a
// second after the picture is heard a second in, and the movie is as long as its whole file.
TEST(MovieFileTiming, AMoviesSoundCountsFromTheFilesStartAsItsPictureDoes)
{
    CTempFolder temp;
    const std::vector<media_fixtures::FlashMovie> movies = media_fixtures::MakeFlashMovies(temp.Path());
    ASSERT_FALSE(movies.empty());
    constexpr int kRate = 48000;
    for (const media_fixtures::FlashMovie& movie : movies) {
        SCOPED_TRACE(movie.path.toStdString());
        const QString soundStart = media_fixtures::RunFfprobe(
            { "-select_streams", "a:0", "-show_entries", "stream=start_time", "-of", "csv=p=0", movie.path });
        const double soundFrom = soundStart.toDouble() - media_fixtures::Probe(movie.path).startTime;
        CSoundDecoder decoder;
        ASSERT_TRUE(decoder.Open(movie.path, kRate, 1, true));
        EXPECT_EQ(decoder.DurationUs(), std::llround(media_fixtures::Probe(movie.path).duration * 1e6));
        decoder.Seek(0);
        std::vector<int16_t> samples;
        while (samples.size() < size_t(2 * kRate) && decoder.Decode(samples)) { }
        // The tone's first loud sample, where the file puts the sound's start (AAC fades in
        // over a frame).
        const auto loud
            = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) > 2000; });
        ASSERT_NE(loud, samples.end());
        EXPECT_NEAR(double(loud - samples.begin()) / kRate, soundFrom, 0.03);
    }
}

// A movie item whose file holds sound alone shows nothing, is no failure, holds up no frame,
// and is told once (as every file is told) that it has no picture.
TEST(MovieFileTiming, AMovieOfSoundAloneShowsNothingAndIsToldOnce)
{
    CTempFolder temp;
    const QString sound = temp.FilePath("sound_only.mp4");
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        { "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "aac", sound }));
    CShowProject project(temp);
    ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 0, 150, Item::MODE_MOVIE, sound)));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 300, 150, Item::MODE_MOVIE, sound)));
    CViewerScene scene;
    ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
    CShowMedia media;
    QStringList told;
    for (const int64_t us : { 500'000, 3'500'000, 500'000 }) {
        ASSERT_TRUE(CEditorSide::WaitUntil([&] {
            media.Update(scene, us, true);
            media.Layers(scene, us);
            return media.IsReady(scene, us);
        }));
        EXPECT_TRUE(media.Layers(scene, us).empty());
        told += media.TakeNoPicture();
        EXPECT_TRUE(media.TakeFailures().isEmpty());
    }
    EXPECT_EQ(told.join(u'|').toStdString(), sound.toStdString());
}

// A looping show comes back to its movies lap after lap: each movie's stream, with its decoder
// and threads, is opened once and sought back for the next lap, and stands at its first frame
// before the clock goes back to IN, so that the lap's first frame waits for nothing.
TEST(MovieFileTiming, ALoopingShowKeepsItsMovieStreamsFromLapToLap)
{
    CTempFolder temp;
    const QString first = temp.FilePath("first.mp4");
    const QString second = temp.FilePath("second.mp4");
    ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(first, "25", 25, { "-c:v", "libx264", "-g", "12" }));
    ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(second, "25", 25, { "-c:v", "libx264", "-g", "12" }));
    // A lap of 4 s (IN 0.5 s, OUT 4.5 s): one movie from its start, one after the first, and a
    // movie item that lies outside the play range, which the show never comes back to.
    CShowProject project(temp);
    ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
    ASSERT_TRUE(project.AddFace(2, QPolygon({ { 100, 0 }, { 200, 0 }, { 200, 100 }, { 100, 100 } })));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 0, 100, Item::MODE_MOVIE, first)));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(2, 150, 100, Item::MODE_MOVIE, second)));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(2, 500, 100, Item::MODE_MOVIE, second)));
    CViewerScene scene;
    ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
    const int32_t in = 50;
    const int32_t out = 450;
    CShowMedia media;
    const uint64_t openedBefore = CMovieStream::FilesOpened();
    const int laps = 4;
    for (int lap = 0; lap < laps; ++lap) {
        SCOPED_TRACE(lap);
        // The lap in steps of 50 ms, each shown once it is ready, as the clock plays.
        for (int64_t us = 500'000; us < 4'500'000; us += 50'000) {
            const CPlayClock clock = LoopingClockAt(in, out, us);
            ASSERT_TRUE(CEditorSide::WaitUntil([&] {
                media.Update(scene, clock);
                return media.IsReady(scene, us);
            })) << us;
        }
        // While the clock still stands before OUT, the first frame of the next lap comes.
        const CPlayClock beforeOut = LoopingClockAt(in, out, 4'490'000);
        EXPECT_TRUE(CEditorSide::WaitUntil([&] {
            media.Update(scene, beforeOut);
            return media.IsReady(scene, 500'000);
        }));
    }
    // One opening per movie item of the play range: none anew at each lap.
    EXPECT_EQ(CMovieStream::FilesOpened() - openedBefore, 2u);
}
