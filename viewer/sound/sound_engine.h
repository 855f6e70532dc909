#pragma once

#include "platform/realtime_request.h"
#include "viewer/sound/sound_mixer.h"

#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CSoundDevice;
class CSoundReleaser;
class CSoundSink;

// The show's sound output: one stream of the audio server for the whole show, opened when the
// show first has a sound to play and kept open while the engine lives, written from a thread of
// its own (real-time where the system or RealtimeKit grants it) with what the mixer makes,
// silence when nothing plays. Nothing is opened or closed at a play, a pause, a seek, a lap or an
// item's start.
//
// The sound thread's pass waits for nothing: the show comes to it made whole (voices and
// buffers included) and is handed over by an atomic swap; the show it leaves goes to the release
// thread (CSoundReleaser), which alone lets go of streams and voices; it reads each item's
// decoded sound from a ring that its decoding thread fills without a lock; its figures are
// atomics; it allocates nothing. Only opening and closing the stream (no pass runs then) take
// the lock the window thread shares.
//
// Time comes from the server: its timing readings, filtered (CSoundClockFilter), say when each
// frame of the stream is heard, and each frame is made for that moment. The stream is kept
// written kLeadUs beyond what the server may have taken (its own latency); when the show
// changes, what lies beyond that is written anew (the server takes writes by position), so a
// pause is heard within kRewriteMarginUs and the server's latency, faded over 5 ms. What is
// written is always followed by a 5 ms fade of its own end, which the next piece writes over, so
// should the thread stall for longer than the lead, the sound ends faded and the server plays
// silence and keeps its place; the sound comes back at the clock's place, faded in.
class CSoundEngine {
public:
    static constexpr int64_t kLeadUs = 200'000;
    // The lead is topped up by this much at a time, each piece followed by a faded end.
    static constexpr int64_t kTopUpUs = 40'000;
    // What is written anew starts this far beyond what the server may have taken already.
    static constexpr int64_t kRewriteMarginUs = 4'000;
    // The thread writes at least this often.
    static constexpr int64_t kPassUs = 5'000;
    // A stream refused (or lost) is tried again after this long at the soonest.
    static constexpr int64_t kRetryUs = 1'000'000;
    // The thread's real-time priority where it may have one (below the sound server's own).
    static constexpr int kRealtimePriority = 5;

    CSoundEngine(std::shared_ptr<CSoundDevice> device, std::shared_ptr<CSoundReleaser> releaser);
    ~CSoundEngine();
    CSoundEngine(const CSoundEngine&) = delete;
    CSoundEngine& operator=(const CSoundEngine&) = delete;

    // From the window thread: what the show plays now (given when it changed), its voices made
    // for OutputRate().
    void SetShow(std::unique_ptr<SoundShow> show);
    // The rate of the open stream (0 while none is open): the rate voices are made for.
    int OutputRate() const { return m_outputRate.load(); }
    // How long after now a sound started now is heard at the soonest: a show started from a stop
    // starts its clock that much later, so that its first sample is heard whole, at its moment.
    // Nothing while the stream is being opened or its timing is not known yet (the show has
    // sound to play), while a sound at the time of a show that does not move yet (stopped, or
    // started and waiting for its sound) is not decoded there yet, or while the sound thread has
    // not looked at the show handed last; 0 without a stream (none to open, or the server
    // refused or is missing).
    std::optional<std::chrono::microseconds> FirstHeardIn() const;
    // The moment the sound thread started the clock of the show handed last, when that show
    // starts when its sound is heard (SoundShow::startsWhenHeard): its clock moves from then,
    // stopped before at the time it stood at. Nothing while it has not.
    std::optional<CPlayClock::Clock::time_point> StartedAt() const;
    // True while no stream is open and none was tried in vain: a show with sound coming waits
    // for the output rather than start silent.
    bool AwaitsOutput() const { return !m_open.load() && !m_openFailed.load(); }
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
        int startsPutOff = 0; // starts that waited for a ready resampler (none was)
        // Voices silent for CSoundVoice::kLongWaitUs or more while their items sounded, by what
        // kept them: no range given yet (the file not open), their sound not decoded at the
        // place, no ready resampler.
        int longWaitsNoRange = 0;
        int longWaitsNotDecoded = 0;
        int longWaitsNoResampler = 0;
        int steps = 0; // steps of the timing's mapping
        double rate = 0.0; // the output's frames per second as measured
        bool rateAtBound = false; // the output's clock is off by the most that is followed
        int64_t passes = 0;
        int64_t longestPassUs = 0; // the longest pass's work (the thread's own CPU time)
        // The longest time from one pass's start to the next's while the stream played, and
        // when the later one began.
        int64_t longestGapUs = 0;
        CPlayClock::Clock::time_point longestGapAt {};
        // When the server last ran dry, and when the thread last came back to find all it wrote
        // taken (nothing when it never did).
        std::optional<CPlayClock::Clock::time_point> lastUnderrunAt, lastStallAt;
        platform::RealtimeGrant realtime = platform::RealtimeGrant::None;
    };
    Figures GetFigures() const;

private:
    void Run(std::stop_token stop);
    void Refused(const SoundShow* show);
    // The show the window thread handed last, when the release thread has room for what it
    // replaces.
    void TakeHandedShow(bool& changed);
    // Lets go of the show the mixer played once it took up the latest.
    void LetGoOfPlayed(const CSoundMixer* mixer);
    // Starts the clock of the latest show when it waits for its sound and that sound is decoded:
    // at the moment the frame `earliest` is heard. True when it did.
    bool StartWhenHeard(const SoundTimeline& timeline, int64_t earliest, CPlayClock::Clock::time_point now);

    const std::shared_ptr<CSoundDevice> m_device;
    const std::shared_ptr<CSoundReleaser> m_releaser;
    // Handed by the window thread, taken by the sound thread (an atomic swap).
    std::atomic<SoundShow*> m_handed { nullptr };
    // The sound thread's own: the show the mixer plays and the latest it was given.
    SoundShow* m_played = nullptr;
    SoundShow* m_latest = nullptr;

    // Shared with the window thread outside the pass only.
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    CSoundSink* m_sinkToWake = nullptr;
    QStringList m_refused;

    std::atomic<int> m_outputRate { 0 };
    std::atomic<int64_t> m_firstHeardUs { 0 };
    std::atomic<bool> m_readying { false }; // a stream is being opened, or its timing awaited
    // The sounds at the time of a show that does not move yet are decoded there, as of the show
    // numbered m_startReadyOf (the window thread's count of the shows it handed is m_handedCount).
    std::atomic<bool> m_startReady { true };
    std::atomic<uint64_t> m_startReadyOf { 0 };
    std::atomic<uint64_t> m_handedCount { 0 };
    // The moment the sound thread started the show numbered m_startedOf (steady clock ticks).
    std::atomic<int64_t> m_startedAt { 0 };
    std::atomic<uint64_t> m_startedOf { 0 };
    std::atomic<int> m_opens { 0 }, m_underruns { 0 }, m_stalls { 0 }, m_jumps { 0 }, m_steps { 0 };
    std::atomic<int> m_startsPutOff { 0 };
    std::array<std::atomic<int>, size_t(CSoundVoice::WaitCause::Count)> m_longWaits {};
    std::atomic<bool> m_open { false }, m_rateAtBound { false };
    std::atomic<bool> m_openFailed { false }; // the last try to open the stream failed
    std::atomic<int64_t> m_rewrites { 0 }, m_passes { 0 }, m_longestPassUs { 0 };
    std::atomic<int64_t> m_longestGapUs { 0 };
    // Moments as steady clock ticks; 0 while it never happened.
    std::atomic<int64_t> m_longestGapAt { 0 }, m_lastUnderrunAt { 0 }, m_lastStallAt { 0 };
    std::atomic<double> m_rate { 0.0 };
    std::atomic<platform::RealtimeGrant> m_realtime { platform::RealtimeGrant::None };
    std::jthread m_thread;
};
