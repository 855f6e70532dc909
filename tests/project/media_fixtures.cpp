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
    const auto source = QStringLiteral("color=c=black:s=64x48:r=%1,format=yuv420p,"
                                       "geq=lum='16+3*N':cb=128:cr=128")
                            .arg(rate);
    return RunFfmpeg(QStringList { "-f", "lavfi", "-i", source, "-frames:v", QString::number(frames) }
        + codecArguments + QStringList { path });
}

int GreyOfFrame(int frame)
{
    const int luma = 16 + 3 * frame;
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
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

ProbedFile Probe(const QString& path)
{
    ProbedFile probed;
    const QStringList format = RunFfprobe(
        { "-show_entries", "format=start_time,duration", "-of", "default=noprint_wrappers=1:nokey=1", path })
                                   .split(u'\n', Qt::SkipEmptyParts);
    if (format.size() != 2)
        return probed;
    probed.startTime = format[0].toDouble();
    probed.duration = format[1].toDouble();
    const QStringList size = RunFfprobe(
        { "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", path })
                                 .trimmed()
                                 .split(u',');
    if (size.size() == 2)
        probed.size = QSize(size[0].toInt(), size[1].toInt());
    return probed;
}

double ProbedFlashTime(const QString& path)
{
    // The lavfi movie source names its file in filter syntax, quoted (the tests' paths hold no
    // quote).
    if (path.contains(u'\''))
        return -1.0;
    const QStringList frames
        = RunFfprobe({ "-f", "lavfi", QStringLiteral("movie='%1',signalstats").arg(path), "-show_entries",
                         "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0" })
              .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& frame : frames) {
        const QStringList values = frame.split(u',');
        if (values.size() == 2 && values[1].toDouble() > 128.0)
            return values[0].toDouble() - Probe(path).startTime;
    }
    return -1.0;
}

double ProbedSoundEnd(const QString& path)
{
    const QStringList packets = RunFfprobe({ "-select_streams", "a:0", "-show_entries",
                                               "packet=pts_time,duration_time", "-of", "csv=p=0", path })
                                    .split(u'\n', Qt::SkipEmptyParts);
    double end = -1.0;
    for (const QString& packet : packets) {
        const QStringList values = packet.split(u',');
        if (values.size() == 2)
            end = std::max(end, values[0].toDouble() + values[1].toDouble());
    }
    return end < 0 ? end : end - Probe(path).startTime;
}

namespace {

// The video starts `videoDelay` after the sound, or with a negative delay the sound after the
// video.
bool MakeFlashMovie(const QString& path, double videoDelay)
{
    QTemporaryDir folder;
    const QString video = folder.filePath("video.mp4");
    if (!folder.isValid()
        || !RunFfmpeg({ "-f", "lavfi", "-i",
            "color=c=black:s=64x48:r=25:d=5,format=yuv420p,"
            "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1,1.1)'",
            "-c:v", "libx264", "-g", "25", "-bf", "2", video }))
        return false;
    const QString videoOffset = QString::number(std::max(videoDelay, 0.0));
    const QString soundOffset = QString::number(std::max(-videoDelay, 0.0));
    return RunFfmpeg(
        { "-itsoffset", soundOffset, "-f", "lavfi", "-i", "sine=frequency=1000:duration=6", "-itsoffset",
            videoOffset, "-i", video, "-map", "0:a", "-map", "1:v", "-c:v", "copy", "-c:a", "aac", path });
}

} // namespace

std::vector<FlashMovie> MakeFlashMovies(const QString& folder)
{
    const std::vector<FlashMovie> movies { { folder + "/late.mp4", 2.0 }, { folder + "/late.mov", 2.0 },
        { folder + "/sound_late.mp4", 1.0 }, { folder + "/cut.mp4", 0.68 } };
    if (!MakeFlashMovie(movies[0].path, 1.0) || !MakeFlashMovie(movies[1].path, 1.0)
        || !MakeFlashMovie(movies[2].path, -1.0)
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
            combed += up > 100 && down > 100 && std::abs(above[x] - below[x]) <= 30;
        }
    }
    return combed;
}

} // namespace media_fixtures
