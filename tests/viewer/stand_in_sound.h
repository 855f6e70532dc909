#pragma once

#include "tests/viewer/beep_check.h"
#include "viewer/sound/sound_device.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

// A sound server stood in for the tests, in the process: its output plays the stream's frame f
// at the moment `start + f / (rate * (1 + drift))` of the steady clock (a device whose clock
// runs `drift` fast), takes frames `latency` ahead of what it plays, as a server does, and plays
// silence where nothing was written in time (keeping its place). It keeps what was heard, so a
// test reads the output as a recording, and its timing readings are exact (plus jitter where
// asked). It can be missing (no server), refuse the stream, break down once written to, or keep
// the sound thread waiting once, as a stalled machine does.
struct StandInOutput {
    enum class Fault { None, NoServer, RefusesToStart, BreaksWhileRunning };
    int rate = 48000;
    double drift = 0.0;
    int64_t latencyUs = 5'000;
    int64_t jitterUs = 0;
    Fault fault = Fault::None;
    // The sound thread is held this long in its first wait after this moment (none when 0).
    std::atomic<int64_t> stallAfterUs { 0 };
    int64_t stallUs = 0;

    std::atomic<int> starts { 0 };
    std::atomic<int> running { 0 };
    std::atomic<int64_t> writtenFrames { 0 };
    // Of those, the frames sent again as they already stood where the server had not taken them
    // yet (what a write carries on with beyond what it changes).
    std::atomic<int64_t> resentFrames { 0 };
    // The longest time between two writes of the sound thread, once it wrote.
    std::atomic<int64_t> longestWriteGapUs { 0 };
    // A server that takes writes by position ends its stream where the last write ended: the
    // most that end fell back at a write (a rewrite sent in pieces leaves the server holding
    // only its first piece until the rest comes in).
    std::atomic<int64_t> mostStreamEndFallFrames { 0 };

    // What was heard, as a recording (interleaved stereo at `rate`), and when.
    std::vector<int16_t> Heard()
    {
        std::lock_guard lock(mutex);
        return heard;
    }
    std::mutex mutex;
    std::vector<int16_t> heard;
    std::chrono::steady_clock::time_point start {};
    bool started = false;
};

class CStandInDevice : public CSoundDevice {
public:
    explicit CStandInDevice(std::shared_ptr<StandInOutput> output)
        : m_output(std::move(output))
    {
    }
    std::unique_ptr<CSoundSink> MakeSink() override;

private:
    const std::shared_ptr<StandInOutput> m_output;
};

// The stand-in's recording timeline for the beep check.
class CStandInTimeline : public beep_check::CRecordingTimeline {
public:
    explicit CStandInTimeline(const StandInOutput& output)
        : m_output(output)
    {
    }
    int64_t FrameAt(beep_check::Clock::time_point at) const override;
    int Rate() const override { return m_output.rate; }

private:
    const StandInOutput& m_output;
};
