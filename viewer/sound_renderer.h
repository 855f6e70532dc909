#pragma once

#include "project/face_data.h"
#include "viewer/item_timing.h"
#include "viewer/play_clock.h"

#include <cstdint>
#include <optional>
#include <vector>

class CSoundSource;

// What the show asks of one item's sound: the show's clock as last read (projected to the
// moment each sample will be heard), the item, and how loud it plays.
struct SoundCue {
    CPlayClock clock;
    tagTL_FACE_ITEM_DATA item;
    double volume = 100.0; // 0..100, linear in amplitude
    bool muted = false;
};

// Makes the samples of an item's sound for the moments they will be heard: each block of
// kStepMs is what the item plays at the clock's time of that moment, at the gain of that moment
// (volume, mute and a fade effect). Starts fade in and stops fade out over one step. Where the
// sound has drifted from the clock by more than kToleranceUs, or the clock jumped (a seek, a
// loop), one step crossfades from where the sound was to where the clock is, so the sound
// neither clicks nor stops; when the clock's place is not decoded yet, the source is sent there
// and the sound fades in once it is.
class CSoundRenderer {
public:
    static constexpr int kStepMs = 5;
    static constexpr int64_t kToleranceUs = 15'000;
    // A drift put right lands within this of the clock's place, where the sound there matches
    // what fades out best (a tone crossfaded out of phase would dip).
    static constexpr int64_t kAlignUs = 4'000;
    // Drifts up to this far are put right so; a farther jump (a seek, a loop) just crossfades.
    static constexpr int64_t kAlignLimitUs = 100'000;
    // Sound starts only with this much decoded ahead of it, and fades out when what is decoded
    // ahead runs shorter than two steps (the decoding fell behind): it never stops mid-wave.
    static constexpr int64_t kStartAheadUs = 100'000;

    CSoundRenderer(int rate, int channels);

    // The item's IN and OUT on its media (with the media's length); nothing plays without.
    void SetRange(const ItemMediaRange& range);
    bool HasRange() const { return m_hasRange; }
    // The sequence frame the item plays at the moment, or nothing when it is silent then (the
    // clock stopped, the item not under the clock, or past its OUT).
    std::optional<int64_t> TargetAt(const SoundCue& cue, CPlayClock::Clock::time_point at) const;
    // The gain at the moment (0 when muted).
    static double GainAt(const SoundCue& cue, const CPlayClock& clockThen);
    // Fills `frames` frames, the first heard at `heardAt`.
    void Render(const SoundCue& cue,
        CPlayClock::Clock::time_point heardAt,
        CSoundSource& source,
        int16_t* out,
        int frames);
    // While nothing is played: has the source decode from where the sound will start (the
    // clock's place, or the item's start when the clock is before it).
    void Prepare(const SoundCue& cue, CPlayClock::Clock::time_point now, CSoundSource& source);
    // True while the last frame rendered was sound (not silence).
    bool IsSounding() const { return m_sounding; }
    // True when the last Render held sound anywhere (a fade out included).
    bool WasSounding() const { return m_renderedSound; }
    // The output was stopped: the next render starts afresh with a fade in.
    void Reset();

private:
    int64_t FrameOfUs(int64_t us) const { return us * m_rate / 1000000; }
    void RenderStep(const SoundCue& cue,
        CPlayClock::Clock::time_point heardAt,
        CSoundSource& source,
        int16_t* out,
        int frames);
    // Of the frames within kAlignUs of `target`, the one whose sound matches `outgoing` (the
    // frames fading out) best; `target` itself when the source does not hold them all.
    int64_t AlignedTarget(CSoundSource& source, int64_t target, const int16_t* outgoing, int frames);
    // Adds `in` ramped from gain `from` to gain `to` over the frames into the mix.
    void Mix(const int16_t* in, int frames, double from, double to);

    const int m_rate;
    const int m_channels;
    ItemMediaRange m_range;
    bool m_hasRange = false;
    std::optional<int64_t> m_cursor; // the next frame to play when going on
    bool m_sounding = false;
    bool m_renderedSound = false;
    double m_gain = 0.0; // the gain of the last frame rendered
    std::vector<int16_t> m_read;
    std::vector<int16_t> m_search;
    std::vector<float> m_mix;
};
