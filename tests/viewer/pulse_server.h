#pragma once

#include "tests/viewer/beep_check.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// A sound server of the test's own: PulseAudio with a null sink of stereo at the rate ("show")
// as the default output, which never goes back over what it has mixed (so its monitor hands over
// exactly what was heard, once) and its socket in a temporary folder, so that the real audio output is
// played and recorded on any machine. The server's own default rate is the sink's, so that it
// never switches the sink to another. The server is ended by its process id when the object
// goes, and killed by the system should the test's process end first.
class CPulseServer {
public:
    static constexpr const char* kSinkName = "show";
    static constexpr int kDefaultRate = 48000;

    explicit CPulseServer(int rate = kDefaultRate);
    ~CPulseServer();
    CPulseServer(const CPulseServer&) = delete;
    CPulseServer& operator=(const CPulseServer&) = delete;

    // True once the server takes connections.
    bool IsRunning() const { return m_running; }
    // The sink's frames per second.
    int Rate() const { return m_rate; }
    // The server's address for PULSE_SERVER and for clients.
    QString Address() const;
    QString Diagnostics() const;
    // Ends the server now (as when the sound server of the machine goes away).
    void End();
    // The server's numbers of the playback streams it holds (every client's); nothing when it
    // cannot tell.
    std::optional<std::vector<int>> PlaybackStreams() const;

    // The server of this process (kDefaultRate), started at the first call, with PULSE_SERVER
    // pointing the process's sound clients at it. Ended when the process ends.
    static CPulseServer& OfThisProcess();

private:
    const int m_rate;
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_running = false;
};

// Records the null sink's monitor at the sink's own rate with, for every frame, the moment it
// was heard: the server's
// own timing of the stream says where the sink is playing at each moment the recording is
// handed over, and the sink plays by the same steady clock the show's clock reads. A silent
// stream of its own keeps the sink at a low latency throughout, as a sound card runs: an idle
// null sink works seconds ahead and rewinds when a stream comes, which would shift what the
// monitor already handed over against what was heard.
class CPulseRecorder : public beep_check::CRecordingTimeline {
public:
    using Clock = std::chrono::steady_clock;

    // `sinkLatencyUs`: how far ahead of what is heard the sink mixes while recording (a sound
    // card's buffer); the silent stream of its own asks the sink for it.
    static constexpr int64_t kLowSinkLatencyUs = 5'000;
    explicit CPulseRecorder(const QString& server, int64_t sinkLatencyUs = kLowSinkLatencyUs);
    ~CPulseRecorder();
    CPulseRecorder(const CPulseRecorder&) = delete;
    CPulseRecorder& operator=(const CPulseRecorder&) = delete;

    // Connects and starts recording; false (with the reason) when it cannot.
    bool Start(QString* error = nullptr);
    void Stop();

    // The sink's frames per second, which the recording keeps (valid once started).
    int Rate() const override { return m_rate; }
    // What was recorded: interleaved 16-bit stereo at Rate().
    std::vector<int16_t> Samples() const;
    // The frame heard at a moment, by the timing the server gave at the hand-overs of the
    // recording near it. The first streams played in a process settle the sink's latency: before
    // they do, the recording's positions are not yet those of the sink (see the tests' margins).
    int64_t FrameAt(Clock::time_point at) const override;
    // The moment a frame of the recording was heard.
    Clock::time_point TimeOfFrame(int64_t frame) const;
    // The latency the sink runs at (what it holds beyond what is heard), as the server says;
    // -1 when it does not.
    int64_t SinkLatencyUs() const;
    // The server's number of the recorder's own playback stream.
    int KeepAliveStream() const;

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    static void OnWrite(pa_stream* stream, size_t bytes, void* self);
    void Read();
    // The moment stream position 0 was heard (microseconds of the steady clock), by the
    // hand-overs near the frame.
    int64_t StartUs(int64_t frame) const;
    // Waits, holding the main loop's lock, until the stream is ready; false when it failed.
    bool WaitUntilReady(pa_stream* stream);
    // Asks the server about the sink, holding the main loop's lock: its rate (0 when it does not
    // say) and the latency it runs at (-1 when it does not say).
    struct SinkInfo {
        int rate = 0;
        int64_t latencyUs = -1;
    };
    SinkInfo AskSink() const;

    const QString m_server;
    const QString m_source = QStringLiteral("show.monitor");
    const int64_t m_sinkLatencyUs;
    int m_rate = CPulseServer::kDefaultRate;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_stream* m_keepAlive = nullptr;
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_samples;
    // For each hand-over: the frames recorded by then, and the moment the frame at stream
    // position 0 was heard as the server's timing gives it then (microseconds of the steady
    // clock), so frame n of it was heard n / m_rate later.
    struct HandOver {
        int64_t frames;
        int64_t startUs;
    };
    std::vector<HandOver> m_handOvers;
    Clock::time_point m_started;
};
