#include "platform/picture_reader.h"

#include "platform/jpeg_header.h"
#include "platform/paths.h"
#include "platform/png_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A progressive JPEG holds the coefficients of its whole picture while it is decoded, whatever
// size it is read at (some 3 bytes a pixel): one that would hold more than this is refused, and
// those above a quarter of it are decoded one at a time in the process, so that readers on
// several threads never hold much more than this for them together.
constexpr int64_t kMaxCoefficientBytes = int64_t(1) << 30;
constexpr int64_t kLargeCoefficientBytes = kMaxCoefficientBytes / 4;

// Held while a large progressive JPEG is decoded.
class CLargeDecode {
public:
    explicit CLargeDecode(bool large)
        : m_large(large)
    {
        if (!m_large)
            return;
        std::unique_lock lock(Mutex());
        Freed().wait(lock, [] { return !Busy(); });
        Busy() = true;
    }
    ~CLargeDecode()
    {
        if (!m_large)
            return;
        {
            const std::lock_guard lock(Mutex());
            Busy() = false;
        }
        Freed().notify_one();
    }
    CLargeDecode(const CLargeDecode&) = delete;
    CLargeDecode& operator=(const CLargeDecode&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::condition_variable& Freed()
    {
        static std::condition_variable freed;
        return freed;
    }
    static bool& Busy()
    {
        static bool busy = false;
        return busy;
    }
    bool m_large;
};

// A file read through a device whose reads fail once its reader is told to stop.
class CStoppableReads final : public QIODevice {
public:
    CStoppableReads(QFile& file, std::stop_token stop)
        : m_file(file)
        , m_stop(std::move(stop))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~CStoppableReads() override { close(); }
    CStoppableReads(const CStoppableReads&) = delete;
    CStoppableReads& operator=(const CStoppableReads&) = delete;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 position) override { return m_file.seek(position) && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        return m_stop.stop_requested() ? -1 : m_file.read(data, maxSize);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& m_file;
    std::stop_token m_stop;
};

std::mutex g_readHookMutex;
PictureReadHook g_readHook;

void RunReadHook(const QString& path, const std::stop_token& stop)
{
    PictureReadHook hook;
    {
        const std::lock_guard lock(g_readHookMutex);
        hook = g_readHook;
    }
    if (hook)
        hook(path, stop);
}

// Only a regular file is read, checked on the opened file: a pipe or a device named as a picture
// would hold the reader for good. A link is read where it leads.
bool OpenPictureFile(QFile& file, const QString& path)
{
    const int fd = OpenRegularFileForReading(path, LinkHandling::Follow);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

int64_t PixelsOf(QSize size)
{
    return int64_t(size.width()) * size.height();
}

int64_t AllocationLimitBytes()
{
    return int64_t(QImageReader::allocationLimit()) * 1024 * 1024;
}

// libjpeg reduces by a whole fraction k/8: Qt asks it for 1/d, d = the reduction to the size
// asked for (at most 8), and libjpeg gives the smallest k/8 not below it.
int DctEighths(int denominator)
{
    return (8 + denominator - 1) / denominator;
}

int DctDenominator(QSize stored, QSize asked)
{
    const double across = double(stored.width()) / asked.width();
    const double down = double(stored.height()) / asked.height();
    return std::clamp(int(std::min(across, down)), 1, 8);
}

QSize DctReduced(QSize stored, int eighths)
{
    return QSize(
        int((int64_t(stored.width()) * eighths + 7) / 8), int((int64_t(stored.height()) * eighths + 7) / 8));
}

// The size to ask Qt's JPEG reader for, so that what it holds while decoding fits its limit:
// a reduction by 1 is scaled line by line into the size asked; any other is decoded whole at
// k/8 and then scaled. When the reduced picture would not fit, a stronger reduction is asked
// (the picture comes out smaller than asked); nothing when not even an eighth fits.
std::optional<QSize> JpegRequest(QSize stored, QSize wanted)
{
    const int64_t limit = AllocationLimitBytes();
    const int denominator = DctDenominator(stored, wanted);
    if (PixelsOf(wanted) * 4 > limit)
        return std::nullopt;
    if (denominator == 1 || PixelsOf(DctReduced(stored, DctEighths(denominator))) * 4 <= limit)
        return wanted;
    for (const int stronger : { 4, 8 }) {
        if (stronger <= denominator || PixelsOf(DctReduced(stored, DctEighths(stronger))) * 4 > limit)
            continue;
        return QSize(std::max(stored.width() / stronger, 1), std::max(stored.height() / stronger, 1));
    }
    return std::nullopt;
}

ScaledPicture Failed(ScaledPicture::Result result, QSize fullSize = {})
{
    ScaledPicture failed;
    failed.result = result;
    failed.fullSize = fullSize;
    return failed;
}

ScaledPicture ReadPng(QIODevice& device, QSize stored, const PictureBoundFor& boundFor, PictureFit fit)
{
    if (PixelsOf(stored) > kMaxPicturePixels)
        return Failed(ScaledPicture::Result::TooLarge, stored);
    ScaledPicture read;
    read.fullSize = stored;
    read.picture = ReadPngScaled(device, ScaledPictureSize(stored, boundFor(stored), fit));
    read.result = read.picture.isNull() ? ScaledPicture::Result::Unreadable : ScaledPicture::Result::Read;
    return read;
}

} // namespace

QSize ScaledPictureSize(QSize fullSize, QSize bound, PictureFit fit)
{
    if (fullSize.isEmpty() || bound.isEmpty())
        return fullSize;
    QSize scaled = fullSize.scaled(
        bound, fit == PictureFit::Inside ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    scaled = scaled.expandedTo(QSize(1, 1));
    if (scaled.width() >= fullSize.width() || scaled.height() >= fullSize.height())
        return fullSize;
    return scaled;
}

ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit)
{
    RunReadHook(path, std::stop_token());
    QFile file;
    if (!OpenPictureFile(file, path))
        return Failed(ScaledPicture::Result::Unreadable);
    return ReadScaledPicture(file, path, bound, fit);
}

ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit, std::stop_token stop)
{
    RunReadHook(path, stop);
    QFile file;
    if (stop.stop_requested() || !OpenPictureFile(file, path))
        return Failed(ScaledPicture::Result::Unreadable);
    CStoppableReads device(file, stop);
    ScaledPicture read = ReadScaledPicture(device, path, bound, fit);
    // A decoder that met the failing reads may have made a picture of what it had.
    return stop.stop_requested() ? Failed(ScaledPicture::Result::Unreadable) : read;
}

void SetPictureReadHookForTests(PictureReadHook hook)
{
    const std::lock_guard lock(g_readHookMutex);
    g_readHook = std::move(hook);
}

ScaledPicture ReadScaledPicture(QIODevice& device, const QString& nameForFormat, QSize bound, PictureFit fit)
{
    return ReadScaledPicture(
        device, nameForFormat, [bound](QSize) { return bound; }, fit);
}

ScaledPicture ReadScaledPicture(
    QIODevice& device, const QString& nameForFormat, const PictureBoundFor& boundFor, PictureFit fit)
{
    if (QSize stored; PeekPngSize(device, &stored))
        return ReadPng(device, stored, boundFor, fit);
    const int64_t coefficients = ProgressiveJpegCoefficientBytes(device);
    const qint64 start = device.pos();
    // The name's suffix is the first guess at the format; when the content is not of that format
    // (a JPEG named .png), the content decides.
    QImageReader reader(&device, QFileInfo(nameForFormat).suffix().toLower().toLatin1());
    if (!reader.canRead()) {
        device.seek(start);
        reader.setDecideFormatFromContent(true);
        reader.setDevice(&device);
    }
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return Failed(ScaledPicture::Result::Unreadable);
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    const QSize fullSize = turned ? stored.transposed() : stored;
    if (PixelsOf(stored) > kMaxPicturePixels)
        return Failed(ScaledPicture::Result::TooLarge, fullSize);
    const QSize wanted = ScaledPictureSize(fullSize, boundFor(fullSize), fit);
    const QSize wantedStored = turned ? wanted.transposed() : wanted;
    QSize request = wantedStored;
    const bool jpeg = reader.format() == "jpeg" || reader.format() == "jpg";
    if (jpeg) {
        const std::optional<QSize> fitting = JpegRequest(stored, wantedStored);
        if (!fitting || coefficients > kMaxCoefficientBytes)
            return Failed(ScaledPicture::Result::TooLarge, fullSize);
        request = *fitting;
    }
    if (request != stored)
        reader.setScaledSize(request);
    ScaledPicture read;
    read.fullSize = fullSize;
    const CLargeDecode gate(jpeg && coefficients > kLargeCoefficientBytes);
    read.picture = reader.read();
    read.result = read.picture.isNull() ? ScaledPicture::Result::Unreadable : ScaledPicture::Result::Read;
    return read;
}

} // namespace platform
