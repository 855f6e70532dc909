#include "viewer/sound_device.h"

#include <QAudioSink>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <sched.h>

namespace {

// Real-time round-robin scheduling for the thread, where the system grants it (it does to a
// privileged process); false where it does not.
bool RaiseToRealtime(pid_t thread, int priority)
{
    sched_param param {};
    param.sched_priority = std::min(priority, sched_get_priority_max(SCHED_RR));
    return sched_setscheduler(thread, SCHED_RR, &param) == 0;
}

// Qt's PulseAudio output hands the samples written to the sound server from a thread of the
// client library ("threaded-ml"): on a busy machine it must keep up as the sound thread does,
// or the server runs dry however far ahead the sound was written.
void RaiseAudioClientThreads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks.filePath(task + QStringLiteral("/comm")));
            if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "threaded-ml")
                RaiseToRealtime(pid_t(task.toInt()), CSoundThread::kRealtimePriority);
        }
    });
}

class CQtSoundSink : public CSoundSink {
public:
    CQtSoundSink(const QAudioDevice& device, const QAudioFormat& format)
        : m_format(format)
        , m_sink(device, format)
    {
    }

    ~CQtSoundSink() override { Stop(); }

    bool Start(int64_t bufferUs) override
    {
        // Asked anew at every start: the sink otherwise keeps the size the server granted the
        // last stream, which the server cuts down further at each start.
        m_sink.setBufferSize(m_format.bytesForDuration(bufferUs));
        m_sink.setVolume(1.0);
        m_io = m_sink.start();
        const bool started = m_io && m_sink.error() == QAudio::NoError;
        if (!started)
            Stop();
        else
            RaiseAudioClientThreads();
        return started;
    }

    void Stop() override
    {
        m_sink.stop();
        m_io = nullptr;
    }

    int64_t BytesFree() override { return m_io ? m_sink.bytesFree() : 0; }
    int64_t BufferBytes() override { return m_io ? m_sink.bufferSize() : 0; }
    int64_t PlayedUs() override { return m_io ? m_sink.processedUSecs() : 0; }
    int64_t Write(const char* data, int64_t bytes) override { return m_io ? m_io->write(data, bytes) : 0; }

    bool HasRunDry() override { return m_io && m_sink.error() == QAudio::UnderrunError; }

    bool HasBroken() override
    {
        const QAudio::Error error = m_sink.error();
        return !m_io || m_sink.state() == QAudio::StoppedState
            || (error != QAudio::NoError && error != QAudio::UnderrunError);
    }

private:
    const QAudioFormat m_format;
    QAudioSink m_sink;
    QIODevice* m_io = nullptr;
};

class CQtSoundDevice : public CSoundDevice {
public:
    explicit CQtSoundDevice(const QAudioDevice& device)
        : m_device(device)
    {
        const QAudioFormat preferred = device.preferredFormat();
        m_format.setSampleRate(preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000);
        m_format.setChannelCount(2);
        m_format.setSampleFormat(QAudioFormat::Int16);
    }

    QAudioFormat Format() const override { return m_format; }
    std::unique_ptr<CSoundSink> MakeSink() override
    {
        return std::make_unique<CQtSoundSink>(m_device, m_format);
    }

private:
    const QAudioDevice m_device;
    QAudioFormat m_format;
};

} // namespace

std::shared_ptr<CSoundDevice> MakeQtSoundDevice(const QAudioDevice& device)
{
    if (device.isNull())
        return nullptr;
    return std::make_shared<CQtSoundDevice>(device);
}

CSoundThread::CSoundThread()
{
    setObjectName(QStringLiteral("sound output"));
    start();
}

CSoundThread::~CSoundThread()
{
    quit();
    wait();
    // The lists the thread emptied last under the lock are destroyed here: taking the lock once
    // more orders that with the thread's end for any checker that does not see through wait().
    const std::lock_guard lock(m_mutex);
}

void CSoundThread::Add(std::shared_ptr<CSoundServiced> entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

void CSoundThread::Remove(const std::shared_ptr<CSoundServiced>& entry)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_entries.begin(), m_entries.end(), entry);
    if (found == m_entries.end())
        return;
    m_removed.push_back(*found);
    m_entries.erase(found);
}

void CSoundThread::ServiceAll()
{
    std::vector<std::shared_ptr<CSoundServiced>> entries;
    std::vector<std::shared_ptr<CSoundServiced>> removed;
    {
        std::lock_guard lock(m_mutex);
        entries = m_entries;
        removed.swap(m_removed);
    }
    for (const auto& entry : removed)
        entry->Close();
    for (const auto& entry : entries)
        entry->Service();
}

void CSoundThread::run()
{
    // Real-time scheduling where the system grants it (it does to a privileged process): a
    // busy machine then does not keep the thread from the output for longer than the output
    // holds. Its work per pass is a few milliseconds of mixing. Without the grant it runs as
    // any other thread.
    RaiseToRealtime(0, kRealtimePriority);
    {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kServiceMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { ServiceAll(); });
        timer.start();
        exec();
    }
    std::vector<std::shared_ptr<CSoundServiced>> all;
    {
        std::lock_guard lock(m_mutex);
        all = std::move(m_entries);
        all.insert(all.end(), m_removed.begin(), m_removed.end());
        m_entries.clear();
        m_removed.clear();
    }
    for (const auto& entry : all)
        entry->Close();
}
