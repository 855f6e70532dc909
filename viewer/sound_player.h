#pragma once

#include "viewer/sound_device.h"
#include "viewer/sound_renderer.h"
#include "viewer/sound_stream.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// The sound thread's side of a sound output (sound_output.h): keeps a stream of the audio
// output open while the item plays (and a little before it starts), writes what the renderer
// makes for the moments the samples will be heard, and closes the stream once its last sound has
// faded out and been heard.
class CSoundPlayer : public CSoundServiced {
public:
    CSoundPlayer(std::shared_ptr<CSoundDevice> device, const QString& path, bool movie);
    ~CSoundPlayer() override;

    // From the window thread.
    void Follow(const SoundCue& cue);
    bool HasFailed() const { return m_stream.HasFailed(); }
    bool TakeSinkFailure() { return m_sinkFailureToTell.exchange(false); }
    int SinkStarts() const { return m_starts.load(); }

    // From the sound thread.
    void Service() override;
    void Close() override;

private:
    using Clock = CPlayClock::Clock;

    bool Wanted(const SoundCue& cue, Clock::time_point now) const;
    bool StartSink(Clock::time_point now);
    void StopSink();
    void SinkFailed(Clock::time_point now);
    // Follows how far ahead the sound must be handed over: `lateUs` is how late this pass came,
    // `ranDry` that the output played everything it had.
    void FollowStalls(Clock::time_point now, int64_t lateUs, bool ranDry);
    // Takes a reading of when the first sample written was heard (`passUs` after the last)
    // and returns the estimate.
    Clock::time_point HeardOrigin(Clock::time_point reading, int64_t passUs);
    // The stream (re)starts: it is filled anew, its moment settled anew, the sound faded in.
    void RestartTiming();

    const std::shared_ptr<CSoundDevice> m_device;
    const QAudioFormat m_format;
    const int m_frameBytes;
    CSoundStream m_stream;
    CSoundRenderer m_renderer;

    std::mutex m_cueMutex;
    SoundCue m_cue;
    bool m_hasCue = false;

    // The sound thread's own.
    std::unique_ptr<CSoundSink> m_sink;
    bool m_running = false;
    // The stream was filled once since it (re)started, so it plays.
    bool m_primed = false;
    int64_t m_writtenBytes = 0;
    // When the first sample written since the start was heard (see Service), from the readings
    // of the latest passes.
    Clock::time_point m_origin {};
    int m_settling = 0; // readings until the moment is settled
    std::vector<int64_t> m_readings; // microseconds of the steady clock, a ring
    size_t m_nextReading = 0;
    std::vector<int64_t> m_sorted;
    // How far ahead of the ear the sound is handed over now, and since when nothing stalled.
    int64_t m_aheadUs = 0;
    Clock::time_point m_calmSince {};
    Clock::time_point m_lastPass {};
    Clock::time_point m_nextStart {};
    // When the last sound written will have been heard.
    Clock::time_point m_soundHeardUntil {};
    int32_t m_rangeIn = -1, m_rangeOut = -1, m_rangeMode = -1;
    bool m_failureTold = false;
    std::vector<int16_t> m_samples;

    std::atomic<bool> m_sinkFailureToTell { false };
    std::atomic<int> m_starts { 0 };
};
