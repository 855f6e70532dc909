/*
 * Runs a private pulseaudio daemon and records what it plays. CPulseServer starts the daemon in a
 * temporary folder with a null sink at a chosen rate and a unix socket, then waits for the socket
 * to appear; OfThisProcess makes one for the whole process and points PULSE_SERVER at it.
 * CPulseRecorder connects through a threaded main loop, plays silence on a keep-alive stream sized
 * to hold the sink at a requested latency, and records a monitor source into a sample buffer. Each
 * read also stores a hand-over, a frame count paired with the steady-clock moment of the stream's
 * time zero. StartUs, FrameAt and TimeOfFrame convert between frames and steady-clock moments
 * using the median of nearby hand-overs.
 */
#include "tests/viewer/pulse_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>

namespace {

// Microseconds since the steady clock's epoch: the one time base in which hand-overs and frame
// moments are compared.
int64_t SteadyUs(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

} // namespace

CPulseServer::CPulseServer(int rate)
    : m_rate(rate)
{
    // Each failing step returns early, leaving m_running unset, since only a socket that appears
    // sets it.
    if (!m_folder.isValid())
        return;
    const QString folder = m_folder.path();
    // The server's default rate (and the one it would switch an idle sink to) is the sink's.
    if (!QDir(folder).mkpath(QStringLiteral("pulse")))
        return;
    QFile daemon(folder + QStringLiteral("/pulse/daemon.conf"));
    if (!daemon.open(QIODevice::WriteOnly))
        return;
    daemon.write(QStringLiteral("default-sample-rate = %1\nalternate-sample-rate = %1\n").arg(rate).toUtf8());
    daemon.close();
    QFile config(folder + QStringLiteral("/server.pa"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral(
        "load-module module-null-sink sink_name=%1 rate=%2 channels=2 format=s16le norewinds=1\n"
        "load-module module-native-protocol-unix socket=%3/native auth-anonymous=1\n"
        "set-default-sink %1\n")
                     .arg(QLatin1String(kSinkName))
                     .arg(rate)
                     .arg(folder)
                     .toUtf8());
    config.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, runtime and config paths all point at the temporary folder, so the daemon reads
    // daemon.conf from folder/pulse and keeps its state there.
    for (const char* name :
        { "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH" })
        environment.insert(QLatin1String(name), folder);
    // A PULSE_SERVER inherited from the test's process, which OfThisProcess sets, is kept out of
    // the daemon's environment.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Ended with the test's process, however that ends.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // As root the server wants --system; a user's server of its own runs under these flags too.
    // Real-time and high priority where granted, as a desktop's sound server runs: a server left
    // at normal priority on a loaded machine stalls and drops what every stream holds at once.
    m_process.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--realtime=yes"), QStringLiteral("--high-priority=yes"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error") });
    if (!m_process.waitForStarted(10000))
        return;
    const QString socket = folder + QStringLiteral("/native");
    const QDeadlineTimer deadline(20000);
    // Polls every 10 ms for up to 20 s and stops early if the daemon exits.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (QFileInfo(socket).exists()) {
            m_running = true;
            return;
        }
        QThread::msleep(10);
    }
}

CPulseServer::~CPulseServer()
{
    End();
}

void CPulseServer::End()
{
    m_running = false;
    // SIGTERM first, with 5 s to finish, then SIGKILL and another 5 s wait.
    if (m_process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_process.processId();
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (!m_process.waitForFinished(5000) && pid > 0) {
        ::kill(pid_t(pid), SIGKILL);
        m_process.waitForFinished(5000);
    }
}

QString CPulseServer::Address() const
{
    return QStringLiteral("unix:%1/native").arg(m_folder.path());
}

std::optional<std::vector<int>> CPulseServer::PlaybackStreams() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("-s"), Address(), QStringLiteral("list"), QStringLiteral("short"),
            QStringLiteral("sink-inputs") });
    // A timeout, crash or nonzero exit gives nullopt, so a caller can tell that asking failed from
    // an empty list of streams.
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return std::nullopt;
    std::vector<int> streams;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        // The first tab-separated column of each nonblank line is the sink input's index.
        if (!line.trimmed().isEmpty())
            streams.push_back(line.split('\t').front().toInt());
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

QString CPulseServer::Diagnostics() const
{
    // readAll consumes the process's buffer, hence the const_cast; with merged channels this
    // includes the daemon's stderr log.
    return QString::fromLocal8Bit(const_cast<QProcess&>(m_process).readAll());
}

CPulseServer& CPulseServer::OfThisProcess()
{
    static CPulseServer server;
    // A static initialiser runs once, after the server is constructed, so PULSE_SERVER is set once
    // per process; later calls only return the server.
    static const bool pointed = [] {
        qputenv("PULSE_SERVER", server.Address().toLocal8Bit());
        return true;
    }();
    (void)pointed;
    return server;
}

CPulseRecorder::CPulseRecorder(const QString& server, int64_t sinkLatencyUs)
    : m_server(server)
    , m_sinkLatencyUs(sinkLatencyUs)
{
}

CPulseRecorder::~CPulseRecorder()
{
    Stop();
}

void CPulseRecorder::OnContextState(pa_context*, void* self)
{
    // Runs on the loop thread and wakes whichever of Start or WaitUntilReady is blocked in
    // pa_threaded_mainloop_wait.
    pa_threaded_mainloop_signal(static_cast<CPulseRecorder*>(self)->m_loop, 0);
}

void CPulseRecorder::OnStreamState(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<CPulseRecorder*>(self)->m_loop, 0);
}

void CPulseRecorder::OnRead(pa_stream*, size_t, void* self)
{
    static_cast<CPulseRecorder*>(self)->Read();
}

// Every write request is filled with zeros, so the keep-alive stream plays silence; if the buffer
// can't be obtained, nothing is written.
void CPulseRecorder::OnWrite(pa_stream* stream, size_t bytes, void*)
{
    void* data = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
        return;
    std::memset(data, 0, size);
    pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE);
}

bool CPulseRecorder::Start(QString* error)
{
    // Stop takes the loop lock itself, so fail releases the lock that Start holds before calling
    // it.
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                QLatin1String(m_context ? pa_strerror(pa_context_errno(m_context)) : "no context"));
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
        Stop();
        return false;
    };
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
        return fail("mainloop");
    // The lock is held until the end of Start; pa_threaded_mainloop_wait releases it while blocked
    // so callbacks can run.
    pa_threaded_mainloop_lock(m_loop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "sound test recorder");
    if (!m_context)
        return fail("context");
    pa_context_set_state_callback(m_context, &CPulseRecorder::OnContextState, this);
    if (pa_context_connect(m_context, m_server.toLocal8Bit().constData(), PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail("connect");
    // Waits until the context is ready and fails as soon as its state is no longer good.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail("connect");
        pa_threaded_mainloop_wait(m_loop);
    }
    // Recorded at the sink's own rate, and kept alive at it: the server converts nothing.
    m_rate = AskSink().rate;
    if (m_rate <= 0)
        return fail("sink");
    const pa_sample_spec format { PA_SAMPLE_S16LE, uint32_t(m_rate), 2 };
    m_keepAlive = pa_stream_new(m_context, "keep the sink at a low latency", &format, nullptr);
    if (!m_keepAlive)
        return fail("stream");
    pa_stream_set_state_callback(m_keepAlive, &CPulseRecorder::OnStreamState, this);
    pa_stream_set_write_callback(m_keepAlive, &CPulseRecorder::OnWrite, this);
    pa_buffer_attr keepAliveBuffer;
    // Fields set to -1 are left to the server's defaults.
    keepAliveBuffer.maxlength = keepAliveBuffer.prebuf = keepAliveBuffer.fragsize = uint32_t(-1);
    // The server sets the sink's latency to half of what the stream's buffer holds beyond two
    // requests.
    keepAliveBuffer.tlength = uint32_t(pa_usec_to_bytes(uint64_t(2 * m_sinkLatencyUs + 10000), &format));
    keepAliveBuffer.minreq = uint32_t(pa_usec_to_bytes(5000, &format));
    // The sink's name is the part of the source name before the first dot: "x.monitor" gives "x".
    const QByteArray sink = m_source.section(QLatin1Char('.'), 0, 0).toLocal8Bit();
    if (pa_stream_connect_playback(
            m_keepAlive, sink.constData(), &keepAliveBuffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
        < 0)
        return fail("keep-alive");
    if (!WaitUntilReady(m_keepAlive))
        return fail("keep-alive");
    m_stream = pa_stream_new(m_context, "monitor", &format, nullptr);
    if (!m_stream)
        return fail("stream");
    pa_stream_set_state_callback(m_stream, &CPulseRecorder::OnStreamState, this);
    pa_stream_set_read_callback(m_stream, &CPulseRecorder::OnRead, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    // The monitor's latency asks the sink for half its pieces: as much as the sink is to hold.
    attributes.fragsize
        = uint32_t(pa_usec_to_bytes(uint64_t(2 * std::max<int64_t>(m_sinkLatencyUs, 2500)), &format));
    m_started = Clock::now();
    if (pa_stream_connect_record(m_stream, m_source.toLocal8Bit().constData(), &attributes,
            pa_stream_flags_t(
                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY))
        < 0)
        return fail("record");
    if (!WaitUntilReady(m_stream))
        return fail("record");
    pa_threaded_mainloop_unlock(m_loop);
    return true;
}

bool CPulseRecorder::WaitUntilReady(pa_stream* stream)
{
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(m_loop);
    }
}

void CPulseRecorder::Stop()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // Callbacks are cleared before disconnecting, so none reaches a stream being released or a
    // recorder being destroyed.
    for (pa_stream** stream : { &m_stream, &m_keepAlive }) {
        if (!*stream)
            continue;
        pa_stream_set_read_callback(*stream, nullptr, nullptr);
        pa_stream_set_write_callback(*stream, nullptr, nullptr);
        pa_stream_set_state_callback(*stream, nullptr, nullptr);
        pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
    // The lock is released before stopping, because stopping joins the loop thread, which may be
    // waiting for that lock.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

// Runs on the loop thread; m_mutex guards the samples and hand-overs against Samples and StartUs
// called from the test's thread.
void CPulseRecorder::Read()
{
    const void* data = nullptr;
    size_t bytes = 0;
    std::lock_guard lock(m_mutex);
    // Drains every readable fragment on each callback.
    while (pa_stream_readable_size(m_stream) > 0) {
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const size_t before = m_samples.size();
        // Grows by whole samples only, so a trailing odd byte is dropped.
        m_samples.resize(before + bytes / sizeof(int16_t));
        // A hole in the recording is silence of its length: positions stay true.
        if (data)
            std::memcpy(m_samples.data() + before, data, bytes - bytes % sizeof(int16_t));
        else
            std::fill(m_samples.begin() + std::ptrdiff_t(before), m_samples.end(), int16_t(0));
        pa_stream_drop(m_stream);
    }
    pa_usec_t streamUs = 0;
    const int64_t before = SteadyUs(Clock::now());
    if (pa_stream_get_time(m_stream, &streamUs) == 0) {
        const int64_t after = SteadyUs(Clock::now());
        // A hand-over pairs the frames so far (samples / 2 for stereo) with the steady-clock
        // moment of stream time zero. For example, a midpoint of 10,500,000 µs and a stream time
        // of 500,000 µs give 10,000,000.
        m_handOvers.push_back({ int64_t(m_samples.size() / 2), (before + after) / 2 - int64_t(streamUs) });
    }
}

std::vector<int16_t> CPulseRecorder::Samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

int64_t CPulseRecorder::StartUs(int64_t frame) const
{
    std::lock_guard lock(m_mutex);
    if (m_handOvers.empty())
        return 0;
    // The median of the hand-overs' timings within a second of the frame: the sink's pace on
    // a loaded machine strays from the steady clock's by a few hundred ppm, which over minutes
    // moves the moments by tens of milliseconds. The first half second is left out, while the
    // server settles the stream, where there are later ones.
    const auto byFrames = [](const HandOver& a, int64_t f) { return a.frames < f; };
    // With more than 200 hand-overs, the first 100 are skipped.
    const size_t settled = m_handOvers.size() > 200 ? 100 : 0;
    // The window covers the frames within one second (m_rate frames) on either side of the frame.
    auto first = std::lower_bound(
        m_handOvers.begin() + std::ptrdiff_t(settled), m_handOvers.end(), frame - m_rate, byFrames);
    auto last = std::lower_bound(first, m_handOvers.end(), frame + m_rate, byFrames);
    // With fewer than 20 hand-overs in the window, up to 200 are taken from the start or the end,
    // depending on which side of the settled part the frame lies.
    if (last - first < 20) {
        // Beyond the recording's ends: its first or last seconds.
        first = frame < m_handOvers[settled].frames
            ? m_handOvers.begin() + std::ptrdiff_t(settled)
            : m_handOvers.end() - std::min<std::ptrdiff_t>(200, std::ptrdiff_t(m_handOvers.size() - settled));
        last = std::min(first + 200, m_handOvers.end());
    }
    std::vector<int64_t> starts;
    for (auto handOver = first; handOver != last; ++handOver)
        starts.push_back(handOver->startUs);
    // Median by nth_element; for even counts the upper middle value is taken.
    std::nth_element(starts.begin(), starts.begin() + std::ptrdiff_t(starts.size() / 2), starts.end());
    return starts[starts.size() / 2];
}

int64_t CPulseRecorder::FrameAt(Clock::time_point at) const
{
    // The frame of the moment by the timing near it: found from a first guess, then again.
    int64_t frame = (SteadyUs(at) - StartUs(0)) * m_rate / 1000000;
    for (int round = 0; round < 2; ++round)
        frame = (SteadyUs(at) - StartUs(frame)) * m_rate / 1000000;
    return frame;
}

CPulseRecorder::Clock::time_point CPulseRecorder::TimeOfFrame(int64_t frame) const
{
    // The inverse of FrameAt: frame 96,000 at 48 kHz adds 2,000,000 µs to the start moment near
    // it.
    return Clock::time_point(std::chrono::microseconds(StartUs(frame) + frame * 1000000 / m_rate));
}

int64_t CPulseRecorder::SinkLatencyUs() const
{
    // Gives -1 before Start or after Stop.
    if (!m_loop)
        return -1;
    pa_threaded_mainloop_lock(m_loop);
    const SinkInfo sink = AskSink();
    pa_threaded_mainloop_unlock(m_loop);
    return sink.latencyUs;
}

CPulseRecorder::SinkInfo CPulseRecorder::AskSink() const
{
    struct Ask {
        pa_threaded_mainloop* loop;
        SinkInfo sink;
        bool done = false;
    } ask { m_loop, {}, false };
    pa_operation* operation = pa_context_get_sink_info_by_name(
        m_context, CPulseServer::kSinkName,
        [](pa_context*, const pa_sink_info* info, int end, void* data) {
            auto* ask = static_cast<Ask*>(data);
            if (!end && info) {
                ask->sink.rate = int(info->sample_spec.rate);
                ask->sink.latencyUs = int64_t(info->configured_latency);
            }
            if (end) {
                ask->done = true;
                pa_threaded_mainloop_signal(ask->loop, 0);
            }
        },
        &ask);
    // The caller must hold the loop lock, as Start and SinkLatencyUs do. An unknown sink leaves
    // SinkInfo's defaults, and Start treats a rate at or below zero as failure.
    while (operation && !ask.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    if (operation)
        pa_operation_unref(operation);
    return ask.sink;
}

int CPulseRecorder::KeepAliveStream() const
{
    if (!m_loop)
        return -1;
    pa_threaded_mainloop_lock(m_loop);
    // Read under the loop lock, which Stop also takes before it clears the stream.
    const int index = m_keepAlive ? int(pa_stream_get_index(m_keepAlive)) : -1;
    pa_threaded_mainloop_unlock(m_loop);
    return index;
}
