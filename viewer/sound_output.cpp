/*
 * Either hands the item's sound to a player serviced by the sound thread, forwarding each cue and
 * query to it, or, without a thread or device, opens the file alone so its failure can still be
 * told.
 */
#include "viewer/sound_output.h"

#include "viewer/sound_device.h"
#include "viewer/sound_player.h"
#include "viewer/sound_stream.h"

CSoundOutput::CSoundOutput(
    CSoundThread* thread, std::shared_ptr<CSoundDevice> device, const QString& path, bool movie)
    : m_thread(thread)
{
    if (m_thread && device) {
        m_player = std::make_shared<CSoundPlayer>(std::move(device), path, movie);
        m_thread->Add(m_player);
    } else {
        m_probe = std::make_unique<CSoundStream>(path, 48000, 2, movie);
    }
}

CSoundOutput::~CSoundOutput()
{
    // Remove queues the player for the sound thread, which closes it on its next pass and holds it
    // until then.
    if (m_player)
        m_thread->Remove(m_player);
}

void CSoundOutput::Follow(const SoundCue& cue)
{
    if (m_player)
        m_player->Follow(cue);
}

bool CSoundOutput::HasFailed() const
{
    // Exactly one of the player and the probe is set by the constructor, so one of them always
    // answers.
    return m_player ? m_player->HasFailed() : m_probe->HasFailed();
}

bool CSoundOutput::TakeSinkFailure()
{
    // Without a player no stream exists, so none can fail.
    return m_player && m_player->TakeSinkFailure();
}

int CSoundOutput::SinkStarts() const
{
    return m_player ? m_player->SinkStarts() : 0;
}
