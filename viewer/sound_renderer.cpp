/*
 * Turns where the show's clock is into samples of one item's sound, read by sequence frame from a
 * CSoundSource. Render cuts the buffer into kStepMs blocks, and RenderStep asks TargetAt where the
 * clock is when each block's first frame is heard and GainAt how loud it is at its last frame. It
 * then goes on from m_cursor or crossfades from the old place to the new one, and AlignedTarget
 * settles small drifts. m_cursor, m_sounding and m_gain carry over between blocks and calls, so
 * each block ramps on from the gain the previous one ended at. Prepare aims the decoding while
 * nothing plays.
 */
#include "viewer/sound_renderer.h"

#include "viewer/effects_and_filters.h"
#include "viewer/sound_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

std::chrono::microseconds FramesToDuration(int64_t frames, int rate)
{
    // Truncates toward zero: 240 frames at 48000 Hz give 5000 us.
    return std::chrono::microseconds(frames * 1000000 / rate);
}

} // namespace

// Rate and channels are at least 1, so the divisions by the rate and the step sizes are never
// zero.
CSoundRenderer::CSoundRenderer(int rate, int channels)
    : m_rate(std::max(rate, 1))
    , m_channels(std::max(channels, 1))
{
}

void CSoundRenderer::SetRange(const ItemMediaRange& range)
{
    m_range = range;
    m_hasRange = true;
    // The old cursor counted frames of the old range, so the next step treats the clock's place as
    // a fresh start.
    m_cursor.reset();
}

void CSoundRenderer::Reset()
{
    m_renderedSound = false;
    m_cursor.reset();
    m_sounding = false;
    // With the gain at 0, the first block after a reset ramps up from silence; the range is kept.
    m_gain = 0.0;
}

std::optional<int64_t> CSoundRenderer::TargetAt(const SoundCue& cue, CPlayClock::Clock::time_point at) const
{
    const CPlayClock then = cue.clock.At(at);
    if (!m_hasRange || !then.IsPlaying())
        return std::nullopt;
    const int64_t showUs = then.TimeUs();
    const int64_t startUs = HundredthsToUs(cue.item.Start);
    // A negative PlayTime counts as 0, so the end equals the start and no moment is targeted;
    // Start 150 hundredths gives 1,500,000 us.
    const int64_t endUs = HundredthsToUs(int64_t(cue.item.Start) + std::max(cue.item.PlayTime, 0));
    if (showUs < startUs || showUs >= endUs)
        return std::nullopt;
    const ItemMediaPosition position = MediaPositionAt(cue.item, m_range, showUs);
    if (position.ended)
        return std::nullopt;
    return FrameOfUs(position.sequenceUs);
}

double CSoundRenderer::GainAt(const SoundCue& cue, const CPlayClock& clockThen)
{
    if (cue.muted)
        return 0.0;
    // EffectsAt takes hundredths of a second, hence microseconds over 10000.
    const double fade = SoundGainOf(EffectsAt(cue.item, double(clockThen.TimeUs()) / 10000.0));
    // Volume 50 with a fade of 0.8 gives a gain of 0.4.
    return std::clamp(cue.volume, 0.0, 100.0) / 100.0 * fade;
}

void CSoundRenderer::Prepare(const SoundCue& cue, CPlayClock::Clock::time_point now, CSoundSource& source)
{
    if (!m_hasRange)
        return;
    const int64_t startUs = HundredthsToUs(cue.item.Start);
    const int64_t endUs = HundredthsToUs(int64_t(cue.item.Start) + std::max(cue.item.PlayTime, 0));
    // A clock before the item is moved to the item's start, so the first frames are decoded by the
    // time the item begins.
    const int64_t showUs = std::max(cue.clock.At(now).TimeUs(), startUs);
    if (showUs >= endUs)
        return;
    const ItemMediaPosition position = MediaPositionAt(cue.item, m_range, showUs);
    if (position.ended)
        return;
    const int64_t frame = FrameOfUs(position.sequenceUs);
    // Decoding restarts only where nothing is decoded or heading there, so repeated calls do not
    // throw away what is decoded.
    if (!source.IsComing(frame) && frame < source.EndFrame())
        source.StartAt(frame);
}

void CSoundRenderer::Render(const SoundCue& cue,
    CPlayClock::Clock::time_point heardAt,
    CSoundSource& source,
    int16_t* out,
    int frames)
{
    // At 48000 Hz a step is 240 frames; below 200 Hz it is at least 1.
    const int step = std::max(1, m_rate * kStepMs / 1000);
    m_renderedSound = false;
    for (int done = 0; done < frames;) {
        const int count = std::min(step, frames - done);
        RenderStep(cue, heardAt + FramesToDuration(done, m_rate), source,
            out + size_t(done) * size_t(m_channels), count);
        done += count;
    }
    // Tells the source how far reading got, so its decoding can work ahead; with no cursor nothing
    // is told.
    if (m_cursor)
        source.Consume(*m_cursor);
}

void CSoundRenderer::Mix(const int16_t* in, int frames, double from, double to)
{
    for (int i = 0; i < frames; ++i) {
        // The ramp reaches `to` on the last frame: 4 frames from 0 to 1 get 0.25, 0.5, 0.75 and 1,
        // and the next block starts where this one ended.
        const float gain = float(from + (to - from) * double(i + 1) / frames);
        for (int c = 0; c < m_channels; ++c)
            m_mix[size_t(i * m_channels + c)] += gain * float(in[size_t(i * m_channels + c)]);
    }
}

int64_t CSoundRenderer::AlignedTarget(
    CSoundSource& source, int64_t target, const int16_t* outgoing, int frames)
{
    // At 48000 Hz the reach is 192 frames, so 385 candidates from target - 192 to target + 192 are
    // tried over a window of 384 + frames.
    const int64_t reach = FrameOfUs(kAlignUs);
    const int64_t first = target - reach;
    const int span = int(2 * reach) + frames;
    // A window that would start before frame 0 is not searched.
    if (first < 0)
        return target;
    m_search.resize(size_t(span) * size_t(m_channels));
    if (!source.Read(first, span, m_search.data()))
        return target;
    // The channels summed: the normalised correlation of each candidate with what fades out.
    int64_t best = target;
    double bestScore = -2.0;
    for (int64_t offset = 0; offset <= 2 * reach; ++offset) {
        double dot = 0.0, energyOut = 0.0, energyIn = 0.0;
        for (int i = 0; i < frames; ++i) {
            double a = 0.0, b = 0.0;
            for (int c = 0; c < m_channels; ++c) {
                a += outgoing[size_t(i * m_channels + c)];
                b += m_search[size_t((offset + i) * m_channels + c)];
            }
            dot += a * b;
            energyOut += a * a;
            energyIn += b * b;
        }
        // The score runs from -1 to 1, and is 0 when either side is silent; since bestScore starts
        // at -2, the first candidate always wins.
        const double score = energyOut > 0.0 && energyIn > 0.0 ? dot / std::sqrt(energyOut * energyIn) : 0.0;
        // The nearer of equal matches, so silence and steady sound land on the clock's place.
        if (score > bestScore + 1e-9
            || (std::abs(score - bestScore) <= 1e-9
                && std::abs(first + offset - target) < std::abs(best - target))) {
            bestScore = score;
            best = first + offset;
        }
    }
    return best;
}

void CSoundRenderer::RenderStep(const SoundCue& cue,
    CPlayClock::Clock::time_point heardAt,
    CSoundSource& source,
    int16_t* out,
    int frames)
{
    const size_t samples = size_t(frames) * size_t(m_channels);
    m_read.resize(samples);
    m_mix.assign(samples, 0.0f);
    // The gain is taken at the block's last frame because Mix reaches it there.
    const CPlayClock::Clock::time_point lastHeard = heardAt + FramesToDuration(frames - 1, m_rate);
    std::optional<int64_t> target = TargetAt(cue, heardAt);
    const double gain = target ? GainAt(cue, cue.clock.At(lastHeard)) : 0.0;
    const int64_t tolerance = FrameOfUs(kToleranceUs);
    const int64_t end = source.EndFrame();

    // At 48000 Hz this is 240 + 4800 frames; the min with the frames left lets a sound that is
    // nearer its end than this still start.
    const int64_t startAhead = frames + FrameOfUs(kStartAheadUs);
    // Where the sound was going on from; read before the source may be sent elsewhere.
    const int64_t held = m_sounding && m_cursor ? source.DecodedFrom(*m_cursor) : 0;
    // There is old sound only while it sounded and a whole block is decoded at the cursor.
    const bool hadSound = held >= frames && source.Read(*m_cursor, frames, m_read.data());
    // At 48000 Hz the tolerance is 720 frames.
    const bool goesOn = target && m_cursor && std::abs(*m_cursor - *target) <= tolerance;
    if (goesOn) {
        // The same place within the tolerance: on from where it was, without a jump. Sound that
        // is about to run out of decoded frames fades out, and starts again once enough are.
        if (hadSound) {
            // Fewer than two blocks decoded ahead fades the sound to 0 within this block, unless
            // the end itself is within two blocks.
            const bool runsShort = held < 2 * int64_t(frames) && *m_cursor + 2 * frames < end;
            Mix(m_read.data(), frames, m_gain, runsShort ? 0.0 : gain);
            m_sounding = !runsShort;
        } else if (*m_cursor < end && source.DecodedFrom(*m_cursor) >= std::min(startAhead, end - *m_cursor)
            && source.Read(*m_cursor, frames, m_read.data())) {
            Mix(m_read.data(), frames, 0.0, gain);
            m_sounding = true;
        } else {
            // The cursor still moves on below, so it keeps pace with the clock while the decoding
            // catches up.
            if (*m_cursor < end && !source.IsComing(*m_cursor))
                source.StartAt(*m_cursor);
            m_sounding = false;
        }
        *m_cursor += frames;
    } else {
        // A start, a stop, a jump or a drift put right: what was playing fades out while what
        // the clock asks for fades in.
        if (hadSound && target && std::abs(*target - *m_cursor) <= FrameOfUs(kAlignLimitUs))
            target = AlignedTarget(source, *target, m_read.data(), frames);
        // The old sound ramps from its last gain to 0 in the same block in which the new one ramps
        // in, so the two overlap as a crossfade.
        if (hadSound)
            Mix(m_read.data(), frames, m_gain, 0.0);
        m_sounding = false;
        if (target && *target < end) {
            if (source.DecodedFrom(*target) >= std::min(startAhead, end - *target)
                && source.Read(*target, frames, m_read.data())) {
                Mix(m_read.data(), frames, 0.0, gain);
                m_sounding = true;
            } else if (!source.IsComing(*target)) {
                source.StartAt(*target);
            }
        }
        // Without a target the cursor is cleared, so a later target starts afresh with a fade in.
        m_cursor = target ? std::optional<int64_t>(*target + frames) : std::nullopt;
    }
    // Render clears this flag first, so it holds for any step of the current call.
    m_renderedSound = m_renderedSound || hadSound || m_sounding;
    m_gain = m_sounding ? gain : 0.0;
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::clamp(std::lround(m_mix[i]), -32768L, 32767L));
}
