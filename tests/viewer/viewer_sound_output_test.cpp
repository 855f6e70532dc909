// The sound outputs of a show against a stand-in audio output: what the show does when the
// output refuses a stream or breaks down, and which items hold a stream at all.
#include "tests/project/media_fixtures.h"
#include "tests/viewer/show_project.h"
#include "viewer/show_media.h"
#include "viewer/sound_device.h"
#include "viewer/viewer_scene.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = CPlayClock::Clock;

// What every stream of the stand-in output does, and what was done to them.
struct OutputLog {
    enum class Fault { None, RefusesToStart, BreaksWhileRunning };
    Fault fault = Fault::None;
    std::atomic<int> starts { 0 };
    std::atomic<int> running { 0 };
    std::atomic<int64_t> writtenBytes { 0 };
};

// A stream that plays what is written at the rate of the clock.
class CStandInSink : public CSoundSink {
public:
    CStandInSink(std::shared_ptr<OutputLog> log, QAudioFormat format)
        : m_log(std::move(log))
        , m_format(std::move(format))
    {
    }
    ~CStandInSink() override { Stop(); }

    bool Start(int64_t bufferUs) override
    {
        ++m_log->starts;
        if (m_log->fault == OutputLog::Fault::RefusesToStart)
            return false;
        m_bufferBytes = m_format.bytesForDuration(bufferUs);
        m_started = Clock::now();
        m_written = 0;
        m_running = true;
        ++m_log->running;
        return true;
    }
    void Stop() override
    {
        if (m_running)
            --m_log->running;
        m_running = false;
    }
    int64_t BytesFree() override { return m_running ? m_bufferBytes - (m_written - PlayedBytes()) : 0; }
    int64_t BufferBytes() override { return m_running ? m_bufferBytes : 0; }
    int64_t PlayedUs() override { return m_format.durationForBytes(int(PlayedBytes())); }
    int64_t Write(const char*, int64_t bytes) override
    {
        if (!m_running)
            return 0;
        m_written += bytes;
        m_log->writtenBytes += bytes;
        return bytes;
    }
    bool HasBroken() override
    {
        return !m_running || (m_log->fault == OutputLog::Fault::BreaksWhileRunning && m_written > 0);
    }
    bool HasRunDry() override { return false; }

private:
    int64_t PlayedBytes() const
    {
        if (!m_running)
            return 0;
        const int64_t us
            = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_started).count();
        const int64_t bytes = us * m_format.sampleRate() / 1000000 * m_format.bytesPerFrame();
        return std::min(bytes, m_written);
    }

    const std::shared_ptr<OutputLog> m_log;
    const QAudioFormat m_format;
    int64_t m_bufferBytes = 0;
    int64_t m_written = 0;
    Clock::time_point m_started;
    bool m_running = false;
};

class CStandInDevice : public CSoundDevice {
public:
    explicit CStandInDevice(std::shared_ptr<OutputLog> log)
        : m_log(std::move(log))
    {
        m_format.setSampleRate(48000);
        m_format.setChannelCount(2);
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    QAudioFormat Format() const override { return m_format; }
    std::unique_ptr<CSoundSink> MakeSink() override
    {
        return std::make_unique<CStandInSink>(m_log, m_format);
    }

private:
    const std::shared_ptr<OutputLog> m_log;
    QAudioFormat m_format;
};

class SoundOutputTest : public ::testing::Test {
protected:
    // One face with a 20 s sound item of the file from the start.
    void LoadProjectWith(const QString& path)
    {
        project.reset();
        projectFolder = std::make_unique<CTempFolder>();
        project = std::make_unique<CShowProject>(*projectFolder);
        ASSERT_TRUE(project->AddFace(1, QPolygon({ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } })));
        ASSERT_TRUE(project->SetItem(CShowProject::Item(1, 0, 2000, Item::MODE_SOUND, path)));
        ASSERT_TRUE(scene.Load(project->ProjectXmlPath(), project->WorkFolder()));
    }

    // Plays the show from its start for the time, as the viewer's clock does (a pass every
    // 5 ms); gathers what the media told.
    void PlayFor(CShowMedia& media, std::chrono::milliseconds length)
    {
        CPlayClock clock;
        clock.SetRange(0, 2000);
        clock.Play(Clock::now());
        const Clock::time_point end = Clock::now() + length;
        while (Clock::now() < end) {
            clock.Advance(Clock::now());
            media.Update(scene, clock);
            outputFailures += media.TakeSoundOutputFailures();
            failures += media.TakeFailures();
            QThread::msleep(5);
        }
    }

    CTempFolder temp;
    std::unique_ptr<CTempFolder> projectFolder;
    std::unique_ptr<CShowProject> project;
    CViewerScene scene;
    QStringList outputFailures;
    QStringList failures;
};

// An output that refuses the stream, or breaks down once it plays: told once for the file, and
// tried again no sooner than a second later.
TEST_F(SoundOutputTest, AnOutputThatFailsIsToldOnceAndTriedAgainOnceASecond)
{
    const QString sound = temp.FilePath("tone.wav");
    ASSERT_TRUE(media_fixtures::MakePcmWav(sound, 48000, 48000 * 20));
    LoadProjectWith(sound);
    for (const OutputLog::Fault fault :
        { OutputLog::Fault::RefusesToStart, OutputLog::Fault::BreaksWhileRunning }) {
        SCOPED_TRACE(int(fault));
        outputFailures.clear();
        failures.clear();
        const auto log = std::make_shared<OutputLog>();
        log->fault = fault;
        {
            CShowMedia media(std::make_shared<CStandInDevice>(log));
            const Clock::time_point from = Clock::now();
            PlayFor(media, std::chrono::milliseconds(2600));
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            // Tried at its start and again after each second (less often when the machine
            // keeps the sound thread waiting).
            EXPECT_GE(log->starts.load(), 2);
            EXPECT_LE(log->starts.load(), int(seconds) + 1);
        }
        EXPECT_EQ(outputFailures, QStringList({ sound }));
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u',').toStdString();
        EXPECT_EQ(log->running.load(), 0);
    }
}

// A sound item whose file is not sound holds no stream of the output; it is told as a file that
// cannot be read. One that is sound plays through a stream while the show plays.
TEST_F(SoundOutputTest, OnlyAReadableSoundHoldsAStream)
{
    const QString sound = temp.FilePath("tone.wav");
    ASSERT_TRUE(media_fixtures::MakePcmWav(sound, 48000, 48000 * 20));
    const QString notSound = temp.FilePath("noise.wav");
    {
        QFile file(notSound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, '\x5a'));
    }
    struct Case {
        QString path;
        bool plays;
    } const cases[] = { { sound, true }, { notSound, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        failures.clear();
        LoadProjectWith(c.path);
        const auto log = std::make_shared<OutputLog>();
        CShowMedia media(std::make_shared<CStandInDevice>(log));
        PlayFor(media, std::chrono::milliseconds(800));
        EXPECT_EQ(log->running.load(), c.plays ? 1 : 0);
        EXPECT_EQ(log->starts.load() > 0, c.plays);
        // What is written keeps up with the clock: at least the time played, less the start.
        if (c.plays) {
            EXPECT_GE(log->writtenBytes.load(), int64_t(48000 * 4) * 6 / 10);
        }
        EXPECT_EQ(failures, c.plays ? QStringList() : QStringList({ c.path }));
    }
}

} // namespace
