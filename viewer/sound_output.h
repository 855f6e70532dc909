#pragma once

#include "viewer/sound_renderer.h"

#include <QString>
#include <atomic>
#include <memory>

class CSoundDevice;
class CSoundPlayer;
class CSoundStream;
class CSoundThread;

// One item's sound (a sound item, or a movie's own sound) played through an audio output in
// step with the show's clock. The window thread tells it the clock, the item and how loud
// (Follow); the sound thread writes the output from that: what is heard at each moment is what
// the clock stands at then, the output's own latency counted. Without an audio device it stays
// silent and only tells whether its file can be opened.
class CSoundOutput {
public:
    // The output's stream is asked to hold up to this much sound.
    static constexpr int64_t kBufferUs = 200'000;
    // How much sound the output's stream holds beyond what its device has taken (it plays on
    // that long when the sound thread stalls): the least on a machine that keeps the sound
    // thread running, up to the most after the thread or the sound server stalled (the output
    // ran dry, or the thread came late). A pause, a seek or a change of volume is heard once
    // what was handed over has played: this and the device's own latency.
    static constexpr int64_t kLeastAheadUs = 50'000;
    static constexpr int64_t kMostAheadUs = 150'000;
    // After this long without a stall the stream holds less again.
    static constexpr int64_t kCalmUs = 10'000'000;
    // A stream that could not be started is tried again after this long at the soonest.
    static constexpr int64_t kRetryUs = 1'000'000;
    // The stream starts this long before the item does, so its first sample is on time.
    static constexpr int64_t kLeadUs = 300'000;

    // `thread` and `device` are null without an audio device. `movie`: the sound of a movie
    // item, whose loop goes round with its picture.
    CSoundOutput(CSoundThread* thread, std::shared_ptr<CSoundDevice> device, const QString& path, bool movie);
    ~CSoundOutput();
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    void Follow(const SoundCue& cue);
    // True once the file turned out not to open as sound.
    bool HasFailed() const;
    // True once when the output's stream could not be started (or broke down); told once for
    // the life of the output.
    bool TakeSinkFailure();
    // How often a stream was started (for the tests of the retry pace).
    int SinkStarts() const;

private:
    CSoundThread* m_thread = nullptr;
    std::shared_ptr<CSoundPlayer> m_player;
    std::unique_ptr<CSoundStream> m_probe; // without a device: the file opened to tell failures
};
