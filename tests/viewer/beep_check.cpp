#include "tests/viewer/beep_check.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace beep_check {

namespace {

// The tone's level is measured over windows of this length.
constexpr int kWindowUs = 8'000;

int64_t MsOf(const CRecordingTimeline& timeline, Clock::time_point at)
{
    return timeline.FrameAt(at) * 1000 / timeline.Rate();
}

int64_t SteadyUs(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

// The media time the item plays at the show time (items start at 0 with IN at 0).
int64_t MediaOf(const Track& track, int64_t showUs)
{
    return track.loopUs > 0 ? showUs % track.loopUs : showUs;
}

// Onsets heard: the level rises through half the beep's after 40 ms below it (or all of the
// recording before it, within its first 40 ms).
std::vector<int64_t> Rises(const std::vector<float>& levels, float half)
{
    std::vector<int64_t> rises;
    // Within the recording's first 40 ms, from its start: nothing was heard before it began (a
    // show that starts as soon as the output opens has its first beep there).
    for (size_t ms = 1; ms < levels.size(); ++ms) {
        const size_t quietFrom = ms >= 40 ? ms - 40 : 0;
        if (levels[ms] >= half && levels[ms - 1] < half
            && std::all_of(levels.begin() + std::ptrdiff_t(quietFrom),
                levels.begin() + std::ptrdiff_t(ms - 1), [half](float level) { return level < half; }))
            rises.push_back(int64_t(ms));
    }
    return rises;
}

struct Due {
    int64_t us = 0; // the moment (steady clock) the clock passed the beep's start
    bool lapStart = false;
};

// The beeps of the track that the clock played whole, from a span's very start on: a beep at
// the time the clock starts moving from (a show started at a beep) is due the moment it moves.
std::vector<Due> DueBeeps(const Track& track, const std::vector<Span>& spans)
{
    std::vector<Due> due;
    const auto whole
        = [&track](int64_t mediaUs) { return track.loopUs == 0 || mediaUs + kBeepUs <= track.loopUs; };
    for (const Span& span : spans) {
        if (!span.clock.IsPlaying())
            continue;
        // The clock's start, when it falls in the span (the command that set the clock going
        // was taken a little before the span's recorded start).
        const Clock::time_point moves = span.clock.MovesFrom();
        const int64_t startMedia = MediaOf(track, span.clock.At(moves).TimeUs());
        if (moves >= span.from - std::chrono::milliseconds(1) && startMedia % kBeepEveryUs == 0
            && whole(startMedia) && moves + std::chrono::microseconds(kBeepUs) <= span.to)
            due.push_back({ SteadyUs(moves), false });
        // Walks the span by the millisecond, finding where the clock passed a beep's start.
        int64_t showBefore = span.clock.At(span.from).TimeUs();
        for (Clock::time_point at = span.from + std::chrono::milliseconds(1); at <= span.to;
             at += std::chrono::milliseconds(1)) {
            const CPlayClock then = span.clock.At(at);
            const int64_t show = then.TimeUs();
            const int64_t mediaBefore = MediaOf(track, showBefore);
            const int64_t media = MediaOf(track, show);
            int64_t dueUs = -1;
            const bool lapStart = show < showBefore || media < mediaBefore;
            if (lapStart) {
                // A loop went back to the start, where a beep begins.
                dueUs = SteadyUs(at) - media;
            } else {
                const int64_t next = (mediaBefore / kBeepEveryUs + 1) * kBeepEveryUs;
                if (next <= media && whole(next))
                    dueUs = SteadyUs(at) - (media - next);
            }
            showBefore = show;
            if (dueUs < 0 || !then.IsPlaying())
                continue;
            const Clock::time_point dueAt { std::chrono::microseconds(dueUs) };
            if (dueAt >= span.from && dueAt + std::chrono::microseconds(kBeepUs) <= span.to)
                due.push_back({ dueUs, lapStart });
        }
    }
    return due;
}

} // namespace

QString BeepSource(double hz, double seconds, int rate, int channels, bool rightOnly)
{
    // A beep with a 1 ms rise and fall, so that the file itself has no click; the same on every
    // channel (a mix-up from mono would take 3 dB off it).
    const QString beep
        = QStringLiteral("%1*sin(2*PI*%2*t)*min(1\\,min(mod(t\\,0.5)\\,0.15-mod(t\\,0.5))/0.001)"
                         "*lt(mod(t\\,0.5)\\,0.15)")
              .arg(kBeepLevel)
              .arg(hz);
    return QStringLiteral("aevalsrc='%1':s=%2:d=%3")
        .arg(rightOnly ? QStringLiteral("0|") + beep : QStringList(channels, beep).join(QLatin1Char('|')))
        .arg(rate)
        .arg(seconds);
}

double AbsolutePercentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    for (double& value : values)
        value = std::abs(value);
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())))];
}

double Result::Percentile(double p) const
{
    return AbsolutePercentile(offsetsMs, p);
}

double Result::Median() const
{
    if (offsetsMs.empty())
        return 0.0;
    std::vector<double> sorted = offsetsMs;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
}

std::vector<float> ToneLevels(const std::vector<int16_t>& samples, int rate, double hz, int channel)
{
    const int64_t frames = int64_t(samples.size() / 2);
    const int windowFrames = int(int64_t(rate) * kWindowUs / 1'000'000);
    std::vector<float> window(static_cast<size_t>(windowFrames));
    double windowSum = 0.0;
    for (int i = 0; i < windowFrames; ++i) {
        window[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / windowFrames));
        windowSum += window[size_t(i)];
    }
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    std::vector<float> levels(size_t(frames * 1000 / rate), 0.0f);
    for (size_t ms = 0; ms < levels.size(); ++ms) {
        const int64_t first = int64_t(ms) * rate / 1000 - windowFrames / 2;
        if (first < 0 || first + windowFrames > frames)
            continue;
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < windowFrames; ++i) {
            const double x = window[size_t(i)] * samples[size_t(first + i) * 2 + size_t(channel)] / 32768.0;
            const double s = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        levels[ms] = float(2.0 * std::sqrt(std::max(power, 0.0)) / windowSum);
    }
    return levels;
}

Result Check(const CRecordingTimeline& timeline,
    const std::vector<int16_t>& samples,
    const std::vector<Span>& spans,
    const std::vector<Track>& tracks,
    int64_t boundUs)
{
    Result result;
    const auto tell = [&result](const QString& fault) {
        if (result.details.size() < 600)
            result.details += fault;
    };
    for (const Track& track : tracks) {
        const float half = float(kBeepLevel * track.gain / 2.0);
        const int firstChannel = track.channel < 0 ? 0 : track.channel;
        const int lastChannel = track.channel < 0 ? 1 : track.channel;
        std::vector<float> levels[2];
        std::vector<int64_t> rises[2];
        for (int channel = firstChannel; channel <= lastChannel; ++channel) {
            levels[channel] = ToneLevels(samples, timeline.Rate(), track.hz, channel);
            rises[channel] = Rises(levels[channel], half);
        }
        for (const Due& due : DueBeeps(track, spans)) {
            ++result.expected;
            result.lapStarts += due.lapStart ? 1 : 0;
            const int64_t dueMs = MsOf(timeline, Clock::time_point(std::chrono::microseconds(due.us)));
            bool missed = false;
            bool broken = false;
            double offsetMs = 0.0;
            for (int channel = firstChannel; channel <= lastChannel && !missed; ++channel) {
                const std::vector<int64_t>& heard = rises[channel];
                const auto nearest = std::min_element(heard.begin(), heard.end(),
                    [dueMs](int64_t a, int64_t b) { return std::abs(a - dueMs) < std::abs(b - dueMs); });
                if (nearest == heard.end() || std::abs(*nearest - dueMs) * 1000 > boundUs) {
                    missed = true;
                    tell(QStringLiteral("%1 Hz beep due at %2 ms of the recording not heard on channel %3; ")
                             .arg(track.hz)
                             .arg(dueMs)
                             .arg(channel));
                    break;
                }
                if (std::abs(double(*nearest - dueMs)) > std::abs(offsetMs))
                    offsetMs = double(*nearest - dueMs);
                // Whole: the tone holds from its onset to its end.
                const std::vector<float>& level = levels[channel];
                int64_t end = *nearest;
                while (end < int64_t(level.size()) && level[size_t(end)] >= half)
                    ++end;
                const int64_t lengthMs = end - *nearest;
                if (std::abs(lengthMs - kBeepUs / 1000) > kLengthToleranceMs) {
                    broken = true;
                    tell(QStringLiteral("%1 Hz beep at %2 ms lasts %3 ms on channel %4; ")
                             .arg(track.hz)
                             .arg(*nearest)
                             .arg(lengthMs)
                             .arg(channel));
                }
            }
            if (missed) {
                ++result.missed;
                continue;
            }
            result.offsetsMs.push_back(offsetMs);
            if (broken)
                ++result.broken;
            else if (due.lapStart)
                ++result.lapStartsWhole;
        }
    }
    return result;
}

double LoudestTone(const CRecordingTimeline& timeline,
    const std::vector<int16_t>& samples,
    const std::vector<Track>& tracks,
    Clock::time_point from,
    Clock::time_point to)
{
    double loudest = 0.0;
    const int64_t first = std::max<int64_t>(MsOf(timeline, from), 0);
    const int64_t last = MsOf(timeline, to);
    for (const Track& track : tracks) {
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float> levels = ToneLevels(samples, timeline.Rate(), track.hz, channel);
            for (int64_t ms = first; ms < std::min<int64_t>(last, int64_t(levels.size())); ++ms)
                loudest = std::max(loudest, double(levels[size_t(ms)]));
        }
    }
    return loudest;
}

double LargestStep(const CRecordingTimeline& timeline,
    const std::vector<int16_t>& samples,
    Clock::time_point from,
    Clock::time_point to)
{
    const int64_t first = std::max<int64_t>(timeline.FrameAt(from), 1);
    const int64_t last = std::min<int64_t>(timeline.FrameAt(to), int64_t(samples.size() / 2));
    int largest = 0;
    for (int64_t frame = first; frame < last; ++frame)
        largest = std::max(
            largest, std::abs(int(samples[size_t(frame) * 2]) - int(samples[size_t(frame - 1) * 2])));
    return largest / 32768.0;
}

} // namespace beep_check
