// The viewer's sound on a loaded machine: eight sound items play together for 60 s through a
// sound server of the benchmark's own (PulseAudio, a null sink), while a busy process runs on
// every core. The server's monitor is recorded with the moment each sample was heard, and each
// item's beeps (one every half second, a tone of its own) are held against the viewer's clock:
// beeps missed, beeps with a gap, and how far from the clock they were heard.
#include "core/pm_param_block.h"
#include "tests/project/media_fixtures.h"
#include "tests/viewer/beep_check.h"
#include "tests/viewer/pulse_server.h"
#include "tests/viewer/show_project.h"
#include "viewer/lux_viewer.h"
#include "viewer/sound_decoder.h"
#include "viewer/sound_device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = CPlayClock::Clock;

constexpr int kItems = 8;
constexpr double kFileSeconds = 10.0;
// Eight tones together stay below full scale at this volume.
constexpr int32_t kVolume = 40;

// A process spinning on a core until it is ended (by its id).
class CBusyProcesses {
public:
    explicit CBusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the benchmark
                volatile uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~CBusyProcesses()
    {
        for (const pid_t child : m_children)
            kill(child, SIGKILL);
        for (const pid_t child : m_children)
            waitpid(child, nullptr, 0);
    }
    CBusyProcesses(const CBusyProcesses&) = delete;
    CBusyProcesses& operator=(const CBusyProcesses&) = delete;

private:
    std::vector<pid_t> m_children;
};

void RunFor(std::chrono::milliseconds length)
{
    const QDeadlineTimer deadline(length.count(), Qt::PreciseTimer);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_EightSoundsFor60sOnABusyMachine(benchmark::State& state)
{
    CPulseServer& server = CPulseServer::OfThisProcess();
    if (!server.IsRunning()) {
        state.SkipWithError("no sound server");
        return;
    }
    CTempFolder temp;
    CShowProject project(temp, 6000);
    std::vector<beep_check::Track> tracks;
    for (int i = 0; i < kItems; ++i) {
        const double hz = 500.0 + 400.0 * i;
        const QString path = temp.FilePath(QStringLiteral("beeps%1.wav").arg(i));
        if (!media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
                beep_check::BeepSource(hz, kFileSeconds, 48000, 2), "-c:a", "pcm_s16le", path })) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        CSoundDecoder decoder;
        decoder.Open(path, 48000, 2, false);
        // Each item loops its file (loop play mode without OUT) for the whole minute.
        Item item = CShowProject::Item(i + 1, 0, 6000, Item::MODE_SOUND, path);
        item.PlayMode = 1;
        item.Volume = kVolume;
        project.AddFace(i + 1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } }));
        project.SetItem(item);
        tracks.push_back({ hz, decoder.DurationUs(), kVolume / 100.0 });
    }
    project.SetTimes(6000, 0, 6000, false);

    for (auto _ : state) {
        CPulseRecorder recorder(server.Address());
        QString error;
        if (!recorder.Start(&error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        PmParamBlock block {};
        CLuxViewer viewer(
            ViewerOptions { true, QRect(0, 0, 320, 180) }, block, MakePulseSoundDevice(server.Address()));
        viewer.Start(nullptr);
        viewer.LoadProject(project.ProjectXmlPath(), project.WorkFolder());
        std::vector<beep_check::Span> spans;
        {
            const CBusyProcesses busy(int(std::thread::hardware_concurrency()));
            RunFor(std::chrono::milliseconds(500));
            viewer.Play();
            const CPlayClock played = viewer.Clock();
            const Clock::time_point from = Clock::now();
            RunFor(std::chrono::seconds(60));
            viewer.Pause();
            spans.push_back({ played, from, Clock::now() });
        }
        RunFor(std::chrono::milliseconds(400));
        const std::vector<int16_t> samples = recorder.Samples();
        beep_check::Result result
            = beep_check::Check(recorder, samples, spans, tracks, beep_check::kBeepEveryUs / 2);
        std::sort(result.offsetsMs.begin(), result.offsetsMs.end());
        state.counters["beeps"] = result.expected;
        state.counters["missed"] = result.missed;
        state.counters["broken"] = result.broken;
        state.counters["offset_p50_ms"]
            = result.offsetsMs.empty() ? 0.0 : result.offsetsMs[result.offsetsMs.size() / 2];
        state.counters["offset_abs_p99_ms"] = result.Percentile(99);
        state.counters["offset_abs_max_ms"] = result.Percentile(100);
        if (!result.details.isEmpty())
            std::fprintf(stderr, "%s\n", result.details.toLocal8Bit().constData());
    }
}
BENCHMARK(BM_EightSoundsFor60sOnABusyMachine)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The sound server is pointed at before the first use of the audio devices.
    CPulseServer::OfThisProcess();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
