// The sound of the show through the real audio output: a PulseAudio server of the test's own
// plays into a null sink whose monitor is recorded with the moment each sample was heard, and
// the recording is held against the viewer's clock.

#include "core/pm_param_block.h"
#include "tests/project/media_fixtures.h"
#include "tests/viewer/beep_check.h"
#include "tests/viewer/noise_tracker.h"
#include "tests/viewer/pulse_server.h"
#include "tests/viewer/show_project.h"
#include "viewer/lux_viewer.h"
#include "viewer/sound/sound_decoder.h"
#include "viewer/sound/sound_device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = CPlayClock::Clock;

// Every beep heard whole within this of the clock.
constexpr int64_t kBoundUs = beep_check::kHeardWithinUs;

struct Format {
    const char* name;
    const char* file;
    QStringList codec;
    int rate;
    int channels;
    double hz;
};

const Format kFormats[] = {
    { "WAV 48 kHz stereo", "stereo48.wav", { "-c:a", "pcm_s16le" }, 48000, 2, 600 },
    { "WAV 44.1 kHz mono", "mono44.wav", { "-c:a", "pcm_s16le" }, 44100, 1, 1500 },
    { "MP3", "beeps.mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, 48000, 2, 2400 },
    { "AAC in .mp4", "beeps.mp4", { "-c:a", "aac", "-b:a", "192k" }, 48000, 2, 3300 },
};

// The viewer in this process, driven as the editor drives it, playing its sound through the
// default audio output (the test's server), with what its clock did.
class PulseShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPulseServer& server = CPulseServer::OfThisProcess();
        ASSERT_TRUE(server.IsRunning()) << server.Diagnostics().toStdString();
        StartRecorder(CPulseRecorder::kLowSinkLatencyUs);
    }

    // The server the show plays through: the process's, or one of the case's own.
    CPulseServer& Server() { return ownServer ? *ownServer : CPulseServer::OfThisProcess(); }

    // Records the sink, which it keeps at the latency.
    void StartRecorder(int64_t sinkLatencyUs)
    {
        recorder.reset();
        recorder = std::make_unique<CPulseRecorder>(Server().Address(), sinkLatencyUs);
        QString error;
        ASSERT_TRUE(recorder->Start(&error)) << error.toStdString();
    }

    void TearDown() override
    {
        viewer.reset();
        recorder.reset();
        ownServer.reset();
    }

    // The four beep files, `seconds` long; the tracks of the faces 1..4 that play them.
    void MakeBeepFiles(double seconds)
    {
        for (const Format& format : kFormats) {
            const QString path = Temp().FilePath(QLatin1String(format.file));
            ASSERT_TRUE(media_fixtures::RunFfmpeg(
                QStringList { "-f", "lavfi", "-i",
                    beep_check::BeepSource(format.hz, seconds, format.rate, format.channels) }
                + format.codec + QStringList { path }))
                << format.name;
            CSoundDecoder decoder;
            ASSERT_TRUE(decoder.Open(path, 48000, 2, false)) << format.name;
            lengthsUs.push_back(decoder.DurationUs());
        }
    }

    // A steady tone of the level for `seconds`, at the rate and channel count.
    QString MakeTone(const QString& name, double hz, double level, int rate, int channels, double seconds)
    {
        const QString path = Temp().FilePath(name);
        const QString wave = QStringLiteral("%1*sin(2*PI*%2*t)").arg(level).arg(hz);
        EXPECT_TRUE(media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
            QStringLiteral("aevalsrc='%1':s=%2:d=%3")
                .arg(QStringList(channels, wave).join(QLatin1Char('|')))
                .arg(rate)
                .arg(seconds),
            "-c:a", "pcm_s16le", path }));
        return path;
    }

    // One face with the item.
    void MakeSingleItemProject(const Item& item, int32_t projectTime)
    {
        project = std::make_unique<CShowProject>(Temp(), projectTime);
        ASSERT_TRUE(
            project->AddFace(item.FaceNo, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
        ASSERT_TRUE(project->SetItem(item));
        ASSERT_TRUE(project->SetTimes(projectTime, 0, projectTime, false));
        StartViewer();
    }

    // The level of the tone in a channel heard while the clock showed [fromUs, toUs) of the
    // played span (the median of the milliseconds).
    double LevelWhileClockAt(
        const beep_check::Span& span, double hz, int64_t fromUs, int64_t toUs, int channel = 0)
    {
        std::vector<int16_t> channelSamples(samples.size());
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            channelSamples[i] = channelSamples[i + 1] = samples[i + size_t(channel)];
        const std::vector<float> levels = beep_check::ToneLevels(channelSamples, recorder->Rate(), hz);
        std::vector<float> taken;
        for (Clock::time_point at = span.from; at < span.to; at += std::chrono::milliseconds(1)) {
            const int64_t show = span.clock.At(at).TimeUs();
            const int64_t ms = recorder->FrameAt(at) * 1000 / recorder->Rate();
            if (show >= fromUs && show < toUs && ms >= 0 && ms < int64_t(levels.size()))
                taken.push_back(levels[size_t(ms)]);
        }
        if (taken.empty())
            return -1.0;
        std::nth_element(taken.begin(), taken.begin() + std::ptrdiff_t(taken.size() / 2), taken.end());
        return taken[taken.size() / 2];
    }

    // A face per format with one item from 0 on, `playTime` long, looping the file or not.
    void MakeProject(int32_t playTime, bool itemLoop, int32_t in, int32_t out, bool projectLoop)
    {
        project = std::make_unique<CShowProject>(Temp(), std::max(playTime, out));
        for (int i = 0; i < 4; ++i) {
            const int32_t face = i + 1;
            ASSERT_TRUE(project->AddFace(face, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
            Item item = CShowProject::Item(
                face, 0, playTime, Item::MODE_SOUND, Temp().FilePath(QLatin1String(kFormats[i].file)));
            item.PlayMode = itemLoop ? 1 : 0;
            ASSERT_TRUE(project->SetItem(item));
            tracks.push_back({ kFormats[i].hz, itemLoop ? lengthsUs[size_t(i)] : 0 });
        }
        ASSERT_TRUE(project->SetTimes(std::max(playTime, out), in, out, projectLoop));
        StartViewer();
    }

    void StartViewer()
    {
        block = std::make_unique<PmParamBlock>();
        viewer = std::make_unique<CLuxViewer>(ViewerOptions { true, QRect(0, 0, 320, 180) }, *block,
            MakePulseSoundDevice(Server().Address(), outputLatencyUs));
        viewer->Start(nullptr);
        viewer->LoadProject(project->ProjectXmlPath(), project->WorkFolder());
        spanStart = Clock::now();
        current = viewer->Clock();
    }

    // Runs the viewer's event loop for the time.
    void RunFor(int ms)
    {
        const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    // Runs the viewer's event loop until its clock shows the time (10 s at most).
    void RunUntilClockAt(int64_t showUs)
    {
        const QDeadlineTimer deadline(10'000);
        while (viewer->Clock().At(Clock::now()).TimeUs() < showUs && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    // A command as the editor gives it: taken in a pass of the viewer, which hands the clock to
    // the media in the same pass.
    template <typename Command> void Do(Command command)
    {
        const Clock::time_point now = Clock::now();
        spans.push_back({ current, spanStart, now });
        command();
        current = viewer->Clock();
        spanStart = Clock::now();
        viewer->Tick();
        // The show's streams once it first moves: none is opened or closed later. The first
        // play after a load may wait for the output (the clock standing still meanwhile) and
        // then start again from the moment its sound is heard: the show runs from then.
        if (!streams && current.IsPlaying()) {
            const QDeadlineTimer deadline(10'000);
            while (current.IsPlaying() && Clock::now() < current.MovesFrom() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (viewer->Clock().MovesFrom() != current.MovesFrom()
                    || viewer->Clock().IsPlaying() != current.IsPlaying()) {
                    const Clock::time_point now = Clock::now();
                    spans.push_back({ current, spanStart, now });
                    current = viewer->Clock();
                    spanStart = now;
                }
            }
            streams = Server().PlaybackStreams();
        }
    }
    void Play()
    {
        Do([this] { viewer->Play(); });
    }
    void Pause()
    {
        Do([this] { viewer->Pause(); });
    }
    void Seek(int32_t time)
    {
        Do([this, time] { viewer->Seek(time); });
    }

    // Ends the show, lets the last sound be heard, and checks every beep due.
    beep_check::Result Finish()
    {
        Stop();
        return CheckBeeps(spans, tracks);
    }

    // Ends the show and takes what was heard.
    void Stop()
    {
        Pause();
        RunFor(300);
        spans.push_back({ current, spanStart, Clock::now() });
        if (streams) {
            EXPECT_EQ(Server().PlaybackStreams(), streams)
                << "a stream was opened or closed while the show ran";
        }
        samples = recorder->Samples();
    }

    // The beeps of the tracks due while the clock played the spans, as heard.
    beep_check::Result CheckBeeps(const std::vector<beep_check::Span>& played,
        const std::vector<beep_check::Track>& of,
        int64_t boundUs = kBoundUs)
    {
        beep_check::Result result = beep_check::Check(*recorder, samples, played, of, boundUs);
        std::sort(result.offsetsMs.begin(), result.offsetsMs.end());
        RecordProperty("beeps", result.expected);
        RecordProperty("offset_median_ms",
            QString::number(result.offsetsMs.empty() ? 0.0 : result.offsetsMs[result.offsetsMs.size() / 2])
                .toStdString());
        RecordProperty("offset_p99_ms", QString::number(result.Percentile(99)).toStdString());
        std::printf("beeps due %d, missed %d, not whole %d, offset median %.1f ms, p99 (absolute) %.1f ms\n",
            result.expected, result.missed, result.broken,
            result.offsetsMs.empty() ? 0.0 : result.offsetsMs[result.offsetsMs.size() / 2],
            result.Percentile(99));
        return result;
    }

    // The four formats' 4 s files played from the start for 3.4 s.
    beep_check::Result PlayEveryFormatFromTheStart()
    {
        MakeBeepFiles(4.0);
        MakeProject(400, false, 0, 400, false);
        RunFor(300);
        Play();
        RunFor(3400);
        return Finish();
    }

    static void ExpectAllHeard(const beep_check::Result& result, int atLeast, int64_t boundUs = kBoundUs)
    {
        EXPECT_GE(result.expected, atLeast);
        EXPECT_EQ(result.missed, 0) << result.details.toStdString();
        EXPECT_EQ(result.broken, 0) << result.details.toStdString();
        for (const double offset : result.offsetsMs)
            EXPECT_LE(std::abs(offset), boundUs / 1000.0);
    }

    // Starts a case played through a server of its own whose output runs at the rate.
    void UseServerAt(int rate)
    {
        viewer.reset();
        recorder.reset();
        ownServer = std::make_unique<CPulseServer>(rate);
        ASSERT_TRUE(ownServer->IsRunning()) << ownServer->Diagnostics().toStdString();
        NewCase(CPulseRecorder::kLowSinkLatencyUs);
        ASSERT_EQ(recorder->Rate(), rate);
    }

    // The case's folder, for its media and project.
    CTempFolder& Temp() { return *folder; }
    // Starts another case of a table: a new folder, a new show.
    void NewCase(int64_t sinkLatencyUs)
    {
        viewer.reset();
        project.reset();
        folder = std::make_unique<CTempFolder>();
        StartRecorder(sinkLatencyUs);
        outputLatencyUs = std::max<int64_t>(20'000, sinkLatencyUs * 3 / 2);
        spans.clear();
        tracks.clear();
        lengthsUs.clear();
        streams.reset();
    }

    std::unique_ptr<CTempFolder> folder = std::make_unique<CTempFolder>();
    std::unique_ptr<CPulseServer> ownServer;
    // The latency the viewer's output asks of the server.
    int64_t outputLatencyUs = 20'000;
    std::unique_ptr<CPulseRecorder> recorder;
    std::unique_ptr<CShowProject> project;
    std::unique_ptr<PmParamBlock> block;
    std::unique_ptr<CLuxViewer> viewer;
    std::vector<int64_t> lengthsUs;
    std::vector<beep_check::Track> tracks;
    std::vector<beep_check::Span> spans;
    CPlayClock current;
    Clock::time_point spanStart;
    std::vector<int16_t> samples;
    std::optional<std::vector<int>> streams;
};

TEST_F(PulseShow, EveryFormatPlaysFromTheStartOnTime)
{
    ExpectAllHeard(PlayEveryFormatFromTheStart(), 4 * 6);
}

// The sink at 5 ms and at 50 ms latency (it mixes that far ahead of the ear, as a sound card's or
// a wireless device's buffer does; 50 ms is the most the tests' null sink takes): every beep is
// heard whole within 20 ms of the clock, the server's word on its latency counted. (For the
// larger latency the viewer's output asks more than that, so the sink keeps the recorder's.)
TEST_F(PulseShow, TheOutputsOwnLatencyIsCounted)
{
    for (const int64_t latencyUs : { 5'000, 50'000 }) {
        SCOPED_TRACE(latencyUs);
        NewCase(latencyUs);
        const beep_check::Result result = PlayEveryFormatFromTheStart();
        ExpectAllHeard(result, 4 * 6);
        EXPECT_NEAR(double(recorder->SinkLatencyUs()), double(latencyUs), latencyUs * 0.2);
    }
}

// Every play from a stop is heard from its first sample: the clock starts when the output can
// play it, so the beep at the show's start is heard whole, within 5 ms of the clock, in every
// format, with the sink at 5 ms and at 16 ms (where a start lost its first 10 to 25 ms before).
TEST_F(PulseShow, EveryStartFromAStopIsHeardWholeFromItsFirstSample)
{
    for (const int64_t latencyUs : { 5'000, 16'000 }) {
        SCOPED_TRACE(latencyUs);
        NewCase(latencyUs);
        MakeBeepFiles(2.0);
        MakeProject(200, false, 0, 200, false);
        RunFor(300);
        for (int start = 0; start < 5; ++start) {
            Seek(0);
            RunFor(300);
            Play();
            RunFor(400);
            Pause();
            RunFor(300);
        }
        Stop();
        // Of each start, the beep at its first sample.
        ExpectAllHeard(CheckBeeps(spans, tracks, 5'000), 4 * 5, 5'000);
    }
}

TEST_F(PulseShow, APausedSeekIsSilentAndPlaysOnFromThere)
{
    MakeBeepFiles(4.0);
    MakeProject(400, false, 0, 400, false);
    RunFor(300);
    Seek(123);
    RunFor(500);
    const Clock::time_point pausedFrom = spanStart;
    Play();
    const Clock::time_point pausedTo = spanStart;
    RunFor(2200);
    const beep_check::Result result = Finish();
    ExpectAllHeard(result, 4 * 4);
    EXPECT_LT(beep_check::LoudestTone(*recorder, samples, tracks, pausedFrom, pausedTo), 0.01);
}

// A pause is heard within 10 ms and the sink's latency: what was handed to the server beyond that
// is written anew, fading out over 5 ms. Resumed, the sound goes on where it stopped.
TEST_F(PulseShow, PauseIsHeardAtOnceAndResumeGoesOnWhereItStopped)
{
    for (const int64_t latencyUs : { 5'000, 50'000 }) {
        SCOPED_TRACE(latencyUs);
        NewCase(latencyUs);
        MakeBeepFiles(4.0);
        MakeProject(400, false, 0, 400, false);
        RunFor(300);
        Play();
        // Paused in the middle of the beeps at 1 s (by the clock, which starts when the first
        // sound can be heard).
        RunUntilClockAt(1'070'000);
        Pause();
        const Clock::time_point pausedFrom = spanStart;
        RunFor(600);
        Play();
        const Clock::time_point pausedTo = spanStart;
        RunFor(1800);
        ExpectAllHeard(Finish(), 4 * 4);
        // Silent from 10 ms and the latency after the pause on, after the 5 ms fade, as the
        // tone's level (over 8 ms) shows it.
        const int64_t sinkLatencyUs = recorder->SinkLatencyUs();
        EXPECT_NEAR(double(sinkLatencyUs), double(latencyUs), latencyUs * 0.2);
        const auto silentFrom
            = pausedFrom + std::chrono::microseconds(10'000 + sinkLatencyUs + 5'000 + 4'000);
        EXPECT_LT(beep_check::LoudestTone(*recorder, samples, tracks, silentFrom, pausedTo), 0.01);
        // and not silent before the pause is heard.
        EXPECT_GT(beep_check::LoudestTone(*recorder, samples, tracks,
                      pausedFrom + std::chrono::microseconds(sinkLatencyUs) - std::chrono::milliseconds(10),
                      pausedFrom + std::chrono::microseconds(sinkLatencyUs)),
            0.1);
    }
}

// Laps of 3 s of 8 s files: more than the decoding keeps behind what it plays, so each lap's
// start comes from what is held of the item's start.
TEST_F(PulseShow, TheProjectLoopsTwentyLapsWithoutLosingTheSound)
{
    MakeBeepFiles(8.0);
    MakeProject(800, false, 0, 300, true);
    RunFor(300);
    Play();
    RunFor(20 * 3000 + 100);
    const beep_check::Result result = Finish();
    ExpectAllHeard(result, 4 * 6 * 19);
    // Every lap's first beep (at the file's start, at the lap's moment) is heard whole.
    EXPECT_GE(result.lapStarts, 4 * 19);
    EXPECT_EQ(result.lapStartsWhole, result.lapStarts);
}

// A minute of noise: the place of the file heard, found every 25 ms by cross-correlation, goes on
// with the clock without a jump (a skip or a repeat), within 20 ms of it.
TEST_F(PulseShow, AMinuteOfNoiseFollowsTheClockWithoutAJump)
{
    const QString noise = Temp().FilePath("noise.wav");
    ASSERT_TRUE(noise_tracker::MakeNoise(noise, 62.0, 48000, 2));
    const int rate = recorder->Rate();
    const std::vector<int16_t> file = noise_tracker::ReadLeftChannel(noise, rate);
    MakeSingleItemProject(CShowProject::Item(1, 0, 6200, Item::MODE_SOUND, noise), 6200);
    RunFor(300);
    Play();
    const CPlayClock played = current;
    const Clock::time_point from = spanStart;
    RunFor(60'000);
    Finish();
    const auto expected = [&](int64_t frame) {
        const CPlayClock then = played.At(recorder->TimeOfFrame(frame));
        return then.IsPlaying() ? double(then.TimeUs()) * rate / 1e6 : -1.0;
    };
    const noise_tracker::Summary summary = noise_tracker::Summarise(
        noise_tracker::Track(samples, file, rate, expected, recorder->FrameAt(from + std::chrono::seconds(1)),
            recorder->FrameAt(from + std::chrono::milliseconds(59'900)), rate * 30 / 1000),
        rate);
    std::printf("noise windows %d, silent %d, jumps %d (largest %.2f ms), offset p50 %.2f ms, p99 %.2f ms\n",
        summary.windows, summary.silent, summary.jumps, summary.largestJumpMs, summary.Percentile(50),
        summary.Percentile(99));
    EXPECT_GE(summary.windows, 2300);
    EXPECT_EQ(summary.silent, 0);
    EXPECT_EQ(summary.jumps, 0) << "largest " << summary.largestJumpMs << " ms";
    EXPECT_LE(summary.Percentile(100), kBoundUs / 1000.0);
}

// Files of 48, 44.1 and 96 kHz, stereo and mono, one after another, each `kRateSlot` long: noise
// with beeps of a tone of its own in it (the noise low-passed twice, the tone far above it, so
// neither hides the other: the noise left at the tone's frequency stays far below the beep's
// half level, and the beep below the noise, whose match it would otherwise tie to its period).
struct RateFile {
    const char* name;
    int rate;
    int channels;
    double hz;
};
const RateFile kRateFiles[] = {
    { "48 kHz stereo", 48000, 2, 4000 },
    { "44.1 kHz stereo", 44100, 2, 5000 },
    { "96 kHz stereo", 96000, 2, 6000 },
    { "44.1 kHz mono", 44100, 1, 7000 },
};
constexpr int32_t kRateSlot = 600; // hundredths of a second
constexpr double kRateBeepGain = 0.3;

// The output at 44.1, 48 and 96 kHz, as sound cards run, each playing files of every rate: every
// beep is heard whole and in time, and the noise, tracked by cross-correlation, goes on with the
// clock without a jump over each file's 6 s (a jump that comes back every few seconds shows).
TEST_F(PulseShow, EveryOutputRatePlaysFilesOfEveryRateWholeAndInTime)
{
    for (const int outputRate : { 44100, 48000, 96000 }) {
        SCOPED_TRACE(outputRate);
        UseServerAt(outputRate);
        project = std::make_unique<CShowProject>(Temp(), kRateSlot * 4);
        std::vector<std::vector<int16_t>> heardFiles;
        for (int i = 0; i < 4; ++i) {
            const RateFile& file = kRateFiles[i];
            const QString path = Temp().FilePath(QStringLiteral("file%1.wav").arg(i));
            const QString beeps = beep_check::BeepSource(file.hz, kRateSlot / 100.0, file.rate, 1);
            ASSERT_TRUE(media_fixtures::RunFfmpeg({ "-filter_complex",
                QStringLiteral("anoisesrc=d=%1:c=white:r=%2:a=0.5:seed=%3,lowpass=f=2000,lowpass=f=2000,"
                               "aformat=fltp:%2:mono[noise];"
                               "%4,aformat=fltp:%2:mono[beeps];[noise][beeps]amerge=inputs=2,pan=%5")
                    .arg(kRateSlot / 100.0)
                    .arg(file.rate)
                    .arg(60 + i)
                    .arg(beeps)
                    .arg(file.channels == 1
                            ? QStringLiteral("mono|c0=c0+%1*c1").arg(kRateBeepGain)
                            : QStringLiteral("stereo|c0=c0+%1*c1|c1=c0+%1*c1").arg(kRateBeepGain)),
                "-c:a", "pcm_s16le", path }))
                << file.name;
            heardFiles.push_back(noise_tracker::ReadLeftChannel(path, outputRate));
            const int32_t face = i + 1;
            ASSERT_TRUE(project->AddFace(face, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
            ASSERT_TRUE(
                project->SetItem(CShowProject::Item(face, i * kRateSlot, kRateSlot, Item::MODE_SOUND, path)));
        }
        ASSERT_TRUE(project->SetTimes(kRateSlot * 4, 0, kRateSlot * 4, false));
        StartViewer();
        RunFor(300);
        Play();
        const CPlayClock played = current;
        const Clock::time_point playedFrom = spanStart;
        RunFor(4 * kRateSlot * 10 + 100);
        Stop();
        for (int i = 0; i < 4; ++i) {
            const RateFile& file = kRateFiles[i];
            SCOPED_TRACE(file.name);
            const int64_t slotUs = int64_t(kRateSlot) * 10'000;
            const int64_t startUs = i * slotUs;
            const auto showAt
                = [&](int64_t showUs) { return playedFrom + std::chrono::microseconds(showUs); };
            // The item's beeps from its first on, its own tone alone (the first item's first beep
            // sounds as the show starts, before the clock passes a beep's start).
            const beep_check::Result beeps = CheckBeeps(
                { { played, showAt(std::max<int64_t>(startUs - 100'000, 0)), showAt(startUs + slotUs) } },
                { { file.hz, 0, kRateBeepGain } });
            ExpectAllHeard(beeps, i == 0 ? 11 : 12);
            const auto expected = [&](int64_t frame) {
                const CPlayClock then = played.At(recorder->TimeOfFrame(frame));
                const int64_t mediaUs = then.TimeUs() - startUs;
                return then.IsPlaying() && mediaUs >= 0 && mediaUs < slotUs
                    ? double(mediaUs) * outputRate / 1e6
                    : -1.0;
            };
            const noise_tracker::Summary noise = noise_tracker::Summarise(
                noise_tracker::Track(samples, heardFiles[size_t(i)], outputRate, expected,
                    recorder->FrameAt(showAt(startUs + 200'000)),
                    recorder->FrameAt(showAt(startUs + slotUs - 50'000)), outputRate * 30 / 1000),
                outputRate);
            std::printf(
                "output %d Hz, %s: beeps p99 %.1f ms; noise windows %d, silent %d, jumps %d (largest %.2f "
                "ms), offset p50 %.2f ms, p99 %.2f ms\n",
                outputRate, file.name, beeps.Percentile(99), noise.windows, noise.silent, noise.jumps,
                noise.largestJumpMs, noise.Percentile(50), noise.Percentile(99));
            EXPECT_GE(noise.windows, 200);
            EXPECT_EQ(noise.silent, 0);
            EXPECT_EQ(noise.jumps, 0) << "largest " << noise.largestJumpMs << " ms";
            EXPECT_LE(noise.Percentile(100), kBoundUs / 1000.0);
        }
    }
}

TEST_F(PulseShow, LoopPlayModeWithoutOutGoesRoundAtTheFilesEnd)
{
    MakeBeepFiles(2.0);
    MakeProject(700, true, 0, 700, false);
    RunFor(300);
    Play();
    RunFor(6600);
    // Laps of 2 s: the beeps of the second and third laps are heard too.
    ExpectAllHeard(Finish(), 4 * 12);
}

TEST_F(PulseShow, TwentyPlayPauseCyclesKeepTheSound)
{
    MakeBeepFiles(3.0);
    MakeProject(3000, true, 0, 3000, false);
    RunFor(300);
    for (int cycle = 0; cycle < 20; ++cycle) {
        Play();
        RunFor(800);
        Pause();
        RunFor(300);
    }
    // Of each 0.8 s played, at least one beep lies whole within it.
    ExpectAllHeard(Finish(), 4 * 20);
}

// Starts, stops, seeks while playing and the end of the item, all in the middle of a low tone:
// each fades, so the wave never steps (a cut at the crest would step by the tone's level).
TEST_F(PulseShow, StartsStopsAndJumpsFadeWithoutAClick)
{
    Item item
        = CShowProject::Item(1, 0, 500, Item::MODE_SOUND, MakeTone("low.wav", 110.0, 0.5, 48000, 2, 6.0));
    MakeSingleItemProject(item, 600);
    RunFor(300);
    const Clock::time_point first = Clock::now();
    for (const int32_t at : { 37, 113, 171, 241 }) {
        Seek(at);
        RunFor(200);
        Play();
        RunFor(333);
        Seek(at + 120); // a jump while playing
        Play();
        RunFor(277);
        Pause();
        RunFor(250);
    }
    Seek(420);
    Play();
    RunFor(1000); // past the item's end at 5 s
    Finish();
    // A 110 Hz wave of 0.5 steps by 0.007 from one sample to the next at most.
    EXPECT_LT(beep_check::LargestStep(*recorder, samples, first, Clock::now()), 0.03);
}

// Volume (linear), mute and an exit fade, each at the moment the clock shows.
TEST_F(PulseShow, VolumeMuteAndFadeFollowTheClock)
{
    const QString tone = MakeTone("tone.wav", 500.0, 0.4, 48000, 2, 6.0);
    Item item = CShowProject::Item(1, 0, 600, Item::MODE_SOUND, tone);
    item.Volume = 50;
    // Fades out from 2 s to 5 s of the show.
    item.OutPattern = 1;
    item.OutStartTime = 200;
    item.OutEndTime = 500;
    MakeSingleItemProject(item, 600);
    RunFor(300);
    Play();
    RunFor(5000);
    Finish();
    const beep_check::Span played = spans[1];
    ASSERT_TRUE(played.clock.IsPlaying());
    // Half the volume is half the level.
    EXPECT_NEAR(LevelWhileClockAt(played, 500.0, 1'200'000, 1'800'000) / 0.4, 0.5, 0.01);
    // The fade's gain where the clock is: its level tells the time it belongs to, which lags the
    // clock by no more than a few milliseconds (the lag the output's latency would give is tens).
    for (const int64_t atUs : { 2'600'000, 3'200'000, 3'800'000, 4'400'000 }) {
        SCOPED_TRACE(atUs);
        const double level = LevelWhileClockAt(played, 500.0, atUs - 50'000, atUs + 50'000);
        const double heardAtUs = 2'000'000 + (1.0 - level / 0.2) * 3'000'000;
        EXPECT_NEAR(heardAtUs, double(atUs), 20'000.0);
    }

    // Muted: nothing heard.
    item.Mute = 1;
    item.OutPattern = 0;
    project->SetItem(item);
    viewer->FaceData(2, 1);
    Seek(50);
    Play();
    RunFor(800);
    Finish();
    EXPECT_LT(LevelWhileClockAt(spans[spans.size() - 2], 500.0, 600'000, 1'200'000), 0.002);
}

// A sound item whose file is not sound opens no stream of the server; the show's one stream opens
// when a readable sound is ready to play, and stays, the only one, however the show goes (every
// test checks that no stream was opened or closed after the show first played).
TEST_F(PulseShow, OnlyReadableSoundOpensTheShowsOneStream)
{
    const QString notSound = Temp().FilePath("noise.wav");
    {
        QFile file(notSound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, '\x5a'));
    }
    const QString tone = MakeTone("tone.wav", 500.0, 0.2, 48000, 2, 6.0);
    project = std::make_unique<CShowProject>(Temp(), 600);
    ASSERT_TRUE(project->AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
    ASSERT_TRUE(project->AddFace(2, QPolygon({ { 100, 0 }, { 200, 0 }, { 200, 100 }, { 100, 100 } })));
    ASSERT_TRUE(project->SetItem(CShowProject::Item(1, 0, 600, Item::MODE_SOUND, notSound)));
    ASSERT_TRUE(project->SetItem(CShowProject::Item(2, 350, 250, Item::MODE_SOUND, tone)));
    ASSERT_TRUE(project->SetTimes(600, 0, 600, false));
    CPulseServer& server = CPulseServer::OfThisProcess();
    const std::optional<std::vector<int>> own = server.PlaybackStreams();
    ASSERT_TRUE(own);
    StartViewer();
    RunFor(300);
    Play();
    RunFor(1000);
    EXPECT_EQ(server.PlaybackStreams(), own) << "a stream for a file that is not sound";
    // From 1.5 s the tone is ready (2 s ahead of its start): one stream more, for good.
    RunFor(1000);
    const std::optional<std::vector<int>> withShow = server.PlaybackStreams();
    ASSERT_TRUE(withShow);
    EXPECT_EQ(withShow->size(), own->size() + 1);
    streams = withShow;
    RunFor(1000);
    Seek(100);
    Play();
    RunFor(500);
    Finish();
}

// A mono file plays at its own level on both channels, and at 44.1 kHz like any other.
TEST_F(PulseShow, MonoPlaysAtItsOwnLevelOnBothChannels)
{
    Item item
        = CShowProject::Item(1, 0, 300, Item::MODE_SOUND, MakeTone("mono.wav", 1000.0, 0.3, 44100, 1, 3.0));
    MakeSingleItemProject(item, 300);
    RunFor(300);
    Play();
    // A play waits (bounded) for its sound to be ready before the clock moves.
    RunUntilClockAt(1'500'000);
    Finish();
    // The span that played is the one before the last pause (a play that waited for its sound
    // left a span standing still before it).
    const beep_check::Span played = spans[spans.size() - 2];
    EXPECT_NEAR(LevelWhileClockAt(played, 1000.0, 900'000, 1'400'000, 0), 0.3, 0.006);
    EXPECT_NEAR(LevelWhileClockAt(played, 1000.0, 900'000, 1'400'000, 1), 0.3, 0.006);
}

} // namespace
