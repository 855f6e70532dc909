#include "viewer/sound_player.h"

#include "viewer/sound_output.h"

#include <algorithm>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// Once nothing sounds and the output is not wanted, it is closed after what it holds was heard,
// or after this long at the latest.
constexpr std::chrono::milliseconds kDrainLimit(500);
// A report of the output's latency this far from the running estimate replaces it.
constexpr std::chrono::milliseconds kResyncLimit(40);

} // namespace

CSoundPlayer::CSoundPlayer(std::shared_ptr<CSoundDevice> device, const QString& path, bool movie)
    : m_device(std::move(device))
    , m_format(m_device->Format())
    , m_frameBytes(std::max(1, m_format.bytesPerFrame()))
    , m_stream(path, m_format.sampleRate(), m_format.channelCount(), movie)
    , m_renderer(m_format.sampleRate(), m_format.channelCount())
{
}

CSoundPlayer::~CSoundPlayer() = default;

void CSoundPlayer::Follow(const SoundCue& cue)
{
    std::lock_guard lock(m_cueMutex);
    m_cue = cue;
    m_hasCue = true;
}

void CSoundPlayer::Close()
{
    StopSink();
    m_sink.reset();
}

bool CSoundPlayer::Wanted(const SoundCue& cue, Clock::time_point now) const
{
    const CPlayClock clock = cue.clock.At(now);
    if (!clock.IsPlaying() || !m_renderer.HasRange())
        return false;
    const int64_t startUs = HundredthsToUs(cue.item.Start);
    const int64_t endUs = HundredthsToUs(int64_t(cue.item.Start) + std::max(cue.item.PlayTime, 0));
    return clock.TimeUs() >= startUs - CSoundOutput::kLeadUs && clock.TimeUs() < endUs;
}

void CSoundPlayer::SinkFailed(Clock::time_point now)
{
    StopSink();
    m_nextStart = now + std::chrono::microseconds(CSoundOutput::kRetryUs);
    if (!m_failureTold) {
        m_failureTold = true;
        m_sinkFailureToTell = true;
    }
}

bool CSoundPlayer::StartSink(Clock::time_point now)
{
    if (now < m_nextStart)
        return false;
    if (!m_sink)
        m_sink = m_device->MakeSink();
    ++m_starts;
    if (!m_sink || !m_sink->Start(CSoundOutput::kBufferUs)) {
        SinkFailed(now);
        return false;
    }
    m_running = true;
    m_heardValid = false;
    m_writtenBytes = 0;
    m_renderer.Reset();
    return true;
}

void CSoundPlayer::StopSink()
{
    if (m_running && m_sink)
        m_sink->Stop();
    m_running = false;
    m_renderer.Reset();
}

void CSoundPlayer::Service()
{
    SoundCue cue;
    {
        std::lock_guard lock(m_cueMutex);
        if (!m_hasCue)
            return;
        cue = m_cue;
    }
    const Clock::time_point now = Clock::now();
    // A file that cannot be read holds no stream.
    if (m_stream.HasFailed()) {
        StopSink();
        return;
    }
    if (!m_stream.IsOpen())
        return;
    // The range counts the file's length (loop play mode without OUT goes round at the end).
    const Item& item = cue.item;
    if (!m_renderer.HasRange() || item.InTime != m_rangeIn || item.OutTime != m_rangeOut
        || item.PlayMode != m_rangeMode) {
        const ItemMediaRange range = ItemMediaRange::Of(item, m_stream.DurationUs());
        m_stream.SetRange(range);
        m_renderer.SetRange(range);
        m_rangeIn = item.InTime;
        m_rangeOut = item.OutTime;
        m_rangeMode = item.PlayMode;
    }
    const bool wanted = Wanted(cue, now);
    if (!m_running) {
        if (!wanted) {
            m_renderer.Prepare(cue, now, m_stream);
            return;
        }
        if (!StartSink(now))
            return;
        m_silentSince = now;
    }
    if (m_sink->HasBroken()) {
        SinkFailed(now);
        return;
    }
    // The next sample written is heard once what the stream holds has been heard. What the
    // stream does not take yet is still ahead of the ear, even while the server's report of
    // what was heard has not caught up with a stream just started.
    const int64_t writtenUs = m_writtenBytes / m_frameBytes * 1000000 / m_format.sampleRate();
    const int64_t heldBytes
        = std::clamp<int64_t>(m_sink->BufferBytes() - m_sink->BytesFree(), 0, m_writtenBytes);
    const int64_t latencyUs = std::max(
        writtenUs - m_sink->PlayedUs(), heldBytes / m_frameBytes * 1000000 / m_format.sampleRate());
    if (!wanted && !m_renderer.IsSounding()) {
        // Everything faded out: closed once heard, so the stream holds nothing while unused.
        if (latencyUs == 0 || now - m_silentSince > kDrainLimit)
            StopSink();
        return;
    }
    const int frames = int(m_sink->BytesFree() / m_frameBytes);
    if (frames <= 0)
        return;
    // When the next sample will be heard: the server's report wavers by some milliseconds
    // from one reading to the next, while the output plays on evenly. The moment is carried
    // on by what was written and drawn slowly towards the reports (a real drift of the output
    // is slow); a report far off (the output ran dry or stalled) is taken as it is.
    const Clock::time_point reported = now + std::chrono::microseconds(latencyUs);
    if (!m_heardValid || std::chrono::abs(reported - m_nextHeard) > kResyncLimit)
        m_nextHeard = reported;
    else
        m_nextHeard += (reported - m_nextHeard) / 16;
    m_heardValid = true;
    m_samples.resize(size_t(frames) * size_t(m_format.channelCount()));
    m_renderer.Render(cue, m_nextHeard, m_stream, m_samples.data(), frames);
    const int64_t bytes = int64_t(frames) * m_frameBytes;
    const int64_t written
        = std::max<int64_t>(m_sink->Write(reinterpret_cast<const char*>(m_samples.data()), bytes), 0);
    m_writtenBytes += written;
    m_nextHeard += std::chrono::microseconds(written / m_frameBytes * 1000000 / m_format.sampleRate());
    if (m_renderer.IsSounding())
        m_silentSince = now;
}
