// The show's sound against a stand-in audio server (stand_in_sound.h): the one stream and what
// happens when the server refuses it or it breaks down, a device clock that drifts, the laps of
// the show, and a stall of the sound thread. The stand-in keeps what was heard, so the output is
// checked to the sample without a real server's timing in the way.
#include "core/pm_param_block.h"
#include "tests/project/media_fixtures.h"
#include "tests/viewer/beep_check.h"
#include "tests/viewer/noise_tracker.h"
#include "tests/viewer/show_project.h"
#include "tests/viewer/stand_in_sound.h"
#include "tests/viewer/thread_allocations.h"
#include "viewer/lux_viewer.h"
#include "viewer/show_media.h"
#include "viewer/sound/sound_engine.h"
#include "viewer/sound/sound_voice.h"
#include "viewer/viewer_scene.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = CPlayClock::Clock;

class SoundOutputTest : public ::testing::Test {
protected:
    // One face with a sound item of the file from the start.
    void LoadProjectWith(const QString& path, int32_t playTime = 2000, int32_t out = 2000, bool loop = false)
    {
        project.reset();
        projectFolder = std::make_unique<CTempFolder>();
        project = std::make_unique<CShowProject>(*projectFolder, std::max(playTime, out));
        ASSERT_TRUE(project->AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
        ASSERT_TRUE(project->SetItem(CShowProject::Item(1, 0, playTime, Item::MODE_SOUND, path)));
        ASSERT_TRUE(project->SetTimes(std::max(playTime, out), 0, out, loop));
        ASSERT_TRUE(scene.Load(project->ProjectXmlPath(), project->WorkFolder()));
        clock.SetRange(0, out);
        clock.SetLoop(loop);
    }

    // Runs the show as the viewer's clock does (a pass every 5 ms) for the time; gathers what
    // the media told.
    void RunFor(CShowMedia& media, std::chrono::milliseconds length)
    {
        const Clock::time_point end = Clock::now() + length;
        while (Clock::now() < end) {
            clock.Advance(Clock::now());
            media.Update(scene, clock);
            outputFailures += media.TakeSoundOutputFailures();
            failures += media.TakeFailures();
            QThread::msleep(5);
        }
    }

    // The show's clock set going (or stopped, or sought) now, as the spans of the beep check
    // record it.
    template <typename Command> void Do(CShowMedia& media, Command command)
    {
        const Clock::time_point now = Clock::now();
        spans.push_back({ current, spanStart, now });
        command(now);
        media.Update(scene, clock);
        current = clock;
        spanStart = now;
    }
    // As the viewer plays: the clock starts when the first sound can be heard, once the output
    // is ready to say when.
    void Play(CShowMedia& media)
    {
        const QDeadlineTimer ready(5'000);
        while (!media.Sound().Preroll(clock) && !ready.hasExpired())
            RunFor(media, std::chrono::milliseconds(5));
        Do(media, [this, &media](Clock::time_point now) { clock.Play(now + Preroll(media)); });
    }
    std::chrono::microseconds Preroll(const CShowMedia& media) const
    {
        return media.Sound().Preroll(clock).value_or(std::chrono::microseconds(0));
    }
    void Pause(CShowMedia& media)
    {
        Do(media, [this](Clock::time_point now) { clock.Pause(now); });
    }
    // Pauses the show, lets the last sound be heard, and gives what was.
    std::vector<int16_t> Finish(CShowMedia& media, StandInOutput& output)
    {
        Pause(media);
        RunFor(media, std::chrono::milliseconds(300));
        spans.push_back({ current, spanStart, Clock::now() });
        return output.Heard();
    }

    CTempFolder temp;
    std::unique_ptr<CTempFolder> projectFolder;
    std::unique_ptr<CShowProject> project;
    CViewerScene scene;
    CPlayClock clock;
    CPlayClock current;
    Clock::time_point spanStart = Clock::now();
    std::vector<beep_check::Span> spans;
    QStringList outputFailures;
    QStringList failures;
};

// An output that refuses the stream, or breaks down once it plays: told once for the file, and
// tried again no sooner than a second later. No sound server at all (a machine without an audio
// output) is told nothing: the show is silent, and the server is looked for again as often.
TEST_F(SoundOutputTest, AnOutputThatFailsIsToldOnceAndTriedAgainOnceASecond)
{
    const QString sound = temp.FilePath("tone.wav");
    ASSERT_TRUE(media_fixtures::MakePcmWav(sound, 48000, 48000 * 20));
    LoadProjectWith(sound);
    struct Case {
        StandInOutput::Fault fault;
        bool told;
    } const cases[] = {
        { StandInOutput::Fault::RefusesToStart, true },
        { StandInOutput::Fault::BreaksWhileRunning, true },
        { StandInOutput::Fault::NoServer, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        outputFailures.clear();
        failures.clear();
        const auto output = std::make_shared<StandInOutput>();
        output->fault = c.fault;
        {
            CShowMedia media(std::make_shared<CStandInDevice>(output));
            clock.SeekUs(0);
            clock.Play(Clock::now());
            const Clock::time_point from = Clock::now();
            RunFor(media, std::chrono::milliseconds(2600));
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            // Tried at its start and again after each second (less often when the machine
            // keeps the sound thread waiting).
            EXPECT_GE(output->starts.load(), 2);
            EXPECT_LE(output->starts.load(), int(seconds) + 1);
        }
        EXPECT_EQ(outputFailures, c.told ? QStringList({ sound }) : QStringList());
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u',').toStdString();
        EXPECT_EQ(output->running.load(), 0);
    }
}

// A sound item whose file is not sound opens no stream; it is told as a file that cannot be
// read. One that is sound opens the show's one stream, which stays open, the only one, through
// pauses, seeks and laps, and is written as the clock goes (silence while nothing plays).
TEST_F(SoundOutputTest, OneStreamOpensForReadableSoundAndStaysOpen)
{
    const QString sound = temp.FilePath("tone.wav");
    ASSERT_TRUE(media_fixtures::MakePcmWav(sound, 48000, 48000 * 20));
    const QString notSound = temp.FilePath("noise.wav");
    {
        QFile file(notSound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, '\x5a'));
    }
    {
        SCOPED_TRACE("not sound");
        LoadProjectWith(notSound);
        const auto output = std::make_shared<StandInOutput>();
        CShowMedia media(std::make_shared<CStandInDevice>(output));
        clock.Play(Clock::now());
        RunFor(media, std::chrono::milliseconds(800));
        EXPECT_EQ(output->starts.load(), 0);
        EXPECT_EQ(failures, QStringList({ notSound }));
    }
    failures.clear();
    LoadProjectWith(sound, 2000, 60, true);
    const auto output = std::make_shared<StandInOutput>();
    CShowMedia media(std::make_shared<CStandInDevice>(output));
    clock.SeekUs(0);
    clock.Play(Clock::now());
    const Clock::time_point from = Clock::now();
    RunFor(media, std::chrono::milliseconds(800)); // a lap every 0.6 s
    clock.Pause(Clock::now());
    RunFor(media, std::chrono::milliseconds(200));
    clock.SeekUs(300'000);
    clock.Play(Clock::now());
    RunFor(media, std::chrono::milliseconds(400));
    EXPECT_EQ(output->starts.load(), 1);
    EXPECT_EQ(output->running.load(), 1);
    // Written as the clock went, the lead beyond it included, and each piece's faded end.
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const double fadedEnds = double(CSoundVoice::kFadeUs) / CSoundEngine::kTopUpUs;
    const int64_t resent = output->resentFrames.load();
    const int64_t changed = output->writtenFrames.load() - resent;
    EXPECT_GE(changed, int64_t(seconds * 48000 * 0.9));
    EXPECT_LE(changed, int64_t((seconds + 1.0) * 48000 * (1.0 + fadedEnds)));
    // A change heard at once (the pause, the seek, each lap) is written over what the server
    // holds over a few passes, each carrying on with what stood beyond it: at most the lead a
    // pass, for the passes it takes to write the lead again, and nothing more while nothing changes.
    const int64_t rewrites = media.Sound().Engine()->GetFigures().rewrites;
    const int64_t leadFrames = (CSoundEngine::kLeadUs + CSoundEngine::kTopUpUs) * 48000 / 1'000'000;
    EXPECT_LE(resent, (rewrites + 1) * leadFrames * 4) << rewrites << " rewrites";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u',').toStdString();
}

// A play waits for the show's sound to be heard: from a load, while the scene is not followed
// yet, its file opens and then the output's stream, the sound says no moment to start at, so the
// show does not move before its one stream is open (nor open it later while it runs). Where no
// output can be opened, a play does not wait for one.
TEST_F(SoundOutputTest, APlayWaitsForTheOutputOfSoundStillOpening)
{
    const QString sound = temp.FilePath("tone.wav");
    ASSERT_TRUE(media_fixtures::MakePcmWav(sound, 48000, 48000 * 20));
    LoadProjectWith(sound);
    for (const StandInOutput::Fault fault : { StandInOutput::Fault::None, StandInOutput::Fault::NoServer }) {
        SCOPED_TRACE(int(fault));
        const auto output = std::make_shared<StandInOutput>();
        output->fault = fault;
        CShowMedia media(std::make_shared<CStandInDevice>(output));
        clock.SeekUs(0);
        EXPECT_FALSE(media.Sound().Preroll(clock)) << "a moment to start at before the scene was followed";
        std::optional<std::chrono::microseconds> preroll;
        int runningAtFirstValue = -1;
        const QDeadlineTimer deadline(10'000);
        while (!preroll && !deadline.hasExpired()) {
            media.Update(scene, clock);
            // Read before the moment: the output was open when it was said.
            const int running = output->running.load();
            preroll = media.Sound().Preroll(clock);
            if (preroll)
                runningAtFirstValue = running;
            else
                QThread::msleep(2);
        }
        ASSERT_TRUE(preroll) << "a play would wait for the sound for ever";
        if (fault == StandInOutput::Fault::None) {
            EXPECT_EQ(runningAtFirstValue, 1) << "the show would move before its stream was open";
        } else {
            EXPECT_EQ(*preroll, std::chrono::microseconds(0));
            EXPECT_EQ(output->starts.load(), 1);
        }
    }
}

// The timing of the sound against the stand-in: these measure it to the millisecond, so they run
// with the sound tests, with nothing else of the suite beside them.
class StandInSound : public SoundOutputTest { };

// A device whose clock runs off the system's: the sound follows the show's clock by resampling,
// without a skip or a repeat, to within a millisecond once the timing settled, up to the most a
// device is followed.
TEST_F(StandInSound, ADriftingDeviceIsFollowedByResamplingWithoutAJump)
{
    const QString noise = temp.FilePath("noise.wav");
    ASSERT_TRUE(noise_tracker::MakeNoise(noise, 12.0, 48000, 2));
    const std::vector<int16_t> file = noise_tracker::ReadLeftChannel(noise, 48000);
    LoadProjectWith(noise, 1200, 1200);
    // As far off as the clock filter follows a device (1 %), the resampler follows it too.
    for (const double drift : { 0.003, -0.0001, 0.009 }) {
        SCOPED_TRACE(drift);
        const auto output = std::make_shared<StandInOutput>();
        output->drift = drift;
        output->jitterUs = 500;
        CShowMedia media(std::make_shared<CStandInDevice>(output));
        clock.SeekUs(0);
        RunFor(media, std::chrono::milliseconds(300));
        clock.Play(Clock::now());
        const CPlayClock played = clock;
        RunFor(media, std::chrono::milliseconds(8000));
        const CStandInTimeline timeline(*output);
        const std::vector<int16_t> heard = output->Heard();
        const auto expected = [&](int64_t frame) {
            const Clock::time_point at = output->start
                + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(frame) / (48000.0 * (1.0 + drift))));
            const CPlayClock then = played.At(at);
            return then.IsPlaying() ? double(then.TimeUs()) * 48000.0 / 1e6 : -1.0;
        };
        // From 2 s into the show (the timing settled) to its end.
        const int64_t startFrame = timeline.FrameAt(Clock::now() - std::chrono::milliseconds(6000));
        const int64_t endFrame = timeline.FrameAt(Clock::now() - std::chrono::milliseconds(100));
        const noise_tracker::Summary summary = noise_tracker::Summarise(
            noise_tracker::Track(heard, file, 48000, expected, startFrame, endFrame, 480), 48000);
        EXPECT_GE(summary.windows, 200);
        EXPECT_EQ(summary.silent, 0);
        EXPECT_EQ(summary.jumps, 0) << "largest " << summary.largestJumpMs << " ms";
        EXPECT_LE(summary.Percentile(100), 1.0);
        const CSoundEngine::Figures figures = media.Sound().Engine()->GetFigures();
        EXPECT_EQ(figures.jumps, 0);
        EXPECT_NEAR(figures.rate / 48000.0 - 1.0, drift, 0.0002);
    }
}

// Laps of the show (of 2.95 s of an 8 s file, more than the decoding keeps behind what it plays):
// every lap's
// first beep (at the file's start) is heard whole at the lap's moment, and nothing of the file
// beyond OUT (a tone of its own there) is heard.
TEST_F(StandInSound, EveryLapStartsAtItsMomentAndNothingBeyondOutIsHeard)
{
    const QString beeps = temp.FilePath("beeps.wav");
    // Beeps, and from 2.95 s on (OUT) a tone of 3 kHz.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
        beep_check::BeepSource(1000.0, 8.0, 48000, 2)
            .replace(
                QStringLiteral("aevalsrc='"), QStringLiteral("aevalsrc='0.2*sin(2*PI*3000*t)*gte(t\\,2.95)+"))
            .replace(QStringLiteral("|"), QStringLiteral("|0.2*sin(2*PI*3000*t)*gte(t\\,2.95)+")),
        "-c:a", "pcm_s16le", beeps }));
    LoadProjectWith(beeps, 800, 295, true);
    const auto output = std::make_shared<StandInOutput>();
    CShowMedia media(std::make_shared<CStandInDevice>(output));
    clock.SeekUs(0);
    RunFor(media, std::chrono::milliseconds(300));
    Play(media);
    RunFor(media, std::chrono::milliseconds(4 * 2950 + 100));
    const std::vector<int16_t> heard = Finish(media, *output);
    const CStandInTimeline timeline(*output);
    const beep_check::Result result
        = beep_check::Check(timeline, heard, spans, { { 1000.0, 0, 1.0 } }, beep_check::kHeardWithinUs);
    EXPECT_GE(result.expected, 4 * 6 - 1);
    // Every lap that began while the clock played, its first beep within the play, is checked:
    // how many there are depends on when this thread was let to pause the show.
    const beep_check::Span& played = spans[1];
    int lapsBegun = 0;
    for (int lap = 1;
         played.clock.MovesFrom() + std::chrono::microseconds(lap * 2'950'000 + beep_check::kBeepUs)
         <= played.to;
         ++lap)
        ++lapsBegun;
    EXPECT_GE(lapsBegun, 3);
    EXPECT_EQ(result.lapStarts, lapsBegun);
    EXPECT_EQ(result.lapStartsWhole, result.lapStarts);
    EXPECT_EQ(result.missed, 0) << result.details.toStdString();
    EXPECT_EQ(result.broken, 0) << result.details.toStdString();
    for (const double offset : result.offsetsMs)
        EXPECT_LE(std::abs(offset), 4.0);
    EXPECT_LT(
        beep_check::LoudestTone(timeline, heard, { { 3000.0, 0, 1.0 } }, spans[1].from, spans[1].to), 0.004);
}

// The sound thread kept waiting longer than the stream holds: the server plays silence for the
// while and keeps its place; the sound comes back at the clock's place, each beep after it whole
// and on time, with no step of the timing and no jump.
TEST_F(StandInSound, AStallOfTheSoundThreadComesBackInTime)
{
    const QString beeps = temp.FilePath("beeps.wav");
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        { "-f", "lavfi", "-i", beep_check::BeepSource(1000.0, 6.0, 48000, 2), "-c:a", "pcm_s16le", beeps }));
    LoadProjectWith(beeps, 600, 600);
    const auto output = std::make_shared<StandInOutput>();
    output->stallUs = 400'000;
    CShowMedia media(std::make_shared<CStandInDevice>(output));
    clock.SeekUs(0);
    RunFor(media, std::chrono::milliseconds(300));
    Play(media);
    output->stallAfterUs = std::chrono::duration_cast<std::chrono::microseconds>(
        Clock::now() + std::chrono::milliseconds(1600) - output->start)
                               .count();
    RunFor(media, std::chrono::milliseconds(1550));
    // The stall and the sound's return are left out of the check.
    spans.push_back({ current, spanStart, Clock::now() });
    RunFor(media, std::chrono::milliseconds(600));
    spanStart = Clock::now();
    RunFor(media, std::chrono::milliseconds(2000));
    const std::vector<int16_t> heard = Finish(media, *output);
    const beep_check::Result result = beep_check::Check(
        CStandInTimeline(*output), heard, spans, { { 1000.0, 0, 1.0 } }, beep_check::kHeardWithinUs);
    EXPECT_GE(result.expected, 6);
    EXPECT_EQ(result.missed, 0) << result.details.toStdString();
    EXPECT_EQ(result.broken, 0) << result.details.toStdString();
    const CSoundEngine::Figures figures = media.Sound().Engine()->GetFigures();
    EXPECT_GE(figures.stalls, 1);
    EXPECT_EQ(figures.jumps, 0);
    EXPECT_EQ(figures.steps, 0);
}

// Quitting while the sound server does not answer the open (a socket that takes the connection
// and never replies): the open gives up at the stop, it does not keep the quit waiting its 5 s.
TEST_F(SoundOutputTest, QuittingDoesNotWaitForAServerThatDoesNotAnswer)
{
    const QString sound = temp.FilePath("tone.wav");
    ASSERT_TRUE(media_fixtures::MakePcmWav(sound, 48000, 48000 * 20));
    LoadProjectWith(sound);
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(temp.FilePath("silent-server")));
    Clock::time_point quitFrom;
    {
        CShowMedia media(MakePulseSoundDevice(QStringLiteral("unix:") + silent.fullServerName()));
        clock.SeekUs(0);
        clock.Play(Clock::now());
        // The stream is asked for once the show has sound; the server takes the connection.
        RunFor(media, std::chrono::milliseconds(300));
        ASSERT_TRUE(silent.waitForNewConnection(10'000)) << "the sound thread never connected";
        RunFor(media, std::chrono::milliseconds(200));
        quitFrom = Clock::now();
    }
    const auto quitMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quitFrom).count();
    // A fifth of the open's 5 s: a quit that waited for it fails.
    EXPECT_LT(quitMs, 1000);
}

// A headerless MP3 of about 240 MB (a 60 s one written over and over): its length is only
// estimated, so opening it reads it all through.
QString MakeLargeHeaderlessMp3(CTempFolder& temp)
{
    const QString piece = temp.FilePath("piece.mp3");
    if (!media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i", "sine=f=440:d=60", "-c:a", "libmp3lame", "-b:a",
            "320k", "-write_xing", "0", "-id3v2_version", "0", piece }))
        return {};
    QFile in(piece);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    const QString large = temp.FilePath("large.mp3");
    QFile out(large);
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly))
        return {};
    while (out.size() < (int64_t(240) << 20)) {
        if (out.write(bytes) != bytes.size())
            return {};
    }
    return large;
}

// Beeps (1 kHz, from the start, every half second) in a WAV of about `bytes` whose header gives
// no length, as a stream that was written without seeking back leaves it: opening it reads it all
// through to find the length, so each of its decoders opens it slowly.
QString MakeBeepsWithoutLength(CTempFolder& temp, int64_t bytes)
{
    const QString piece = temp.FilePath("beeps-piece.wav");
    if (!media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i", beep_check::BeepSource(1000.0, 10.0, 48000, 2),
            "-c:a", "pcm_s16le", "-bitexact", piece }))
        return {};
    QFile in(piece);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = in.readAll();
    // The 16-byte format chunk at 12 and the data from the data chunk on (ten seconds, a whole
    // number of beeps, so that the pieces follow each other without a step).
    const qsizetype data = wav.indexOf("data");
    if (wav.mid(12, 4) != "fmt " || data < 0)
        return {};
    const QByteArray samples = wav.mid(data + 8);
    QByteArray header = wav.left(12 + 8 + 16) + QByteArray("data") + QByteArray(4, '\xff');
    header.replace(4, 4, QByteArray(4, '\xff'));
    const QString large = temp.FilePath("beeps-without-length.wav");
    QFile out(large);
    if (samples.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(header) != header.size())
        return {};
    while (out.size() < bytes) {
        if (out.write(samples) != samples.size())
            return {};
    }
    return large;
}

// A play given before the sound at the show's time is decoded: at once after a load, or in the
// same turn as a seek (the editor sends both together). The show waits for that sound, and
// starts when it is decoded (not merely when the file is open, the output's stream ready, the
// sound thread told of the show, or the sound of the place before the seek ready), so that its
// first beep is heard whole at the show's first moment. The item's file opens slowly (it is read
// through for its length, by each of its two decoders). (Before, once the show was handed
// playing, its sound counted as ready whatever it held, and a clock started again from the moment
// its sound is heard looked like the one it replaced until either moved, so it reached the sound
// thread late; and a play in the turn of a seek asked whether the sound of the place before the
// seek was ready: the first beep came in late or not at all. A show handed before the output
// opened counted as ready once it opened, whatever its voices held, which went unseen while the
// voices were made by the window thread the moment the output opened.)
TEST_F(StandInSound, APlayWaitsUntilTheFirstSoundIsDecoded)
{
    // Some tens of milliseconds to open at a light load, each time: both opens stay within the
    // second a play waits at most (also in the sanitizer build on a loaded machine).
    const QString large = MakeBeepsWithoutLength(temp, int64_t(40) << 20);
    ASSERT_FALSE(large.isEmpty());
    // Many items starting together: each file opened, each voice made with its resamplers, each
    // first sound decoded, all within the wait (before, the voices were made on the window
    // thread, three resamplers each, one after another: the play waited all of its second).
    const QString beeps = temp.FilePath("beeps.wav");
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        { "-f", "lavfi", "-i", beep_check::BeepSource(1000.0, 10.0, 48000, 2), "-c:a", "pcm_s16le", beeps }));
    const QString quiet = temp.FilePath("quiet.wav");
    ASSERT_TRUE(noise_tracker::MakeNoise(quiet, 30.0, 48000, 2));
    struct Case {
        const char* name;
        // Where the show plays from (hundredths), and whether the play comes at once after the
        // load (else once the show stands ready at IN, in the same turn as a seek there).
        int32_t from;
        bool atLoad;
        const QString& file;
        // Items sounding beside the beeps from the start (a quiet noise each).
        int32_t others;
    };
    for (const Case& test : { Case { "at once after a load", 0, true, large, 0 },
             Case { "in the turn of a seek", 1000, false, large, 0 },
             Case { "at once after a load, 64 voices", 0, true, beeps, 63 } }) {
        SCOPED_TRACE(test.name);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers make opening files, making voices and mixing them several times slower:
        // so many neither fit in the wait there nor keep to the output.
        if (test.others > 0)
            continue;
#endif
        spans.clear();
        LoadProjectWith(test.file, 1300, 1300);
        for (int32_t face = 2; face <= test.others + 1; ++face) {
            ASSERT_TRUE(project->AddFace(face, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
            Item item = CShowProject::Item(face, 0, 1300, Item::MODE_SOUND, quiet);
            item.Volume = 1;
            ASSERT_TRUE(project->SetItem(item));
        }
        const auto output = std::make_shared<StandInOutput>();
        PmParamBlock block {};
        CLuxViewer viewer(
            ViewerOptions { true, QRect(0, 0, 320, 180) }, block, std::make_shared<CStandInDevice>(output));
        viewer.Start(nullptr);
        viewer.LoadProject(project->ProjectXmlPath(), project->WorkFolder());
        spanStart = Clock::now();
        if (!test.atLoad) {
            // The show stands ready at IN: its sound there is decoded.
            const QDeadlineTimer ready(10'000);
            while (!viewer.Media().Sound().Preroll(viewer.Clock()) && !ready.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ASSERT_TRUE(viewer.Media().Sound().Preroll(viewer.Clock())) << "the show never stood ready";
            viewer.Seek(test.from);
        }
        const Clock::time_point played = Clock::now();
        spans.push_back({ viewer.Clock(), spanStart, played });
        viewer.Play();
        viewer.Tick();
        // The clock as it stands after each change (the viewer starts it again, earlier, as the
        // sound thread started it once its sound was decoded), for two seconds of the show. A
        // start the viewer learns of after it came holds from its moment on: the two clocks stand
        // alike before it.
        current = viewer.Clock();
        spanStart = played;
        const QDeadlineTimer deadline(10'000);
        while (viewer.Clock().At(Clock::now()).TimeUs() < HundredthsToUs(test.from) + 2'000'000
            && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const CPlayClock now = viewer.Clock();
            if (now.MovesFrom() != current.MovesFrom()) {
                const Clock::time_point changed = std::clamp(now.MovesFrom(), spanStart, Clock::now());
                spans.push_back({ current, spanStart, changed });
                current = now;
                spanStart = changed;
            }
        }
        const Clock::time_point movedFrom = current.MovesFrom();
        viewer.Pause();
        viewer.Tick();
        const Clock::time_point end = Clock::now();
        spans.push_back({ current, spanStart, end });
        while (Clock::now() < end + std::chrono::milliseconds(300))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::vector<int16_t> heard = output->Heard();
        const double waitedMs = std::chrono::duration<double, std::milli>(movedFrom - played).count();
        // A wait of the whole second is a start that gave up waiting: its first beep would be
        // missed for that, not for what is checked here.
        EXPECT_LT(waitedMs, 0.9 * CLuxViewer::kMostSoundWaitUs / 1000.0)
            << "the sound was readied too slowly";
        const CStandInTimeline timeline(*output);
        const beep_check::Result result
            = beep_check::Check(timeline, heard, spans, { { 1000.0, 0, 1.0 } }, beep_check::kHeardWithinUs);
        EXPECT_EQ(result.expected, 4) << "waited " << waitedMs << " ms";
        EXPECT_EQ(result.missed, 0) << result.details.toStdString() << " waited " << waitedMs << " ms";
        EXPECT_EQ(result.broken, 0) << result.details.toStdString();
        for (const double offset : result.offsetsMs)
            EXPECT_LE(std::abs(offset), 4.0);
    }
}

// What the show asks of the sound thread, each at its worst, on a device whose clock runs a
// little fast as a real one does (so every voice is resampled): none of it keeps the thread from
// the output, which never runs dry, never goes unwritten for as long as what is written ahead,
// and never jumps, and the thread never calls the heap once the stream is open (a call waits for
// whichever thread holds the heap's lock, on a loaded machine for tens of milliseconds). (Before,
// the removal kept the sound thread waiting for the large file's open, 0.7 to 1.3 s; 64 voices
// made it fall behind; and every voice's first correction of its rate, and every voice at each
// change of the show, had the resampler build its filter anew in the pass, allocating and
// freeing: on the real server, passes of 60 to 120 ms and underruns.)
TEST_F(StandInSound, NothingTheShowDoesKeepsTheSoundThreadFromTheOutput)
{
    const QString beeps = temp.FilePath("beeps.wav");
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        { "-f", "lavfi", "-i", beep_check::BeepSource(1000.0, 10.0, 48000, 2), "-c:a", "pcm_s16le", beeps }));
    const QString wav30 = temp.FilePath("thirty.wav");
    ASSERT_TRUE(noise_tracker::MakeNoise(wav30, 30.0, 48000, 2));
    const QString large = MakeLargeHeaderlessMp3(temp);
    ASSERT_FALSE(large.isEmpty());
    const QPolygon corners({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } });

    struct Case {
        const char* name;
        std::function<void()> load;
        // Plays the show; gives the span whose beeps must be heard whole (none when it has none).
        std::function<std::optional<beep_check::Span>(CShowMedia&)> play;
    };
    const Case cases[] = {
        { "an item removed while its decoder opens a large file",
            [&] {
                LoadProjectWith(beeps, 1000, 1000);
                ASSERT_TRUE(project->AddFace(2, corners));
                ASSERT_TRUE(project->SetItem(CShowProject::Item(2, 100, 900, Item::MODE_SOUND, large)));
                ASSERT_TRUE(scene.ReloadFaces());
            },
            [&](CShowMedia& media) -> std::optional<beep_check::Span> {
                Play(media);
                // Its stream is made at the first pass (it starts within the prepare window)
                // and opens from then on: removed 20 ms into that open.
                RunFor(media, std::chrono::milliseconds(20));
                EXPECT_TRUE(project->DeleteItem(2, 100));
                EXPECT_TRUE(scene.ReloadFaces());
                const Clock::time_point from = spanStart;
                RunFor(media, std::chrono::milliseconds(2500));
                return beep_check::Span { current, from, Clock::now() };
            } },
        { "64 voices, one removed every second while they play",
            [&] {
                LoadProjectWith(wav30, 3000, 3000);
                for (int32_t face = 2; face <= 64; ++face) {
                    ASSERT_TRUE(project->AddFace(face, corners));
                    ASSERT_TRUE(project->SetItem(CShowProject::Item(face, 0, 3000, Item::MODE_SOUND, wav30)));
                }
                ASSERT_TRUE(scene.ReloadFaces());
            },
            [&](CShowMedia& media) -> std::optional<beep_check::Span> {
                Play(media);
                // Each removal changes the show: every other voice goes on, made anew from where
                // it played.
                for (int32_t face = 64; face > 58; --face) {
                    RunFor(media, std::chrono::milliseconds(1000));
                    EXPECT_TRUE(project->DeleteItem(face, 0));
                    EXPECT_TRUE(scene.ReloadFaces());
                }
                RunFor(media, std::chrono::milliseconds(1000));
                return std::nullopt;
            } },
        { "a seek storm", [&] { LoadProjectWith(beeps, 1000, 1000); },
            [&](CShowMedia& media) -> std::optional<beep_check::Span> {
                std::mt19937 random(62);
                for (int seek = 0; seek < 40; ++seek) {
                    const int32_t to = std::uniform_int_distribution<int32_t>(0, 800)(random);
                    // When a start is heard, as the output said before the seek.
                    const std::chrono::microseconds preroll = Preroll(media);
                    Do(media, [&](Clock::time_point now) {
                        clock.Seek(to);
                        clock.Play(now + preroll);
                    });
                    RunFor(
                        media, std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 60)(random)));
                }
                // From a beep's start, after the storm: every beep whole and on time.
                const std::chrono::microseconds preroll = Preroll(media);
                Do(media, [&](Clock::time_point now) {
                    clock.Seek(100);
                    clock.Play(now + preroll);
                });
                const Clock::time_point from = spanStart;
                RunFor(media, std::chrono::milliseconds(2200));
                return beep_check::Span { current, from, Clock::now() };
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spans.clear();
        c.load();
        const auto output = std::make_shared<StandInOutput>();
        // As fast as this machine's sound server's output ran against its clock when measured.
        output->drift = 300e-6;
        std::optional<beep_check::Span> checked;
        CSoundEngine::Figures figures;
        int64_t heapCalls = 0, heapBytes = 0;
        {
            CShowMedia media(std::make_shared<CStandInDevice>(output));
            clock.SeekUs(0);
            current = clock;
            spanStart = Clock::now();
            RunFor(media, std::chrono::milliseconds(300));
            // From the moment the stream is open and written: the sound thread's passes alone.
            const QDeadlineTimer opened(10'000);
            while (!opened.hasExpired()
                && (!media.Sound().Engine() || media.Sound().Engine()->GetFigures().passes < 10))
                RunFor(media, std::chrono::milliseconds(5));
            const pid_t soundThread = thread_allocations::ThreadNamed("Sound");
            ASSERT_NE(soundThread, 0);
            thread_allocations::Watch(soundThread);
            checked = c.play(media);
            const std::vector<int16_t> heard = Finish(media, *output);
            heapCalls = thread_allocations::Count();
            heapBytes = thread_allocations::Bytes();
            thread_allocations::Watch(0);
            ASSERT_TRUE(media.Sound().Engine());
            figures = media.Sound().Engine()->GetFigures();
            if (checked) {
                const beep_check::Result result = beep_check::Check(CStandInTimeline(*output), heard,
                    { *checked }, { { 1000.0, 0, 1.0 } }, beep_check::kHeardWithinUs);
                EXPECT_GE(result.expected, 4);
                EXPECT_EQ(result.missed, 0) << result.details.toStdString();
                EXPECT_EQ(result.broken, 0) << result.details.toStdString();
            }
            const std::vector<int16_t> silence(heard.size());
            EXPECT_NE(heard, silence) << "nothing was heard";
        }
        std::printf("%s: longest write gap %.1f ms, longest pass %.1f ms, underruns %d, stalls %d, real-time "
                    "%d, starts put off %d, heap calls of the sound thread %lld (%lld bytes)\n",
            c.name, output->longestWriteGapUs / 1000.0, figures.longestPassUs / 1000.0, figures.underruns,
            figures.stalls, int(figures.realtime), figures.startsPutOff, (long long)heapCalls,
            (long long)heapBytes);
        if (thread_allocations::Available()) {
            EXPECT_EQ(heapCalls, 0) << "the sound thread called the heap";
        }
        EXPECT_EQ(figures.underruns, 0);
        EXPECT_EQ(figures.stalls, 0);
        EXPECT_EQ(figures.jumps, 0);
        EXPECT_LT(output->longestWriteGapUs.load(), CSoundEngine::kLeadUs);
        // What was written anew is sent with what was written before beyond it: the server's
        // stream never ends short of where it ended, but for the faded end written over.
        EXPECT_LE(output->mostStreamEndFallFrames.load(), CSoundVoice::kFadeUs * output->rate / 1'000'000)
            << "the stream's end fell back at a write";
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u',').toStdString();
        failures.clear();
    }
}

// The sound thread kept from the output longer than what is written ahead: the outage begins
// with the 5 ms fade (what was written ends faded) and ends with one, so a low tone never steps
// (a cut at its crest would step by its level).
TEST_F(StandInSound, AnOutageBeginsAndEndsFaded)
{
    const QString tone = temp.FilePath("low.wav");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
        "aevalsrc='0.5*sin(2*PI*110*t)|0.5*sin(2*PI*110*t)':s=48000:d=6", "-c:a", "pcm_s16le", tone }));
    LoadProjectWith(tone, 600, 600);
    const auto output = std::make_shared<StandInOutput>();
    output->stallUs = 400'000;
    CShowMedia media(std::make_shared<CStandInDevice>(output));
    clock.SeekUs(0);
    RunFor(media, std::chrono::milliseconds(300));
    Play(media);
    const Clock::time_point from = Clock::now();
    output->stallAfterUs = std::chrono::duration_cast<std::chrono::microseconds>(
        Clock::now() + std::chrono::milliseconds(1000) - output->start)
                               .count();
    RunFor(media, std::chrono::milliseconds(2500));
    const std::vector<int16_t> heard = Finish(media, *output);
    EXPECT_GE(media.Sound().Engine()->GetFigures().stalls, 1);
    // A 110 Hz wave of 0.5 steps by 0.007 from one sample to the next at most.
    EXPECT_LT(beep_check::LargestStep(CStandInTimeline(*output), heard, from, Clock::now()), 0.03);
}

} // namespace
