// The show's output stream through libpulse's asynchronous API, run from the sound thread's own
// main loop (no thread of libpulse's): the stream is written by absolute position, so that what
// is written anew (a pause, a seek) lands exactly where it belongs, and the server's timing
// replies, stamped by the server when it took them, say which frame is heard when.

#include "viewer/sound/sound_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <sys/time.h>

namespace {

using Clock = CSoundSink::Clock;

constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;
// The server is asked for new timing this often.
constexpr auto kTimingEvery = std::chrono::milliseconds(10);
// Connecting and opening the stream may take this long.
constexpr auto kOpenTimeout = std::chrono::seconds(5);
// The server is asked for data in pieces of this many microseconds.
constexpr uint64_t kRequestUs = 5'000;

int64_t RealtimeUs()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_usec;
}

class CPulseSink : public CSoundSink {
public:
    CPulseSink(QString server, int64_t latencyUs)
        : m_server(std::move(server))
        , m_latencyUs(latencyUs)
    {
    }
    ~CPulseSink() override { Close(); }

    Opening Open(std::stop_token stop) override
    {
        Close();
        m_stop = stop;
        {
            // Made under the lock Wake takes, so a wake from another thread finds it whole.
            std::lock_guard lock(m_loopMutex);
            m_loop = pa_mainloop_new();
        }
        if (!m_loop)
            return Opening::Refused;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Luxviewer");
        if (!m_context)
            return Fail(Opening::Refused);
        // No server to connect to is a machine without an audio output, not a refusal.
        const QByteArray server = m_server.toLocal8Bit();
        if (pa_context_connect(
                m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0)
            return Fail(Opening::NoServer);
        const Clock::time_point deadline = Clock::now() + kOpenTimeout;
        if (!IterateUntil(deadline,
                [this] {
                    const pa_context_state_t state = pa_context_get_state(m_context);
                    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                })
            || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return Fail(Opening::NoServer);
        // The stream runs at the rate of the server's output (its default sink), which then
        // need not convert it.
        m_rate = 48000;
        AskOutputRate(deadline);
        const pa_sample_spec format { PA_SAMPLE_S16LE, uint32_t(m_rate), kChannels };
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "video");
        m_stream = pa_stream_new_with_proplist(m_context, "show", &format, nullptr, properties);
        pa_proplist_free(properties);
        if (!m_stream)
            return Fail(Opening::Refused);
        pa_stream_set_underflow_callback(m_stream, &CPulseSink::OnUnderflow, this);
        pa_stream_set_latency_update_callback(m_stream, &CPulseSink::OnLatencyUpdate, this);
        // The server's output latency as asked (the server sets its output to half of what the
        // stream holds beyond two requests); no prebuffering, so that the stream plays on, in
        // time, whatever happens (an underrun loses what came late, nothing more). The stream
        // is written further ahead than this by position.
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        buffer.minreq = uint32_t(pa_usec_to_bytes(kRequestUs, &format));
        buffer.tlength = uint32_t(pa_usec_to_bytes(uint64_t(2 * m_latencyUs) + 2 * kRequestUs, &format));
        buffer.prebuf = 0;
        buffer.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(m_stream, nullptr, &buffer, flags, nullptr, nullptr) < 0)
            return Fail(Opening::Refused);
        if (!IterateUntil(deadline,
                [this] {
                    const pa_stream_state_t state = pa_stream_get_state(m_stream);
                    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                })
            || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return Fail(Opening::Refused);
        m_nextTiming = Clock::now();
        return Opening::Opened;
    }

    void Close() override
    {
        if (m_stream) {
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (m_loop) {
            std::lock_guard lock(m_loopMutex);
            pa_mainloop_free(m_loop);
            m_loop = nullptr;
        }
        m_readingCount = 0;
        m_heldUs.fill(0);
        m_timingAsked = false;
        m_underrun = false;
        m_readFrame = -1;
    }

    int Rate() const override { return m_rate; }

    bool HasBroken() override
    {
        return !m_stream || pa_context_get_state(m_context) != PA_CONTEXT_READY
            || pa_stream_get_state(m_stream) != PA_STREAM_READY;
    }

    void WaitUntil(Clock::time_point until) override
    {
        if (!m_loop)
            return;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (!HasBroken() && !m_timingAsked && now >= m_nextTiming) {
                if (pa_operation* operation
                    = pa_stream_update_timing_info(m_stream, &CPulseSink::OnTimingAnswered, this)) {
                    pa_operation_unref(operation);
                    m_timingAsked = true;
                }
                m_nextTiming = now + kTimingEvery;
            }
            const Clock::time_point wake = m_timingAsked ? until : std::min(until, m_nextTiming);
            const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
            if (pa_mainloop_prepare(m_loop, int(std::max<int64_t>(timeout, 0))) < 0
                || pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return;
            if (m_woken.exchange(false) || Clock::now() >= until || HasBroken())
                return;
        }
    }

    void Wake() override
    {
        m_woken = true;
        std::lock_guard lock(m_loopMutex);
        if (m_loop)
            pa_mainloop_wakeup(m_loop);
    }

    int TakeReadings(Reading* readings, int most) override
    {
        const int count = std::min(m_readingCount, most);
        std::copy(
            m_readings.begin() + (m_readingCount - count), m_readings.begin() + m_readingCount, readings);
        m_readingCount = 0;
        return count;
    }
    bool TakeUnderrun() override { return std::exchange(m_underrun, false); }
    int64_t LatencyFrames() override { return m_latencyFrames; }
    int64_t ReadFrame() override { return m_readFrame; }

    bool Write(int64_t at, const int16_t* samples, int frames) override
    {
        return m_stream && frames > 0
            && pa_stream_write(m_stream, samples, size_t(frames) * kFrameBytes, nullptr, at * kFrameBytes,
                   PA_SEEK_ABSOLUTE)
            == 0;
    }

private:
    Opening Fail(Opening why)
    {
        Close();
        return why;
    }

    // Serves the connection until `done`, the deadline, or a stop of the engine (which wakes it).
    template <typename Done> bool IterateUntil(Clock::time_point deadline, Done done)
    {
        while (!done()) {
            if (m_stop.stop_requested())
                return false;
            const auto left
                = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, int(left)) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    void AskOutputRate(Clock::time_point deadline)
    {
        struct Ask {
            CPulseSink* sink;
            QByteArray defaultSink;
            bool server = false;
            bool output = false;
        } ask { this, {}, false, false };
        if (pa_operation* operation = pa_context_get_server_info(
                m_context,
                [](pa_context*, const pa_server_info* info, void* data) {
                    auto* ask = static_cast<Ask*>(data);
                    if (info && info->default_sink_name)
                        ask->defaultSink = info->default_sink_name;
                    if (info && info->sample_spec.rate >= 8000 && info->sample_spec.rate <= 384000)
                        ask->sink->m_rate = int(info->sample_spec.rate);
                    ask->server = true;
                },
                &ask)) {
            IterateUntil(deadline, [&ask] { return ask.server; });
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        if (ask.defaultSink.isEmpty())
            return;
        if (pa_operation* operation = pa_context_get_sink_info_by_name(
                m_context, ask.defaultSink.constData(),
                [](pa_context*, const pa_sink_info* info, int end, void* data) {
                    auto* ask = static_cast<Ask*>(data);
                    if (!end && info && info->sample_spec.rate >= 8000 && info->sample_spec.rate <= 384000)
                        ask->sink->m_rate = int(info->sample_spec.rate);
                    if (end)
                        ask->output = true;
                },
                &ask)) {
            IterateUntil(deadline, [&ask] { return ask.output; });
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
    }

    static void OnUnderflow(pa_stream*, void* self) { static_cast<CPulseSink*>(self)->m_underrun = true; }

    static void OnTimingAnswered(pa_stream*, int, void* self)
    {
        static_cast<CPulseSink*>(self)->m_timingAsked = false;
    }

    static void OnLatencyUpdate(pa_stream*, void* self) { static_cast<CPulseSink*>(self)->TakeTiming(); }

    // The frame heard at the moment the server took its timing: what it had read of the
    // stream less what its output still held. The server stamps the moment by the system's
    // wall clock, which is turned into the steady clock's by their difference now.
    void TakeTiming()
    {
        const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
        if (!timing || timing->read_index_corrupt)
            return;
        const Clock::time_point steadyNow = Clock::now();
        int64_t ageUs
            = RealtimeUs() - (int64_t(timing->timestamp.tv_sec) * 1'000'000 + timing->timestamp.tv_usec);
        if (ageUs < 0 || ageUs > 1'000'000)
            ageUs = 0; // the server's stamp is not on this machine's wall clock
        const double readFrame = double(timing->read_index) / kFrameBytes;
        Reading reading;
        reading.at = steadyNow - std::chrono::microseconds(ageUs);
        reading.frame = readFrame - double(timing->sink_usec) * m_rate / 1e6;
        // Kept in a row made with the sink; the oldest go when it is full (asked every 10 ms and
        // taken every pass, it never is).
        if (m_readingCount == int(m_readings.size())) {
            std::move(m_readings.begin() + 1, m_readings.end(), m_readings.begin());
            --m_readingCount;
        }
        m_readings[size_t(m_readingCount++)] = reading;
        m_readFrame = timing->read_index / kFrameBytes;
        // What the server's output holds beyond the ear goes up and down as it takes the stream
        // in pieces; the most of it lately is how far ahead it may have taken. (The configured
        // latency it reports is the stream's own request, not its output's, which keeps to the
        // lowest any stream asks.)
        m_heldUs[m_nextHeld] = int64_t(timing->sink_usec);
        m_nextHeld = (m_nextHeld + 1) % m_heldUs.size();
        const int64_t latencyUs = *std::max_element(m_heldUs.begin(), m_heldUs.end());
        m_latencyFrames = latencyUs * m_rate / 1'000'000;
    }

    const QString m_server;
    const int64_t m_latencyUs;
    pa_mainloop* m_loop = nullptr;
    std::mutex m_loopMutex; // the loop's making and freeing against Wake
    std::stop_token m_stop;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    int m_rate = 48000;
    std::atomic<bool> m_woken { false };
    bool m_timingAsked = false;
    Clock::time_point m_nextTiming {};
    std::array<Reading, 64> m_readings {};
    int m_readingCount = 0;
    bool m_underrun = false;
    int64_t m_readFrame = -1;
    // What the output held at the latest readings (a second of them).
    std::array<int64_t, 100> m_heldUs {};
    size_t m_nextHeld = 0;
    int64_t m_latencyFrames = 0;
};

class CPulseDevice : public CSoundDevice {
public:
    CPulseDevice(QString server, int64_t latencyUs)
        : m_server(std::move(server))
        , m_latencyUs(latencyUs)
    {
    }
    std::unique_ptr<CSoundSink> MakeSink() override
    {
        return std::make_unique<CPulseSink>(m_server, m_latencyUs);
    }

private:
    const QString m_server;
    const int64_t m_latencyUs;
};

} // namespace

std::shared_ptr<CSoundDevice> MakePulseSoundDevice(const QString& server, int64_t latencyUs)
{
    return std::make_shared<CPulseDevice>(server, latencyUs);
}
