#include "viewer/sound/sound_mixer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kChannels = 2;

} // namespace

CSoundMixer::CSoundMixer(int rate)
    : m_rate(std::max(rate, 1))
    , m_fadeFrames(std::max<int64_t>(1, CSoundVoice::kFadeUs * m_rate / 1'000'000))
    , m_keptFrames(kKeptUs * m_rate / 1'000'000)
{
    m_kept.assign(size_t(m_keptFrames) * kChannels, 0);
}

void CSoundMixer::SetShow(SoundShow show)
{
    m_pending = std::move(show);
}

void CSoundMixer::TakeUpShow()
{
    if (!m_pending)
        return;
    m_show = std::move(*m_pending);
    m_pending.reset();
    for (auto voice = m_voices.begin(); voice != m_voices.end();) {
        if (m_show.voices.count(voice->first)) {
            ++voice;
            continue;
        }
        m_jumpsOfGone += voice->second->Jumps();
        voice = m_voices.erase(voice);
    }
    for (const auto& [key, cue] : m_show.voices) {
        if (!m_voices.count(key))
            m_voices.emplace(key, std::make_unique<CSoundVoice>(m_rate));
    }
}

void CSoundMixer::Keep(int64_t from, const int16_t* samples, int count)
{
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t((from + i) % m_keptFrames) * kChannels;
        m_kept[at] = samples[size_t(i) * kChannels];
        m_kept[at + 1] = samples[size_t(i) * kChannels + 1];
    }
}

void CSoundMixer::Render(const SoundTimeline& timeline, int count, int16_t* out)
{
    m_mix.assign(size_t(count) * kChannels, 0.0f);
    for (const auto& [key, cue] : m_show.voices) {
        if (const auto voice = m_voices.find(key); voice != m_voices.end())
            voice->second->Render(m_show.clock, cue, timeline, m_end, count, m_mix.data());
    }
    for (int i = 0; i < count; ++i) {
        const int64_t frame = m_end + i;
        const bool fading = m_fadeFrom >= 0 && frame >= m_fadeFrom && frame < m_fadeFrom + m_fadeFrames;
        const float in = fading ? float(frame - m_fadeFrom + 1) / float(m_fadeFrames) : 1.0f;
        for (int c = 0; c < kChannels; ++c) {
            float value = m_mix[size_t(i) * kChannels + size_t(c)] * 32767.0f * in;
            if (fading)
                value += (1.0f - in) * float(m_fadingOut[size_t(frame - m_fadeFrom) * kChannels + size_t(c)]);
            out[size_t(i) * kChannels + size_t(c)] = int16_t(std::clamp(std::lround(value), -32768L, 32767L));
        }
    }
    Keep(m_end, out, count);
    m_end += count;
    if (m_fadeFrom >= 0 && m_end >= m_fadeFrom + m_fadeFrames)
        m_fadeFrom = -1;
}

void CSoundMixer::RewriteFrom(const SoundTimeline& timeline, int64_t frame)
{
    frame = std::clamp(frame, std::max<int64_t>(m_end - m_keptFrames + m_fadeFrames, 0), m_end);
    // What was made there goes on for the crossfade: made now where it was not yet.
    if (m_end < frame + m_fadeFrames) {
        std::vector<int16_t> more(size_t(frame + m_fadeFrames - m_end) * kChannels);
        Render(timeline, int(frame + m_fadeFrames - m_end), more.data());
    }
    m_fadingOut.resize(size_t(m_fadeFrames) * kChannels);
    for (int64_t i = 0; i < m_fadeFrames; ++i) {
        const size_t at = size_t((frame + i) % m_keptFrames) * kChannels;
        m_fadingOut[size_t(i) * kChannels] = m_kept[at];
        m_fadingOut[size_t(i) * kChannels + 1] = m_kept[at + 1];
    }
    m_fadeFrom = frame;
    TakeUpShow();
    for (auto& [key, voice] : m_voices)
        voice->ContinueAt(frame);
    m_end = frame;
}

void CSoundMixer::EnterAt(int64_t frame)
{
    TakeUpShow();
    for (auto& [key, voice] : m_voices)
        voice->EnterAt(frame);
    m_fadeFrom = -1;
    m_end = std::max(frame, m_end);
}

void CSoundMixer::Prepare(const SoundTimeline& timeline, int64_t keepFrom)
{
    for (const auto& [key, cue] : m_show.voices) {
        if (const auto voice = m_voices.find(key); voice != m_voices.end())
            voice->second->Prepare(m_show.clock, cue, timeline, keepFrom);
    }
}

bool CSoundMixer::WaitingVoiceReadyAt(const SoundTimeline& timeline, int64_t frame) const
{
    for (const auto& [key, cue] : m_show.voices) {
        const auto voice = m_voices.find(key);
        if (voice != m_voices.end() && voice->second->IsWaiting()
            && voice->second->CanSoundAt(m_show.clock, cue, timeline, frame))
            return true;
    }
    return false;
}

int CSoundMixer::Jumps() const
{
    int jumps = m_jumpsOfGone;
    for (const auto& [key, voice] : m_voices)
        jumps += voice->Jumps();
    return jumps;
}
