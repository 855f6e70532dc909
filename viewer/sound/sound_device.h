#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

// The show's one output stream of the audio server: 16-bit stereo at the rate the server's
// output runs at, written by frame position and timed by the server's own clock. All of it is
// used from the sound thread alone, except Wake; once open, none of it allocates or takes a lock
// another thread holds (what the server's library does inside is its own).
class CSoundSink {
public:
    using Clock = std::chrono::steady_clock;

    // The server's word on where it plays: `frame` (of the stream, fractional) was being heard
    // at `at`.
    struct Reading {
        Clock::time_point at;
        double frame = 0.0;
    };

    enum class Opening {
        Opened,
        NoServer, // no sound server to be reached: the machine has no audio output
        Refused, // the server would not open the stream
    };

    virtual ~CSoundSink() = default;
    // Connects and opens the stream; gives up at once (NoServer) once `stop` is requested or
    // Wake is called with it requested.
    virtual Opening Open(std::stop_token stop) = 0;
    virtual void Close() = 0;
    // The stream's frames per second (valid once open).
    virtual int Rate() const = 0;
    // True when the open stream broke down (the server went away, or ended it).
    virtual bool HasBroken() = 0;
    // Serves the connection until the moment, or until Wake is called (from any thread).
    virtual void WaitUntil(Clock::time_point until) = 0;
    virtual void Wake() = 0;
    // The server's timing readings that came in since the last call, at most `most` of them
    // (the latest), into `readings`; gives how many.
    virtual int TakeReadings(Reading* readings, int most) = 0;
    // True once after the server ran out of what was written and played silence of its own.
    virtual bool TakeUnderrun() = 0;
    // How far beyond the frame being heard the server may have taken frames already (its own
    // and its device's latency), in frames: what lies beyond can still be written anew.
    virtual int64_t LatencyFrames() = 0;
    // The first frame the server has not taken yet, as far as it told; -1 when it did not.
    virtual int64_t ReadFrame() = 0;
    // Writes interleaved frames at stream frame `at`, over whatever was written there before.
    virtual bool Write(int64_t at, const int16_t* samples, int frames) = 0;
};

// An audio output: makes the show's stream.
class CSoundDevice {
public:
    virtual ~CSoundDevice() = default;
    virtual std::unique_ptr<CSoundSink> MakeSink() = 0;
};

// The machine's sound server through libpulse's asynchronous API (PulseAudio, or PipeWire's
// pulse server): `server` empty for the default server (PULSE_SERVER, else the user's).
// `latencyUs`: the latency asked of the server's output (it keeps to the lowest any of its
// streams asks, within what its device can do).
std::shared_ptr<CSoundDevice> MakePulseSoundDevice(const QString& server = {}, int64_t latencyUs = 20'000);
