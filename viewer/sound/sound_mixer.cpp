/*
 * Mixes the voices of the show it was last given into interleaved stereo 16-bit frames, numbered
 * from 0, and keeps each frame it made in a one-second ring indexed by frame number. Render
 * advances End(); RewriteFrom moves End() back into the ring and crossfades from what was kept
 * there to what is made anew, while EnterAt moves it forward with no crossfade. A show handed by
 * SetShow is only taken up by RewriteFrom or EnterAt. When a voice is left behind, its jump,
 * put-off and long-wait counts are added to totals, so Jumps, StartsPutOff and LongWaits never
 * drop.
 */
#include "viewer/sound/sound_mixer.h"

#include "viewer/sound/sound_stream.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kChannels = 2;

} // namespace

// The rate is raised to at least 1, and the fade to at least one frame, because fade gains divide
// by m_fadeFrames. At 48000 Hz, kKeptUs of 1,000,000 keeps 48000 frames.
CSoundMixer::CSoundMixer(int rate)
    : m_rate(std::max(rate, 1))
    , m_fadeFrames(std::max<int64_t>(1, CSoundVoice::kFadeUs * m_rate / 1'000'000))
    , m_keptFrames(kKeptUs * m_rate / 1'000'000)
{
    // Every buffer is sized here, so nothing is allocated later. The 256 reserved for m_coming is
    // the cap BringInWaiting checks.
    m_kept.assign(size_t(m_keptFrames) * kChannels, 0);
    m_fadingOut.assign(size_t(m_fadeFrames) * kChannels, 0);
    m_more.assign(size_t(m_fadeFrames) * kChannels, 0);
    m_mix.assign(size_t(kMostFrames) * kChannels, 0.0f);
    m_coming.reserve(256);
}

void CSoundMixer::SetShow(const SoundShow* show)
{
    m_pending = show;
}

CSoundVoice* CSoundMixer::VoiceOf(const SoundCue& cue) const
{
    // A voice made for another rate gets null, so every loop skips it and it stays silent.
    return cue.voice && cue.voice->Rate() == m_rate ? cue.voice.get() : nullptr;
}

void CSoundMixer::TakeUpShow()
{
    // With no new show, or the same one again, nothing changes and each voice keeps its own
    // counts.
    if (!m_pending || m_pending == m_show)
        return;
    if (m_show) {
        // The jumps of the voices that go with the show left behind still count.
        for (const auto& [key, cue] : m_show->voices) {
            const auto kept = m_pending->voices.find(key);
            CSoundVoice* voice = VoiceOf(cue);
            // Only a voice that is gone or was replaced is added to the totals. A voice the new
            // show keeps still counts itself, so adding it here would count it twice.
            if (voice && (kept == m_pending->voices.end() || kept->second.voice != cue.voice)) {
                m_jumpsOfGone += voice->Jumps();
                m_putOffOfGone += voice->StartsPutOff();
                for (size_t cause = 0; cause < m_longWaitsOfGone.size(); ++cause)
                    m_longWaitsOfGone[cause] += voice->LongWaits()[cause];
            }
        }
    }
    m_show = m_pending;
}

void CSoundMixer::Keep(int64_t from, const int16_t* samples, int count)
{
    for (int i = 0; i < count; ++i) {
        // The ring slot is the frame modulo the kept frames. With 48000 kept frames, frame 50000
        // lands in slot 2000.
        const size_t at = size_t((from + i) % m_keptFrames) * kChannels;
        m_kept[at] = samples[size_t(i) * kChannels];
        m_kept[at + 1] = samples[size_t(i) * kChannels + 1];
    }
}

void CSoundMixer::Render(const SoundTimeline& timeline, int count, int16_t* out)
{
    for (int done = 0; done < count;) {
        // m_mix holds only kMostFrames frames, so 2500 frames are made as 1024, 1024 and 452.
        const int piece = std::min(count - done, kMostFrames);
        RenderPiece(timeline, piece, out + size_t(done) * kChannels);
        done += piece;
    }
}

void CSoundMixer::RenderPiece(const SoundTimeline& timeline, int count, int16_t* out)
{
    // Voices add into a zeroed float mix, which is scaled by 32767 below.
    std::fill_n(m_mix.begin(), size_t(count) * kChannels, 0.0f);
    if (m_show) {
        for (const auto& [key, cue] : m_show->voices) {
            if (CSoundVoice* voice = VoiceOf(cue))
                voice->Render(m_show->clock, cue, timeline, m_end, count, m_mix.data());
        }
    }
    for (int i = 0; i < count; ++i) {
        const int64_t frame = m_end + i;
        // Inside the crossfade window the new sound's gain rises as (frame - m_fadeFrom + 1) /
        // m_fadeFrames. The old sound from m_fadingOut gets the rest. With 240 fade frames, the
        // first frame is 1/240 new and the last is all new.
        const bool fading = m_fadeFrom >= 0 && frame >= m_fadeFrom && frame < m_fadeFrom + m_fadeFrames;
        const float in = fading ? float(frame - m_fadeFrom + 1) / float(m_fadeFrames) : 1.0f;
        for (int c = 0; c < kChannels; ++c) {
            float value = m_mix[size_t(i) * kChannels + size_t(c)] * 32767.0f * in;
            if (fading)
                value += (1.0f - in) * float(m_fadingOut[size_t(frame - m_fadeFrom) * kChannels + size_t(c)]);
            // The value is clamped before the cast, so a loud sum saturates rather than wrapping.
            out[size_t(i) * kChannels + size_t(c)] = int16_t(std::clamp(std::lround(value), -32768L, 32767L));
        }
    }
    // Each frame made goes into the ring so that RewriteFrom, FadedEnd, Kept and BringInWaiting
    // can read it later.
    Keep(m_end, out, count);
    m_end += count;
    if (m_fadeFrom >= 0 && m_end >= m_fadeFrom + m_fadeFrames)
        m_fadeFrom = -1;
}

void CSoundMixer::RewriteFrom(const SoundTimeline& timeline, int64_t frame)
{
    // The rewrite point may not pass End(). It is also held back from the ring's oldest frames,
    // and never goes below 0.
    frame = std::clamp(frame, std::max<int64_t>(m_end - m_keptFrames + m_fadeFrames, 0), m_end);
    // What was made there goes on for the crossfade: made now where it was not yet.
    if (m_end < frame + m_fadeFrames)
        Render(timeline, int(frame + m_fadeFrames - m_end), m_more.data());
    // The old sound at [frame, frame + fade) is copied out before End() moves back, because the
    // remaking that follows overwrites those ring slots.
    for (int64_t i = 0; i < m_fadeFrames; ++i) {
        const size_t at = size_t((frame + i) % m_keptFrames) * kChannels;
        m_fadingOut[size_t(i) * kChannels] = m_kept[at];
        m_fadingOut[size_t(i) * kChannels + 1] = m_kept[at + 1];
    }
    m_fadeFrom = frame;
    // The new show is taken up only after the old one made the fading part, so the crossfade fades
    // out the old show's sound.
    TakeUpShow();
    if (m_show) {
        for (const auto& [key, cue] : m_show->voices) {
            if (CSoundVoice* voice = VoiceOf(cue))
                voice->ContinueAt(frame);
        }
    }
    // The next Render remakes from here, faded in against m_fadingOut.
    m_end = frame;
}

void CSoundMixer::EnterAt(int64_t frame)
{
    TakeUpShow();
    if (m_show) {
        for (const auto& [key, cue] : m_show->voices) {
            if (CSoundVoice* voice = VoiceOf(cue))
                voice->EnterAt(frame);
        }
    }
    // Nothing was heard in the gap, so there is nothing to crossfade from. Each voice's EnterAt
    // handles its own entry.
    m_fadeFrom = -1;
    // End() never moves back here.
    m_end = std::max(frame, m_end);
}

void CSoundMixer::Prepare(const SoundTimeline& timeline, int64_t keepFrom)
{
    if (!m_show)
        return;
    for (const auto& [key, cue] : m_show->voices) {
        if (CSoundVoice* voice = VoiceOf(cue))
            voice->Prepare(m_show->clock, cue, timeline, keepFrom);
    }
}

bool CSoundMixer::WaitingVoiceReadyAt(const SoundTimeline& timeline, int64_t frame) const
{
    if (!m_show)
        return false;
    for (const auto& [key, cue] : m_show->voices) {
        const CSoundVoice* voice = VoiceOf(cue);
        if (voice && voice->IsWaiting() && voice->CanSoundAt(m_show->clock, cue, timeline, frame))
            return true;
    }
    return false;
}

int CSoundMixer::Jumps() const
{
    int jumps = m_jumpsOfGone;
    if (m_show) {
        for (const auto& [key, cue] : m_show->voices) {
            if (const CSoundVoice* voice = VoiceOf(cue))
                jumps += voice->Jumps();
        }
    }
    return jumps;
}

void CSoundMixer::FadedEnd(int64_t end, int16_t* out) const
{
    for (int64_t i = 0; i < m_fadeFrames; ++i) {
        // The output mirrors backward from end - 1, with gain falling from (fade - 1) / fade to 0.
        // With 4 fade frames the gains are 3/4, 2/4, 1/4 and 0, so the sound leaves its last
        // sample without a step.
        const size_t at = size_t((end - 1 - i) % m_keptFrames) * kChannels;
        const float gain = float(m_fadeFrames - 1 - i) / float(m_fadeFrames);
        for (int c = 0; c < kChannels; ++c)
            out[size_t(i) * kChannels + size_t(c)]
                = int16_t(std::lround(gain * float(m_kept[at + size_t(c)])));
    }
}

void CSoundMixer::BringInWaiting(const SoundTimeline& timeline, int64_t frame)
{
    if (!m_show)
        return;
    // Unlike RewriteFrom, only the ring's bounds limit this point, since nothing is remade from
    // End().
    frame = std::clamp(frame, std::max<int64_t>(m_end - m_keptFrames, 0), m_end);
    m_coming.clear();
    for (const auto& [key, cue] : m_show->voices) {
        CSoundVoice* voice = VoiceOf(cue);
        // m_coming is never grown past its reserve, so any waiting voice beyond 256 stays waiting.
        if (voice && voice->IsWaiting() && voice->CanSoundAt(m_show->clock, cue, timeline, frame)
            && m_coming.size() < m_coming.capacity()) {
            voice->EnterAt(frame);
            m_coming.push_back(voice);
        }
    }
    // Only the voices brought in are mixed over [frame, End()). Their sound is added to the frames
    // already kept, clamped, and the other voices' sound is left as it was.
    for (int64_t from = frame; from < m_end;) {
        const int count = int(std::min<int64_t>(m_end - from, kMostFrames));
        std::fill_n(m_mix.begin(), size_t(count) * kChannels, 0.0f);
        for (const auto& [key, cue] : m_show->voices) {
            CSoundVoice* voice = VoiceOf(cue);
            if (voice && std::find(m_coming.begin(), m_coming.end(), voice) != m_coming.end())
                voice->Render(m_show->clock, cue, timeline, from, count, m_mix.data());
        }
        for (int i = 0; i < count; ++i) {
            const size_t at = size_t((from + i) % m_keptFrames) * kChannels;
            for (int c = 0; c < kChannels; ++c) {
                const float value
                    = float(m_kept[at + size_t(c)]) + m_mix[size_t(i) * kChannels + size_t(c)] * 32767.0f;
                m_kept[at + size_t(c)] = int16_t(std::clamp(std::lround(value), -32768L, 32767L));
            }
        }
        from += count;
    }
}

void CSoundMixer::Kept(int64_t from, int count, int16_t* out) const
{
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t((from + i) % m_keptFrames) * kChannels;
        out[size_t(i) * kChannels] = m_kept[at];
        out[size_t(i) * kChannels + 1] = m_kept[at + 1];
    }
}

int CSoundMixer::StartsPutOff() const
{
    int putOff = m_putOffOfGone;
    if (m_show) {
        for (const auto& [key, cue] : m_show->voices) {
            if (const CSoundVoice* voice = VoiceOf(cue))
                putOff += voice->StartsPutOff();
        }
    }
    return putOff;
}

CSoundVoice::WaitCounts CSoundMixer::LongWaits() const
{
    CSoundVoice::WaitCounts waits = m_longWaitsOfGone;
    if (m_show) {
        for (const auto& [key, cue] : m_show->voices) {
            if (const CSoundVoice* voice = VoiceOf(cue)) {
                for (size_t cause = 0; cause < waits.size(); ++cause)
                    waits[cause] += voice->LongWaits()[cause];
            }
        }
    }
    return waits;
}

bool CSoundMixer::ReadyToStart(CPlayClock::Clock::time_point now) const
{
    // The pending show is judged first, since it is the one about to be taken up.
    const SoundShow* show = m_pending ? m_pending : m_show;
    // With no show, or a clock already moving, there is nothing to wait for.
    if (!show || (show->clock.IsPlaying() && now >= show->clock.MovesFrom()))
        return true;
    // Where the clock stands until it moves.
    const int64_t showUs = show->clock.At(now).TimeUs();
    return std::all_of(show->voices.begin(), show->voices.end(), [&](const auto& entry) {
        const SoundCue& cue = entry.second;
        const CSoundVoice* voice = VoiceOf(cue);
        // A file that cannot be read plays nothing; one still opening has nothing decoded, nor
        // has one whose voice is not made for this output yet (the next show brings it).
        if (cue.stream->HasFailed())
            return true;
        // A stream that failed counts as ready. Otherwise the voice must play at this rate, its
        // file must be open and its sound must be decoded at showUs.
        return voice && cue.stream->IsOpen() && voice->ReadyToStartAt(cue, showUs);
    });
}
