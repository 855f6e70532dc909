// The output program: frames of a 1920 x 1080 show with four faces, each playing a 1080p movie
// (H.264, or 10-bit ProRes 422 HQ) with a filter and a two-second entry effect, drawn by Mesa's
// software renderer (run in a virtual display: xvfb-run -a build/bench/bench_viewer), beside
// ffmpeg decoding the same four movies alone; a slideshow of photos (bench_viewer_slideshow.cpp);
// and
// the drift of the viewer's play clock against the wall clock over 60 s, measured on the program
// itself through the shared block. Every run (repetitions too) has a work folder, a shared block
// and an instance suffix of its own.
#include "bench/bench_viewer_show.h"
#include "bench/bench_viewer_slideshow.h"
#include "platform/mem_mapped.h"
#include "platform/shared_flag.h"
#include "platform/thread_cpu.h"
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "viewer/face_renderer.h"
#include "viewer/lux_viewer.h"
#include "viewer/movie_stream.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = std::chrono::steady_clock;

// The show runs ten minutes; each item loops its 12 s movie all along.
constexpr int32_t kShowHundredths = 60000;
constexpr int kClipFrames = 12 * 30;
constexpr int32_t kEntryEffectHundredths = 200;

// A name of this run's own: the process and a count of the runs in it.
QString RunName(const char* what)
{
    static int runs = 0;
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(what)).arg(::getpid()).arg(++runs);
}

double ProcessCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double ChildrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// How the movies are coded: 8-bit H.264 (a key frame every 60 frames), or 10-bit ProRes 422 HQ
// (every frame a key frame, as the material of a show often arrives).
struct MovieKind {
    const char* name;
    const char* suffix;
    const char* codec; // ffmpeg's arguments, separated by blanks
};
const MovieKind kH264 { "clip", "mp4", "-c:v libx264 -preset veryfast -crf 23 -g 60 -pix_fmt yuv420p" };
const MovieKind kProRes422Hq { "prores", "mov", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le" };

// A 12 s 1080p movie at 30 frames a second with noise, so that it is not trivial to decode.
QString MoviePath(int n, const MovieKind& kind = kH264)
{
    const QString file = Folder().filePath(QStringLiteral("%1%2.%3").arg(kind.name).arg(n).arg(kind.suffix));
    if (QFile::exists(file))
        return file;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString source
        = QStringLiteral("testsrc2=s=1920x1080:r=30:d=12,noise=alls=12:allf=t,hue=h=%1").arg(n * 70);
    QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
        source };
    arguments << QString::fromLatin1(kind.codec).split(QLatin1Char(' '));
    ffmpeg.start(QStringLiteral(KALEIDRA_FFMPEG_PATH), arguments << file);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the 1080p clip with ffmpeg\n");
        std::exit(1);
    }
    return file;
}

// The project: four faces in perspective over the canvas, each with a looping movie, a filter
// and an entry effect that runs all along. Returns the project XML's path.
QString MakeProject(int filterNo, const std::array<int32_t, 10>& params, const MovieKind& kind = kH264)
{
    const QString work = Folder().filePath(RunName("work"));
    QDir().mkpath(work + QStringLiteral("/show/Channel_1"));
    const QString projectXml = work + QStringLiteral("/show/show.xml");
    CProjectFolderStore store;
    if (!store.CreateProject(projectXml, work, kShowHundredths)) {
        std::fprintf(stderr, "cannot make the project\n");
        std::exit(1);
    }
    store.SetFolder(work);
    store.OpenProject(projectXml, 1);
    store.GetProjectXml().Loop = 1;
    store.GetProjectXml().UpdateProjectXml();
    const int effects[4] = { 5, 2, 8, 4 }; // iris, wipe, dissolve, push
    for (int32_t no = 1; no <= 4; ++no) {
        QDir().mkpath(work + QStringLiteral("/show/Channel_1/Face_%1").arg(no));
        store.AddFace(ToFaceXmlRecord(ShowFace(no)));
        Item item;
        item.Channel = 1;
        item.FaceNo = no;
        item.Start = 0;
        item.PlayTime = kShowHundredths;
        item.Mode = Item::MODE_MOVIE;
        item.FilePath = MoviePath(no, kind);
        item.PlayMode = 1;
        item.InPattern = effects[no - 1];
        // The entry effect plays over the first two seconds, as a show's would: for the rest of
        // the run each face shows its whole picture, which a neighbourhood filter then covers.
        item.InStartTime = 0;
        item.InEndTime = kEntryEffectHundredths;
        item.FilterNo = filterNo;
        item.Param = params;
        ItemXmlRecord entry;
        ToItemXmlRecord(item, entry);
        store.SetItem(no, entry);
    }
    return projectXml;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// The floor: ffmpeg decoding the four movies alone, all frames, as fast as it can. Gives the
// wall and CPU milliseconds per set of four frames.
std::pair<double, double> FfmpegFloorPerSet(const MovieKind& kind)
{
    QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostdin" };
    for (int no = 1; no <= 4; ++no)
        arguments << "-i" << MoviePath(no, kind);
    for (int no = 0; no < 4; ++no)
        arguments << "-map" << QStringLiteral("%1:v").arg(no);
    arguments << "-f"
              << "null"
              << "-";
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = ChildrenCpuMs();
    const auto start = Clock::now();
    ffmpeg.start(QStringLiteral(KALEIDRA_FFMPEG_PATH), arguments);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return { 0, 0 };
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return { wallMs / kClipFrames, (ChildrenCpuMs() - cpuBefore) / kClipFrames };
}

// What each face shows while the show plays: how far its frame lies behind the clock, the
// longest time it showed one frame, and the movie frames it passed over: those between two
// frames it showed one after the other, which a face skips while it catches up with the clock
// (or when the output draws slower than the movie runs).
class CFacePace {
public:
    void Note(const std::vector<FaceLayer>& layers, int64_t showUs, Clock::time_point now)
    {
        for (const FaceLayer& layer : layers) {
            Face& face = m_faces[layer.faceNo];
            face.lagMs.push_back(double(showUs - layer.frame->sequenceUs) / 1000.0);
            if (face.serial != layer.frame->serial) {
                // Sequence times run on across the laps of a looping item.
                if (face.serial != 0 && layer.frame->sequenceUs > face.sequenceUs)
                    face.skipped += std::max<int64_t>(
                        0, std::llround(double(layer.frame->sequenceUs - face.sequenceUs) / kFrameUs) - 1);
                ++face.shown;
                face.serial = layer.frame->serial;
                face.sequenceUs = layer.frame->sequenceUs;
                face.since = now;
            }
            face.longestMs = std::max(
                face.longestMs, std::chrono::duration<double, std::milli>(now - face.since).count());
        }
    }
    template <typename Percentile> void Report(benchmark::State& state, Percentile percentile) const
    {
        double longest = 0;
        for (const auto& [no, face] : m_faces) {
            state.counters[QStringLiteral("lag%1_p50_ms").arg(no).toStdString()]
                = percentile(face.lagMs, 0.50);
            state.counters[QStringLiteral("lag%1_p99_ms").arg(no).toStdString()]
                = percentile(face.lagMs, 0.99);
            state.counters[QStringLiteral("skipped%1").arg(no).toStdString()] = double(face.skipped);
            longest = std::max(longest, face.longestMs);
        }
        state.counters["frozen_max_ms"] = longest;
        state.counters["frames_shown"] = double(Shown());
        state.counters["frames_skipped"] = double(Skipped());
    }
    int64_t Shown() const
    {
        int64_t shown = 0;
        for (const auto& entry : m_faces)
            shown += entry.second.shown;
        return shown;
    }
    int64_t Skipped() const
    {
        int64_t skipped = 0;
        for (const auto& entry : m_faces)
            skipped += entry.second.skipped;
        return skipped;
    }

private:
    static constexpr double kFrameUs = 1e6 / 30; // the movies' frame
    struct Face {
        std::vector<double> lagMs;
        uint64_t serial = 0;
        int64_t sequenceUs = 0;
        Clock::time_point since;
        double longestMs = 0;
        int64_t shown = 0;
        int64_t skipped = 0;
    };
    std::map<int32_t, Face> m_faces;
};

// The figures of the show runs that are compared at the end, each run (repetition) in turn.
struct ShowFigures {
    double p50Ms = 0;
    double p99Ms = 0;
    int64_t shown = 0;
    int64_t skipped = 0;
    // The CPU of the decoding threads and of the whole process over ffmpeg's CPU per set of four
    // frames: per frame drawn, per set of four movie frames decoded, and the decoding per set
    // decoded with the drawing of one output frame.
    double decodeOverFloorPerDrawn = 0;
    double processOverFloorPerDrawn = 0;
    double decodeOverFloorPerDecoded = 0;
    double processOverFloorPerDecoded = 0;
    double processOverFloorOneDraw = 0;
};
std::map<std::string, std::vector<ShowFigures>> g_shows;

// The CPU the show's process spends, split by who spends it, and the movie frames decoded.
struct ShowCpu {
    double processMs = ProcessCpuMs();
    double decodingMs = platform::NamedThreadsCpuMs(CMovieStream::kThreadName);
    double drawingMs = ThreadCpuMs(); // the thread that uploads and draws (this one)
    uint64_t decoded = CMovieStream::FramesDecoded();

    ShowCpu Since(const ShowCpu& start) const
    {
        ShowCpu spent = *this;
        spent.processMs -= start.processMs;
        spent.decodingMs -= start.decodingMs;
        spent.drawingMs -= start.drawingMs;
        spent.decoded -= start.decoded;
        return spent;
    }
};

// The CPU of a show run beside ffmpeg's CPU per set of four frames (`floorCpuMs`), with `drawn`
// output frames. Per frame drawn, first: the conversions the decoding threads make show, and the
// drawing splits into the thread that uploads and draws and the rest of the process (Mesa's
// rasterizer threads, where the shaders run). A case whose faces keep up decodes every movie
// frame while one that lags passes over many without decoding them, so per frame drawn the two
// count different work: per set of four movie frames the decoders gave, as ffmpeg's floor
// counts, the decoding threads compare like with like. The whole process per set decoded also
// counts the output frames drawn between two movie frames, which this loop draws as fast as it
// can (more of them where the decoding leaves more of the machine to the drawing); with the
// drawing of one output frame per set instead, the output draws at the movies' rate.
void ReportCpu(
    benchmark::State& state, ShowFigures& figures, const ShowCpu& spent, double drawn, double floorCpuMs)
{
    const auto overFloor = [floorCpuMs](double cpuMs) { return floorCpuMs > 0 ? cpuMs / floorCpuMs : 0; };
    drawn = std::max(drawn, 1.0);
    const double sets = std::max(double(spent.decoded) / 4.0, 1.0);
    const double drawingPerFrame = (spent.processMs - spent.decodingMs) / drawn;
    state.counters["process_cpu_ms_per_frame"] = spent.processMs / drawn;
    state.counters["decode_cpu_ms_per_frame"] = spent.decodingMs / drawn;
    state.counters["draw_thread_cpu_ms_per_frame"] = spent.drawingMs / drawn;
    state.counters["other_threads_cpu_ms_per_frame"] = drawingPerFrame - spent.drawingMs / drawn;
    state.counters["process_cpu_over_floor_cpu"] = figures.processOverFloorPerDrawn
        = overFloor(spent.processMs / drawn);
    state.counters["decode_cpu_over_floor_cpu"] = figures.decodeOverFloorPerDrawn
        = overFloor(spent.decodingMs / drawn);
    state.counters["frames_decoded"] = double(spent.decoded);
    state.counters["decode_cpu_ms_per_set_decoded"] = spent.decodingMs / sets;
    state.counters["decode_cpu_per_decoded_over_floor_cpu"] = figures.decodeOverFloorPerDecoded
        = overFloor(spent.decodingMs / sets);
    state.counters["process_cpu_per_decoded_over_floor_cpu"] = figures.processOverFloorPerDecoded
        = overFloor(spent.processMs / sets);
    state.counters["process_cpu_one_draw_per_set_over_floor_cpu"] = figures.processOverFloorOneDraw
        = overFloor(spent.decodingMs / sets + drawingPerFrame);
}

// The block's time as the editor reads it, read every 2 ms by a thread of its own while the
// show plays: the longest it stood still and how often it stood still longer than 250 ms.
class CBlockTimeWatch {
public:
    explicit CBlockTimeWatch(int32_t& time)
        : m_thread([this, &time](std::stop_token stop) {
            int32_t last = platform::LoadSharedFlag(time);
            auto changed = Clock::now();
            bool counted = false;
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const int32_t now = platform::LoadSharedFlag(time);
                const auto at = Clock::now();
                if (now != last) {
                    last = now;
                    changed = at;
                    counted = false;
                }
                const double stillMs = std::chrono::duration<double, std::milli>(at - changed).count();
                m_longestMs = std::max(m_longestMs.load(), stillMs);
                if (stillMs > 250.0 && !counted) {
                    counted = true;
                    ++m_stalls;
                }
            }
        })
    {
    }

    void Report(benchmark::State& state)
    {
        m_thread.request_stop();
        m_thread.join();
        state.counters["block_time_still_max_ms"] = m_longestMs.load();
        state.counters["block_time_stalls_over_250ms"] = double(m_stalls.load());
    }

private:
    std::atomic<double> m_longestMs { 0.0 };
    std::atomic<int> m_stalls { 0 };
    std::jthread m_thread;
};

// One output frame per iteration: the block polled, the clock and the media brought to the
// time, the faces drawn into a 1920 x 1080 frame buffer and finished.
ShowFigures RenderShow(benchmark::State& state,
    int filterNo,
    const std::array<int32_t, 10>& params,
    const MovieKind& kind = kH264)
{
    const QString projectXml = MakeProject(filterNo, params, kind);
    const auto [floorMs, floorCpuMs] = FfmpegFloorPerSet(kind);
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!MakeContextCurrent(context, surface)) {
        state.SkipWithError("no OpenGL context (run in a virtual display)");
        return {};
    }
    std::printf("OpenGL: %s\n", reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    const QSize size(1920, 1080);
    QOpenGLFramebufferObject target(size);
    target.bind();
    CFaceRenderer renderer;
    if (!renderer.Initialize()) {
        state.SkipWithError(qPrintable(renderer.LastError()));
        return {};
    }

    CMemMapped memory;
    auto* block
        = static_cast<PmParamBlock*>(memory.Create(sizeof(PmParamBlock), RunName("bench-viewer-block")));
    ViewerOptions options;
    options.rect = QRect(0, 0, size.width(), size.height());
    CLuxViewer viewer(options, *block);
    viewer.LoadProject(projectXml, QFileInfo(projectXml).dir().absolutePath() + QStringLiteral("/.."));
    const auto ready = Clock::now();
    do {
        viewer.Tick();
        QThread::msleep(5);
    } while (!viewer.IsFrameReady() && Clock::now() - ready < std::chrono::seconds(20));
    viewer.Play();
    CBlockTimeWatch blockTime(block->playTime);

    std::vector<double> frameMs;
    CFacePace pace;
    const ShowCpu cpuStart;
    const auto wallStart = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        viewer.Tick();
        viewer.Draw(renderer, size, QRectF(QPointF(0, 0), QSizeF(size)));
        context.functions()->glFinish();
        const auto end = Clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        pace.Note(viewer.Layers(), viewer.Clock().TimeUs(), end);
    }
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
    blockTime.Report(state);
    const double frames = double(std::max<size_t>(frameMs.size(), 1));
    // The frame's time beside the floor; the process's CPU (below); each face's lag behind the
    // clock and the longest any face stood still.
    state.counters["frame_p50_ms"] = Percentile(frameMs, 0.50);
    state.counters["frame_p99_ms"] = Percentile(frameMs, 0.99);
    state.counters["ffmpeg_floor_ms_per_set"] = floorMs;
    state.counters["ffmpeg_floor_cpu_ms_per_set"] = floorCpuMs;
    state.counters["p50_over_floor"] = floorMs > 0 ? Percentile(frameMs, 0.50) / floorMs : 0;
    const ShowCpu spent = ShowCpu().Since(cpuStart);
    state.counters["process_cores"] = wallMs > 0 ? spent.processMs / wallMs : 0;
    ShowFigures figures { Percentile(frameMs, 0.50), Percentile(frameMs, 0.99), pace.Shown(),
        pace.Skipped() };
    ReportCpu(state, figures, spent, frames, floorCpuMs);
    pace.Report(state, &Percentile);
    return figures;
}

void BM_Show4x1080pPointFilters(benchmark::State& state)
{
    // Hue, saturation and lightness: the costliest of the filters drawn in the face shader.
    g_shows["point"].push_back(RenderShow(state, 2, { 30, 20, -10 }));
}
BENCHMARK(BM_Show4x1080pPointFilters)->Iterations(900)->Unit(benchmark::kMillisecond);

void BM_Show4x1080pProRes422Hq(benchmark::State& state)
{
    // The same show from 10-bit ProRes 422 HQ: planes of 16-bit samples, converted by the shader.
    g_shows["prores"].push_back(RenderShow(state, 2, { 30, 20, -10 }, kProRes422Hq));
}
BENCHMARK(BM_Show4x1080pProRes422Hq)->Iterations(900)->Unit(benchmark::kMillisecond);

void BM_Show4x1080pBlur(benchmark::State& state)
{
    // A blur of radius 5 texels: a pass of its own over every new frame.
    g_shows["blur"].push_back(RenderShow(state, 9, { 5 }));
}
BENCHMARK(BM_Show4x1080pBlur)->Iterations(300)->Unit(benchmark::kMillisecond);

// The viewer program plays for 60 s; its published time is compared with the wall clock. Each
// end is taken at the moment the published hundredth changes, so the reading's own step does not
// count.
void BM_PlayClockDrift60s(benchmark::State& state)
{
    qputenv("KALEIDRA_INSTANCE_SUFFIX", RunName("-bench-drift").toUtf8());
    CMemMapped memory;
    auto* block = static_cast<PmParamBlock*>(memory.Create(sizeof(PmParamBlock), PmParamBlockName()));
    QProcess viewer;
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QStringLiteral(KALEIDRA_LUXVIEWER_PATH), { "--headless", "0", "0", "640", "360" });
    if (!block || !viewer.waitForStarted(10000)) {
        state.SkipWithError("cannot start Luxviewer");
        return;
    }
    const QString projectXml = MakeProject(0, {});
    WritePmText(block->projectPath, projectXml);
    WritePmText(block->workFolder, QFileInfo(projectXml).dir().absolutePath() + QStringLiteral("/.."));
    platform::StoreSharedFlag(block->projectFlag, 1);
    const auto waitCleared = [](int32_t& flag) {
        while (platform::LoadSharedFlag(flag) != 0)
            QThread::usleep(200);
    };
    waitCleared(block->projectFlag);
    // LOOP off and OUT far away, so the clock runs straight.
    WritePmText(block->commandCells[0], u"0");
    block->commandKind = kPmCommandLoop;
    platform::StoreSharedFlag(block->commandFlag, 1);
    waitCleared(block->commandFlag);
    const auto edge = [block]() {
        const int32_t before = platform::LoadSharedFlag(block->playTime);
        int32_t now = before;
        while (now == before)
            now = platform::LoadSharedFlag(block->playTime);
        return std::make_pair(now, Clock::now());
    };
    for (auto _ : state) {
        WritePmText(block->commandCells[0], u"0");
        block->commandKind = kPmCommandSeek;
        platform::StoreSharedFlag(block->commandFlag, 1);
        waitCleared(block->commandFlag);
        block->commandKind = kPmCommandPlay;
        platform::StoreSharedFlag(block->commandFlag, 1);
        waitCleared(block->commandFlag);
        const auto [startTime, startWall] = edge();
        QThread::sleep(60);
        const auto [endTime, endWall] = edge();
        const double clockMs = (endTime - startTime) * 10.0;
        const double wallMs = std::chrono::duration<double, std::milli>(endWall - startWall).count();
        state.counters["drift_ms"] = clockMs - wallMs;
        state.counters["wall_s"] = wallMs / 1000.0;
    }
    block->commandKind = kPmCommandQuit;
    platform::StoreSharedFlag(block->commandFlag, 1);
    viewer.waitForFinished(5000);
}
BENCHMARK(BM_PlayClockDrift60s)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const std::vector<ShowFigures>& point = g_shows["point"];
    // The blur beside the point filters at both ends, run by run: at the median most blurred
    // frames show a movie frame whose blur was worked out already, so the 99th percentile and the
    // frames passed over tell what the blur costs.
    const std::vector<ShowFigures>& blur = g_shows["blur"];
    for (size_t i = 0; i < std::min(point.size(), blur.size()); ++i) {
        std::printf("blur against point filters: frame p50 %.1f against %.1f ms (%.2f), p99 %.1f against "
                    "%.1f ms (%.2f); movie frames passed over %lld of %lld against %lld of %lld\n",
            blur[i].p50Ms, point[i].p50Ms, ratio(blur[i].p50Ms, point[i].p50Ms), blur[i].p99Ms,
            point[i].p99Ms, ratio(blur[i].p99Ms, point[i].p99Ms), static_cast<long long>(blur[i].skipped),
            static_cast<long long>(blur[i].shown + blur[i].skipped), static_cast<long long>(point[i].skipped),
            static_cast<long long>(point[i].shown + point[i].skipped));
    }
    // ProRes beside H.264, each case's CPU over its own ffmpeg floor: the decoding threads and
    // the process per set of four frames decoded (the like-for-like figures), the process with one
    // output frame drawn per set, and per frame drawn.
    const std::vector<ShowFigures>& prores = g_shows["prores"];
    for (size_t i = 0; i < std::min(point.size(), prores.size()); ++i) {
        const auto pair = [&](const char* what, double ShowFigures::*figure) {
            std::printf("%s %.2f against %.2f (%.2f)", what, prores[i].*figure, point[i].*figure,
                ratio(prores[i].*figure, point[i].*figure));
        };
        std::printf("ProRes against H.264 over their floors, per frame decoded:");
        pair(" decoding threads", &ShowFigures::decodeOverFloorPerDecoded);
        pair(", process", &ShowFigures::processOverFloorPerDecoded);
        pair("; one draw per set: process", &ShowFigures::processOverFloorOneDraw);
        pair("; per frame drawn: decoding threads", &ShowFigures::decodeOverFloorPerDrawn);
        pair(", process", &ShowFigures::processOverFloorPerDrawn);
        std::printf("\n");
    }
    // The slideshow's goal: every picture ready ahead of its start.
    return SlideshowMissedItsGoal() ? 1 : 0;
}
