/*
 * Maps moments of the steady clock to frames of the output stream and back. The first reading
 * anchors the mapping at the nominal rate; each later reading corrects the anchor and the rate by
 * how far it lies from the prediction. After ExpectStep, the next readings measure a step instead
 * of steering the loop. A far-off reading is dropped unless enough come in a row, and then the
 * mapping re-anchors on it.
 */
#include "viewer/sound/sound_clock_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Kept at 1 or more, so TimeOf never divides by zero.
CSoundClockFilter::CSoundClockFilter(int nominalRate)
    : m_nominalRate(std::max(nominalRate, 1))
    , m_rate(m_nominalRate)
{
}

// m_steps survives, so Steps counts across streams.
void CSoundClockFilter::Reset()
{
    m_locked = false;
    m_rate = m_nominalRate;
    m_readings = 0;
    m_outliers = 0;
    m_stepExpected = false;
    m_stepErrors.clear();
}

double CSoundClockFilter::SecondsSinceAnchor(Clock::time_point at) const
{
    return std::chrono::duration<double>(at - m_anchor).count();
}

double CSoundClockFilter::FrameAt(Clock::time_point at) const
{
    return m_anchorFrame + m_rate * SecondsSinceAnchor(at);
}

CSoundClockFilter::Clock::time_point CSoundClockFilter::TimeOf(double frame) const
{
    const double seconds = (frame - m_anchorFrame) / m_rate;
    return m_anchor + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void CSoundClockFilter::ExpectStep()
{
    // Before the lock, the next reading anchors the mapping anyway.
    if (!m_locked)
        return;
    m_stepExpected = true;
    m_stepErrors.clear();
}

void CSoundClockFilter::AddReading(Clock::time_point at, double frame)
{
    if (!m_locked) {
        m_anchor = m_lastReading = at;
        m_anchorFrame = frame;
        m_rate = m_nominalRate;
        m_locked = true;
        m_readings = 1;
        return;
    }
    const double predicted = FrameAt(at);
    const double error = frame - predicted;
    if (m_stepExpected) {
        // The silence the server played moved its position: the mapping moves by as much.
        m_stepErrors.push_back(error);
        if (int(m_stepErrors.size()) < kStepReadings)
            return;
        // The median of three errors ignores one late reply: 40, 900 and 44 give 44.
        std::nth_element(m_stepErrors.begin(), m_stepErrors.begin() + kStepReadings / 2, m_stepErrors.end());
        const double step = m_stepErrors[kStepReadings / 2];
        m_anchor = m_lastReading = at;
        m_anchorFrame = predicted + step;
        m_stepExpected = false;
        // Counted only past half a millisecond of frames, which is 24 frames at 48000.
        if (std::abs(step) > 0.5 * m_nominalRate / 1000.0)
            ++m_steps;
        return;
    }
    // 10 ms is 480 frames at 48000.
    if (std::abs(error) > double(kOutlierUs) * m_nominalRate / 1e6) {
        // A late reply is noise; a position that stays off moved by a step.
        if (++m_outliers < kOutliersForStep)
            return;
        m_anchor = m_lastReading = at;
        m_anchorFrame = frame;
        m_outliers = 0;
        ++m_steps;
        return;
    }
    m_outliers = 0;
    // Clamped so that a long gap cannot make the gains explode.
    const double interval = std::clamp(std::chrono::duration<double>(at - m_lastReading).count(), 0.001, 1.0);
    m_lastReading = at;
    ++m_readings;
    // Narrowed as readings come in, down to kBandwidthHz: the first settle the mapping at once,
    // the later ones average the jitter away.
    const double bandwidth = std::max(kBandwidthHz,
        kSettlingBandwidthHz * kSettlingReadings / double(std::max(m_readings, kSettlingReadings)));
    const double omega = 2.0 * std::numbers::pi * bandwidth * interval;
    const double b = std::numbers::sqrt2 * omega;
    const double c = omega * omega;
    m_anchor = at;
    m_anchorFrame = predicted + b * error;
    // At 0.1 Hz with 10 ms between readings, the anchor takes about 0.9% of the error.
    m_rate = std::clamp(m_rate + c * error / interval, m_nominalRate * (1.0 - kMostRateError),
        m_nominalRate * (1.0 + kMostRateError));
}
