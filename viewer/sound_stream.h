#pragma once

#include "viewer/item_timing.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Decoded sound by position, for the renderer of an item's sound (sound_renderer.h). Positions
// are sequence frames: the item's sequence time (item_timing.h, counted on through every loop
// of the item) in frames of the output's rate.
class CSoundSource {
public:
    virtual ~CSoundSource() = default;
    // Copies the interleaved samples of frames [from, from + count) when all are decoded.
    virtual bool Read(int64_t from, int count, int16_t* out) = 0;
    // True when the frame is decoded or about to be (the decoding heads for it).
    virtual bool IsComing(int64_t frame) const = 0;
    // How many frames from `from` on are decoded, one after another.
    virtual int64_t DecodedFrom(int64_t from) const = 0;
    // Empties what is decoded and decodes anew from the frame.
    virtual void StartAt(int64_t frame) = 0;
    // The reader has come to the frame: the decoding may work ahead of it.
    virtual void Consume(int64_t frame) = 0;
    // The frame where the sound ends for good (past OUT without a loop, or the file's end);
    // INT64_MAX while that is not reached.
    virtual int64_t EndFrame() const = 0;
};

// The sound of one item decoded on a thread of its own into a ring of frames by position,
// working up to kAheadMs ahead of the reader and keeping what was read for a while, so the
// reader can step back a little. In loop play mode each lap is exactly OUT - IN long: a track
// that ends before OUT is followed by silence up to it, and the decoding goes on from IN.
class CSoundStream : public CSoundSource {
public:
    static constexpr int kAheadMs = 500;
    // Frames kept at most (ahead and behind the reader).
    static constexpr int kRingMs = 2000;

    // `pictureLength`: a movie's sound, whose file's end is that of its picture.
    CSoundStream(QString path, int rate, int channels, bool pictureLength = false);
    ~CSoundStream() override;
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    // True once the file turned out not to open as sound.
    bool HasFailed() const;
    // True once the file is open and its length known.
    bool IsOpen() const;
    // The file's length (0 when it does not tell); valid once open.
    int64_t DurationUs() const;
    // The item's IN and OUT; decoding waits for them and starts anew when they change.
    void SetRange(const ItemMediaRange& range);
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    int64_t FrameOfUs(int64_t us) const;

    bool Read(int64_t from, int count, int16_t* out) override;
    bool IsComing(int64_t frame) const override;
    int64_t DecodedFrom(int64_t from) const override;
    void StartAt(int64_t frame) override;
    void Consume(int64_t frame) override;
    int64_t EndFrame() const override;

private:
    void Run(std::stop_token stop);
    // Appends frames at the write position (the oldest are overwritten). Under the lock.
    void Append(const int16_t* samples, int64_t frames);

    const QString m_path;
    const int m_rate;
    const int m_channels;
    const bool m_pictureLength;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::vector<int16_t> m_ring;
    int64_t m_ringFrames = 0;
    int64_t m_validFrom = 0; // the frames held: [m_validFrom, m_writeFrame)
    int64_t m_writeFrame = 0;
    int64_t m_startFrame = 0;
    int64_t m_consumeFrame = 0;
    int64_t m_endFrame = INT64_MAX;
    ItemMediaRange m_range;
    bool m_hasRange = false;
    bool m_started = false;
    bool m_open = false;
    bool m_failed = false;
    int64_t m_durationUs = 0;
    uint64_t m_generation = 0;
    std::jthread m_thread;
};
