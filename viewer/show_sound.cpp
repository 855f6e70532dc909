#include "viewer/show_sound.h"

#include "viewer/sound/sound_engine.h"
#include "viewer/sound/sound_preparer.h"
#include "viewer/sound/sound_releaser.h"
#include "viewer/sound/sound_stream.h"
#include "viewer/viewer_scene.h"

#include <algorithm>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

} // namespace

CShowSound::CShowSound(std::shared_ptr<CSoundDevice> device)
    : m_device(std::move(device))
    , m_releaser(std::make_shared<CSoundReleaser>())
    , m_preparer(std::make_unique<CSoundPreparer>())
{
}

CShowSound::~CShowSound()
{
    // The engine first (its thread hands what it holds to the release thread), then what is
    // held here, released there too; the release thread ends last, with the releaser.
    m_engine.reset();
    m_releaser->Release(std::exchange(m_voices, {}));
    m_releaser->Release(std::exchange(m_handed, {}));
}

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
    // the clock's origin by whole spans): now, and once both move (a clock started again from
    // the moment its sound is heard stands where the one it replaces stood until either moves).
    const CPlayClock::Clock::time_point now = CPlayClock::Clock::now();
    const CPlayClock::Clock::time_point moving = std::max({ now, a.MovesFrom(), b.MovesFrom() });
    return a.At(now).TimeUs() == b.At(now).TimeUs() && a.At(moving).TimeUs() == b.At(moving).TimeUs();
}

void CShowSound::Follow(const CViewerScene& scene, const CPlayClock& clock)
{
    SoundShow show;
    show.clock = clock;
    show.startsWhenHeard = m_startsWhenHeard;
    std::map<SoundVoiceKey, Voice> voices;
    m_followed = true;
    // Voices are made for the rate of the output's stream (none before it opens, which it does
    // once the show has sound to play).
    const int rate = m_engine ? m_engine->OutputRate() : 0;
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
            else {
                // Its decoding thread is started off this thread.
                voice = Voice { path, movie,
                    std::make_shared<CSoundStream>(path, CSoundVoice::kMediaRate, 2, movie, false), nullptr,
                    nullptr };
                m_preparer->Start(voice.stream);
            }
            // A movie without sound stays silent; its picture tells whether its file can be read.
            if (!movie && !voice.failureTold && voice.stream->HasFailed()) {
                voice.failureTold = true;
                m_unreadable << path;
            }
            if (m_device && !voice.stream->HasFailed()) {
                // Made off this thread; handed once made.
                if (rate > 0 && (!voice.making || voice.making->Rate() != rate)) {
                    voice.making = m_preparer->Make(rate, m_releaser.get());
                    voice.voice = nullptr;
                }
                if (voice.making && !voice.voice)
                    voice.voice = voice.making->Voice();
                SoundCue cue;
                cue.stream = voice.stream;
                cue.voice = voice.voice;
                cue.item = item;
                cue.volume = item.Volume;
                cue.muted = item.Mute == 1;
                show.voices.emplace(key, std::move(cue));
            }
            voices.emplace(key, std::move(voice));
        }
    }
    // What is let go of here may be the last hold on a stream: released off this thread.
    m_releaser->Release(std::exchange(m_voices, std::move(voices)));
    if (!m_device || (show.voices.empty() && !m_engine))
        return;
    if (!m_engine)
        m_engine = std::make_unique<CSoundEngine>(m_device, m_releaser);
    if (m_hasHanded && SameCourse(show.clock, m_handed.clock) && show.voices == m_handed.voices
        && show.startsWhenHeard == m_handed.startsWhenHeard)
        return;
    m_releaser->Release(std::exchange(m_handed, show));
    m_hasHanded = true;
    m_engine->SetShow(std::make_unique<SoundShow>(std::move(show)));
}

void CShowSound::Clear()
{
    m_followed = false;
    m_releaser->Release(std::exchange(m_voices, {}));
    if (m_engine) {
        m_releaser->Release(std::exchange(m_handed, {}));
        m_engine->SetShow(std::make_unique<SoundShow>());
    }
}

std::optional<std::chrono::microseconds> CShowSound::Preroll(const CPlayClock& clock) const
{
    if (!m_device)
        return std::chrono::microseconds(0);
    // Before the scene of a new project is followed, whether it has sound is not known yet.
    if (!m_followed)
        return std::nullopt;
    if (!m_engine)
        return std::chrono::microseconds(0);
    // What the sound thread readied is for the clock handed last: the sound at another time (a
    // seek not yet followed) is not known to be decoded.
    if (!m_hasHanded || !SameCourse(clock, m_handed.clock))
        return std::nullopt;
    // Sound coming that cannot play yet: a file still opening, or a voice not yet made for the
    // output's rate (none is before the output opens). A play waits for it rather than start
    // silent, unless the output could not be opened.
    const int rate = m_engine->OutputRate();
    if ((rate > 0 || m_engine->AwaitsOutput())
        && std::any_of(m_handed.voices.begin(), m_handed.voices.end(), [rate](const auto& entry) {
               const SoundCue& cue = entry.second;
               return cue.stream && !cue.stream->HasFailed()
                   && (!cue.stream->IsOpen() || !cue.voice || cue.voice->Rate() != rate);
           }))
        return std::nullopt;
    return m_engine->FirstHeardIn();
}

std::optional<CPlayClock::Clock::time_point> CShowSound::StartedAt(const CPlayClock& clock) const
{
    if (!m_engine || !m_hasHanded || !m_handed.startsWhenHeard || !SameCourse(clock, m_handed.clock))
        return std::nullopt;
    return m_engine->StartedAt();
}

bool CShowSound::StartsWhenHeard() const
{
    return m_engine && m_engine->OutputRate() > 0;
}

QStringList CShowSound::TakeUnreadable()
{
    return std::exchange(m_unreadable, {});
}

QStringList CShowSound::TakeRefused()
{
    return m_engine ? m_engine->TakeRefused() : QStringList();
}
