#include "viewer/show_sound.h"

#include "viewer/sound/sound_engine.h"
#include "viewer/sound/sound_stream.h"
#include "viewer/viewer_scene.h"

#include <algorithm>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

} // namespace

CShowSound::CShowSound(std::shared_ptr<CSoundDevice> device)
    : m_device(std::move(device))
{
}

CShowSound::~CShowSound() = default;

bool CShowSound::Wanted(const Item& item, const CPlayClock& clock)
{
    const int64_t startUs = HundredthsToUs(item.Start);
    const int64_t endUs = HundredthsToUs(int64_t(item.Start) + std::max(item.PlayTime, 0));
    const int64_t showUs = clock.TimeUs();
    if (endUs > showUs - kKeepBehindUs && startUs < showUs + kPrepareAheadUs)
        return true;
    // With LOOP on the show goes back to IN: the first seconds there stay ready.
    const int64_t inUs = HundredthsToUs(clock.In());
    return clock.Loop() && clock.Out() > clock.In() && endUs > inUs && startUs < inUs + kPrepareAheadUs;
}

bool CShowSound::SameCourse(const CPlayClock& a, const CPlayClock& b)
{
    if (a.IsPlaying() != b.IsPlaying() || a.In() != b.In() || a.Out() != b.Out() || a.Loop() != b.Loop())
        return false;
    if (!a.IsPlaying())
        return a.TimeUs() == b.TimeUs();
    // Two clocks playing on the same course stand at the same time at any moment (a lap moves
    // the clock's origin by whole spans).
    const CPlayClock::Clock::time_point now = CPlayClock::Clock::now();
    return a.At(now).TimeUs() == b.At(now).TimeUs();
}

void CShowSound::Follow(const CViewerScene& scene, const CPlayClock& clock)
{
    SoundShow show;
    show.clock = clock;
    std::map<SoundVoiceKey, Voice> voices;
    for (const tagTL_FACE_DATA& face : scene.Faces()) {
        for (const Item& item : face.Items) {
            // A sound item, or a movie's own sound (a movie without one stays silent). Without
            // an audio device a sound item's file is still opened to tell whether it can be.
            if (item.Mode != Item::MODE_SOUND && (item.Mode != Item::MODE_MOVIE || !m_device))
                continue;
            const QString path = scene.MediaPath(item.FilePath);
            if (path.isEmpty() || !Wanted(item, clock))
                continue;
            const SoundVoiceKey key { item.FaceNo, item.Start };
            const bool movie = item.Mode == Item::MODE_MOVIE;
            Voice voice;
            if (const auto found = m_voices.find(key);
                found != m_voices.end() && found->second.path == path && found->second.movie == movie)
                voice = found->second;
            else
                voice = Voice { path, movie,
                    std::make_shared<CSoundStream>(path, CSoundVoice::kMediaRate, 2, movie) };
            // A movie without sound stays silent; its picture tells whether its file can be read.
            if (!movie && !voice.failureTold && voice.stream->HasFailed()) {
                voice.failureTold = true;
                m_unreadable << path;
            }
            if (m_device && !voice.stream->HasFailed()) {
                SoundCue cue;
                cue.stream = voice.stream;
                cue.item = item;
                cue.volume = item.Volume;
                cue.muted = item.Mute == 1;
                show.voices.emplace(key, std::move(cue));
            }
            voices.emplace(key, std::move(voice));
        }
    }
    m_voices = std::move(voices);
    if (!m_device || (show.voices.empty() && !m_engine))
        return;
    if (!m_engine)
        m_engine = std::make_unique<CSoundEngine>(m_device);
    if (m_hasHanded && SameCourse(show.clock, m_handed.clock) && show.voices == m_handed.voices)
        return;
    m_handed = show;
    m_hasHanded = true;
    m_engine->SetShow(std::move(show));
}

void CShowSound::Clear()
{
    m_voices.clear();
    if (m_engine) {
        m_handed = SoundShow();
        m_engine->SetShow(m_handed);
    }
}

QStringList CShowSound::TakeUnreadable()
{
    return std::exchange(m_unreadable, {});
}

QStringList CShowSound::TakeRefused()
{
    return m_engine ? m_engine->TakeRefused() : QStringList();
}
