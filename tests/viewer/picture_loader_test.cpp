// The viewer's picture loader: readings stay within a budget of memory, the soonest first; a
// picture no longer wanted stops its reading at once; a reading never stores into an entry made
// after it for the same path.
#include "platform/picture_reader.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"
#include "viewer/picture_loader.h"
#include "viewer/show_media.h"
#include "viewer/viewer_scene.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using State = CPictureLoader::State;

// Removes the slow-disk hook however the test ends.
struct CReadHook {
    explicit CReadHook(platform::PictureReadHook hook)
    {
        platform::SetPictureReadHookForTests(std::move(hook));
    }
    ~CReadHook() { platform::SetPictureReadHookForTests({}); }
    CReadHook(const CReadHook&) = delete;
    CReadHook& operator=(const CReadHook&) = delete;
};

// Photos of the quadrants, as PNG, in the folder.
std::vector<QString> WritePngs(const CTempFolder& temp, const char* name, int count, QSize size)
{
    std::vector<QString> paths;
    for (int index = 0; index < count; ++index) {
        paths.push_back(temp.FilePath(QStringLiteral("%1%2.png").arg(QLatin1String(name)).arg(index)));
        if (!large_pictures::WritePng(paths.back(), size))
            return {};
    }
    return paths;
}

// Waits, checking the clock, until the time has gone by.
void LetTimePass(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    CEditorSide::WaitUntil([&] { return clock.elapsed() >= ms; }, int(ms) + 1000);
}

TEST(PictureLoader, PicturesNoLongerWantedStopTheirReadingsAtTheirNextStep)
{
    // Four photos of 48 megapixels as PNG, read row by row for a long while: a seek elsewhere drops
    // them in the middle, and the end of the viewer too. Each frees its thread within a fraction
    // of what one reading takes (a reading that went on would take most of it).
    CTempFolder temp;
    const std::vector<QString> paths = WritePngs(temp, "photo", 4, QSize(8000, 6000));
    ASSERT_EQ(paths.size(), 4u);
    QElapsedTimer clock;
    clock.start();
    ASSERT_FALSE(CPictureLoader::Read(paths[0], PictureNeed::Fixed(CPictureLoader::kMaxSide)).image.isNull());
    const qint64 readMs = clock.elapsed();
    for (const bool ending : { false, true }) {
        SCOPED_TRACE(ending ? "the viewer ends" : "a seek drops them");
        auto loader = std::make_unique<CPictureLoader>();
        const int threads = std::min(4, loader->ReadingThreads());
        for (size_t index = 0; index < paths.size(); ++index)
            loader->Get(paths[index], PictureNeed::Fixed(CPictureLoader::kMaxSide), int64_t(index));
        ASSERT_TRUE(CEditorSide::WaitUntil([&] { return loader->RunningReads() == threads; }, 10000));
        LetTimePass(readMs / 10);
        ASSERT_EQ(loader->RunningReads(), threads) << "still reading";
        clock.restart();
        if (ending) {
            loader.reset();
        } else {
            loader->KeepOnly({});
            ASSERT_TRUE(CEditorSide::WaitUntil([&] { return !loader->IsBusy(); }, 60000));
        }
        const qint64 stoppedMs = clock.elapsed();
        EXPECT_LT(stoppedMs, readMs / 2) << "one reading takes " << readMs << " ms";
    }
}

TEST(PictureLoader, AReadingOfAPathDroppedAndAskedForAgainStoresNothingIntoTheNewEntry)
{
    // A slow disk gives each reading its file when the test lets it, whether or not the reading
    // was told to stop meanwhile.
    CTempFolder temp;
    const QString path = temp.FilePath(QStringLiteral("picture.png"));
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    std::mutex mutex;
    std::condition_variable let;
    int started = 0;
    int released = 0;
    const CReadHook hook([&](const QString&, std::stop_token) {
        std::unique_lock lock(mutex);
        const int mine = ++started;
        let.wait(lock, [&] { return released >= mine; });
    });
    const auto startedCount = [&] {
        const std::lock_guard lock(mutex);
        return started;
    };
    const auto release = [&](int reading) {
        {
            const std::lock_guard lock(mutex);
            released = reading;
        }
        let.notify_all();
    };
    CPictureLoader loader;
    // Every reading let go however the test ends, before the loader waits for its threads.
    const auto releaseAll = qScopeGuard([&] { release(1000); });
    const PictureNeed need = PictureNeed::Fixed(CPictureLoader::kMaxSide);
    loader.Get(path, need, 0);
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return startedCount() == 1; }));
    // Dropped (a seek), the picture changed, and asked for again while the first reading holds on.
    loader.KeepOnly({});
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    loader.Get(path, need, 0);
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return startedCount() == 2; }));
    release(1);
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return loader.RunningReads() == 1; }))
        << "the old reading's end starts no other reading beside the new one";
    EXPECT_EQ(loader.Peek(path), State::Pending) << "the old reading's end tells the new entry nothing";
    release(2);
    CPictureLoader::Picture read;
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return loader.Peek(path, &read) == State::Ready; }));
    EXPECT_EQ(read.image.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(startedCount(), 2) << "read once for each entry";
}

TEST(PictureLoader, PicturesAreReadWithinTheBudgetTheSoonestFirst)
{
    // Pictures of 4 MB (1024 x 1024) with a budget of some four of them.
    CTempFolder temp;
    const std::vector<QString> paths = WritePngs(temp, "picture", 9, QSize(1024, 1024));
    ASSERT_EQ(paths.size(), 9u);
    const int64_t budget = int64_t(18) << 20;
    CPictureLoader loader(budget);
    const PictureNeed need = PictureNeed::Fixed(1024);
    const int64_t second = 1'000'000;
    // What is ready is the soonest: no picture is ready while one due before it is not.
    const auto readyUpTo = [&](size_t from, size_t to) {
        size_t ready = from;
        while (ready < to && loader.Peek(paths[ready]) == State::Ready)
            ++ready;
        for (size_t later = ready; later < to; ++later)
            EXPECT_EQ(loader.Peek(paths[later]), State::Pending) << later;
        return ready;
    };
    loader.SetShowTime(0);
    for (size_t index = 1; index < paths.size(); ++index)
        loader.Get(paths[index], need, int64_t(index) * second);
    ASSERT_TRUE(
        CEditorSide::WaitUntil([&] { return loader.IsWaitingForMemory() || !loader.IsBusy(); }, 20000));
    const size_t ready = readyUpTo(1, paths.size());
    EXPECT_GE(ready - 1, 3u) << "pictures ready";
    EXPECT_LT(ready, paths.size()) << "the budget holds some back";
    EXPECT_LE(loader.MemoryUse().peakBytes, budget);

    // The first two shown and gone: the next ones are read in their room.
    std::set<QString> kept(paths.begin() + 3, paths.end());
    loader.KeepOnly(kept);
    ASSERT_TRUE(
        CEditorSide::WaitUntil([&] { return loader.IsWaitingForMemory() || !loader.IsBusy(); }, 20000));
    EXPECT_GT(readyUpTo(3, paths.size()), ready);
    EXPECT_LE(loader.MemoryUse().peakBytes, budget);

    // A picture due sooner than all of them takes the room of the one due last.
    const size_t last = readyUpTo(3, paths.size()) - 1;
    kept.insert(paths[0]);
    loader.KeepOnly(kept);
    loader.Get(paths[0], need, second / 2);
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return loader.Peek(paths[0]) == State::Ready; }, 20000));
    EXPECT_EQ(loader.Peek(paths[last]), State::Pending) << "given up for the sooner one";
    EXPECT_EQ(loader.Peek(paths[3]), State::Ready);
    EXPECT_LE(loader.MemoryUse().peakBytes, budget);

    // A picture larger than the whole budget (64 MB) is read alone, once nothing else is held.
    const QString large = temp.FilePath(QStringLiteral("large.png"));
    ASSERT_TRUE(large_pictures::WritePng(large, QSize(4096, 4096)));
    kept.insert(large);
    loader.KeepOnly(kept);
    loader.Get(large, PictureNeed::Fixed(4096), 20 * second);
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return loader.IsWaitingForMemory(); }, 20000));
    EXPECT_EQ(loader.Peek(large), State::Pending);
    loader.KeepOnly({ large });
    CPictureLoader::Picture read;
    ASSERT_TRUE(CEditorSide::WaitUntil([&] { return loader.Peek(large, &read) == State::Ready; }, 20000));
    EXPECT_EQ(read.image.size(), QSize(4096, 4096));
    EXPECT_EQ(loader.MemoryUse().heldBytes, int64_t(4096) * 4096 * 4);
}

TEST(PictureLoader, PicturesAreAskedForEarlierWhenTheyAreReadSlowly)
{
    // Each reading takes 1.5 s more (a loaded machine, a slow disk): a picture 4 s ahead, beyond
    // the 2 s everything is prepared ahead, is read while the show stands at 0 once the first
    // reading measured how slow reading is.
    using Item = tagTL_FACE_ITEM_DATA;
    const CScopedEnv delay("KALEIDRA_VIEWER_PICTURE_DELAY_MS", "1500");
    CTempFolder temp;
    CShowProject project(temp);
    ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
    const QString first = WriteSolidPicture(temp, "first.png", Qt::red, { 40, 20 });
    const QString later = WriteSolidPicture(temp, "later.png", Qt::blue, { 40, 20 });
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 50, 100, Item::MODE_IMAGE, first)));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 400, 100, Item::MODE_IMAGE, later)));
    CViewerScene scene;
    ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
    CShowMedia media;
    ASSERT_TRUE(CEditorSide::WaitUntil(
        [&] {
            media.Update(scene, 0, false);
            return media.IsReady(scene, 500'000);
        },
        20000));
    EXPECT_TRUE(CEditorSide::WaitUntil(
        [&] {
            media.Update(scene, 0, false);
            return media.IsReady(scene, 4'000'000);
        },
        20000))
        << "the later picture was read ahead of its 4 s";
    media.Update(scene, 4'000'000, false);
    EXPECT_EQ(media.Layers(scene, 4'000'000).size(), 1u) << "shown at its start";
}

} // namespace
