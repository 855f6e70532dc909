#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Follows which place of a noise file is heard in a recording of it: every window of 25 ms of
// the recording is cross-correlated with the file around where it should be, so the place heard
// is known to the sample, and a skip, a repeat or a drift of the sound shows as a change of the
// place against the clock. Noise matches only itself, so a wrong place cannot pass. The file is
// read at the recording's rate (the output's), so places count frames of that rate.
namespace noise_tracker {

constexpr int64_t kWindowUs = 25'000;
// A resampling correction of at most 0.5 % moves the place by 0.125 ms in a window; more than
// this is a jump (a skip or a repeat): 8 frames at 48 kHz.
constexpr double kJumpUs = 1e6 / 6000.0;

int WindowFrames(int rate);
double JumpFrames(int rate);

// White noise of the length at the rate, low-passed (the same on every channel; with `leftOnly`
// silent on the right) as 16-bit WAV.
bool MakeNoise(const QString& path, double seconds, int rate, int channels, bool leftOnly = false);
// The first channel of a sound file (anything ffmpeg reads) as 16-bit samples at the rate.
std::vector<int16_t> ReadLeftChannel(const QString& path, int rate);

struct Place {
    int64_t recordedFrame = 0; // the window's first frame in the recording
    double expectedFrame = 0.0; // the file's frame the clock asked for there
    bool heard = false; // a place of the file matched (otherwise silence or no match)
    // The file's frame heard there: before its first frame where the window begins before the
    // sound does (a start heard a little late).
    int64_t heardFrame = 0;
    double match = 0.0; // normalised correlation of the best place
};

// `expected(recordedFrame)`: the file's frame the clock asks for at that frame of the recording
// (negative where nothing should play). Each window is searched within 2 ms of where the window
// before went on to, or, for the first and after one that matched nothing, within
// `reachFrames` of the place asked for. The recording is stereo at `rate`, the file read at it.
std::vector<Place> Track(const std::vector<int16_t>& recording,
    const std::vector<int16_t>& file,
    int rate,
    const std::function<double(int64_t)>& expected,
    int64_t fromFrame,
    int64_t toFrame,
    int reachFrames);

struct Summary {
    int windows = 0;
    int silent = 0; // windows where the sound should play but no place matched
    int jumps = 0; // places more than JumpFrames off where the one before went on to
    double largestJumpMs = 0.0;
    std::vector<double> offsetsMs; // heard minus asked for, per matched window
    double Percentile(double p) const;
};
Summary Summarise(const std::vector<Place>& places, int rate);

} // namespace noise_tracker
