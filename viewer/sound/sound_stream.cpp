#include "viewer/sound/sound_stream.h"

#include "viewer/sound/sound_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Silence is written in pieces of this many frames, so a long pad keeps to the ring's pace.
constexpr int64_t kPadFrames = 4096;

} // namespace

// Reads an item's sequence from a frame on: the media from IN to OUT, lap after lap in loop
// play mode (silence pads a lap whose track ends before OUT), ending at OUT or the track's end
// otherwise.
class CSequenceReader {
public:
    CSequenceReader(CSoundDecoder& decoder, int rate, int channels)
        : m_decoder(decoder)
        , m_rate(rate)
        , m_channels(channels)
    {
    }

    void Start(const ItemMediaRange& range, int64_t frame)
    {
        m_range = range;
        m_writeFrame = frame;
        const int64_t sequenceUs = frame * 1000000 / m_rate;
        m_decoder.Seek(range.MediaOf(sequenceUs));
        if (range.loop) {
            m_lap = std::max<int64_t>(sequenceUs - range.inUs, 0) / range.SpanUs();
            m_limitFrame = FrameOfUs(range.inUs + (m_lap + 1) * range.SpanUs());
        } else {
            m_limitFrame = range.outUs > range.inUs ? FrameOfUs(range.outUs) : INT64_MAX;
        }
        m_atEnd = m_padding = false;
    }

    bool AtEnd() const { return m_atEnd; }
    int64_t WriteFrame() const { return m_writeFrame; }

    // The next frames (none at the end): decoded, or silence padding a lap.
    void Next(std::vector<int16_t>& chunk)
    {
        chunk.clear();
        if (m_atEnd)
            return;
        bool lapDone = false;
        if (m_padding) {
            chunk.resize(size_t(std::min(kPadFrames, m_limitFrame - m_writeFrame)) * size_t(m_channels));
        } else if (!m_decoder.Decode(chunk)) {
            m_padding = m_range.loop;
            m_atEnd = !m_range.loop;
        }
        int64_t frames = int64_t(chunk.size()) / m_channels;
        if (m_writeFrame + frames >= m_limitFrame) {
            frames = std::max<int64_t>(m_limitFrame - m_writeFrame, 0);
            lapDone = m_range.loop;
            m_atEnd = !m_range.loop;
        }
        chunk.resize(size_t(frames) * size_t(m_channels));
        m_writeFrame += frames;
        if (lapDone) {
            ++m_lap;
            m_limitFrame = FrameOfUs(m_range.inUs + (m_lap + 1) * m_range.SpanUs());
            m_decoder.Seek(m_range.inUs);
            m_padding = false;
        }
    }

private:
    int64_t FrameOfUs(int64_t us) const { return us * m_rate / 1000000; }

    CSoundDecoder& m_decoder;
    const int m_rate;
    const int m_channels;
    ItemMediaRange m_range;
    int64_t m_writeFrame = 0;
    int64_t m_limitFrame = INT64_MAX; // the end of the lap (loop play mode) or OUT
    int64_t m_lap = 0;
    bool m_atEnd = true;
    bool m_padding = false; // the track ended before the lap did
};

CSoundStream::CSoundStream(QString path, int rate, int channels, bool pictureLength)
    : m_path(std::move(path))
    , m_rate(std::max(rate, 1))
    , m_channels(std::max(channels, 1))
    , m_pictureLength(pictureLength)
    , m_ringFrames(int64_t(m_rate) * kRingMs / 1000)
{
    m_ring.resize(size_t(m_ringFrames) * size_t(m_channels));
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CSoundStream::~CSoundStream()
{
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

bool CSoundStream::HasRange() const
{
    std::lock_guard lock(m_mutex);
    return m_hasRange;
}

ItemMediaRange CSoundStream::Range() const
{
    std::lock_guard lock(m_mutex);
    return m_range;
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
    ++m_rangeGeneration;
    // What was decoded for the old range is no longer the item's.
    m_started = false;
    m_validFrom = m_writeFrame;
    m_endFrame = INT64_MAX;
    ++m_generation;
    m_headHeld = 0;
    m_headEndsSound = false;
    ++m_headGeneration;
    m_wake.notify_all();
}

void CSoundStream::SetHead(int64_t frame)
{
    std::lock_guard lock(m_mutex);
    if (frame == m_headFrame)
        return;
    m_headFrame = frame;
    m_headHeld = 0;
    m_headEndsSound = false;
    ++m_headGeneration;
    m_wake.notify_all();
}

void CSoundStream::StartRingAt(int64_t frame)
{
    m_startFrame = frame;
    m_consumeFrame = frame;
    m_validFrom = m_writeFrame = frame;
    m_endFrame = INT64_MAX;
    m_started = true;
    ++m_generation;
    m_wake.notify_all();
}

void CSoundStream::StartAt(int64_t frame)
{
    std::lock_guard lock(m_mutex);
    StartRingAt(frame);
}

void CSoundStream::Consume(int64_t frame)
{
    std::lock_guard lock(m_mutex);
    if (frame == m_consumeFrame)
        return;
    m_consumeFrame = frame;
    m_wake.notify_all();
}

bool CSoundStream::RingHolds(int64_t frame) const
{
    // Held, or about to be: the decoding heads for it.
    return m_started && frame >= m_validFrom && frame < m_writeFrame + FrameOfUs(100'000);
}

bool CSoundStream::HeadHolds(int64_t frame) const
{
    return m_headFrame >= 0 && frame >= m_headFrame && frame < m_headFrame + FrameOfUs(kHeadMs * 1000);
}

void CSoundStream::Want(int64_t frame)
{
    std::lock_guard lock(m_mutex);
    if (HeadHolds(frame)) {
        // The head holds the start: the ring decodes what follows it.
        const int64_t headEnd = m_headFrame + FrameOfUs(kHeadMs * 1000);
        if (!RingHolds(headEnd) && !(m_headHeld > 0 && m_headEndsSound))
            StartRingAt(headEnd);
        frame = std::max(frame, headEnd);
    } else if (!RingHolds(frame) && frame < m_endFrame) {
        StartRingAt(frame);
    }
    if (frame != m_consumeFrame && frame >= m_validFrom) {
        m_consumeFrame = frame;
        m_wake.notify_all();
    }
}

int64_t CSoundStream::EndFrame() const
{
    std::lock_guard lock(m_mutex);
    if (m_headHeld > 0 && m_headEndsSound)
        return std::min(m_endFrame, m_headFrame + m_headHeld);
    return m_endFrame;
}

int64_t CSoundStream::HeldFrom(int64_t from) const
{
    std::lock_guard lock(m_mutex);
    int64_t at = from;
    if (m_headHeld > 0 && at >= m_headFrame && at < m_headFrame + m_headHeld)
        at = m_headFrame + m_headHeld;
    if (at >= m_validFrom && at < m_writeFrame)
        at = m_writeFrame;
    return at - from;
}

bool CSoundStream::Read(int64_t from, int count, int16_t* out)
{
    std::lock_guard lock(m_mutex);
    if (count <= 0)
        return false;
    for (int64_t done = 0; done < count;) {
        const int64_t frame = from + done;
        int64_t chunk = 0;
        if (m_headHeld > 0 && frame >= m_headFrame && frame < m_headFrame + m_headHeld) {
            chunk = std::min<int64_t>(count - done, m_headFrame + m_headHeld - frame);
            std::memcpy(out + done * m_channels, m_head.data() + (frame - m_headFrame) * m_channels,
                size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        } else if (frame >= m_validFrom && frame < m_writeFrame) {
            const int64_t at = frame % m_ringFrames;
            chunk = std::min<int64_t>({ count - done, m_ringFrames - at, m_writeFrame - frame });
            std::memcpy(out + done * m_channels, m_ring.data() + at * m_channels,
                size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        } else {
            return false;
        }
        done += chunk;
    }
    return true;
}

void CSoundStream::Append(const int16_t* samples, int64_t frames)
{
    for (int64_t done = 0; done < frames;) {
        const int64_t at = (m_writeFrame + done) % m_ringFrames;
        const int64_t chunk = std::min<int64_t>(frames - done, m_ringFrames - at);
        std::memcpy(m_ring.data() + at * m_channels, samples + done * m_channels,
            size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        done += chunk;
    }
    m_writeFrame += frames;
    m_validFrom = std::max(m_validFrom, m_writeFrame - m_ringFrames);
}

void CSoundStream::DecodeHead(CSequenceReader& reader, int64_t frame, uint64_t generation)
{
    ItemMediaRange range;
    {
        std::lock_guard lock(m_mutex);
        range = m_range;
    }
    const int64_t length = FrameOfUs(kHeadMs * 1000);
    std::vector<int16_t> head;
    head.reserve(size_t(length) * size_t(m_channels));
    std::vector<int16_t> chunk;
    reader.Start(range, frame);
    while (int64_t(head.size()) / m_channels < length && !reader.AtEnd()) {
        reader.Next(chunk);
        const int64_t frames = std::min<int64_t>(
            int64_t(chunk.size()) / m_channels, length - int64_t(head.size()) / m_channels);
        head.insert(head.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(frames * m_channels));
    }
    std::lock_guard lock(m_mutex);
    if (generation != m_headGeneration)
        return;
    m_headHeld = int64_t(head.size()) / m_channels;
    m_headEndsSound = reader.AtEnd() && m_headHeld < length;
    m_head = std::move(head);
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
    // The head is read by a decoder of its own, so the ring's goes on where it was.
    CSoundDecoder headDecoder;
    bool headDecoderOpen = false;
    CSequenceReader ring(decoder, m_rate, m_channels);
    CSequenceReader head(headDecoder, m_rate, m_channels);
    const int64_t aheadFrames = FrameOfUs(int64_t(kAheadMs) * 1000);
    uint64_t generation = 0;
    uint64_t headGeneration = 0;
    std::vector<int16_t> chunk;
    while (!stop.stop_requested()) {
        bool restart = false;
        int64_t headFrame = -1;
        int64_t startFrame = 0;
        ItemMediaRange range;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [&] {
                return m_hasRange
                    && ((m_headFrame >= 0 && headGeneration != m_headGeneration)
                        || (m_started
                            && (generation != m_generation
                                || (!ring.AtEnd() && m_writeFrame - m_consumeFrame < aheadFrames))));
            });
            if (stop.stop_requested())
                return;
            range = m_range;
            if (m_headFrame >= 0 && headGeneration != m_headGeneration) {
                headGeneration = m_headGeneration;
                headFrame = m_headFrame;
            } else if (generation != m_generation) {
                generation = m_generation;
                startFrame = m_startFrame;
                restart = true;
            }
        }
        if (headFrame >= 0) {
            if (!headDecoderOpen)
                headDecoderOpen = headDecoder.Open(m_path, m_rate, m_channels, m_pictureLength);
            if (headDecoderOpen)
                DecodeHead(head, headFrame, headGeneration);
            continue;
        }
        if (restart)
            ring.Start(range, startFrame);
        ring.Next(chunk);
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            continue;
        Append(chunk.data(), int64_t(chunk.size()) / m_channels);
        if (ring.AtEnd())
            m_endFrame = m_writeFrame;
    }
}
