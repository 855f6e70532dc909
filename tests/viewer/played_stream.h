#pragma once

#include "viewer/movie_stream.h"
#include "viewer/play_clock.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>

// A movie stream driven as the viewer drives it, for the tests of its pace.

// A clock of a looping show standing at the time and playing on from it (or standing there).
CPlayClock LoopingClockAt(int32_t in, int32_t out, int64_t timeUs, bool playing = true);

// Asks the stream for the sequence time, with the show standing, until the frame for it is
// decoded (10 s at most), and gives the frame it shows then.
VideoFramePtr FrameWhenReady(CMovieStream& stream, int64_t sequenceUs);

// 20 s at 30 frames a second, 64 x 48, with B-frames and a key frame every `keys` frames, at a
// quality that keeps its flat greys within a level: frame n shows luma 16 + 3 (n mod 64) in its
// upper half and 16 + 3 (n / 64) in its lower half, so that its pixels tell which frame it is.
bool MakeKeyedMovie(const QString& path, int keys);
// The number a frame of such a movie shows; -1 for none.
int NumberOfKeyedFrame(const VideoFramePtr& frame);

// A show's clock driving a movie stream as the viewer does: a request every 5 ms with the time
// of the wall clock. The decoder is slowed to 8 ms a picture, as a loaded machine decodes 1080p,
// or more, and can be held still, as a stopped process or a slow disk holds it.
class CPlayedStream {
public:
    static constexpr int64_t kFrameUs = 1'000'000 / 30;

    // Opens the movie over its whole length, looping, standing at `fromUs` until its frame is
    // there; the clock starts from there.
    CPlayedStream(const QString& movie, int64_t fromUs, int msPerPicture = 8);

    int64_t ClockUs() const;
    void Jump(int64_t us) { m_baseUs += us; }

    struct Played {
        // How long after the start the shown frame first came within three frames of the clock
        // (-1 when it never did), and the largest lag in the last half second.
        int64_t caughtUpAfter = -1;
        int64_t worstLagAtTheEnd = 0;
        // The longest time one frame stood, and whether the frames shown ever went back.
        int64_t longestStillUs = 0;
        bool wentBack = false;
    };

    // Plays for the time.
    Played Play(int64_t forUs);

    std::atomic<bool> held { false };
    CMovieStream stream;

private:
    int64_t m_baseUs = 0;
    std::chrono::steady_clock::time_point m_started;
};
