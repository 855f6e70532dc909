// A looping show's next lap, prepared before the clock goes back to IN: the first frame of a
// movie that plays on across the lap, and the pictures the lap starts with.
#include "tests/viewer/editor_side.h"
#include "tests/viewer/played_stream.h"
#include "tests/viewer/show_project.h"
#include "viewer/movie_stream.h"
#include "viewer/play_clock.h"
#include "viewer/show_media.h"
#include "viewer/viewer_scene.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// The number of the keyed movie's frame that shows at a media time (30 frames a second).
int KeyedFrameAt(int64_t mediaUs)
{
    return int(mediaUs * 3 / 100'000);
}

// Slows the media the show reads, as a loaded machine reads larger files: a setting of the
// environment for as long as it lives (made before the show's media, ended after them).
class CSlowReading {
public:
    CSlowReading(const char* name, int ms)
        : m_name(name)
    {
        qputenv(m_name, QByteArray::number(ms));
    }
    ~CSlowReading() { qunsetenv(m_name); }
    CSlowReading(const CSlowReading&) = delete;
    CSlowReading& operator=(const CSlowReading&) = delete;

private:
    const char* m_name;
};

} // namespace

// A movie that plays while the clock goes back to IN shows the old lap's frames up to OUT and,
// at the first render of the new lap, the lap's first frame at once: a second stream of its file
// stood there before the clock came. The item's own loop goes on in its one stream, and the
// streams are reused lap after lap (two at most per item). The show plays in real time and the
// decoding is slowed, so that a stream that seeks back at the lap cannot have that frame there.
TEST(NextLap, AMoviePlayingOnAcrossTheLapShowsTheLapsFirstFrameAtOnce)
{
    CTempFolder temp;
    const QString movie = temp.FilePath("numbered.mp4");
    // 20 s whose frames show their number, a key frame every 12 frames.
    ASSERT_TRUE(MakeKeyedMovie(movie, 12));
    struct Lap {
        const char* name;
        int32_t in, out; // the show's play range
        int32_t start, inTime, outTime; // the item's
        bool itemLoops;
    };
    const Lap cases[] = {
        { "one movie over the whole lap", 0, 250, 0, 0, 0, false },
        { "the lap starts within a key frame's group", 110, 360, 0, 0, 0, false },
        { "an item from before IN, with an IN of its own", 100, 350, 50, 150, 0, false },
        { "an item that loops by itself within the lap", 0, 250, 0, 0, 100, true },
        { "a lap shorter than the time prepared ahead", 0, 150, 0, 0, 0, false },
    };
    // Every picture of a movie stream takes 20 ms longer: a stream that seeks when the clock is
    // there already cannot have its frame in time.
    const CSlowReading slow("KALEIDRA_VIEWER_MOVIE_DELAY_MS", 20);
    constexpr int kLaps = 3;
    constexpr int64_t kStepUs = 20'000;
    // Renders fall between frames: a step of 20 ms from 5 ms past a hundredth never meets one.
    constexpr int64_t kOffsetUs = 5'000;
    // A loaded machine may pass over frames while the old lap plays; never this many.
    constexpr int64_t kLagUs = 500'000;
    for (const Lap& lap : cases) {
        SCOPED_TRACE(lap.name);
        CTempFolder folder;
        CShowProject project(folder);
        ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
        Item item = CShowProject::Item(1, lap.start, 2000, Item::MODE_MOVIE, movie);
        item.InTime = lap.inTime;
        item.OutTime = lap.outTime;
        item.PlayMode = lap.itemLoops ? 1 : 0;
        ASSERT_TRUE(project.SetItem(item));
        CViewerScene scene;
        ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
        // The item's time in its movie at a time of the show, counted on through its own loops,
        // and the frame shown there.
        const auto sequenceAt = [&lap](int64_t showUs) {
            return HundredthsToUs(lap.inTime) + showUs - HundredthsToUs(lap.start);
        };
        const auto frameAt = [&lap, &sequenceAt](int64_t showUs) {
            const int64_t intoMovie = sequenceAt(showUs) - HundredthsToUs(lap.inTime);
            const int64_t span = HundredthsToUs(lap.outTime - lap.inTime);
            return KeyedFrameAt(HundredthsToUs(lap.inTime) + (lap.itemLoops ? intoMovie % span : intoMovie));
        };
        const int64_t lapUs = HundredthsToUs(lap.in) + kOffsetUs;
        const int64_t outUs = HundredthsToUs(lap.out);
        CShowMedia media;
        const uint64_t openedBefore = CMovieStream::FilesOpened();
        // The show stands at IN until its first frame is there, and plays.
        ASSERT_TRUE(CEditorSide::WaitUntil([&] {
            media.Update(scene, LoopingClockAt(lap.in, lap.out, lapUs, false));
            return media.IsReady(scene, lapUs);
        }));
        for (int laps = 0; laps < kLaps; ++laps) {
            SCOPED_TRACE(laps);
            const auto lapStarted = std::chrono::steady_clock::now();
            for (int64_t us = lapUs; us < outUs; us += kStepUs) {
                const auto due = lapStarted + std::chrono::microseconds(us - lapUs);
                while (std::chrono::steady_clock::now() < due)
                    QThread::msleep(1);
                const CPlayClock clock = LoopingClockAt(lap.in, lap.out, us);
                ASSERT_TRUE(CEditorSide::WaitUntil([&] {
                    media.Update(scene, clock);
                    return media.IsReady(scene, us);
                })) << us;
                // The old lap plays to its end: a frame of its time, none after it, none of the
                // next lap.
                const std::vector<FaceLayer> layers = media.Layers(scene, us);
                ASSERT_EQ(layers.size(), 1u) << us;
                EXPECT_LE(layers[0].frame->sequenceUs, sequenceAt(us)) << us;
                EXPECT_GT(layers[0].frame->sequenceUs, sequenceAt(us) - kLagUs) << us;
            }
            // The first render after the clock went back to IN: the lap's first frame, at once.
            media.Update(scene, LoopingClockAt(lap.in, lap.out, lapUs));
            const std::vector<FaceLayer> layers = media.Layers(scene, lapUs);
            ASSERT_EQ(layers.size(), 1u);
            EXPECT_EQ(NumberOfKeyedFrame(layers[0].frame), frameAt(lapUs));
            EXPECT_TRUE(media.IsReady(scene, lapUs));
        }
        // Two streams for the item at most, kept from lap to lap.
        EXPECT_LE(CMovieStream::FilesOpened() - openedBefore, 2u);
    }
}

// The pictures the next lap starts with are read and handed to the renderer to upload before the
// clock goes back to IN, as those of the items to come in the lap are; what starts after OUT is
// never shown and not asked for.
TEST(NextLap, ThePicturesTheLapStartsWithAreUploadedAhead)
{
    CTempFolder temp;
    CShowProject project(temp);
    ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
    ASSERT_TRUE(project.AddFace(2, QPolygon({ { 100, 0 }, { 200, 0 }, { 200, 100 }, { 100, 100 } })));
    // A lap from 1 s to 4 s: face 1 changes from one picture to another at 2.5 s and back at
    // the lap; face 2 shows a picture from before IN, one from 3.5 s to OUT and one after OUT.
    ASSERT_TRUE(project.SetItem(
        CShowProject::Item(1, 100, 150, Item::MODE_IMAGE, WriteSolidPicture(temp, "first.png", Qt::red))));
    ASSERT_TRUE(project.SetItem(
        CShowProject::Item(1, 250, 150, Item::MODE_IMAGE, WriteSolidPicture(temp, "second.png", Qt::green))));
    ASSERT_TRUE(project.SetItem(
        CShowProject::Item(2, 50, 100, Item::MODE_IMAGE, WriteSolidPicture(temp, "early.png", Qt::blue))));
    ASSERT_TRUE(project.SetItem(
        CShowProject::Item(2, 350, 50, Item::MODE_IMAGE, WriteSolidPicture(temp, "last.png", Qt::cyan))));
    ASSERT_TRUE(project.SetItem(
        CShowProject::Item(2, 420, 100, Item::MODE_IMAGE, WriteSolidPicture(temp, "after.png", Qt::white))));
    CViewerScene scene;
    ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
    CShowMedia media;
    const auto ahead = [&](const CPlayClock& clock) {
        QStringList items;
        for (const CShowMedia::PictureAhead& picture : media.PicturesAhead(scene, clock))
            items << QStringLiteral("%1@%2").arg(picture.faceNo).arg(picture.start);
        return items.join(u' ').toStdString();
    };
    struct Moment {
        int64_t us;
        const char* ahead; // the soonest first
    };
    const Moment moments[] = {
        // Within the lap: the change at 2.5 s and the last picture at 3.5 s.
        { 2'000'000, "1@250 2@350" },
        // 1 s before OUT: the lap's first pictures (face 2's from before IN) after the last one.
        { 3'000'000, "2@350 1@100 2@50" },
        // The one after OUT is not among them.
        { 3'500'000, "1@100 2@50" },
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.us);
        const CPlayClock clock = LoopingClockAt(100, 400, moment.us);
        std::string shown;
        EXPECT_TRUE(CEditorSide::WaitUntil([&] {
            media.Update(scene, clock);
            shown = ahead(clock);
            return shown == moment.ahead;
        })) << shown;
    }
}

// Near OUT, what this lap still shows is read before the pictures the next lap starts with,
// however many those are: each reading is slowed, so the loader's threads take one batch after
// another in the order the pictures are due.
TEST(NextLap, APictureThisLapStillShowsIsReadBeforeThoseOfTheNextLap)
{
    const CSlowReading slow("KALEIDRA_VIEWER_PICTURE_DELAY_MS", 1000);
    CShowMedia media;
    CTempFolder temp;
    CShowProject project(temp);
    ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
    ASSERT_TRUE(project.AddFace(2, QPolygon({ { 100, 0 }, { 200, 0 }, { 200, 100 }, { 100, 100 } })));
    // A lap of 10 s: face 1 starts the lap with twelve pictures a tenth of a second each, face 2
    // shows one from 9.95 s to OUT.
    constexpr int kLapPictures = 12;
    for (int n = 0; n < kLapPictures; ++n) {
        const QString name = QStringLiteral("lap%1.png").arg(n);
        ASSERT_TRUE(project.SetItem(CShowProject::Item(
            1, 10 * n, 10, Item::MODE_IMAGE, WriteSolidPicture(temp, name, QColor(20 * n, 0, 0)))));
    }
    ASSERT_TRUE(project.SetItem(
        CShowProject::Item(2, 995, 5, Item::MODE_IMAGE, WriteSolidPicture(temp, "last.png", Qt::green))));
    CViewerScene scene;
    ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
    // The show stands 0.1 s before OUT.
    const CPlayClock clock = LoopingClockAt(0, 1000, 9'900'000, false);
    int lapPicturesRead = -1;
    ASSERT_TRUE(CEditorSide::WaitUntil([&] {
        media.Update(scene, clock);
        const std::vector<CShowMedia::PictureAhead> ahead = media.PicturesAhead(scene, clock);
        if (std::none_of(ahead.begin(), ahead.end(), [](const auto& picture) { return picture.faceNo == 2; }))
            return false;
        lapPicturesRead = int(ahead.size()) - 1;
        return true;
    }));
    // The threads took the first pictures the moment they were asked for, and next the one
    // this lap still shows (with a few of the lap's beside it); never all of the lap's first.
    EXPECT_LT(lapPicturesRead, kLapPictures);
}
