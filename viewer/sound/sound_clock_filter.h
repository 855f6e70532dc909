#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// Which frame of the output stream is heard at which moment of the steady clock (the clock the
// show's play clock runs on), from the audio server's own timing: each reading says which frame
// was being heard at a moment. The readings jitter by the server's scheduling; a delay-locked
// loop (a second-order loop, as JACK and PipeWire filter a device's clock) follows both the
// moment and the rate of the output's clock, so the mapping moves smoothly and follows a device
// whose clock runs off the system's.
//
// The mapping is kept across underruns: when the server played silence for want of data
// (ExpectStep), the readings that follow tell how far its position moved against the moment,
// and the mapping moves by that much at once, keeping its rate. A reading far off the mapping
// otherwise is taken for noise (a late reply), unless such readings persist, which means the
// server's position moved without saying so.
class CSoundClockFilter {
public:
    using Clock = std::chrono::steady_clock;

    // The loop's bandwidth: wide for the first readings, so the mapping settles within a few
    // tenths of a second, then narrowing (as the readings' count grows) down to the last, so the
    // server's jitter hardly moves it.
    static constexpr double kSettlingBandwidthHz = 2.0;
    static constexpr int kSettlingReadings = 25;
    static constexpr double kBandwidthHz = 0.1;
    // A reading this far off the mapping is an outlier; this many in a row are a step.
    static constexpr int64_t kOutlierUs = 10'000;
    static constexpr int kOutliersForStep = 5;
    // After an underrun the step is the median of this many readings.
    static constexpr int kStepReadings = 3;
    // The device's clock is taken to run within this of its nominal rate.
    static constexpr double kMostRateError = 0.01;

    explicit CSoundClockFilter(int nominalRate);

    // `frame` (fractional) was being heard at `at`.
    void AddReading(Clock::time_point at, double frame);
    // The server played silence of its own: the coming readings measure how far that moved it.
    void ExpectStep();
    // Starts over (a new stream).
    void Reset();

    bool IsLocked() const { return m_locked; }
    // The frame heard at the moment, and the moment a frame is heard.
    double FrameAt(Clock::time_point at) const;
    Clock::time_point TimeOf(double frame) const;
    // The output's frames per second of the steady clock, as measured.
    double Rate() const { return m_rate; }
    int NominalRate() const { return m_nominalRate; }
    // How often the mapping moved by a step (an underrun or an unannounced jump).
    int Steps() const { return m_steps; }

private:
    double SecondsSinceAnchor(Clock::time_point at) const;

    const int m_nominalRate;
    bool m_locked = false;
    Clock::time_point m_anchor {}; // the moment m_anchorFrame is heard
    double m_anchorFrame = 0.0;
    double m_rate = 0.0;
    Clock::time_point m_lastReading {};
    int m_readings = 0;
    int m_outliers = 0;
    bool m_stepExpected = false;
    std::vector<double> m_stepErrors;
    int m_steps = 0;
};
