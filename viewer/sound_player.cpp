#include "viewer/sound_player.h"

#include "viewer/sound_output.h"

#include <algorithm>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using std::chrono::microseconds;

// Once nothing sounds and the output is not wanted, it is closed this long after its last sound
// should have been heard (the margin covers the estimate's own error: closing a stream cuts
// what it still plays).
constexpr std::chrono::milliseconds kDrainMargin(60);
// A pass this much later than the thread's period means the thread (or the machine) stalled.
constexpr int64_t kStallUs = 15'000;
// The moment the stream's first sample was heard is the median of this many readings (one per
// pass). The first readings after a start settle it; from then on the stream plays on evenly,
// so the estimate follows the readings only as fast as an output's clock drifts from the
// system's (well under a millisecond a second): after a stall of the sound server the readings
// stay off for seconds while the sound itself went on unbroken.
constexpr size_t kReadings = 64;
constexpr int kSettlingReadings = 40;
constexpr int64_t kFollowFromUs = 10'000;
constexpr int64_t kFollowPerSecondUs = 1'000;

int64_t SteadyUs(CPlayClock::Clock::time_point at)
{
    return std::chrono::duration_cast<microseconds>(at.time_since_epoch()).count();
}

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
    m_writtenBytes = 0;
    m_aheadUs = std::max(m_aheadUs, CSoundOutput::kLeastAheadUs);
    RestartTiming();
    return true;
}

void CSoundPlayer::StopSink()
{
    if (m_running && m_sink)
        m_sink->Stop();
    m_running = false;
    m_renderer.Reset();
}

void CSoundPlayer::FollowStalls(Clock::time_point now, int64_t lateUs, bool ranDry)
{
    if (ranDry) {
        m_aheadUs = CSoundOutput::kMostAheadUs;
        m_calmSince = now;
    } else if (lateUs > kStallUs) {
        // Ahead by half as much again as the stall, so the next one as long is covered.
        m_aheadUs
            = std::clamp(CSoundOutput::kLeastAheadUs + lateUs * 3 / 2, m_aheadUs, CSoundOutput::kMostAheadUs);
        m_calmSince = now;
    } else if (now - m_calmSince > microseconds(CSoundOutput::kCalmUs)) {
        // Less far ahead by writing a little less than is played: no sample is dropped.
        m_aheadUs = std::max(CSoundOutput::kLeastAheadUs,
            m_aheadUs - (CSoundThread::kServiceMs * 1000 + std::max<int64_t>(lateUs, 0)) / 16);
    }
}

CSoundPlayer::Clock::time_point CSoundPlayer::HeardOrigin(Clock::time_point reading, int64_t passUs)
{
    if (m_readings.size() < kReadings)
        m_readings.push_back(SteadyUs(reading));
    else
        m_readings[m_nextReading] = SteadyUs(reading);
    m_nextReading = (m_nextReading + 1) % kReadings;
    m_sorted = m_readings;
    const auto middle = m_sorted.begin() + std::ptrdiff_t(m_sorted.size() / 2);
    std::nth_element(m_sorted.begin(), middle, m_sorted.end());
    const Clock::time_point median { microseconds(*middle) };
    if (m_settling > 0) {
        --m_settling;
        m_origin = median;
    } else if (std::chrono::abs(median - m_origin) > microseconds(kFollowFromUs)) {
        const microseconds step(std::max<int64_t>(passUs, 0) * kFollowPerSecondUs / 1'000'000);
        m_origin += median > m_origin ? step : -step;
    }
    return m_origin;
}

void CSoundPlayer::RestartTiming()
{
    m_primed = false;
    m_settling = kSettlingReadings;
    m_readings.clear();
    m_nextReading = 0;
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
    const int64_t lateUs = m_lastPass == Clock::time_point {}
        ? 0
        : std::chrono::duration_cast<microseconds>(now - m_lastPass).count()
            - CSoundThread::kServiceMs * 1000;
    m_lastPass = now;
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
        m_soundHeardUntil = now;
    }
    if (m_sink->HasBroken()) {
        SinkFailed(now);
        return;
    }
    const int64_t writtenUs = m_writtenBytes / m_frameBytes * 1000000 / m_format.sampleRate();
    const int64_t latencyUs = std::max<int64_t>(writtenUs - m_sink->PlayedUs(), 0);
    if (!wanted && !m_renderer.IsSounding()) {
        // Everything faded out: closed once heard, so the stream holds nothing while unused;
        // meanwhile the sound is made ready where it will start again.
        m_renderer.Prepare(cue, now, m_stream);
        if (now > m_soundHeardUntil + kDrainMargin)
            StopSink();
        return;
    }
    const int64_t freeBytes = m_sink->BytesFree();
    // The stream plays on evenly from its start, so every sample is heard a fixed time after
    // its place in it: the moment its first sample was heard.
    const int64_t passUs = lateUs + CSoundThread::kServiceMs * 1000;
    Clock::time_point origin = HeardOrigin(now + microseconds(latencyUs - writtenUs), passUs);
    // Everything written was played and the output went silent (or is about to: what comes
    // next could not be heard in time): what follows is heard later than it was written for,
    // so the stream is filled anew, its moment taken anew and the sound faded in afresh.
    const bool ranDry = m_primed
        && (freeBytes >= m_sink->BufferBytes() || m_sink->HasRunDry()
            || origin + microseconds(writtenUs) < now);
    FollowStalls(now, lateUs, ranDry);
    if (ranDry) {
        RestartTiming();
        origin = HeardOrigin(now + microseconds(latencyUs - writtenUs), passUs);
    }
    const Clock::time_point nextHeard = std::max(origin + microseconds(writtenUs), now);
    // A stream (re)started plays only once it is filled: it is filled whole, and what it then
    // holds beyond the lead plays out before more is written. Afterwards it is kept holding the
    // lead (by the stream's own count, which the device's latency does not enter).
    const int64_t freeFrames = freeBytes / m_frameBytes;
    const int64_t heldFrames = std::max<int64_t>(m_sink->BufferBytes() - freeBytes, 0) / m_frameBytes;
    const int64_t leadFrames = m_aheadUs * m_format.sampleRate() / 1000000;
    const int frames
        = int(m_primed ? std::clamp<int64_t>(leadFrames - heldFrames, 0, freeFrames) : freeFrames);
    if (frames <= 0)
        return;
    m_samples.resize(size_t(frames) * size_t(m_format.channelCount()));
    m_renderer.Render(cue, nextHeard, m_stream, m_samples.data(), frames);
    const int64_t bytes = int64_t(frames) * m_frameBytes;
    const int64_t written
        = std::max<int64_t>(m_sink->Write(reinterpret_cast<const char*>(m_samples.data()), bytes), 0);
    m_writtenBytes += written;
    m_primed = m_primed || written > 0;
    if (m_renderer.IsSounding() || m_renderer.WasSounding())
        m_soundHeardUntil = nextHeard + microseconds(int64_t(frames) * 1000000 / m_format.sampleRate());
}
