#pragma once

#include "viewer/play_clock.h"

#include <QString>
#include <cstdint>
#include <vector>

class CPulseRecorder;

// Checks a recording of the show's output against the show's clock. The media play beeps: a
// tone of its own frequency per item, 150 ms long every 0.5 s of the media from its start. For
// each beep the clock played whole, the recording must hold its onset within the bound of the
// moment the clock passed the beep's time, and the tone must not drop out while it lasts.
namespace beep_check {

constexpr int64_t kBeepEveryUs = 500'000;
constexpr int64_t kBeepUs = 150'000;
constexpr double kBeepLevel = 0.2; // of full scale

// The ffmpeg source of a beep track of `seconds` at the frequency.
QString BeepSource(double hz, double seconds, int rate, int channels);

// One item's beeps: its tone, and its media's length where the item loops (0 when it does not).
struct Track {
    double hz = 1000.0;
    int64_t loopUs = 0;
    double gain = 1.0; // the level the item plays at (volume)
};

// What the clock did: from `from` to `to` it ran as `clock` says (a copy taken right after the
// command that set it going).
struct Span {
    CPlayClock clock;
    CPlayClock::Clock::time_point from;
    CPlayClock::Clock::time_point to;
};

struct Result {
    int expected = 0;
    int missed = 0;
    int gaps = 0;
    std::vector<double> offsetsMs; // heard minus due, per beep heard
    QString details; // the first few faults
    double Percentile(double p) const;
};

// Tone level (amplitude, as a fraction of full scale) in the left channel for every millisecond
// of a 48 kHz stereo recording.
std::vector<float> ToneLevels(const std::vector<int16_t>& samples, double hz);

// The beeps of the tracks due while the clock played, against the recording.
Result Check(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    const std::vector<Span>& spans,
    const std::vector<Track>& tracks,
    int64_t boundUs);

// The loudest level of any of the tracks' tones during [from, to).
double LoudestTone(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    const std::vector<Track>& tracks,
    CPlayClock::Clock::time_point from,
    CPlayClock::Clock::time_point to);

// The largest step between neighbouring samples of the left channel during [from, to), as a
// fraction of full scale.
double LargestStep(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    CPlayClock::Clock::time_point from,
    CPlayClock::Clock::time_point to);

} // namespace beep_check
