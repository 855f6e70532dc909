#pragma once

#include <QSize>
#include <QString>

// What FFmpeg's own reading of a media file finds, read in this process through its libraries
// as ffprobe reads it: the reference the tests hold the program's media code to. (Each run of
// ffprobe cost the tests seconds on a loaded machine.)
namespace media_fixtures {

// The file's start and whole length (seconds) as the container gives them (0 where it does not
// say), and its first video stream's size (empty without one); a negative length when the file
// cannot be read.
struct ProbedFile {
    double startTime = 0.0;
    double duration = -1.0;
    QSize size;
};
ProbedFile Probe(const QString& path);

// Where the file's first video frame whose mean luma is above half (a flash) stands, by the
// decoder's best-effort timestamp as FFmpeg's movie source puts it, in seconds from the file's
// start; negative when no frame is.
double ProbedFlashTime(const QString& path);

// The end of the last packet of the file's first sound, reading the file through, in seconds from
// the file's start; negative when it cannot.
double ProbedSoundEnd(const QString& path);

} // namespace media_fixtures
