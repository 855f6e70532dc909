#pragma once

#include "project/face_data.h"
#include "viewer/item_timing.h"
#include "viewer/play_clock.h"
#include "viewer/sound/sound_clock_filter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CSoundReleaser;
class CSoundStream;
struct SwrContext;

// What the show asks of one item's sound: its decoded sound, the item, and how loud it plays.
struct SoundCue {
    std::shared_ptr<CSoundStream> stream;
    // The voice that mixes it, made before it plays (for the output's rate at the time).
    std::shared_ptr<class CSoundVoice> voice;
    tagTL_FACE_ITEM_DATA item;
    double volume = 100.0; // 0..100, linear in amplitude
    bool muted = false;
    bool operator==(const SoundCue&) const = default;
};

// When the output's frames are heard: `frame` at `at`, and `rate` frames a second of the steady
// clock after it (the output's clock as measured against the steady clock).
struct SoundTimeline {
    using Clock = CPlayClock::Clock;
    int64_t frame = 0;
    Clock::time_point at {};
    double rate = 48000.0;
    Clock::time_point TimeOf(int64_t outputFrame) const;
};

// One item's sound mixed into the output: every output frame plays what the item plays at the
// clock's time of the moment that frame is heard, at the gain of that moment (volume, mute, a
// fade effect). The sound goes on from sample to sample through libswresample, whose rate is
// corrected (swr_set_compensation, within kMostCorrection) by the error of the place played
// against the clock's place, averaged over kErrorAveragingSeconds, and by the output's clock as measured, so
// a drift is followed without a skip: the correction reaches as far as the clock filter accepts
// a device's clock to be off (CSoundClockFilter::kMostRateError) and kMostPlaceCorrection more,
// so any device the filter follows is followed to the sample. Where the clock jumps (a lap, an item's start
// or end, the end of the sound) the sound there fades out over kFadeUs before it and in over kFadeUs after
// it, so its first sample comes at its moment and nothing beyond OUT is heard; only a sound left
// more than kJumpBeyondUs off the clock (after a stall) jumps, crossfaded.
class CSoundVoice : public std::enable_shared_from_this<CSoundVoice> {
public:
    // The rate sound is decoded at (the voice converts it to the output's).
    static constexpr int kMediaRate = 48000;
    static constexpr int64_t kFadeUs = 5'000;
    // A show's start from a stop rises over this instead (silence came before it).
    static constexpr int64_t kStartRiseUs = 1'000;
    static constexpr int64_t kJumpBeyondUs = 100'000;
    static constexpr double kMostPlaceCorrection = 0.002;
    static constexpr double kMostCorrection = CSoundClockFilter::kMostRateError + kMostPlaceCorrection;
    // The place's error is averaged over the first and made good over the second: four times
    // the first, so that the loop is critically damped and an error left by the clock's first
    // readings is gone within about two seconds, without swinging past.
    static constexpr double kErrorAveragingSeconds = 0.25;
    static constexpr double kCorrectionSeconds = 1.0;
    static constexpr int64_t kContinueWithinUs = 1'000;
    // A sound starts only with this much of it decoded (or its end).
    static constexpr int64_t kStartHeldUs = 100'000;
    // A voice kept silent this long while its item sounds is counted, with what kept it.
    static constexpr int64_t kLongWaitUs = 500'000;

    // What kept a voice silent while its item sounds.
    enum class WaitCause { NoRange, NotDecoded, NoResampler, Count };
    using WaitCounts = std::array<int, size_t(WaitCause::Count)>;

    // Resamplers a voice with a releaser has: one plays, the others stand by ready to start.
    static constexpr int kResamplers = 3;
    // Made before the voice counts as ready to start: the show changes just after a start that
    // waited for its sound (the window thread's clock then follows it), and every voice takes a
    // resampler anew at a change.
    static constexpr int kResamplersToStart = 2;

    // Made off the sound thread: all its memory is made here. With a releaser, its resamplers
    // are made afterwards, one by one (MakeNextResampler, CSoundPreparer), and one that
    // played is made ready again on the release thread; without one (a voice used outside a
    // show's pass), its one resampler is made here and set back at the start itself.
    explicit CSoundVoice(int outputRate, CSoundReleaser* releaser = nullptr);
    ~CSoundVoice();
    CSoundVoice(const CSoundVoice&) = delete;
    CSoundVoice& operator=(const CSoundVoice&) = delete;

    int Rate() const { return m_rate; }
    // On one ordinary thread at a time (a voice with a releaser): makes one more of its
    // resamplers ready to start; true while more are to be made.
    bool MakeNextResampler();
    // On the release thread: makes the resampler that played ready to start again.
    void Renew(SwrContext* used);
    // Starts that waited for a ready resampler (starts came closer together than the release
    // thread made them ready); the sound came in later, faded in.
    int StartsPutOff() const { return m_startsPutOff; }
    // Times the voice stayed silent for kLongWaitUs or more while its item sounded, by cause
    // (the cause when the wait reached that length).
    const WaitCounts& LongWaits() const { return m_longWaits; }
    // Readies the decoding: the item's range, the head (where the item starts, or where the
    // show's coming lap takes it) and the place to decode from for `keepFrom` on.
    void Prepare(
        const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t keepFrom);
    // Adds frames [first, first + count) of the voice to `mix` (interleaved stereo).
    void Render(const CPlayClock& clock,
        const SoundCue& cue,
        const SoundTimeline& timeline,
        int64_t first,
        int count,
        float* mix);
    // From the frame on the voice plays at full level, as though it had played up to there (a
    // rewrite crossfades the whole mix there): from the place it played there, so that what is
    // made anew is what was made before, unless the clock's place there moved by more than
    // kContinueWithinUs since (the clock jumped), where it plays at the clock's place.
    void ContinueAt(int64_t frame);
    // Nothing was heard before the frame: the voice comes in there, faded in.
    void EnterAt(int64_t frame);
    // True when it wanted to sound but its sound was not decoded yet.
    bool IsWaiting() const { return m_waiting; }
    // True unless the item sounds at the show's time and its sound is not decoded there yet (the
    // voice prepared for that time).
    bool ReadyToStartAt(const SoundCue& cue, int64_t showUs) const;
    // True when the voice sounds at the frame and its sound is decoded there.
    bool CanSoundAt(
        const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const;
    // How often the sound jumped to the clock's place while it went on (not at a jump of the
    // clock), and the rate correction in use (a fraction).
    int Jumps() const { return m_jumps; }
    double Correction() const { return m_correction; }

private:
    enum class Entry { FadeIn, FullLevel };

    std::optional<double> TargetAt(
        const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const;
    // The frames in (from, to] where the target is not the one before it went on.
    void FindBreaks(const CPlayClock& clock,
        const SoundCue& cue,
        const SoundTimeline& timeline,
        int64_t from,
        std::optional<double> fromTarget,
        int64_t to,
        std::optional<double> toTarget,
        std::vector<int64_t>& breaks) const;
    bool Start(const SoundCue& cue, int64_t frame, double target, Entry entry);
    // Notes that the voice is silent at the frame while its item sounds there, and why.
    void NoteWaiting(int64_t frame, WaitCause cause);
    // True when the clock has the item sounding at the frame (whatever its range).
    bool ItemSoundsAt(
        const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const;
    SwrContext* MakeResampler() const;
    bool WarmUp(SwrContext* context) const;
    // Puts a resampler ready to start in m_swr; false when none is.
    bool TakeReadyResampler();
    bool HasReadyResampler() const;
    // True once it has a resampler, playing or ready.
    bool HasResampler() const;
    // True once kResamplersToStart were made (always without a releaser).
    bool HasResamplersToStart() const;
    // The media place of the next output frame.
    double Position() const;
    void Correct(const SoundTimeline& timeline, double error, int frames);
    // Notes where the sound stands at the frame (nothing for a silent voice), for ContinueAt.
    void Mark(const SoundTimeline& timeline, int64_t frame, std::optional<double> target);
    // Pulls frames out of the resampler into m_out; false when the sound is not decoded.
    bool Pull(const SoundCue& cue, int frames);
    void MixRun(const CPlayClock& clock,
        const SoundCue& cue,
        const SoundTimeline& timeline,
        int64_t from,
        int64_t to,
        int64_t segmentEnd,
        int64_t offsetInMix,
        float* mix);
    double GainAt(
        const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const;

    const int m_rate;
    const int64_t m_fadeFrames;
    const int64_t m_inputStep; // media frames after which the rates meet again on a frame
    // The most a piece of the mixer gives out and takes in (priming included). Fixed: the
    // release thread warms resamplers up for them while the pass uses the buffers.
    const int64_t m_mostOutputs;
    const int64_t m_mostInputs;
    CSoundReleaser* const m_releaser;
    SwrContext* m_swr = nullptr;
    bool m_swrReady = false; // m_swr is ready to start
    // Ready to start, made so by the preparer and then on the release thread (two beside the
    // one playing, so that two starts close together, a change of the show and a stall, find
    // one each; all of them before the first start).
    std::array<std::atomic<SwrContext*>, kResamplers> m_spares {};
    int m_resamplersMade = 0; // by MakeNextResampler
    std::atomic<bool> m_resamplersToStart { false };
    int m_startsPutOff = 0;
    WaitCounts m_longWaits {};
    int64_t m_waitFrom = -1; // the frame it began to wait at, while it waits
    bool m_waitCounted = false;
    WaitCause m_startFailure = WaitCause::NotDecoded; // why the last Start failed
    ItemMediaRange m_range;
    bool m_hasRange = false;
    int32_t m_rangeIn = -1, m_rangeOut = -1, m_rangeMode = -1;
    std::shared_ptr<CSoundStream> m_rangeStream;

    bool m_active = false; // playing a stretch of the sound, the resampler primed
    bool m_waiting = false;
    std::optional<Entry> m_entryAt; // how the next stretch starts (a rewrite or an underrun)
    int64_t m_entryFrame = 0;
    int64_t m_segmentStart = 0;
    bool m_fadeIn = false;
    int64_t m_fadeInFrames = 0;
    int64_t m_inputFrame = 0; // the next media frame fed to the resampler
    int64_t m_soundFrom = 0; // frames before this are silence fed to prime the resampler
    int m_toDrop = 0; // outputs of the priming still to drop
    double m_errorAverage = 0.0;
    double m_correction = 0.0;
    int m_jumps = 0;
    // Where the sound stood at frames it went on from: the media place played and the clock's,
    // and the media each output frame takes from there (the place is none while silent).
    struct Place {
        int64_t frame;
        std::optional<double> played;
        double target;
        double playedStep;
        double targetStep;
    };
    std::vector<Place> m_places; // made with the voice, the oldest let go of when full
    // The place played at the frame of ContinueAt, and the clock's there then.
    std::optional<std::pair<double, double>> m_continueFrom;
    std::vector<int16_t> m_input;
    std::vector<float> m_converted;
    std::vector<float> m_out;
    std::vector<int64_t> m_breaks;
};
