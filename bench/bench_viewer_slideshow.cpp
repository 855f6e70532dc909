// A slideshow on the output program: 20 photos of 6 to 48 megapixels (JPEG, and one of each size
// as PNG), 2 s each, on four faces of a 1920 x 1080 show whose changes come every half second
// and a fifth face that shows the first face's photos through LINK items,
// drawn by Mesa's software renderer (run in a virtual display). For each change it tells how long
// before its start the picture was read and uploaded, and the frames a face showed black (its
// picture missing) or stale (the picture before); the goal is every picture ready ahead of its
// start.
#include "bench/bench_viewer_slideshow.h"
#include "bench/bench_viewer_show.h"

#include "platform/mem_mapped.h"
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/process_memory.h"
#include "viewer/face_renderer.h"
#include "viewer/lux_viewer.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = std::chrono::steady_clock;

constexpr int kFaces = 4;
constexpr int kPhotosPerFace = 5;
// A fifth face in the middle shows face 1's photos through LINK items.
constexpr int32_t kLinkFace = 5;
constexpr int32_t kItemHundredths = 200;
constexpr int32_t kFirstStart = 200;
constexpr int32_t kFaceOffset = 50; // the faces change half a second apart

bool g_missed = false;

// The 20 photos: 6, 12, 24, 35 and 48 megapixels in turn, every fifth one a PNG.
QStringList MakePhotos(const QString& folder)
{
    const QSize sizes[] = { { 3000, 2000 }, { 4000, 3000 }, { 6000, 4000 }, { 7200, 4800 }, { 8000, 6000 } };
    QStringList paths;
    for (int index = 0; index < kFaces * kPhotosPerFace; ++index) {
        const bool png = index % 5 == index / 5 % 5;
        const QString path = folder + QStringLiteral("/photo%1.%2").arg(index).arg(png ? "png" : "jpg");
        const QSize size = sizes[index % 5];
        if (!(png ? large_pictures::WritePng(path, size) : large_pictures::WriteJpeg(path, size)))
            return {};
        paths << path;
    }
    return paths;
}

QString MakeProject(const QString& work, const QStringList& photos)
{
    QDir().mkpath(work + QStringLiteral("/show/Channel_1"));
    const QString projectXml = work + QStringLiteral("/show/show.xml");
    CProjectFolderStore store;
    if (!store.CreateProject(projectXml, work, 6000))
        return {};
    store.SetFolder(work);
    store.OpenProject(projectXml, 1);
    for (int32_t no = 1; no <= kFaces; ++no) {
        QDir().mkpath(work + QStringLiteral("/show/Channel_1/Face_%1").arg(no));
        store.AddFace(ToFaceXmlRecord(ShowFace(no)));
        for (int32_t photo = 0; photo < kPhotosPerFace; ++photo) {
            Item item;
            item.Channel = 1;
            item.FaceNo = no;
            item.Start = kFirstStart + (no - 1) * kFaceOffset + photo * kItemHundredths;
            item.PlayTime = kItemHundredths;
            item.Mode = Item::MODE_IMAGE;
            item.FilePath = photos[(no - 1) * kPhotosPerFace + photo];
            ItemXmlRecord entry;
            ToItemXmlRecord(item, entry);
            store.SetItem(no, entry);
        }
    }
    tagTL_FACE_DATA linkFace = ShowFace(kLinkFace);
    linkFace.X = { 660, 1260, 1240, 680 };
    linkFace.Y = { 370, 360, 720, 710 };
    QDir().mkpath(work + QStringLiteral("/show/Channel_1/Face_%1").arg(kLinkFace));
    store.AddFace(ToFaceXmlRecord(linkFace));
    for (int32_t photo = 0; photo < kPhotosPerFace; ++photo) {
        Item link;
        link.Channel = 1;
        link.FaceNo = kLinkFace;
        link.Start = kFirstStart + photo * kItemHundredths;
        link.PlayTime = kItemHundredths;
        link.Mode = Item::MODE_LINK;
        link.LinkFaceNo = 1;
        ItemXmlRecord entry;
        ToItemXmlRecord(link, entry);
        store.SetItem(kLinkFace, entry);
    }
    return projectXml;
}

// One change of a face's picture: when its picture was read and uploaded (show time), the
// picture, and the frames drawn while it was due that showed no picture or another one.
struct Change {
    int64_t readyUs = -1;
    uint64_t serial = 0;
    int64_t black = 0;
    int64_t stale = 0;
};

void BM_Slideshow20PhotosOn4Faces(benchmark::State& state)
{
    double loads[3] = {};
    getloadavg(loads, 3);
    QTemporaryDir folder;
    const QStringList photos = MakePhotos(folder.path());
    const QString projectXml = photos.isEmpty() ? QString() : MakeProject(folder.filePath("work"), photos);
    if (projectXml.isEmpty()) {
        g_missed = true;
        state.SkipWithError("cannot make the photos and the project");
        return;
    }
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!MakeContextCurrent(context, surface)) {
        g_missed = true;
        state.SkipWithError("no OpenGL context (run in a virtual display)");
        return;
    }
    const QSize size(1920, 1080);
    QOpenGLFramebufferObject target(size);
    target.bind();
    CFaceRenderer renderer;
    if (!renderer.Initialize()) {
        g_missed = true;
        state.SkipWithError(qPrintable(renderer.LastError()));
        return;
    }
    CMemMapped memory;
    auto* block = static_cast<PmParamBlock*>(
        memory.Create(sizeof(PmParamBlock), QStringLiteral("bench-slideshow-%1").arg(::getpid())));
    ViewerOptions options;
    options.rect = QRect(QPoint(0, 0), size);
    CLuxViewer viewer(options, *block);
    viewer.LoadProject(projectXml, folder.filePath("work"));

    std::map<std::pair<int32_t, int32_t>, Change> changes;
    int64_t lastEndUs = 0;
    for (const tagTL_FACE_DATA& face : viewer.Scene().Faces()) {
        for (const Item& item : face.Items) {
            changes[{ face.No, item.Start }];
            lastEndUs = std::max(lastEndUs, int64_t(item.Start + item.PlayTime) * 10000);
        }
    }
    std::vector<double> frameMs;
    const int64_t residentBefore = process_memory::StatusBytes("VmRSS");
    process_memory::ResetPeak();
    for (auto _ : state) {
        viewer.Play();
        while (viewer.Clock().TimeUs() < lastEndUs) {
            const auto start = Clock::now();
            viewer.Tick();
            viewer.Draw(renderer, size, QRectF(QPointF(0, 0), QSizeF(size)));
            context.functions()->glFinish();
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            const int64_t showUs = viewer.Clock().TimeUs();
            // A picture to come counts as ready once read and uploaded whole.
            for (const CShowMedia::PictureAhead& ahead : viewer.PicturesAhead()) {
                Change& change = changes[{ ahead.faceNo, ahead.start }];
                if (change.readyUs < 0 && renderer.HasUploaded(ahead.frame->serial)) {
                    change.readyUs = showUs;
                    change.serial = ahead.frame->serial;
                }
            }
            // What each face shows now against what it is due to show.
            const std::vector<FaceLayer> layers = viewer.Layers();
            for (const tagTL_FACE_DATA& face : viewer.Scene().Faces()) {
                const Item* due = CViewerScene::ItemAt(face, int32_t(showUs / 10000));
                if (!due)
                    continue;
                Change& change = changes[{ face.No, due->Start }];
                const auto shown = std::find_if(layers.begin(), layers.end(),
                    [&face](const FaceLayer& layer) { return layer.faceNo == face.No; });
                if (shown == layers.end()) {
                    ++change.black;
                } else if (change.serial == 0) {
                    // Not ready ahead: ready when it first shows.
                    change.readyUs = showUs;
                    change.serial = shown->frame->serial;
                } else if (shown->frame->serial != change.serial) {
                    ++change.stale;
                }
            }
        }
    }
    // Each change's lead: how long before its start its picture was ready.
    std::vector<double> leadsMs;
    int64_t black = 0;
    int64_t stale = 0;
    int missed = 0;
    for (const auto& [key, change] : changes) {
        const double leadMs
            = change.readyUs < 0 ? -1e9 : double(int64_t(key.second) * 10000 - change.readyUs) / 1000.0;
        std::printf(
            "face %d at %5.2f s: ready %s%7.0f ms before its start, %lld black and %lld stale frames\n",
            key.first, key.second / 100.0, leadMs > 0 ? " " : "!", leadMs,
            static_cast<long long>(change.black), static_cast<long long>(change.stale));
        leadsMs.push_back(leadMs);
        black += change.black;
        stale += change.stale;
        missed += leadMs <= 0 || change.black > 0 || change.stale > 0 ? 1 : 0;
    }
    std::sort(leadsMs.begin(), leadsMs.end());
    std::sort(frameMs.begin(), frameMs.end());
    double after[3] = {};
    getloadavg(after, 3);
    // The pictures' memory against the loader's budget, and the process's growth while it played.
    const CPictureLoader::Memory pictureMemory = viewer.Media().PictureMemory();
    const double pictureMb = double(pictureMemory.peakBytes) / (1 << 20);
    const double budgetMb = double(pictureMemory.budgetBytes) / (1 << 20);
    const double processMb = double(process_memory::StatusBytes("VmHWM") - residentBefore) / (1 << 20);
    state.counters["picture_memory_peak_mb"] = pictureMb;
    state.counters["picture_budget_mb"] = budgetMb;
    state.counters["process_growth_peak_mb"] = processMb;
    state.counters["changes"] = double(changes.size());
    state.counters["changes_missed"] = missed;
    state.counters["lead_min_ms"] = leadsMs.empty() ? 0 : leadsMs.front();
    state.counters["lead_p50_ms"] = leadsMs.empty() ? 0 : leadsMs[leadsMs.size() / 2];
    state.counters["frames_black"] = double(black);
    state.counters["frames_stale"] = double(stale);
    state.counters["frames"] = double(frameMs.size());
    state.counters["frame_p50_ms"] = frameMs.empty() ? 0 : frameMs[frameMs.size() / 2];
    state.counters["frame_p99_ms"]
        = frameMs.empty() ? 0 : frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
    state.counters["load_before"] = loads[0];
    state.counters["load_after"] = after[0];
    std::printf(
        "slideshow: %d of %zu changes missed their start (goal: none), lead min %.0f ms median %.0f ms, "
        "%lld black and %lld stale face frames, load %.1f before and %.1f after\n",
        missed, changes.size(), leadsMs.empty() ? 0 : leadsMs.front(),
        leadsMs.empty() ? 0 : leadsMs[leadsMs.size() / 2], static_cast<long long>(black),
        static_cast<long long>(stale), loads[0], after[0]);
    std::printf(
        "slideshow memory: pictures held and read at most %.0f MB (goal: within the budget of %.0f MB), "
        "the process grew by %.0f MB at most while it played\n",
        pictureMb, budgetMb, processMb);
    if (missed > 0 || pictureMemory.peakBytes > pictureMemory.budgetBytes)
        g_missed = true;
    target.release();
}
BENCHMARK(BM_Slideshow20PhotosOn4Faces)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

bool SlideshowMissedItsGoal()
{
    return g_missed;
}
