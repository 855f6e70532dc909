#pragma once

#include "viewer/item_timing.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The sound of one item decoded on a thread of its own, by position. Positions are sequence
// frames: the item's sequence time (item_timing.h, counted on through every loop of the item)
// in frames of the stream's rate. In loop play mode each lap is exactly OUT - IN long: a track
// that ends before OUT is followed by silence up to it, and the decoding goes on from IN.
//
// Two stores: the ring, decoded from where the reader wants it and kept up to kAheadMs ahead of
// it (keeping what was read for a while, so a reader can go back a little), and the head, the
// first kHeadMs from a place the reader names (where the item starts, or where the coming lap
// of the show will take it), decoded once and held: when the show jumps there, its first
// sample is there at once and the ring has the head's length to decode what follows.
class CSoundStream {
public:
    static constexpr int kAheadMs = 1500;
    // Frames kept in the ring at most (ahead and behind the reader).
    static constexpr int kRingMs = 4000;
    static constexpr int kHeadMs = 1500;

    // `pictureLength`: a movie's sound, whose file's end is that of its picture.
    CSoundStream(QString path, int rate, int channels, bool pictureLength = false);
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    const QString& Path() const { return m_path; }
    // True once the file turned out not to open as sound.
    bool HasFailed() const;
    // True once the file is open and its length known.
    bool IsOpen() const;
    // The file's length (0 when it does not tell); valid once open.
    int64_t DurationUs() const;
    // The item's IN and OUT; decoding waits for them and starts anew when they change.
    void SetRange(const ItemMediaRange& range);
    bool HasRange() const;
    ItemMediaRange Range() const;
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    int64_t FrameOfUs(int64_t us) const;

    // Holds the kHeadMs from the frame decoded (decoded anew when the frame changes).
    void SetHead(int64_t frame);
    // The reader needs the frames from `frame` on: the ring decodes there unless the head or
    // the ring holds it already (or is about to), and keeps kAheadMs beyond it.
    void Want(int64_t frame);
    // Copies the interleaved samples of frames [from, from + count) when all are held (in the
    // head, the ring, or both).
    bool Read(int64_t from, int count, int16_t* out);
    // How many frames from `from` on are held, one after another.
    int64_t HeldFrom(int64_t from) const;
    // The frame where the sound ends for good (past OUT without a loop, or the file's end);
    // INT64_MAX while that is not reached.
    int64_t EndFrame() const;

    // The ring alone, for the tests of the decoding: decodes anew from the frame, and lets the
    // decoding work ahead of the reader's frame.
    void StartAt(int64_t frame);
    void Consume(int64_t frame);

private:
    void Run(std::stop_token stop);
    void DecodeHead(class CSequenceReader& reader, int64_t frame, uint64_t generation);
    // Appends frames at the ring's write position (the oldest are overwritten). Under the lock.
    void Append(const int16_t* samples, int64_t frames);
    bool RingHolds(int64_t frame) const;
    bool HeadHolds(int64_t frame) const;
    void StartRingAt(int64_t frame);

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
    bool m_started = false;
    uint64_t m_generation = 0; // of the ring's start
    // The head: [m_headFrame, m_headFrame + m_headHeld) once decoded.
    std::vector<int16_t> m_head;
    int64_t m_headFrame = -1;
    int64_t m_headHeld = 0;
    bool m_headEndsSound = false; // the sound ends where the head does
    uint64_t m_headGeneration = 0;
    ItemMediaRange m_range;
    bool m_hasRange = false;
    uint64_t m_rangeGeneration = 0;
    bool m_open = false;
    bool m_failed = false;
    int64_t m_durationUs = 0;
    std::jthread m_thread;
};
