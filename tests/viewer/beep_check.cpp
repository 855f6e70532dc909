#include "tests/viewer/beep_check.h"

#include "tests/viewer/pulse_server.h"
#include "viewer/sound_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace beep_check {

namespace {

using Clock = CPlayClock::Clock;
constexpr int kRate = CPulseServer::kRate;
constexpr int kWindow = 384; // 8 ms
constexpr int kFramesPerMs = kRate / 1000;

int64_t MsOf(const CPulseRecorder& recorder, Clock::time_point at)
{
    return recorder.FrameAt(at) / kFramesPerMs;
}

// The media time the item plays at the show time (items start at 0 with IN at 0).
int64_t MediaOf(const Track& track, int64_t showUs)
{
    return track.loopUs > 0 ? showUs % track.loopUs : showUs;
}

} // namespace

QString BeepSource(double hz, double seconds, int rate, int channels)
{
    // A beep with a 1 ms rise and fall, so that the file itself has no click; the same on every
    // channel (a mix-up from mono would take 3 dB off it).
    const QString beep
        = QStringLiteral("%1*sin(2*PI*%2*t)*min(1\\,min(mod(t\\,0.5)\\,0.15-mod(t\\,0.5))/0.001)"
                         "*lt(mod(t\\,0.5)\\,0.15)")
              .arg(kBeepLevel)
              .arg(hz);
    return QStringLiteral("aevalsrc='%1':s=%2:d=%3")
        .arg(QStringList(channels, beep).join(QLatin1Char('|')))
        .arg(rate)
        .arg(seconds);
}

double Result::Percentile(double p) const
{
    if (offsetsMs.empty())
        return 0.0;
    std::vector<double> sorted = offsetsMs;
    for (double& value : sorted)
        value = std::abs(value);
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())))];
}

std::vector<float> ToneLevels(const std::vector<int16_t>& samples, double hz)
{
    const int64_t frames = int64_t(samples.size() / 2);
    std::vector<float> window(kWindow);
    double windowSum = 0.0;
    for (int i = 0; i < kWindow; ++i) {
        window[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / kWindow));
        windowSum += window[size_t(i)];
    }
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
    std::vector<float> levels(size_t(frames / kFramesPerMs), 0.0f);
    for (size_t ms = 0; ms < levels.size(); ++ms) {
        const int64_t first = int64_t(ms) * kFramesPerMs - kWindow / 2;
        if (first < 0 || first + kWindow > frames)
            continue;
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < kWindow; ++i) {
            const double x = window[size_t(i)] * samples[size_t(first + i) * 2] / 32768.0;
            const double s = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        levels[ms] = float(2.0 * std::sqrt(std::max(power, 0.0)) / windowSum);
    }
    return levels;
}

Result Check(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    const std::vector<Span>& spans,
    const std::vector<Track>& tracks,
    int64_t boundUs)
{
    Result result;
    for (const Track& track : tracks) {
        const std::vector<float> levels = ToneLevels(samples, track.hz);
        const float half = float(kBeepLevel * track.gain / 2.0);
        // Onsets heard: the level rises through half the beep's after 40 ms below it.
        std::vector<int64_t> rises;
        for (size_t ms = 40; ms < levels.size(); ++ms) {
            if (levels[ms] >= half && levels[ms - 1] < half
                && std::all_of(levels.begin() + std::ptrdiff_t(ms - 40),
                    levels.begin() + std::ptrdiff_t(ms - 1), [half](float level) { return level < half; }))
                rises.push_back(int64_t(ms));
        }
        for (const Span& span : spans) {
            if (!span.clock.IsPlaying())
                continue;
            // Walks the span by the millisecond, finding where the clock passed a beep's start.
            Clock::time_point before = span.from;
            int64_t showBefore = span.clock.At(before).TimeUs();
            for (Clock::time_point at = span.from + std::chrono::milliseconds(1); at <= span.to;
                 at += std::chrono::milliseconds(1)) {
                const CPlayClock then = span.clock.At(at);
                const int64_t show = then.TimeUs();
                const int64_t mediaBefore = MediaOf(track, showBefore);
                const int64_t media = MediaOf(track, show);
                std::vector<int64_t> dueUs; // the moments beeps began in this millisecond
                const Clock::time_point atUs = at;
                if (show < showBefore || media < mediaBefore) {
                    // A loop went back to the start, where a beep begins.
                    dueUs.push_back(
                        std::chrono::duration_cast<std::chrono::microseconds>(atUs.time_since_epoch()).count()
                        - media);
                } else {
                    const int64_t next = (mediaBefore / kBeepEveryUs + 1) * kBeepEveryUs;
                    if (next <= media && (track.loopUs == 0 || next + kBeepUs <= track.loopUs))
                        dueUs.push_back(
                            std::chrono::duration_cast<std::chrono::microseconds>(atUs.time_since_epoch())
                                .count()
                            - (media - next));
                }
                before = at;
                showBefore = show;
                for (const int64_t due : dueUs) {
                    const Clock::time_point dueAt { std::chrono::microseconds(due) };
                    // Only beeps that the clock plays whole, from well after the span's start.
                    if (dueAt < span.from + std::chrono::milliseconds(30)
                        || dueAt + std::chrono::microseconds(kBeepUs) > span.to || !then.IsPlaying())
                        continue;
                    ++result.expected;
                    const int64_t dueMs = MsOf(recorder, dueAt);
                    const auto nearest = std::min_element(rises.begin(), rises.end(),
                        [dueMs](int64_t a, int64_t b) { return std::abs(a - dueMs) < std::abs(b - dueMs); });
                    if (nearest == rises.end() || std::abs(*nearest - dueMs) * 1000 > boundUs) {
                        ++result.missed;
                        if (result.details.size() < 600)
                            result.details
                                += QStringLiteral("%1 Hz beep due at %2 ms of the recording not heard; ")
                                       .arg(track.hz)
                                       .arg(dueMs);
                        continue;
                    }
                    result.offsetsMs.push_back(double(*nearest - dueMs));
                    // The tone holds while the beep lasts, less its last milliseconds: a drift
                    // put right while it sounds skips up to the tolerance, a step and the
                    // alignment of the sound, which ends the beep that much early (a dropout
                    // inside it still shows).
                    constexpr int64_t kDriftSkipMs
                        = (CSoundRenderer::kToleranceUs + CSoundRenderer::kAlignUs) / 1000
                        + CSoundRenderer::kStepMs;
                    const int64_t from = *nearest + 15;
                    const int64_t to = std::min<int64_t>(
                        *nearest + kBeepUs / 1000 - 15 - kDriftSkipMs, int64_t(levels.size()));
                    for (int64_t ms = from; ms < to; ++ms) {
                        if (levels[size_t(ms)] < half) {
                            ++result.gaps;
                            if (result.details.size() < 600)
                                result.details += QStringLiteral("%1 Hz beep at %2 ms drops at %3 ms; ")
                                                      .arg(track.hz)
                                                      .arg(*nearest)
                                                      .arg(ms);
                            break;
                        }
                    }
                }
            }
        }
    }
    return result;
}

double LoudestTone(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    const std::vector<Track>& tracks,
    Clock::time_point from,
    Clock::time_point to)
{
    double loudest = 0.0;
    const int64_t first = std::max<int64_t>(MsOf(recorder, from), 0);
    const int64_t last = MsOf(recorder, to);
    for (const Track& track : tracks) {
        const std::vector<float> levels = ToneLevels(samples, track.hz);
        for (int64_t ms = first; ms < std::min<int64_t>(last, int64_t(levels.size())); ++ms)
            loudest = std::max(loudest, double(levels[size_t(ms)]));
    }
    return loudest;
}

double LargestStep(const CPulseRecorder& recorder,
    const std::vector<int16_t>& samples,
    Clock::time_point from,
    Clock::time_point to)
{
    const int64_t first = std::max<int64_t>(recorder.FrameAt(from), 1);
    const int64_t last = std::min<int64_t>(recorder.FrameAt(to), int64_t(samples.size() / 2));
    int largest = 0;
    for (int64_t frame = first; frame < last; ++frame)
        largest = std::max(
            largest, std::abs(int(samples[size_t(frame) * 2]) - int(samples[size_t(frame - 1) * 2])));
    return largest / 32768.0;
}

} // namespace beep_check
