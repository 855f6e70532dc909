/*
 * Decodes one item's sound on a thread of its own into a ring of interleaved frames by sequence
 * frame, from which the renderer reads. SetRange, StartAt and Consume only change the shared
 * fields under m_mutex, raise m_generation where decoding must start anew, and wake the thread.
 * Run takes up a new generation, seeks the decoder and appends chunks until it is kAheadMs ahead
 * of m_consumeFrame. Readers see only [m_validFrom, m_writeFrame), and a chunk decoded for an
 * older generation is dropped rather than appended. Decoding waits until both a range and a start
 * are given.
 */
#include "viewer/sound_stream.h"

#include "viewer/sound_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Silence is written in pieces of this many frames, so a long pad keeps to the ring's pace.
constexpr int64_t kPadFrames = 4096;

} // namespace

CSoundStream::CSoundStream(QString path, int rate, int channels, bool pictureLength)
    : m_path(std::move(path))
    , m_rate(std::max(rate, 1))
    , m_channels(std::max(channels, 1))
    , m_pictureLength(pictureLength)
    , m_ringFrames(int64_t(m_rate) * kRingMs / 1000)
{
    m_ring.resize(size_t(m_ringFrames) * size_t(m_channels));
    // The thread starts last, once the ring is sized, since Run reads the members.
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CSoundStream::~CSoundStream()
{
    // Run's wait takes the stop token, so the stop request ends it; the join happens while the
    // members Run reads still exist.
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

bool CSoundStream::HasFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

bool CSoundStream::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

int64_t CSoundStream::DurationUs() const
{
    std::lock_guard lock(m_mutex);
    return m_durationUs;
}

int64_t CSoundStream::FrameOfUs(int64_t us) const
{
    return us * m_rate / 1000000;
}

void CSoundStream::SetRange(const ItemMediaRange& range)
{
    std::lock_guard lock(m_mutex);
    m_range = range;
    m_hasRange = true;
    // What was decoded for the old range is no longer the item's.
    m_started = false;
    // Readers see nothing from here on, while the write position stays; m_started false keeps
    // decoding waiting for StartAt.
    m_validFrom = m_writeFrame;
    m_endFrame = INT64_MAX;
    ++m_generation;
    m_wake.notify_all();
}

void CSoundStream::StartAt(int64_t frame)
{
    std::lock_guard lock(m_mutex);
    m_startFrame = frame;
    m_consumeFrame = frame;
    // Frame f always lives at slot f % m_ringFrames, so the ring can restart at any frame by
    // emptying the window.
    m_validFrom = m_writeFrame = frame;
    m_endFrame = INT64_MAX;
    m_started = true;
    ++m_generation;
    m_wake.notify_all();
}

void CSoundStream::Consume(int64_t frame)
{
    std::lock_guard lock(m_mutex);
    // The same frame again does not wake the thread.
    if (frame == m_consumeFrame)
        return;
    m_consumeFrame = frame;
    m_wake.notify_all();
}

int64_t CSoundStream::EndFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_endFrame;
}

bool CSoundStream::IsComing(int64_t frame) const
{
    std::lock_guard lock(m_mutex);
    // A frame up to 100 ms past the write position counts as coming, since the decoding reaches it
    // soon.
    return m_started && frame >= m_validFrom && frame < m_writeFrame + FrameOfUs(100'000);
}

int64_t CSoundStream::DecodedFrom(int64_t from) const
{
    std::lock_guard lock(m_mutex);
    // With frames 1000 to 4999 held, 4000 gives 1000.
    return from >= m_validFrom && from < m_writeFrame ? m_writeFrame - from : 0;
}

bool CSoundStream::Read(int64_t from, int count, int16_t* out)
{
    std::lock_guard lock(m_mutex);
    if (count <= 0 || from < m_validFrom || from + count > m_writeFrame)
        return false;
    for (int64_t done = 0; done < count;) {
        const int64_t at = (from + done) % m_ringFrames;
        // A copy that crosses the ring's end takes two pieces.
        const int64_t chunk = std::min<int64_t>(count - done, m_ringFrames - at);
        std::memcpy(out + done * m_channels, m_ring.data() + at * m_channels,
            size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        done += chunk;
    }
    return true;
}

void CSoundStream::Append(const int16_t* samples, int64_t frames)
{
    for (int64_t done = 0; done < frames;) {
        const int64_t at = (m_writeFrame + done) % m_ringFrames;
        const int64_t chunk = std::min<int64_t>(frames - done, m_ringFrames - at);
        if (samples)
            std::memcpy(m_ring.data() + at * m_channels, samples + done * m_channels,
                size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        else
            std::fill_n(m_ring.data() + at * m_channels, size_t(chunk) * size_t(m_channels), int16_t(0));
        done += chunk;
    }
    m_writeFrame += frames;
    // Once the write position is a full ring past m_validFrom, the oldest frames are overwritten,
    // so the window never exceeds m_ringFrames.
    m_validFrom = std::max(m_validFrom, m_writeFrame - m_ringFrames);
}

void CSoundStream::Run(std::stop_token stop)
{
    CSoundDecoder decoder;
    const bool opened = decoder.Open(m_path, m_rate, m_channels, m_pictureLength);
    {
        std::lock_guard lock(m_mutex);
        m_failed = !opened;
        m_open = opened;
        m_durationUs = opened ? decoder.DurationUs() : 0;
    }
    if (!opened)
        return;
    const int64_t aheadFrames = FrameOfUs(int64_t(kAheadMs) * 1000);
    uint64_t generation = 0;
    ItemMediaRange range;
    int64_t writeFrame = 0;
    int64_t limitFrame = INT64_MAX; // the end of the lap (loop play mode) or OUT
    int64_t lap = 0;
    bool atEnd = true;
    bool padding = false; // the track ended before the lap did
    std::vector<int16_t> chunk;
    while (!stop.stop_requested()) {
        bool restart = false;
        {
            std::unique_lock lock(m_mutex);
            // It wakes for a new generation, or while not at the end with fewer than aheadFrames
            // written past the reader; at the end only a new generation wakes it.
            m_wake.wait(lock, stop, [&] {
                return m_started && m_hasRange
                    && (generation != m_generation
                        || (!atEnd && m_writeFrame - m_consumeFrame < aheadFrames));
            });
            if (stop.stop_requested())
                return;
            if (generation != m_generation) {
                generation = m_generation;
                range = m_range;
                writeFrame = m_startFrame;
                restart = true;
            }
        }
        if (restart) {
            const int64_t sequenceUs = writeFrame * 1000000 / m_rate;
            decoder.Seek(range.MediaOf(sequenceUs));
            if (range.loop) {
                // With IN at 1 s, a span of 4 s and the start at 10 s, lap = 9 / 4 = 2, and the
                // lap ends at 1 + 3 × 4 = 13 s.
                lap = std::max<int64_t>(sequenceUs - range.inUs, 0) / range.SpanUs();
                limitFrame = FrameOfUs(range.inUs + (lap + 1) * range.SpanUs());
            } else {
                // Without a loop, OUT ends the sound only when it lies after IN; otherwise the
                // track's end does.
                limitFrame = range.outUs > range.inUs ? FrameOfUs(range.outUs) : INT64_MAX;
            }
            atEnd = padding = false;
        }
        chunk.clear();
        bool lapDone = false;
        if (padding) {
            chunk.resize(size_t(std::min(kPadFrames, limitFrame - writeFrame)) * size_t(m_channels));
        } else if (!decoder.Decode(chunk)) {
            padding = range.loop;
            atEnd = !range.loop;
        }
        int64_t frames = int64_t(chunk.size()) / m_channels;
        if (writeFrame + frames >= limitFrame) {
            // A chunk that crosses the limit is cut at it.
            frames = std::max<int64_t>(limitFrame - writeFrame, 0);
            lapDone = range.loop;
            atEnd = !range.loop;
        }
        {
            std::lock_guard lock(m_mutex);
            // The range or start changed while decoding ran outside the lock, so the chunk is
            // dropped and the next pass takes up the new generation.
            if (generation != m_generation)
                continue;
            Append(padding ? nullptr : chunk.data(), frames);
            // An end reached with no frames left still sets EndFrame, so the renderer learns where
            // the sound ends.
            if (atEnd)
                m_endFrame = m_writeFrame;
        }
        writeFrame += frames;
        if (lapDone) {
            ++lap;
            // The next lap ends one span later, and the decoder goes back to IN for it.
            limitFrame = FrameOfUs(range.inUs + (lap + 1) * range.SpanUs());
            decoder.Seek(range.inUs);
            padding = false;
        }
    }
}
