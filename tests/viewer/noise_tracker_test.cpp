// The noise tracker against recordings made from its file on purpose: a start heard on time, a
// little late or early must track whole from its first window (a start heard a sample late is
// no silence), while lost sound, silence and a skip must still show.

#include "tests/viewer/noise_tracker.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int kRate = 48000;
constexpr int64_t kStartFrame = 4800; // where the clock starts in each recording
constexpr int64_t kRecordedFrames = kRate; // a second

// Low-passed white noise, as the sound tests' files hold it.
std::vector<int16_t> MakeFileNoise(int64_t frames)
{
    std::mt19937 random(52);
    std::normal_distribution<double> white(0.0, 6000.0);
    std::vector<int16_t> noise(size_t(frames), 0);
    double smooth = 0.0;
    for (int16_t& sample : noise) {
        smooth = 0.7 * smooth + 0.3 * white(random);
        sample = int16_t(std::clamp(smooth, -32767.0, 32767.0));
    }
    return noise;
}

// The file's frame heard at each frame of the recording (negative: nothing heard).
using Heard = std::function<int64_t(int64_t recordedFrame)>;

std::vector<int16_t> Record(const std::vector<int16_t>& file, const Heard& heard)
{
    std::vector<int16_t> stereo(size_t(kRecordedFrames) * 2, 0);
    for (int64_t frame = 0; frame < kRecordedFrames; ++frame) {
        const int64_t at = heard(frame);
        if (at >= 0 && at < int64_t(file.size()))
            stereo[size_t(frame) * 2] = file[size_t(at)];
    }
    return stereo;
}

struct Case {
    const char* name;
    Heard heard;
    int silent; // windows tracked as silent
    int jumps;
    double firstOffsetMs; // the first window's place against the clock's (when heard)
};

TEST(NoiseTracker, TracksAStartHeardCloseToTheClockWholeAndStillSeesEveryFault)
{
    const std::vector<int16_t> file = MakeFileNoise(2 * kRate);
    const auto inTimeFrom = [](int64_t lateFrames) {
        return [lateFrames](int64_t frame) { return frame - kStartFrame - lateFrames; };
    };
    const Case cases[] = {
        { "heard on time", inTimeFrom(0), 0, 0, 0.0 },
        { "heard 16 frames late", inTimeFrom(16), 0, 0, -16.0 / 48.0 },
        { "heard 2 ms late", inTimeFrom(96), 0, 0, -2.0 },
        { "heard 1 ms early", inTimeFrom(-48), 0, 0, 1.0 },
        { "its first 25 ms lost",
            [](int64_t frame) { return frame < kStartFrame + 1200 ? -1 : frame - kStartFrame; }, 1, 0, 0.0 },
        { "silent throughout", [](int64_t) { return int64_t(-1); }, 36, 0, 0.0 },
        { "a skip of 1 ms at 0.5 s",
            [](int64_t frame) { return frame - kStartFrame + (frame >= kRate / 2 ? 48 : 0); }, 0, 1, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> recording = Record(file, c.heard);
        const auto expected
            = [](int64_t frame) { return frame >= kStartFrame ? double(frame - kStartFrame) : -1.0; };
        const std::vector<noise_tracker::Place> places = noise_tracker::Track(
            recording, file, kRate, expected, kStartFrame, kRecordedFrames, kRate * 30 / 1000);
        const noise_tracker::Summary summary = noise_tracker::Summarise(places, kRate);
        EXPECT_EQ(summary.windows, 36);
        EXPECT_EQ(summary.silent, c.silent);
        EXPECT_EQ(summary.jumps, c.jumps);
        if (c.silent == 0 && !places.empty()) {
            const noise_tracker::Place& first = places.front();
            EXPECT_TRUE(first.heard);
            if (first.heard) {
                EXPECT_NEAR(double(first.heardFrame) - first.expectedFrame, c.firstOffsetMs * 48.0, 0.5);
            }
        }
    }
}

} // namespace
