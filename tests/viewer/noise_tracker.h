#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Follows which place of a noise file is heard in a recording of it: every window of 25 ms of
// the recording is cross-correlated with the file around where it should be, so the place heard
// is known to the sample, and a skip, a repeat or a drift of the sound shows as a change of the
// place against the clock. Noise matches only itself, so a wrong place cannot pass.
namespace noise_tracker {

constexpr int kWindowFrames = 1200; // 25 ms at 48 kHz
// A resampling correction of at most 0.5 % moves the place by 6 frames in a window; more is a
// jump (a skip or a repeat).
constexpr double kJumpFrames = 8.0;

// White noise of the length (48 kHz stereo WAV, the same on both channels).
bool MakeNoise(const QString& path, double seconds, bool leftOnly = false);
// The left channel of a 48 kHz stereo WAV (or anything ffmpeg reads) as 16-bit samples.
std::vector<int16_t> ReadLeftChannel(const QString& path);

struct Place {
    int64_t recordedFrame = 0; // the window's first frame in the recording
    double expectedFrame = 0.0; // the file's frame the clock asked for there
    int64_t heardFrame = -1; // the file's frame heard there (-1: silence or no match)
    double match = 0.0; // normalised correlation of the best place
};

// `expected(recordedFrame)`: the file's frame the clock asks for at that frame of the recording
// (negative where nothing should play). Each window is searched within `followFrames` of where
// the window before went on to, or, for the first and after one that matched nothing, within
// `reachFrames` of the place asked for.
std::vector<Place> Track(const std::vector<int16_t>& recording,
    const std::vector<int16_t>& file,
    const std::function<double(int64_t)>& expected,
    int64_t fromFrame,
    int64_t toFrame,
    int reachFrames,
    int followFrames = 96);

struct Summary {
    int windows = 0;
    int silent = 0; // windows where the sound should play but no place matched
    int jumps = 0; // places more than kJumpFrames off where the one before went on to
    double largestJumpMs = 0.0;
    std::vector<double> offsetsMs; // heard minus asked for, per matched window
    double Percentile(double p) const;
};
Summary Summarise(const std::vector<Place>& places);

} // namespace noise_tracker
