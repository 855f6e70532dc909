#pragma once

#include "viewer/sound/sound_mixer.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class CSoundDevice;
class CSoundEngine;
class CSoundStream;
class CViewerScene;

// The show's sound as the window thread sees it: a decoded stream for every sound item and
// every movie's sound around the clock (decoding ahead of its start, and, with LOOP on, of the
// first seconds after IN, where the coming lap goes), handed with the clock to the sound engine
// whenever the show changes. Without an audio device the show is silent and a sound item's file
// is still opened, so that one that cannot be read is told as other media are.
class CShowSound {
public:
    // Items starting within this time are prepared; items that ended longer ago are closed.
    static constexpr int64_t kPrepareAheadUs = 2'000'000;
    static constexpr int64_t kKeepBehindUs = 500'000;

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
    // The engine, once a sound item made it (for the tests and the benchmark).
    const CSoundEngine* Engine() const { return m_engine.get(); }

private:
    struct Voice {
        QString path;
        bool movie = false;
        std::shared_ptr<CSoundStream> stream;
        bool failureTold = false;
    };
    static bool Wanted(const tagTL_FACE_ITEM_DATA& item, const CPlayClock& clock);
    static bool SameCourse(const CPlayClock& a, const CPlayClock& b);

    const std::shared_ptr<CSoundDevice> m_device;
    std::map<SoundVoiceKey, Voice> m_voices;
    QStringList m_unreadable;
    SoundShow m_handed;
    bool m_hasHanded = false;
    // Made with the first sound; declared last, so it ends before the streams it reads.
    std::unique_ptr<CSoundEngine> m_engine;
};
