#pragma once

#include "viewer/play_clock.h"

#include <QString>
#include <cstdint>
#include <vector>

// Checks a recording of the show's output against the show's clock. The media play beeps: a
// tone of its own frequency per item, 150 ms long every 0.5 s of the media from its start. For
// each beep the clock played whole, both channels of the recording must hold it whole: its
// onset within the bound of the moment the clock passed the beep's time, and its tone holding
// from there to its end, 150 ms later within a few milliseconds. A beep cut short, one with a
// skip or a dropout inside, one heard late, and one missing on a channel all fail.
namespace beep_check {

using Clock = CPlayClock::Clock;

constexpr int64_t kBeepEveryUs = 500'000;
constexpr int64_t kBeepUs = 150'000;
constexpr double kBeepLevel = 0.2; // of full scale
// A beep heard whole lasts its length within this (the tone's level is measured over 8 ms
// windows, which smear both edges alike; a start faded in over 5 ms comes up 2.5 ms later).
constexpr int64_t kLengthToleranceMs = 5;
// What the sound tests hold the show to: every beep heard within this of the clock.
constexpr int64_t kHeardWithinUs = 20'000;

// The ffmpeg source of a beep track of `seconds` at the frequency (stereo with `rightOnly`: the
// left channel silent).
QString BeepSource(double hz, double seconds, int rate, int channels, bool rightOnly = false);

// When each frame of a recording (interleaved 16-bit stereo at the output's rate) was heard.
class CRecordingTimeline {
public:
    virtual ~CRecordingTimeline() = default;
    virtual int64_t FrameAt(Clock::time_point at) const = 0;
    // The recording's frames per second.
    virtual int Rate() const = 0;
};

// One item's beeps: its tone, and its media's length where the item loops (0 when it does not).
struct Track {
    double hz = 1000.0;
    int64_t loopUs = 0;
    double gain = 1.0; // the level the item plays at (volume)
    int channel = -1; // the channel it plays on, -1 for both
};

// What the clock did: from `from` to `to` it ran as `clock` says (a copy taken right after the
// command that set it going).
struct Span {
    CPlayClock clock;
    Clock::time_point from;
    Clock::time_point to;
};

struct Result {
    int expected = 0;
    int missed = 0; // not heard within the bound on a channel
    int broken = 0; // heard, but not whole on a channel (cut short, a skip, a dropout)
    // The beeps at the start of a loop's lap (the media's start), and those of them heard whole.
    int lapStarts = 0;
    int lapStartsWhole = 0;
    std::vector<double> offsetsMs; // heard minus due, per beep heard (the later channel)
    QString details; // the first few faults
    double Percentile(double p) const;
    double Median() const;
};

// The p-th percentile of the values' magnitudes.
double AbsolutePercentile(std::vector<double> values, double p);

// Tone level (amplitude, as a fraction of full scale) in the channel for every millisecond of a
// stereo recording of `rate` frames a second.
std::vector<float> ToneLevels(const std::vector<int16_t>& samples, int rate, double hz, int channel = 0);

// The beeps of the tracks due while the clock played, against the recording.
Result Check(const CRecordingTimeline& timeline,
    const std::vector<int16_t>& samples,
    const std::vector<Span>& spans,
    const std::vector<Track>& tracks,
    int64_t boundUs);

// The loudest level of any of the tracks' tones on either channel during [from, to).
double LoudestTone(const CRecordingTimeline& timeline,
    const std::vector<int16_t>& samples,
    const std::vector<Track>& tracks,
    Clock::time_point from,
    Clock::time_point to);

// The largest step between neighbouring samples of the left channel during [from, to), as a
// fraction of full scale.
double LargestStep(const CRecordingTimeline& timeline,
    const std::vector<int16_t>& samples,
    Clock::time_point from,
    Clock::time_point to);

} // namespace beep_check
