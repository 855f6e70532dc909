// The viewer's sound on a loaded machine, through a sound server of the benchmark's own
// (PulseAudio, a null sink) whose monitor is recorded with the moment each sample was heard,
// while a busy process runs on every core. A noise on the left channel is tracked every 25 ms
// by cross-correlation with its file: skips, repeats and silent stretches.
// - Five minutes of the noise and eight beep items together: the beeps (right channel; each item
//   loops its 10 s file, one beep every half second, a tone of its own) are held against the
//   viewer's clock: every beep whole, those at the start of a lap among them, and how far from
//   the clock they were heard.
// - A minute of the noise and 63 more items sounding at once (64 voices), one of them removed
//   every two seconds while it plays.
// Goals: the noise heard (a run that played nothing fails as such), no underrun of the server,
// no skip, repeat or silent stretch; every beep whole; offsets within 20 ms at the median and the
// 99th percentile; the play's wait for its first sound within nine tenths of the most a play
// waits (a wait of all of it is a start that gave up waiting, its first moments unheard); the
// sound thread back to the stream within 50 ms every time. A goal missed or a case that errs
// ends the program non-zero.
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
#include <functional>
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

// The noise's silent stretches (runs of windows where it should play and no place matched), each
// told with where it fell.
int SilentStretches(const std::vector<noise_tracker::Place>& places, int rate)
{
    int stretches = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i].heard || (i > 0 && !places[i - 1].heard))
            continue;
        size_t end = i;
        while (end < places.size() && !places[end].heard)
            ++end;
        ++stretches;
        // Where it fell, for the reader of a failed run.
        std::fprintf(stderr, "silent from %.3f s of the show (%zu windows, best match %.2f)\n",
            places[i].expectedFrame / rate, end - i, places[i].match);
    }
    return stretches;
}

// The tracked noise: where it was heard against where the clock had it, its skips and repeats
// (each matched place against the last one matched before it) and silent stretches.
struct NoiseFigures {
    noise_tracker::Summary summary;
    int skips = 0;
    int repeats = 0;
    int silentStretches = 0;
};

NoiseFigures TrackNoise(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    const std::vector<int16_t>& noiseFile,
    const std::function<double(int64_t)>& expected,
    Clock::time_point from,
    Clock::time_point to)
{
    const int rate = recorder.Rate();
    const std::vector<noise_tracker::Place> places = noise_tracker::Track(
        samples, noiseFile, rate, expected, recorder.FrameAt(from), recorder.FrameAt(to), rate * 30 / 1000);
    NoiseFigures figures;
    figures.summary = noise_tracker::Summarise(places, rate);
    const noise_tracker::Place* before = nullptr;
    for (const noise_tracker::Place& place : places) {
        if (!place.heard)
            continue;
        if (before) {
            const double jump = double(place.heardFrame - before->heardFrame)
                - double(place.recordedFrame - before->recordedFrame);
            figures.skips += jump > noise_tracker::JumpFrames(rate) ? 1 : 0;
            figures.repeats += jump < -noise_tracker::JumpFrames(rate) ? 1 : 0;
            if (std::abs(jump) > noise_tracker::JumpFrames(rate))
                std::fprintf(stderr, "%s of %.2f ms at %.2f s of the recording\n",
                    jump > 0 ? "skip" : "repeat", std::abs(jump) * 1000.0 / rate,
                    double(place.recordedFrame) / rate);
        }
        before = &place;
    }
    figures.silentStretches = SilentStretches(places, rate);
    return figures;
}

void CountNoise(benchmark::State& state, const NoiseFigures& noise)
{
    state.counters["noise_windows"] = noise.summary.windows;
    state.counters["silent_windows"] = noise.summary.silent;
    state.counters["skips"] = noise.skips;
    state.counters["repeats"] = noise.repeats;
    state.counters["silent_stretches"] = noise.silentStretches;
}

// A goal missed: told, and the program ends non-zero.
void MissGoal(const QString& goal)
{
    g_goalMissed = true;
    std::fprintf(stderr, "goal missed: %s\n", goal.toLocal8Bit().constData());
}

// A run whose output was silent throughout (or for most of it) fails as such, told apart from
// a silent stretch among others.
bool NoiseHeard(const NoiseFigures& noise)
{
    const int heard = noise.summary.windows - noise.summary.silent;
    if (noise.summary.windows > 0 && heard * 2 > noise.summary.windows)
        return true;
    MissGoal(QStringLiteral(
        "the noise was heard in only %1 of %2 windows: the output was silent for most of the run")
                 .arg(heard)
                 .arg(noise.summary.windows));
    return false;
}

// The engine's own figures beside the benchmark's.
void CountEngine(benchmark::State& state, const CSoundEngine::Figures& figures, int rate)
{
    state.counters["underruns"] = figures.underruns;
    state.counters["stalls"] = figures.stalls;
    state.counters["rewrites"] = figures.rewrites;
    state.counters["timing_steps"] = figures.steps;
    state.counters["voice_jumps"] = figures.jumps;
    state.counters["output_rate_ppm"] = (figures.rate / rate - 1.0) * 1e6;
    state.counters["longest_pass_ms"] = figures.longestPassUs / 1000.0;
    state.counters["starts_put_off"] = figures.startsPutOff;
    state.counters["long_waits_no_range"] = figures.longWaitsNoRange;
    state.counters["long_waits_not_decoded"] = figures.longWaitsNotDecoded;
    state.counters["long_waits_no_resampler"] = figures.longWaitsNoResampler;
    state.counters["realtime"] = int(figures.realtime);
    state.counters["longest_gap_ms"] = figures.longestGapUs / 1000.0;
}

// When the engine's troubles happened, in seconds of the show (`from`: its first moment).
void TellTroubles(const CSoundEngine::Figures& figures, Clock::time_point from)
{
    const auto showSeconds
        = [&](Clock::time_point at) { return std::chrono::duration<double>(at - from).count(); };
    if (figures.lastUnderrunAt)
        std::fprintf(stderr, "last underrun at %.3f s of the show\n", showSeconds(*figures.lastUnderrunAt));
    if (figures.lastStallAt)
        std::fprintf(stderr, "last stall at %.3f s of the show\n", showSeconds(*figures.lastStallAt));
    if (figures.longestGapUs > 0)
        std::fprintf(stderr, "longest gap between passes %.1f ms, ending at %.3f s of the show\n",
            figures.longestGapUs / 1000.0, showSeconds(figures.longestGapAt));
}

// The viewer in this process with the project loaded, playing through the server, whose sink is
// recorded.
struct CRecordedShow {
    explicit CRecordedShow(CPulseServer& server)
        : address(server.Address())
        , recorder(address)
    {
    }
    // An error, or nothing when the show is ready.
    QString Start(const CShowProject& project)
    {
        QString error;
        if (!recorder.Start(&error))
            return error;
        viewer = std::make_unique<CLuxViewer>(
            ViewerOptions { true, QRect(0, 0, 320, 180) }, block, MakePulseSoundDevice(address));
        viewer->Start(nullptr);
        viewer->LoadProject(project.ProjectXmlPath(), project.WorkFolder());
        return {};
    }
    const QString address;
    CPulseRecorder recorder;
    PmParamBlock block {};
    std::unique_ptr<CLuxViewer> viewer;
};

// Plays from a stop and gives the clock the show runs on, once it moves: the first play after a
// load may wait for its sound (the clock standing still, a second at most) and then start again
// from the moment that sound is heard; a clock taken at the play would be the one given up.
// `played`: the moment of the play (the clock stands at its time from then until it moves).
CPlayClock PlayAndTakeClock(CLuxViewer& viewer, Clock::time_point& played, double& waitedMs)
{
    played = Clock::now();
    viewer.Play();
    viewer.Tick();
    const QDeadlineTimer deadline(5'000);
    while (viewer.Clock().IsPlaying() && Clock::now() < viewer.Clock().MovesFrom() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    waitedMs = std::chrono::duration<double, std::milli>(viewer.Clock().MovesFrom() - played).count();
    return viewer.Clock();
}

// The sound thread comes back to the stream at least this often: what a change of the show
// writes at once (60 ms beyond what the server may have taken) lasts until then.
constexpr double kMostGapMs = 50.0;

// The play waited for its first sound, but not for as long as a play waits at most.
constexpr double kMostStartWaitMs = 0.9 * CLuxViewer::kMostSoundWaitUs / 1000.0;

void Fail(benchmark::State& state, const char* what)
{
    g_goalMissed = true;
    state.SkipWithError(what);
}

// The tracked noise: a file a little longer than the show, on the left channel, played by face
// 1's item from the start; read back at the output's rate (empty when it could not be made).
std::vector<int16_t> AddTrackedNoise(CTempFolder& temp, CShowProject& project, int seconds, int rate)
{
    const QString noise = temp.FilePath(QStringLiteral("noise.wav"));
    if (!noise_tracker::MakeNoise(noise, seconds + 2, 48000, 2, true))
        return {};
    project.AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } }));
    project.SetItem(CShowProject::Item(1, 0, seconds * 100, Item::MODE_SOUND, noise));
    return noise_tracker::ReadLeftChannel(noise, rate);
}

void BM_NoiseAndEightBeepItemsOnABusyMachine(benchmark::State& state)
{
    CPulseServer& server = CPulseServer::OfThisProcess();
    if (!server.IsRunning())
        return Fail(state, "no sound server");
    CTempFolder temp;
    CShowProject project(temp, kShowSeconds * 100);
    const int rate = server.Rate();
    const std::vector<int16_t> noiseFile = AddTrackedNoise(temp, project, kShowSeconds, rate);
    if (noiseFile.empty())
        return Fail(state, "ffmpeg failed");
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
        CRecordedShow show(server);
        if (const QString error = show.Start(project); !error.isEmpty())
            return Fail(state, error.toStdString().c_str());
        CPulseRecorder& recorder = show.recorder;
        CLuxViewer& viewer = *show.viewer;
        std::vector<beep_check::Span> spans;
        CPlayClock played;
        double startWaitMs = 0.0;
        Clock::time_point playedAt;
        {
            const CBusyProcesses busy(int(std::thread::hardware_concurrency()));
            RunFor(std::chrono::milliseconds(500));
            played = PlayAndTakeClock(viewer, playedAt, startWaitMs);
            RunFor(std::chrono::seconds(kShowSeconds) - std::chrono::milliseconds(1000));
            viewer.Pause();
            viewer.Tick();
            // From the play on, so that the beeps at the show's first moment are checked too.
            spans.push_back({ played, playedAt, Clock::now() });
        }
        RunFor(std::chrono::milliseconds(400));
        const std::vector<int16_t> samples = recorder.Samples();
        beep_check::Result beeps
            = beep_check::Check(recorder, samples, spans, tracks, beep_check::kHeardWithinUs);
        const auto expected = [&](int64_t frame) {
            const CPlayClock then = played.At(recorder.TimeOfFrame(frame));
            return then.IsPlaying() ? double(then.TimeUs()) * rate / 1e6 : -1.0;
        };
        // From the show's first moment on.
        const NoiseFigures noiseFigures
            = TrackNoise(recorder, samples, noiseFile, expected, played.MovesFrom(), spans.back().to);
        const noise_tracker::Summary& summary = noiseFigures.summary;
        const int skips = noiseFigures.skips, repeats = noiseFigures.repeats;
        const int silentStretches = noiseFigures.silentStretches;
        std::vector<double> offsets = beeps.offsetsMs;
        offsets.insert(offsets.end(), summary.offsetsMs.begin(), summary.offsetsMs.end());
        const double p50 = beep_check::AbsolutePercentile(offsets, 50);
        const double p99 = beep_check::AbsolutePercentile(offsets, 99);
        // None where the viewer never followed the show (it quits when the process that started
        // the benchmark has ended, as it does when its editor has).
        const CSoundEngine* engine = viewer.Media().Sound().Engine();
        if (!engine)
            return Fail(state, "the viewer made no sound engine");
        const CSoundEngine::Figures figures = engine->GetFigures();
        CountNoise(state, noiseFigures);
        state.counters["beeps"] = beeps.expected;
        state.counters["beeps_not_whole"] = beeps.missed + beeps.broken;
        state.counters["lap_starts"] = beeps.lapStarts;
        state.counters["lap_starts_whole"] = beeps.lapStartsWhole;
        state.counters["offset_abs_p50_ms"] = p50;
        state.counters["offset_abs_p99_ms"] = p99;
        state.counters["offset_abs_max_ms"] = beep_check::AbsolutePercentile(offsets, 100);
        CountEngine(state, figures, rate);
        TellTroubles(figures, played.MovesFrom());
        state.counters["start_wait_ms"] = startWaitMs;
        if (!beeps.details.isEmpty())
            std::fprintf(stderr, "%s\n", beeps.details.toLocal8Bit().constData());
        const bool heard = NoiseHeard(noiseFigures);
        const bool met = heard && skips == 0 && repeats == 0 && silentStretches == 0 && figures.underruns == 0
            && beeps.expected > 0 && beeps.missed + beeps.broken == 0 && beeps.lapStarts > 0
            && beeps.lapStartsWhole == beeps.lapStarts && p50 <= kMostOffsetMs && p99 <= kMostOffsetMs
            && startWaitMs < kMostStartWaitMs && figures.longestGapUs <= kMostGapMs * 1000.0;
        if (!met)
            MissGoal(QStringLiteral(
                "underruns, skips, repeats and silent stretches must be 0, every beep and lap "
                "start whole, offsets within %1 ms at p50 and p99, the start's wait below %2 ms, "
                "the sound thread back within %3 ms")
                         .arg(kMostOffsetMs)
                         .arg(kMostStartWaitMs)
                         .arg(kMostGapMs));
    }
}
BENCHMARK(BM_NoiseAndEightBeepItemsOnABusyMachine)->Iterations(1)->Unit(benchmark::kSecond);

constexpr int kVoices = 64;
constexpr int kVoicesShowSeconds = 60;
constexpr int kRemovedEveryMs = 2000;

void BM_SixtyFourVoicesWithRemovalsOnABusyMachine(benchmark::State& state)
{
    CPulseServer& server = CPulseServer::OfThisProcess();
    if (!server.IsRunning())
        return Fail(state, "no sound server");
    CTempFolder temp;
    CShowProject project(temp, kVoicesShowSeconds * 100);
    const int rate = server.Rate();
    const std::vector<int16_t> noiseFile = AddTrackedNoise(temp, project, kVoicesShowSeconds, rate);
    const QString others = temp.FilePath(QStringLiteral("others.wav"));
    if (noiseFile.empty() || !noise_tracker::MakeNoise(others, 30.0, 48000, 2))
        return Fail(state, "ffmpeg failed");
    const QPolygon corners({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } });
    // 63 more, each looping a 30 s noise quietly on both channels (the tracked noise stays
    // loudest on the left).
    for (int face = 2; face <= kVoices; ++face) {
        Item item = CShowProject::Item(face, 0, kVoicesShowSeconds * 100, Item::MODE_SOUND, others);
        item.PlayMode = 1;
        item.Volume = 1;
        project.AddFace(face, corners);
        project.SetItem(item);
    }
    project.SetTimes(kVoicesShowSeconds * 100, 0, kVoicesShowSeconds * 100, false);

    for (auto _ : state) {
        CRecordedShow show(server);
        if (const QString error = show.Start(project); !error.isEmpty())
            return Fail(state, error.toStdString().c_str());
        CPulseRecorder& recorder = show.recorder;
        CLuxViewer& viewer = *show.viewer;
        CPlayClock played;
        double startWaitMs = 0.0;
        Clock::time_point playedAt, from, to;
        int removed = 0;
        {
            const CBusyProcesses busy(int(std::thread::hardware_concurrency()));
            RunFor(std::chrono::milliseconds(500));
            played = PlayAndTakeClock(viewer, playedAt, startWaitMs);
            from = Clock::now();
            // An item removed while it plays, every two seconds, as an edit tells the viewer.
            while (Clock::now() - from < std::chrono::seconds(kVoicesShowSeconds - 1)) {
                RunFor(std::chrono::milliseconds(kRemovedEveryMs));
                const int32_t face = kVoices - removed;
                if (face > 1 && project.DeleteItem(face, 0)) {
                    viewer.FaceData(2, face);
                    ++removed;
                }
            }
            viewer.Pause();
            viewer.Tick();
            to = Clock::now();
        }
        RunFor(std::chrono::milliseconds(400));
        const std::vector<int16_t> samples = recorder.Samples();
        const auto expected = [&](int64_t frame) {
            const CPlayClock then = played.At(recorder.TimeOfFrame(frame));
            return then.IsPlaying() ? double(then.TimeUs()) * rate / 1e6 : -1.0;
        };
        // From the show's first moment on.
        const NoiseFigures noiseFigures
            = TrackNoise(recorder, samples, noiseFile, expected, played.MovesFrom(), to);
        // None where the viewer never followed the show (it quits when the process that started
        // the benchmark has ended, as it does when its editor has).
        const CSoundEngine* engine = viewer.Media().Sound().Engine();
        if (!engine)
            return Fail(state, "the viewer made no sound engine");
        const CSoundEngine::Figures figures = engine->GetFigures();
        state.counters["voices"] = kVoices;
        state.counters["removed"] = removed;
        CountNoise(state, noiseFigures);
        state.counters["offset_abs_p99_ms"] = noiseFigures.summary.Percentile(99);
        CountEngine(state, figures, rate);
        TellTroubles(figures, played.MovesFrom());
        state.counters["start_wait_ms"] = startWaitMs;
        const bool heard = NoiseHeard(noiseFigures);
        const bool met = heard && removed > 0 && figures.underruns == 0 && noiseFigures.skips == 0
            && noiseFigures.repeats == 0 && noiseFigures.silentStretches == 0
            && startWaitMs < kMostStartWaitMs && figures.longestGapUs <= kMostGapMs * 1000.0;
        if (!met)
            MissGoal(QStringLiteral(
                "underruns, skips, repeats and silent stretches of the noise must be 0 with %1 "
                "voices and items removed while they play, the start's wait below %2 ms, the sound "
                "thread back within %3 ms")
                         .arg(kVoices)
                         .arg(kMostStartWaitMs)
                         .arg(kMostGapMs));
    }
}
BENCHMARK(BM_SixtyFourVoicesWithRemovalsOnABusyMachine)->Iterations(1)->Unit(benchmark::kSecond);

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
