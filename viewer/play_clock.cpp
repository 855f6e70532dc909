/*
 * Keeps the show's time in microseconds and reads it out in hundredths. Play anchors the current
 * time to a wall clock moment through Restart, and each Advance works the time out afresh from
 * that anchor. Pause and At both go through Advance, while Seek only sets the time and stops.
 */
#include "viewer/play_clock.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kUsPerHundredth = 10000;

int64_t ToUs(int32_t hundredths)
{
    return int64_t(hundredths) * kUsPerHundredth;
}

} // namespace

int32_t CPlayClock::ToHundredths(int64_t us)
{
    // Floor, so that a time just before a boundary never reads as the boundary.
    int64_t hundredths = us / kUsPerHundredth;
    // Division truncates toward zero, so negative times need one step down: -5000 us gives 0 and a
    // remainder of -5000, and so reads as -1.
    if (us % kUsPerHundredth < 0)
        --hundredths;
    return int32_t(std::clamp<int64_t>(
        hundredths, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void CPlayClock::SetRange(int32_t in, int32_t out)
{
    m_in = in;
    m_out = out;
}

void CPlayClock::Restart(Clock::time_point now)
{
    m_startUs = m_timeUs;
    m_startWall = now;
}

void CPlayClock::Play(Clock::time_point now)
{
    if (m_playing)
        return;
    m_laps = 0;
    if (m_timeUs < ToUs(m_in))
        m_timeUs = ToUs(m_in);
    if (m_timeUs >= ToUs(m_out)) {
        // An empty or reversed range cannot loop, so the clock holds OUT and does not start.
        if (!m_loop || m_out <= m_in) {
            m_timeUs = ToUs(m_out);
            return;
        }
        m_timeUs = ToUs(m_in);
    }
    m_playing = true;
    Restart(now);
}

void CPlayClock::Pause(Clock::time_point now)
{
    if (!m_playing)
        return;
    Advance(now);
    m_playing = false;
}

void CPlayClock::Seek(int32_t time)
{
    SeekUs(ToUs(time));
}

void CPlayClock::SeekUs(int64_t timeUs)
{
    m_playing = false;
    m_timeUs = timeUs;
}

CPlayClock CPlayClock::At(Clock::time_point at) const
{
    CPlayClock clock = *this;
    clock.Advance(at);
    return clock;
}

int32_t CPlayClock::Advance(Clock::time_point now)
{
    if (!m_playing)
        return Time();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m_startWall).count();
    // A `now` before the start moment, as when Play was given a moment to come, leaves the time at
    // the start rather than before it.
    m_timeUs = m_startUs + std::max<int64_t>(elapsed, 0);
    const int64_t outUs = ToUs(m_out);
    if (m_timeUs >= outUs) {
        const int64_t spanUs = outUs - ToUs(m_in);
        if (!m_loop || spanUs <= 0) {
            m_timeUs = outUs;
            m_playing = false;
        } else {
            // Whole spans go back, so the part past OUT carries over into the next lap.
            const int64_t laps = (m_timeUs - ToUs(m_in)) / spanUs;
            m_startUs -= laps * spanUs;
            m_timeUs -= laps * spanUs;
            m_laps += laps;
        }
    }
    return Time();
}
