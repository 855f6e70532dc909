// The viewer's sound on a loaded machine: five minutes of noise on one item and eight beep items
// play together through a sound server of the benchmark's own (PulseAudio, a null sink), while a
// busy process runs on every core. The server's monitor is recorded with the moment each sample
// was heard. The noise (left channel) is tracked every 25 ms by cross-correlation with its file:
// skips, repeats and silent stretches. The beeps (right channel; each item loops its 10 s file,
// one beep every half second, a tone of its own) are held against the viewer's clock: every beep
// whole, those at the start of a lap among them, and how far from the clock they were heard.
// Goals: no skip, repeat or silent stretch; every beep whole; offsets within 20 ms at the median
// and the 99th percentile. A goal missed or a case that errs ends the program non-zero.
#include "core/pm_param_block.h"
#include "tests/project/media_fixtures.h"
#include "tests/viewer/beep_check.h"
#include "tests/viewer/noise_tracker.h"
#include "tests/viewer/pulse_server.h"
#include "tests/viewer/show_project.h"
#include "viewer/lux_viewer.h"
#include "viewer/sound/sound_decoder.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = CPlayClock::Clock;

constexpr int kBeepItems = 8;
constexpr double kBeepFileSeconds = 10.0;
constexpr int kShowSeconds = 300;
// Eight tones together stay below full scale at this volume.
constexpr int32_t kBeepVolume = 40;
constexpr double kMostOffsetMs = beep_check::kHeardWithinUs / 1000.0;

bool g_goalMissed = false;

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

// The noise's silent stretches: runs of windows where it should play and no place matched.
int SilentStretches(const std::vector<noise_tracker::Place>& places)
{
    int stretches = 0;
    bool inStretch = false;
    for (const noise_tracker::Place& place : places) {
        const bool silent = place.heardFrame < 0;
        stretches += silent && !inStretch ? 1 : 0;
        inStretch = silent;
    }
    return stretches;
}

void Fail(benchmark::State& state, const char* what)
{
    g_goalMissed = true;
    state.SkipWithError(what);
}

void BM_NoiseAndEightBeepItemsOnABusyMachine(benchmark::State& state)
{
    CPulseServer& server = CPulseServer::OfThisProcess();
    if (!server.IsRunning())
        return Fail(state, "no sound server");
    CTempFolder temp;
    CShowProject project(temp, kShowSeconds * 100);
    const QString noise = temp.FilePath(QStringLiteral("noise.wav"));
    if (!noise_tracker::MakeNoise(noise, kShowSeconds + 2, 48000, 2, true))
        return Fail(state, "ffmpeg failed");
    const int rate = server.Rate();
    const std::vector<int16_t> noiseFile = noise_tracker::ReadLeftChannel(noise, rate);
    project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } }));
    project.SetItem(CShowProject::Item(1, 0, kShowSeconds * 100, Item::MODE_SOUND, noise));
    std::vector<beep_check::Track> tracks;
    for (int i = 0; i < kBeepItems; ++i) {
        const double hz = 500.0 + 400.0 * i;
        const QString path = temp.FilePath(QStringLiteral("beeps%1.wav").arg(i));
        if (!media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
                beep_check::BeepSource(hz, kBeepFileSeconds, 48000, 2, true), "-c:a", "pcm_s16le", path }))
            return Fail(state, "ffmpeg failed");
        CSoundDecoder decoder;
        decoder.Open(path, 48000, 2, false);
        // Each item loops its file (loop play mode without OUT) for the whole show.
        Item item = CShowProject::Item(i + 2, 0, kShowSeconds * 100, Item::MODE_SOUND, path);
        item.PlayMode = 1;
        item.Volume = kBeepVolume;
        project.AddFace(i + 2, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } }));
        project.SetItem(item);
        tracks.push_back({ hz, decoder.DurationUs(), kBeepVolume / 100.0, 1 });
    }
    project.SetTimes(kShowSeconds * 100, 0, kShowSeconds * 100, false);

    for (auto _ : state) {
        CPulseRecorder recorder(server.Address());
        QString error;
        if (!recorder.Start(&error))
            return Fail(state, error.toStdString().c_str());
        PmParamBlock block {};
        CLuxViewer viewer(
            ViewerOptions { true, QRect(0, 0, 320, 180) }, block, MakePulseSoundDevice(server.Address()));
        viewer.Start(nullptr);
        viewer.LoadProject(project.ProjectXmlPath(), project.WorkFolder());
        std::vector<beep_check::Span> spans;
        CPlayClock played;
        Clock::time_point from;
        {
            const CBusyProcesses busy(int(std::thread::hardware_concurrency()));
            RunFor(std::chrono::milliseconds(500));
            viewer.Play();
            viewer.Tick();
            played = viewer.Clock();
            from = Clock::now();
            RunFor(std::chrono::seconds(kShowSeconds) - std::chrono::milliseconds(1000));
            viewer.Pause();
            viewer.Tick();
            spans.push_back({ played, from, Clock::now() });
        }
        RunFor(std::chrono::milliseconds(400));
        const std::vector<int16_t> samples = recorder.Samples();
        beep_check::Result beeps
            = beep_check::Check(recorder, samples, spans, tracks, beep_check::kHeardWithinUs);
        const auto expected = [&](int64_t frame) {
            const CPlayClock then = played.At(recorder.TimeOfFrame(frame));
            return then.IsPlaying() ? double(then.TimeUs()) * rate / 1e6 : -1.0;
        };
        const std::vector<noise_tracker::Place> places = noise_tracker::Track(samples, noiseFile, rate,
            expected, recorder.FrameAt(from + std::chrono::milliseconds(200)),
            recorder.FrameAt(spans.back().to), rate * 30 / 1000);
        const noise_tracker::Summary summary = noise_tracker::Summarise(places, rate);
        // Skips and repeats: each matched place against the last one matched before it, as far
        // as the recording went on.
        int skips = 0, repeats = 0;
        const noise_tracker::Place* before = nullptr;
        for (const noise_tracker::Place& place : places) {
            if (place.heardFrame < 0)
                continue;
            if (before) {
                const double jump = double(place.heardFrame - before->heardFrame)
                    - double(place.recordedFrame - before->recordedFrame);
                skips += jump > noise_tracker::JumpFrames(rate) ? 1 : 0;
                repeats += jump < -noise_tracker::JumpFrames(rate) ? 1 : 0;
                if (std::abs(jump) > noise_tracker::JumpFrames(rate))
                    std::fprintf(stderr, "%s of %.2f ms at %.2f s of the recording\n",
                        jump > 0 ? "skip" : "repeat", std::abs(jump) * 1000.0 / rate,
                        double(place.recordedFrame) / rate);
            }
            before = &place;
        }
        const int silentStretches = SilentStretches(places);
        std::vector<double> offsets = beeps.offsetsMs;
        offsets.insert(offsets.end(), summary.offsetsMs.begin(), summary.offsetsMs.end());
        const double p50 = beep_check::AbsolutePercentile(offsets, 50);
        const double p99 = beep_check::AbsolutePercentile(offsets, 99);
        const CSoundEngine::Figures figures = viewer.Media().Sound().Engine()->GetFigures();
        state.counters["noise_windows"] = summary.windows;
        state.counters["skips"] = skips;
        state.counters["repeats"] = repeats;
        state.counters["silent_stretches"] = silentStretches;
        state.counters["beeps"] = beeps.expected;
        state.counters["beeps_not_whole"] = beeps.missed + beeps.broken;
        state.counters["lap_starts"] = beeps.lapStarts;
        state.counters["lap_starts_whole"] = beeps.lapStartsWhole;
        state.counters["offset_abs_p50_ms"] = p50;
        state.counters["offset_abs_p99_ms"] = p99;
        state.counters["offset_abs_max_ms"] = beep_check::AbsolutePercentile(offsets, 100);
        state.counters["underruns"] = figures.underruns;
        state.counters["stalls"] = figures.stalls;
        state.counters["timing_steps"] = figures.steps;
        state.counters["voice_jumps"] = figures.jumps;
        state.counters["output_rate_ppm"] = (figures.rate / rate - 1.0) * 1e6;
        if (!beeps.details.isEmpty())
            std::fprintf(stderr, "%s\n", beeps.details.toLocal8Bit().constData());
        const bool met = summary.windows > 0 && skips == 0 && repeats == 0 && silentStretches == 0
            && beeps.expected > 0 && beeps.missed + beeps.broken == 0 && beeps.lapStarts > 0
            && beeps.lapStartsWhole == beeps.lapStarts && p50 <= kMostOffsetMs && p99 <= kMostOffsetMs;
        if (!met) {
            g_goalMissed = true;
            std::fprintf(stderr,
                "goal missed: skips, repeats and silent stretches must be 0, every beep and lap start "
                "whole, offsets within %.0f ms at p50 and p99\n",
                kMostOffsetMs);
        }
    }
}
BENCHMARK(BM_NoiseAndEightBeepItemsOnABusyMachine)->Iterations(1)->Unit(benchmark::kSecond);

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
    return g_goalMissed ? 1 : 0;
}
