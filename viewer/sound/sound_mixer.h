#pragma once

#include "viewer/sound/sound_voice.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The item a voice plays: face number and Start.
using SoundVoiceKey = std::pair<int32_t, int32_t>;

// What the show plays: its clock and every item's sound around it.
struct SoundShow {
    CPlayClock clock;
    std::map<SoundVoiceKey, SoundCue> voices;
};

// Mixes the show's voices into the output's frames, one after another, and keeps what it made
// for a while: when the show changes (a pause, a seek, a start, an edit) what lies beyond the
// frames the server may have taken is made anew, and the sound made before fades out over
// kFadeUs there while the new one fades in, so the change is heard at once and never clicks.
class CSoundMixer {
public:
    static constexpr int64_t kKeptUs = 1'000'000;

    explicit CSoundMixer(int rate);

    // The show to play from the next RewriteFrom or EnterAt on.
    void SetShow(SoundShow show);
    const SoundShow& Show() const { return m_show; }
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
    // True when a voice that waited for its sound can sound at the frame now.
    bool WaitingVoiceReadyAt(const SoundTimeline& timeline, int64_t frame) const;
    // Jumps of the voices while they went on (see CSoundVoice::Jumps).
    int Jumps() const;

private:
    void TakeUpShow();
    void Keep(int64_t from, const int16_t* samples, int count);

    const int m_rate;
    const int64_t m_fadeFrames;
    SoundShow m_show;
    std::optional<SoundShow> m_pending;
    std::map<SoundVoiceKey, std::unique_ptr<CSoundVoice>> m_voices;
    int m_jumpsOfGone = 0;
    int64_t m_end = 0;
    std::vector<int16_t> m_kept; // a ring of what was made, by frame
    int64_t m_keptFrames = 0;
    // The crossfade of a rewrite: what was made at [m_fadeFrom, m_fadeFrom + m_fadeFrames).
    int64_t m_fadeFrom = -1;
    std::vector<int16_t> m_fadingOut;
    std::vector<float> m_mix;
};
