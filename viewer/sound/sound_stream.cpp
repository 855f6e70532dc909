#include "viewer/sound/sound_stream.h"

#include "platform/thread_cpu.h"
#include "viewer/sound/sound_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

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

CSoundStream::CSoundStream(QString path, int rate, int channels, bool pictureLength, bool startNow)
    : m_path(std::move(path))
    , m_rate(std::max(rate, 1))
    , m_channels(std::max(channels, 1))
    , m_pictureLength(pictureLength)
    , m_ringFrames(int64_t(m_rate) * kRingMs / 1000)
    , m_headFrames(int64_t(m_rate) * kHeadMs / 1000)
    , m_aheadFrames(int64_t(m_rate) * kAheadMs / 1000)
{
    if (startNow)
        Start();
}

CSoundStream::~CSoundStream()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    Signal();
    m_thread.join();
}

void CSoundStream::Start()
{
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

bool CSoundStream::HasFailed() const
{
    return m_opening.load(std::memory_order_acquire) == Opening::Failed;
}

bool CSoundStream::IsOpen() const
{
    return m_opening.load(std::memory_order_acquire) == Opening::Open;
}

int64_t CSoundStream::DurationUs() const
{
    return m_durationUs.load(std::memory_order_acquire);
}

int64_t CSoundStream::FrameOfUs(int64_t us) const
{
    return us * m_rate / 1000000;
}

// The reader's side: nothing here waits.

void CSoundStream::Signal()
{
    m_signal.fetch_add(1, std::memory_order_seq_cst);
    m_signal.notify_one();
}

void CSoundStream::Publish()
{
    const uint64_t sequence = m_requestSequence.load(std::memory_order_relaxed);
    m_requestSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_requestedIn.store(m_request.range.inUs, std::memory_order_relaxed);
    m_requestedOut.store(m_request.range.outUs, std::memory_order_relaxed);
    m_requestedLoop.store(m_request.range.loop, std::memory_order_relaxed);
    m_requestedHasRange.store(m_request.hasRange, std::memory_order_relaxed);
    m_requestedRingStarted.store(m_request.ringStarted, std::memory_order_relaxed);
    m_requestedRingStart.store(m_request.ringStart, std::memory_order_relaxed);
    m_requestedRingGeneration.store(m_request.ringGeneration, std::memory_order_relaxed);
    m_requestedHeadFrame.store(m_request.headFrame, std::memory_order_relaxed);
    m_requestedHeadGeneration.store(m_request.headGeneration, std::memory_order_relaxed);
    m_requestSequence.store(sequence + 2, std::memory_order_release);
    Signal();
}

void CSoundStream::SetRange(const ItemMediaRange& range)
{
    // What was decoded for the old range is no longer the item's.
    m_range = range;
    m_hasRange = true;
    m_request.range = range;
    m_request.hasRange = true;
    m_request.ringStarted = false;
    ++m_request.ringGeneration;
    ++m_request.headGeneration;
    Publish();
}

void CSoundStream::SetHead(int64_t frame)
{
    if (frame == m_request.headFrame)
        return;
    m_request.headFrame = frame;
    ++m_request.headGeneration;
    Publish();
}

void CSoundStream::StartRingAt(int64_t frame)
{
    m_request.ringStarted = true;
    m_request.ringStart = frame;
    ++m_request.ringGeneration;
    m_consumeFrame.store(frame, std::memory_order_seq_cst);
    Publish();
}

void CSoundStream::StartAt(int64_t frame)
{
    StartRingAt(frame);
}

void CSoundStream::SetConsume(int64_t frame)
{
    if (frame == m_consumeFrame.load(std::memory_order_relaxed))
        return;
    m_consumeFrame.store(frame, std::memory_order_seq_cst);
    // The decoding thread sleeps until the reader passes where it asked to be woken.
    if (frame >= m_wakeAt.load(std::memory_order_seq_cst))
        Signal();
}

void CSoundStream::Consume(int64_t frame)
{
    SetConsume(frame);
}

CSoundStream::RingView CSoundStream::Ring() const
{
    RingView view;
    if (!m_request.ringStarted
        || m_ringGeneration.load(std::memory_order_acquire) != m_request.ringGeneration) {
        // Not started, or the decoding thread has not taken up the start yet.
        view.from = view.to = m_request.ringStart;
        return view;
    }
    view.to = m_written.load(std::memory_order_acquire);
    view.from = std::max(m_ringFrom.load(std::memory_order_relaxed), view.to - m_ringFrames);
    view.end = m_ringEnd.load(std::memory_order_acquire);
    return view;
}

CSoundStream::HeadView CSoundStream::Head() const
{
    HeadView view;
    if (m_request.headFrame < 0
        || m_headGeneration.load(std::memory_order_acquire) != m_request.headGeneration)
        return view;
    view.held = m_headHeld.load(std::memory_order_relaxed);
    view.endsSound = m_headEndsSound.load(std::memory_order_relaxed);
    return view;
}

bool CSoundStream::RingHolds(int64_t frame) const
{
    // Held, or about to be: the decoding heads for it.
    const RingView ring = Ring();
    return m_request.ringStarted && frame >= ring.from && frame < ring.to + FrameOfUs(100'000);
}

bool CSoundStream::HeadHolds(int64_t frame) const
{
    return m_request.headFrame >= 0 && frame >= m_request.headFrame
        && frame < m_request.headFrame + m_headFrames;
}

void CSoundStream::Want(int64_t frame)
{
    if (HeadHolds(frame)) {
        // The head holds the start: the ring decodes what follows it.
        const int64_t headEnd = m_request.headFrame + m_headFrames;
        const HeadView head = Head();
        if (!RingHolds(headEnd) && !(head.held > 0 && head.endsSound))
            StartRingAt(headEnd);
        frame = std::max(frame, headEnd);
    } else if (!RingHolds(frame) && frame < Ring().end) {
        StartRingAt(std::max<int64_t>(frame, 0));
    }
    if (frame >= Ring().from)
        SetConsume(frame);
}

int64_t CSoundStream::EndFrame() const
{
    const HeadView head = Head();
    const int64_t ringEnd = Ring().end;
    if (head.held > 0 && head.endsSound)
        return std::min(ringEnd, m_request.headFrame + head.held);
    return ringEnd;
}

int64_t CSoundStream::HeldFrom(int64_t from) const
{
    const HeadView head = Head();
    const RingView ring = Ring();
    int64_t at = from;
    if (head.held > 0 && at >= m_request.headFrame && at < m_request.headFrame + head.held)
        at = m_request.headFrame + head.held;
    if (at >= ring.from && at < ring.to)
        at = ring.to;
    return at - from;
}

bool CSoundStream::Read(int64_t from, int count, int16_t* out) const
{
    if (count <= 0)
        return false;
    const HeadView head = Head();
    const RingView ring = Ring();
    int64_t ringFrom = ring.to; // the ring's first frame read, to check it was not overwritten
    for (int64_t done = 0; done < count;) {
        const int64_t frame = from + done;
        int64_t chunk = 0;
        if (head.held > 0 && frame >= m_request.headFrame && frame < m_request.headFrame + head.held) {
            chunk = std::min<int64_t>(count - done, m_request.headFrame + head.held - frame);
            std::memcpy(out + done * m_channels, m_head.data() + (frame - m_request.headFrame) * m_channels,
                size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        } else if (frame >= ring.from && frame < ring.to) {
            const int64_t at = frame % m_ringFrames;
            chunk = std::min<int64_t>({ count - done, m_ringFrames - at, ring.to - frame });
            std::memcpy(out + done * m_channels, m_ring.data() + at * m_channels,
                size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
            ringFrom = std::min(ringFrom, frame);
        } else {
            return false;
        }
        done += chunk;
    }
    // The decoding keeps kAheadMs beyond the reader in a ring of kRingMs, so it never reaches
    // what the reader reads; should it have (a reader far behind), what was read is not whole.
    return ringFrom >= m_written.load(std::memory_order_acquire) - m_ringFrames;
}

// The decoding thread's side.

CSoundStream::Request CSoundStream::TakeRequest() const
{
    Request request;
    for (;;) {
        const uint64_t before = m_requestSequence.load(std::memory_order_acquire);
        if (before % 2 == 1) {
            // The reader is writing it (a few stores): it never waits, this thread does.
            std::this_thread::yield();
            continue;
        }
        request.range.inUs = m_requestedIn.load(std::memory_order_relaxed);
        request.range.outUs = m_requestedOut.load(std::memory_order_relaxed);
        request.range.loop = m_requestedLoop.load(std::memory_order_relaxed);
        request.hasRange = m_requestedHasRange.load(std::memory_order_relaxed);
        request.ringStarted = m_requestedRingStarted.load(std::memory_order_relaxed);
        request.ringStart = m_requestedRingStart.load(std::memory_order_relaxed);
        request.ringGeneration = m_requestedRingGeneration.load(std::memory_order_relaxed);
        request.headFrame = m_requestedHeadFrame.load(std::memory_order_relaxed);
        request.headGeneration = m_requestedHeadGeneration.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_requestSequence.load(std::memory_order_relaxed) == before)
            return request;
    }
}

void CSoundStream::Append(const int16_t* samples, int64_t frames)
{
    const int64_t written = m_written.load(std::memory_order_relaxed);
    for (int64_t done = 0; done < frames;) {
        const int64_t at = (written + done) % m_ringFrames;
        const int64_t chunk = std::min<int64_t>(frames - done, m_ringFrames - at);
        std::memcpy(m_ring.data() + at * m_channels, samples + done * m_channels,
            size_t(chunk) * size_t(m_channels) * sizeof(int16_t));
        done += chunk;
    }
    m_written.store(written + frames, std::memory_order_release);
}

void CSoundStream::RestartRing(CSequenceReader& reader, const Request& request)
{
    // Unpublished while it changes: the reader takes the ring up once its generation is out.
    m_ringGeneration.store(0, std::memory_order_release);
    const int64_t start = request.ringStarted ? request.ringStart : 0;
    m_ringFrom.store(start, std::memory_order_relaxed);
    m_written.store(start, std::memory_order_relaxed);
    m_ringEnd.store(INT64_MAX, std::memory_order_relaxed);
    if (request.ringStarted)
        reader.Start(request.range, start);
    m_ringGeneration.store(request.ringGeneration, std::memory_order_release);
}

void CSoundStream::DecodeHead(CSequenceReader& reader, const Request& request, std::stop_token stop)
{
    m_headGeneration.store(0, std::memory_order_release);
    int64_t held = 0;
    std::vector<int16_t> chunk;
    reader.Start(request.range, request.headFrame);
    while (held < m_headFrames && !reader.AtEnd() && !stop.stop_requested()) {
        reader.Next(chunk);
        const int64_t frames = std::min<int64_t>(int64_t(chunk.size()) / m_channels, m_headFrames - held);
        std::copy_n(chunk.begin(), frames * m_channels, m_head.begin() + std::ptrdiff_t(held * m_channels));
        held += frames;
        // A newer head is wanted: this one is of no use.
        if (TakeRequest().headGeneration != request.headGeneration)
            return;
    }
    m_headHeld.store(held, std::memory_order_relaxed);
    m_headEndsSound.store(reader.AtEnd() && held < m_headFrames, std::memory_order_relaxed);
    m_headGeneration.store(request.headGeneration, std::memory_order_release);
}

void CSoundStream::Run(std::stop_token stop)
{
    platform::NameCurrentThread("SoundDecode");
    // The memory is made here rather than by the thread making the stream: a megabyte's first
    // writing, page by page, takes milliseconds. The reader touches it only once something
    // decoded is published.
    CSoundDecoder decoder;
    bool opened = false;
    try {
        m_ring.resize(size_t(m_ringFrames) * size_t(m_channels));
        m_head.resize(size_t(m_headFrames) * size_t(m_channels));
        // Opening may read a large file through (to find a length it only estimated): a stop
        // (the item gone) ends it at once.
        opened = decoder.Open(m_path, m_rate, m_channels, m_pictureLength, &stop);
    } catch (const std::bad_alloc&) {
        opened = false;
    }
    m_durationUs.store(opened ? decoder.DurationUs() : 0, std::memory_order_relaxed);
    m_opening.store(opened ? Opening::Open : Opening::Failed, std::memory_order_release);
    if (!opened)
        return;
    // The head is read by a decoder of its own once the ring decodes, so the ring's goes on
    // where it was; before (the first head, where the item starts), by the ring's decoder, which
    // the ring's start then seeks: the file is opened once when the item first plays, and a show
    // waiting for many items to start waits for half the opening.
    CSoundDecoder headDecoder;
    bool headDecoderOpen = false;
    bool ringDecodes = false;
    CSequenceReader ring(decoder, m_rate, m_channels);
    CSequenceReader head(headDecoder, m_rate, m_channels);
    CSequenceReader headBeforeRing(decoder, m_rate, m_channels);
    uint64_t ringGeneration = 0;
    uint64_t headGeneration = 0;
    std::vector<int16_t> chunk;
    while (!stop.stop_requested()) {
        const uint32_t signal = m_signal.load(std::memory_order_seq_cst);
        const Request request = TakeRequest();
        if (request.hasRange && request.headFrame >= 0 && request.headGeneration != headGeneration) {
            headGeneration = request.headGeneration;
            if (!ringDecodes) {
                DecodeHead(headBeforeRing, request, stop);
                continue;
            }
            if (!headDecoderOpen)
                headDecoderOpen = headDecoder.Open(m_path, m_rate, m_channels, m_pictureLength, &stop);
            if (headDecoderOpen)
                DecodeHead(head, request, stop);
            continue;
        }
        if (request.ringGeneration != ringGeneration) {
            ringGeneration = request.ringGeneration;
            RestartRing(ring, request);
            ringDecodes = ringDecodes || request.ringStarted;
            continue;
        }
        const bool running = request.hasRange && request.ringStarted && !ring.AtEnd();
        if (running
            && m_written.load(std::memory_order_relaxed) - m_consumeFrame.load(std::memory_order_seq_cst)
                < m_aheadFrames) {
            ring.Next(chunk);
            Append(chunk.data(), int64_t(chunk.size()) / m_channels);
            if (ring.AtEnd())
                m_ringEnd.store(m_written.load(std::memory_order_relaxed), std::memory_order_release);
            continue;
        }
        // Nothing to do until the reader has gone on a little (a tenth of the lead) or asks for
        // something else.
        m_wakeAt.store(running
                ? m_written.load(std::memory_order_relaxed) - m_aheadFrames + m_aheadFrames / 10
                : INT64_MAX,
            std::memory_order_seq_cst);
        if (running
            && m_written.load(std::memory_order_relaxed) - m_consumeFrame.load(std::memory_order_seq_cst)
                < m_aheadFrames)
            continue;
        m_signal.wait(signal, std::memory_order_seq_cst);
    }
}
