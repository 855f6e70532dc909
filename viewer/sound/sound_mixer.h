#pragma once

#include "viewer/sound/sound_voice.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

// The item a voice plays: face number and Start.
using SoundVoiceKey = std::pair<int32_t, int32_t>;

// What the show plays: its clock and every item's sound around it, each with the voice that
// mixes it. Made whole by the window thread (voices and buffers included) and handed to the
// sound thread, which only reads it; let go of by the release thread.
struct SoundShow {
    CPlayClock clock;
    std::map<SoundVoiceKey, SoundCue> voices;
    // The engine's count of the shows handed to it, this one's (see CSoundEngine::SetShow).
    uint64_t number = 0;
    // The clock was started to wait for the show's sound (it moves at the most it waits): the
    // sound thread starts it itself, at the moment the first sample is heard, once every sound
    // at its time is decoded there.
    bool startsWhenHeard = false;
};

// Mixes the show's voices into the output's frames, one after another, and keeps what it made
// for a while: when the show changes (a pause, a seek, a start, an edit) what lies beyond the
// frames the server may have taken is made anew, and the sound made before fades out over
// kFadeUs there while the new one fades in, so the change is heard at once and never clicks.
// It runs in the sound thread's pass: all its memory is made with it, and the shows it is given
// belong to its owner, who lets go of one once the mixer no longer shows it (Show()).
class CSoundMixer {
public:
    static constexpr int64_t kKeptUs = 1'000'000;
    // Frames made in one piece at most (a longer Render is made in pieces).
    static constexpr int kMostFrames = 1024;

    explicit CSoundMixer(int rate);

    int Rate() const { return m_rate; }
    // The show to play from the next RewriteFrom or EnterAt on (voices made for another rate
    // stay silent).
    void SetShow(const SoundShow* show);
    // The show played (null before the first is taken up).
    const SoundShow* Show() const { return m_show; }
    // The next frame to make.
    int64_t End() const { return m_end; }
    // Makes `count` frames from End() on.
    void Render(const SoundTimeline& timeline, int count, int16_t* out);
    // Takes up the show set and makes the sound anew from `frame` (no earlier than what is
    // kept, no later than End()), crossfading from what was made there.
    void RewriteFrom(const SoundTimeline& timeline, int64_t frame);
    // Takes up the show set; nothing was heard from End() up to `frame` (the server played
    // silence of its own): the sound comes in there, faded in.
    void EnterAt(int64_t frame);
    // Readies each voice's decoding for the frames from `keepFrom` on.
    void Prepare(const SoundTimeline& timeline, int64_t keepFrom);
    // True when the show moves at `now`, or every sound at the time it stands at is decoded
    // there by its voice for this output (it can start): a show whose clock was started and
    // waits for its sound (it moves later) is ready only then, as a stopped one is.
    bool ReadyToStart(CPlayClock::Clock::time_point now) const;
    // True when a voice that waited for its sound can sound at the frame now.
    bool WaitingVoiceReadyAt(const SoundTimeline& timeline, int64_t frame) const;
    // The voices that waited for their sound and can sound at the frame come in there, faded
    // in, added to what was made up to End() (no earlier than what is kept); the others go on
    // untouched.
    void BringInWaiting(const SoundTimeline& timeline, int64_t frame);
    // Copies what was made at [from, from + count) (within the kept second).
    void Kept(int64_t from, int count, int16_t* out) const;
    // Jumps of the voices while they went on (see CSoundVoice::Jumps), and their starts that
    // waited for a ready resampler (see CSoundVoice::StartsPutOff).
    int Jumps() const;
    int StartsPutOff() const;
    // The voices' long silences while their items sounded, by cause (see CSoundVoice::LongWaits).
    CSoundVoice::WaitCounts LongWaits() const;
    // An end for what was made up to `end` (FadeFrames() frames to follow it; `end` at most
    // End(), or where what was made before a rewrite ended, within the kept second): its last
    // frames mirrored and faded out, so that the sound stops without a step should nothing
    // follow in time.
    void FadedEnd(int64_t end, int16_t* out) const;
    int64_t FadeFrames() const { return m_fadeFrames; }

private:
    void TakeUpShow();
    void RenderPiece(const SoundTimeline& timeline, int count, int16_t* out);
    void Keep(int64_t from, const int16_t* samples, int count);
    // The cue's voice when it plays at this rate.
    CSoundVoice* VoiceOf(const SoundCue& cue) const;

    const int m_rate;
    const int64_t m_fadeFrames;
    const SoundShow* m_show = nullptr;
    const SoundShow* m_pending = nullptr;
    int m_jumpsOfGone = 0;
    int m_putOffOfGone = 0;
    CSoundVoice::WaitCounts m_longWaitsOfGone {};
    int64_t m_end = 0;
    std::vector<int16_t> m_kept; // a ring of what was made, by frame
    int64_t m_keptFrames = 0;
    // The crossfade of a rewrite: what was made at [m_fadeFrom, m_fadeFrom + m_fadeFrames).
    int64_t m_fadeFrom = -1;
    std::vector<int16_t> m_fadingOut;
    std::vector<int16_t> m_more; // what a rewrite makes on for its crossfade
    std::vector<float> m_mix;
    std::vector<CSoundVoice*> m_coming; // the voices BringInWaiting brings in
};
