#pragma once

#include "viewer/sound/sound_mixer.h"

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class CSoundDevice;
class CSoundSink;

// The show's sound output: one stream of the audio server for the whole show, opened when the
// show first has a sound to play and kept open while the engine lives, written from a thread of
// its own (real-time where the system grants it) with what the mixer makes, silence when
// nothing plays. Nothing is opened or closed at a play, a pause, a seek, a lap or an item's
// start.
//
// Time comes from the server: its timing readings, filtered (CSoundClockFilter), say when each
// frame of the stream is heard, and each frame is made for that moment. The stream is kept
// written kLeadUs beyond what the server may have taken (its own latency); when the show
// changes, what lies beyond that is written anew (the server takes writes by position), so a
// pause is heard within kRewriteMarginUs and the server's latency, faded over 5 ms. Should the
// thread stall for longer than the lead, the server plays silence and keeps its place; the
// sound comes back at the clock's place, faded in.
class CSoundEngine {
public:
    static constexpr int64_t kLeadUs = 200'000;
    // What is written anew starts this far beyond what the server may have taken already.
    static constexpr int64_t kRewriteMarginUs = 4'000;
    // The thread writes at least this often.
    static constexpr int64_t kPassUs = 5'000;
    // A stream refused (or lost) is tried again after this long at the soonest.
    static constexpr int64_t kRetryUs = 1'000'000;
    // The thread's real-time priority where it may have one (below the sound server's own).
    static constexpr int kRealtimePriority = 5;

    explicit CSoundEngine(std::shared_ptr<CSoundDevice> device);
    ~CSoundEngine();
    CSoundEngine(const CSoundEngine&) = delete;
    CSoundEngine& operator=(const CSoundEngine&) = delete;

    // From the window thread: what the show plays now (given when it changed).
    void SetShow(SoundShow show);
    // The paths of the sounds that wanted to play when the server refused the stream or it
    // broke down (each time it did).
    QStringList TakeRefused();

    // What the engine went through, for the tests and the benchmark.
    struct Figures {
        int opens = 0; // streams asked for
        bool open = false;
        int underruns = 0; // times the server ran dry
        int64_t rewrites = 0;
        int stalls = 0; // times the thread came back after the server had taken all it wrote
        int jumps = 0; // voices that jumped while going on
        int steps = 0; // steps of the timing's mapping
        double rate = 0.0; // the output's frames per second as measured
    };
    Figures GetFigures() const;

private:
    void Run(std::stop_token stop);
    void Refused(const SoundShow& show);

    const std::shared_ptr<CSoundDevice> m_device;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    SoundShow m_show;
    uint64_t m_generation = 0;
    CSoundSink* m_sinkToWake = nullptr;
    QStringList m_refused;
    Figures m_figures;
    std::jthread m_thread;
};
