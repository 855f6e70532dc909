#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// Small media files made for the tests in a temporary folder.
namespace media_fixtures {

// Runs the ffmpeg command with the arguments (quiet, overwriting); false when it fails or does
// not end within a minute.
bool RunFfmpeg(const QStringList& arguments);

// A movie of `frames` frames at `rate` frames a second ("30", "30000/1001") whose frame n is an even grey of
// luma 16 + 3n, so that a pixel tells which frame was shown. `codecArguments` pick the codec and time base.
bool MakeGreyRampMovie(
    const QString& path, const QString& rate, int frames, const QStringList& codecArguments);

// Luma 16 + 3n as the grey (0..255) an RGB picture shows for frame n.
int GreyOfFrame(int frame);

// A 16-bit mono PCM wave file of exactly `samples` samples at `rate` samples per second.
bool MakePcmWav(const QString& path, int rate, int samples);

// ffprobe (beside ffmpeg) run with the arguments (quiet): its standard output, empty when it fails.
QString RunFfprobe(const QStringList& arguments);

// Movies of 5 s of black 64 x 48 video at 25 frames a second with a white flash from 1.0 s to
// 1.12 s of the video's own time, and 6 s of a 1 kHz tone, whose picture and sound start apart:
// the video a second after the sound (an empty edit first, as cameras and editors write) in
// .mp4 and .mov, the sound a second after the video, and an edit list that starts the video
// inside its first group of frames (a cut without re-encoding). Each with the time of its flash
// from the file's start, which FFmpeg's reading (media_probe.h) must agree with.
struct FlashMovie {
    QString path;
    double flashSeconds = 0.0;
};
std::vector<FlashMovie> MakeFlashMovies(const QString& folder);

// A 1080i movie coded as fields, top field first (H.264, 25 frames a second of 50 fields, 0.8 s):
// a white bar 200 pixels wide moving right over black at 800 pixels a second, so that the two
// fields of a frame put its edges 16 pixels apart; at 0.4 s the top field's bar spans 320 to 519.
bool MakeInterlacedMovie(const QString& path);

// How many pixels of the picture are comb teeth: a row that differs from both rows next to it by
// more than 100 levels while those two agree within 30 (two fields of another time woven).
int CombedPixels(const QImage& picture);

} // namespace media_fixtures
