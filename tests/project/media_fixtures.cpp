/*
 * Builds the small media files the tests compare against and the checks that read them back. Most
 * fixtures run the ffmpeg binary at KALEIDRA_FFMPEG_PATH through RunFfmpeg, with lavfi sources
 * generating picture and tone, while MakePcmWav writes its wave bytes directly. GreyOfFrame turns
 * a decoded pixel back into a frame number, and CombedPixels counts interlace teeth in a picture.
 */
#include "media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace media_fixtures {

bool RunFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KALEIDRA_FFMPEG_PATH),
        QStringList { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" } + arguments);
    // After a minute the process is killed and waited for again, so it has ended before returning;
    // a timeout counts as failure just like a crash or a nonzero exit.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool MakeGreyRampMovie(
    const QString& path, const QString& rate, int frames, const QStringList& codecArguments)
{
    // geq sets every pixel's luma to 16 + 3N, where N is the frame number, with neutral chroma
    // 128, so each frame is a flat grey; the black colour source only supplies size and rate.
    const auto source = QStringLiteral("color=c=black:s=64x48:r=%1,format=yuv420p,"
                                       "geq=lum='16+3*N':cb=128:cr=128")
                            .arg(rate);
    return RunFfmpeg(QStringList { "-f", "lavfi", "-i", source, "-frames:v", QString::number(frames) }
        + codecArguments + QStringList { path });
}

int GreyOfFrame(int frame)
{
    const int luma = 16 + 3 * frame;
    // Maps the video range 16..235 onto 0..255: frame 10 has luma 46, and 30 × 255 / 219 = 34.9
    // rounds to 35.
    return int(std::lround((luma - 16) * 255.0 / 219.0));
}

bool MakePcmWav(const QString& path, int rate, int samples)
{
    QByteArray wav;
    auto put32 = [&wav](uint32_t value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    auto put16 = [&wav](uint16_t value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    // Each 16-bit mono sample takes two bytes; the RIFF size, 36 + dataSize, is the 44-byte header
    // less its first 8 bytes plus the samples, so 100 samples give 200 and 236.
    const uint32_t dataSize = uint32_t(samples) * 2;
    wav.append("RIFF");
    put32(36 + dataSize);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(uint32_t(rate));
    put32(uint32_t(rate) * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(dataSize);
    for (int i = 0; i < samples; ++i)
        put16(uint16_t(int16_t(8000 * std::sin(i * 0.05))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

QString RunFfprobe(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString ffprobe = QFileInfo(QStringLiteral(KALEIDRA_FFMPEG_PATH)).dir().filePath("ffprobe");
    process.start(ffprobe, QStringList { "-hide_banner", "-loglevel", "error" } + arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // Only a clean zero exit returns output; a failure or timeout gives an empty string, which
    // callers read as failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

namespace {

// The arguments that mux the flash movie's picture (input `video`) with a tone (input `sound`)
// into `path`.
QStringList FlashMovieOutput(int sound, int video, const QString& path)
{
    return { "-map", QStringLiteral("%1:a").arg(sound), "-map", QStringLiteral("%1:v").arg(video), "-c:v",
        "copy", "-c:a", "aac", path };
}

} // namespace

std::vector<FlashMovie> MakeFlashMovies(const QString& folder)
{
    const std::vector<FlashMovie> movies { { folder + "/late.mp4", 2.0 }, { folder + "/late.mov", 2.0 },
        { folder + "/sound_late.mp4", 1.0 }, { folder + "/cut.mp4", 0.68 } };
    // The picture is coded once, and each movie copies it: every run of ffmpeg costs seconds on
    // a loaded machine.
    QTemporaryDir temporary;
    const QString video = temporary.filePath("video.mp4");
    if (!temporary.isValid()
        || !RunFfmpeg({ "-f", "lavfi", "-i",
            "color=c=black:s=64x48:r=25:d=5,format=yuv420p,"
            "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1,1.1)'",
            "-c:v", "libx264", "-g", "25", "-bf", "2", video }))
        return {};
    // The video a second after the sound (inputs 0 and 1), in .mp4 and .mov; the sound a second
    // after the video (inputs 2 and 3).
    const QString tone = QStringLiteral("sine=frequency=1000:duration=6");
    // -itsoffset applies to the next input only: tone 0 and video 1 are shifted by 0 and 1 s, and
    // tone 2 and video 3 by 1 and 0 s. A flash at 1.0 s of the video therefore lands at 2.0 s in
    // late.mp4 and at 1.0 s in sound_late.mp4.
    const QStringList inputs { "-itsoffset", "0", "-f", "lavfi", "-i", tone, "-itsoffset", "1", "-i", video,
        "-itsoffset", "1", "-f", "lavfi", "-i", tone, "-itsoffset", "0", "-i", video };
    // All three muxes share one ffmpeg call; the cut then input-seeks 1.3 s into late.mp4 with
    // stream copy, so it needs the first movie to exist already.
    if (!RunFfmpeg(inputs + FlashMovieOutput(0, 1, movies[0].path) + FlashMovieOutput(0, 1, movies[1].path)
            + FlashMovieOutput(2, 3, movies[2].path))
        || !RunFfmpeg({ "-ss", "1.3", "-i", movies[0].path, "-c", "copy", movies[3].path }))
        return {};
    return movies;
}

bool MakeInterlacedMovie(const QString& path)
{
    return RunFfmpeg({ "-f", "lavfi", "-i",
        "color=c=black:s=1920x1080:r=50:d=0.8[background];color=c=white:s=200x1080:r=50[bar];"
        "[background][bar]overlay=x='t*800':y=0:shortest=1,format=yuv420p,interlace=scan=tff:lowpass=0",
        "-c:v", "libx264", "-flags", "+ildct+ilme", "-top", "1", "-preset", "ultrafast", "-qp", "10", path });
}

int CombedPixels(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    int combed = 0;
    for (int y = 1; y + 1 < grey.height(); ++y) {
        const uchar* above = grey.constScanLine(y - 1);
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(y + 1);
        for (int x = 0; x < grey.width(); ++x) {
            const int up = std::abs(row[x] - above[x]);
            const int down = std::abs(row[x] - below[x]);
            // A row of 255 between two rows of 0 scores up 255 and down 255 while its neighbours
            // agree exactly, so it counts; where the rows above and below differ, it does not.
            combed += up > 100 && down > 100 && std::abs(above[x] - below[x]) <= 30;
        }
    }
    return combed;
}

} // namespace media_fixtures
