#pragma once

#include "viewer/prepare_window.h"
#include "viewer/sound/sound_mixer.h"
#include "viewer/sound/sound_preparer.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

class CSoundDevice;
class CSoundEngine;
class CSoundReleaser;
class CSoundStream;
class CViewerScene;

// The show's sound as the window thread sees it: a decoded stream for every sound item and
// every movie's sound around the clock (decoding ahead of its start, and, with LOOP on, of the
// first seconds after IN, where the coming lap goes), and the voice that mixes it, made for the
// output's rate on the preparer's threads, all handed with the clock to the sound engine whenever
// the show changes.
// What it lets go of (streams whose end joins their decoding, voices) goes to the release
// thread. Without an audio device the show is silent and a sound item's file is still opened,
// so that one that cannot be read is told as other media are.
class CShowSound {
public:
    explicit CShowSound(std::shared_ptr<CSoundDevice> device);
    ~CShowSound();
    CShowSound(const CShowSound&) = delete;
    CShowSound& operator=(const CShowSound&) = delete;

    void Follow(const CViewerScene& scene, const CPlayClock& clock);
    // Drops the items' sound (the project is loaded anew); the output stays open.
    void Clear();
    // Paths of sound items whose file cannot be read as sound (each item once).
    QStringList TakeUnreadable();
    // Paths of sounds that wanted to play when the audio output refused or lost the stream.
    QStringList TakeRefused();
    // How much later than now a show started now from a stop starts its clock: when its first
    // sample can be heard (0 without sound to play or an output for it); nothing while the
    // show's sound or its output is still being readied (a file still opening, the stream not
    // yet open or timed, the scene of a new project not yet followed, or the show's sound not
    // yet handed for `clock`, the clock to start: a seek not yet followed).
    std::optional<std::chrono::microseconds> Preroll(const CPlayClock& clock) const;
    // Whether the clock followed from now on waits for the show's sound to start (see
    // SoundShow::startsWhenHeard): the sound thread then starts it at the moment its first
    // sample is heard, once its sound is decoded, and says when (StartedAt).
    void SetStartsWhenHeard(bool starts) { m_startsWhenHeard = starts; }
    // The moment the sound thread started `clock` (as it was handed last, waiting for its
    // sound); nothing before, or for another clock.
    std::optional<CPlayClock::Clock::time_point> StartedAt(const CPlayClock& clock) const;
    // True while the sound thread starts a clock that waits for its sound: the output is open.
    bool StartsWhenHeard() const;
    // The engine, once a sound item made it (for the tests and the benchmark).
    const CSoundEngine* Engine() const { return m_engine.get(); }

private:
    struct Voice {
        QString path;
        bool movie = false;
        std::shared_ptr<CSoundStream> stream;
        std::shared_ptr<CSoundPreparer::CMaking> making;
        std::shared_ptr<CSoundVoice> voice; // once made
        bool failureTold = false;
    };
    static bool Wanted(const tagTL_FACE_ITEM_DATA& item, const CPlayClock& clock);
    static bool SameCourse(const CPlayClock& a, const CPlayClock& b);

    const std::shared_ptr<CSoundDevice> m_device;
    const std::shared_ptr<CSoundReleaser> m_releaser;
    // Makes the voices, which takes too long for the window thread.
    const std::unique_ptr<CSoundPreparer> m_preparer;
    std::map<SoundVoiceKey, Voice> m_voices;
    QStringList m_unreadable;
    SoundShow m_handed;
    bool m_hasHanded = false;
    bool m_startsWhenHeard = false;
    // The scene was followed since the sound was made or cleared: whether it has sound is known.
    bool m_followed = false;
    // Made with the first sound; declared last, so it ends before the streams it reads.
    std::unique_ptr<CSoundEngine> m_engine;
};
