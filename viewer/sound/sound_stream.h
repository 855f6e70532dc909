#pragma once

#include "viewer/item_timing.h"

#include <QString>
#include <atomic>
#include <cstdint>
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
//
// The reader is the sound thread, and nothing it calls waits: the decoding thread is the ring's
// one writer and the reader its one reader, each side publishing its own positions through
// atomics (no lock between them), and the reader's requests (the range, the head, where the ring
// starts) go to the decoding thread through a sequence lock that only the decoding thread ever
// retries. All memory is made by the decoding thread before it opens the file (a failure to make
// it fails the stream as a file that cannot be read would). The reader's calls (SetRange to Consume below)
// come from one thread at a time; the others from any thread.
class CSoundStream {
public:
    static constexpr int kAheadMs = 1500;
    // Frames kept in the ring at most (ahead and behind the reader).
    static constexpr int kRingMs = 4000;
    static constexpr int kHeadMs = 1500;

    // `pictureLength`: a movie's sound, whose file's end is that of its picture. `startNow`: the
    // decoding thread starts with the stream; else at Start (starting a thread takes the thread
    // making the stream a while, on a loaded machine milliseconds: a show of many items has its
    // streams started by the preparer's threads, not by the window thread).
    CSoundStream(QString path, int rate, int channels, bool pictureLength = false, bool startNow = true);
    // Stops the decoding (an open under way ends at once) and joins its thread: never called on
    // the sound thread (the engine's release thread lets streams go).
    ~CSoundStream();
    // Starts the decoding thread of a stream made without (once; from one thread, while the
    // stream is held).
    void Start();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    const QString& Path() const { return m_path; }
    // True once the file turned out not to open as sound.
    bool HasFailed() const;
    // True once the file is open and its length known.
    bool IsOpen() const;
    // The file's length (0 when it does not tell); valid once open.
    int64_t DurationUs() const;
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    int64_t FrameOfUs(int64_t us) const;

    // The item's IN and OUT; decoding waits for them and starts anew when they change.
    void SetRange(const ItemMediaRange& range);
    bool HasRange() const { return m_hasRange; }
    ItemMediaRange Range() const { return m_range; }
    // Holds the kHeadMs from the frame decoded (decoded anew when the frame changes).
    void SetHead(int64_t frame);
    // The reader needs the frames from `frame` on: the ring decodes there unless the head or
    // the ring holds it already (or is about to), and keeps kAheadMs beyond it.
    void Want(int64_t frame);
    // Copies the interleaved samples of frames [from, from + count) when all are held (in the
    // head, the ring, or both).
    bool Read(int64_t from, int count, int16_t* out) const;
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
    // What the reader asks of the decoding thread.
    struct Request {
        ItemMediaRange range;
        bool hasRange = false;
        bool ringStarted = false;
        int64_t ringStart = 0;
        uint64_t ringGeneration = 0;
        int64_t headFrame = -1;
        uint64_t headGeneration = 0;
    };
    // The ring and the head as the reader sees them now.
    struct RingView {
        int64_t from = 0; // held: [from, to)
        int64_t to = 0;
        int64_t end = INT64_MAX;
    };
    struct HeadView {
        int64_t held = 0;
        bool endsSound = false;
    };

    void Run(std::stop_token stop);
    // The reader's side.
    void Publish();
    void Signal();
    void SetConsume(int64_t frame);
    void StartRingAt(int64_t frame);
    RingView Ring() const;
    HeadView Head() const;
    bool RingHolds(int64_t frame) const;
    bool HeadHolds(int64_t frame) const;
    // The decoding thread's side.
    Request TakeRequest() const;
    void DecodeHead(class CSequenceReader& reader, const Request& request, std::stop_token stop);
    void RestartRing(class CSequenceReader& reader, const Request& request);
    void Append(const int16_t* samples, int64_t frames);

    const QString m_path;
    const int m_rate;
    const int m_channels;
    const bool m_pictureLength;
    const int64_t m_ringFrames;
    const int64_t m_headFrames;
    const int64_t m_aheadFrames;

    // The reader's own state.
    Request m_request;
    ItemMediaRange m_range;
    bool m_hasRange = false;

    // The request as published: a sequence lock (odd while the reader writes it).
    std::atomic<uint64_t> m_requestSequence { 0 };
    std::atomic<int64_t> m_requestedIn { 0 }, m_requestedOut { 0 };
    std::atomic<bool> m_requestedLoop { false }, m_requestedHasRange { false };
    std::atomic<bool> m_requestedRingStarted { false };
    std::atomic<int64_t> m_requestedRingStart { 0 };
    std::atomic<uint64_t> m_requestedRingGeneration { 0 };
    std::atomic<int64_t> m_requestedHeadFrame { -1 };
    std::atomic<uint64_t> m_requestedHeadGeneration { 0 };
    // Where the reader is: the decoding keeps kAheadMs beyond it; the reader wakes the decoding
    // thread once it passes m_wakeAt (or with a request).
    std::atomic<int64_t> m_consumeFrame { 0 };
    std::atomic<int64_t> m_wakeAt { INT64_MAX };
    std::atomic<uint32_t> m_signal { 0 };

    // What the decoding thread published. A generation is published after what goes with it.
    std::atomic<uint64_t> m_ringGeneration { 0 };
    std::atomic<int64_t> m_ringFrom { 0 };
    std::atomic<int64_t> m_written { 0 };
    std::atomic<int64_t> m_ringEnd { INT64_MAX };
    std::atomic<uint64_t> m_headGeneration { 0 };
    std::atomic<int64_t> m_headHeld { 0 };
    std::atomic<bool> m_headEndsSound { false };
    enum class Opening { Opening, Open, Failed };
    std::atomic<Opening> m_opening { Opening::Opening };
    std::atomic<int64_t> m_durationUs { 0 };

    // Written by the decoding thread alone, read by the reader within what was published.
    std::vector<int16_t> m_ring;
    std::vector<int16_t> m_head;
    std::jthread m_thread;
};
