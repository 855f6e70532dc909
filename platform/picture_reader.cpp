#include "platform/picture_reader.h"

#include "platform/gif_header.h"
#include "platform/jpeg_header.h"
#include "platform/paths.h"
#include "platform/png_reader.h"

#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A progressive JPEG's coefficients beyond this are refused, whatever size it is read at.
constexpr int64_t kMaxCoefficientBytes = int64_t(1) << 30;
// What Qt's JPEG reader may hold of a picture reduced by the decoder's own scaling.
constexpr int64_t kMaxJpegDecodeBytes = int64_t(128) << 20;
// libjpeg's rows and tables, libpng's and zlib's state, Qt's reader: beside the pictures.
constexpr int64_t kDecoderStateBytes = int64_t(2) << 20;

// The memory of the readings in progress in the process: a reading waits until what it will
// hold fits beside the others (or no other runs), so that readers on several threads never hold
// much more than one large reading together.
class CReadingMemory {
public:
    // False when the stop was asked for while it waited.
    static bool Acquire(int64_t bytes, const std::stop_token& stop)
    {
        Gate& gate = Instance();
        std::unique_lock lock(gate.mutex);
        if (!gate.freed.wait(
                lock, stop, [&] { return gate.inUse == 0 || gate.inUse + bytes <= kMaxPictureReadBytes; }))
            return false;
        gate.inUse += bytes;
        return true;
    }
    static void Release(int64_t bytes)
    {
        Gate& gate = Instance();
        {
            const std::lock_guard lock(gate.mutex);
            gate.inUse -= bytes;
        }
        gate.freed.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable_any freed;
        int64_t inUse = 0;
    };
    static Gate& Instance()
    {
        static Gate gate;
        return gate;
    }
};

// Holds a reading's memory in the process for its lifetime.
class CHeldMemory {
public:
    CHeldMemory(int64_t bytes, const std::stop_token& stop)
        : m_bytes(CReadingMemory::Acquire(bytes, stop) ? bytes : -1)
    {
    }
    ~CHeldMemory()
    {
        if (m_bytes >= 0)
            CReadingMemory::Release(m_bytes);
    }
    CHeldMemory(const CHeldMemory&) = delete;
    CHeldMemory& operator=(const CHeldMemory&) = delete;
    bool IsHeld() const { return m_bytes >= 0; }

private:
    int64_t m_bytes;
};

// A device whose reads fail once its reader is told to stop.
class CStoppableReads final : public QIODevice {
public:
    CStoppableReads(QIODevice& device, std::stop_token stop)
        : m_device(device)
        , m_stop(std::move(stop))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QIODevice::seek(device.pos());
    }
    ~CStoppableReads() override { close(); }
    CStoppableReads(const CStoppableReads&) = delete;
    CStoppableReads& operator=(const CStoppableReads&) = delete;

    bool isSequential() const override { return m_device.isSequential(); }
    qint64 size() const override { return m_device.size(); }
    bool seek(qint64 position) override { return m_device.seek(position) && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        return m_stop.stop_requested() ? -1 : m_device.read(data, maxSize);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_device;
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

int64_t RgbaBytes(QSize size)
{
    return PixelsOf(size) * 4;
}

// Qt refuses to make a picture larger than its allocation limit; the readings here decide their
// memory themselves (kMaxPictureReadBytes), so the limit is raised to it once.
void RaiseQtAllocationLimit()
{
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(int(kMaxPictureReadBytes >> 20)); });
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

// What Qt's JPEG reader holds while it decodes to the size asked: a reduction by 1 is scaled
// line by line into that size; any other is decoded whole at k/8 and then scaled.
int64_t JpegDecodeBytes(QSize stored, QSize request)
{
    const int denominator = DctDenominator(stored, request);
    return RgbaBytes(request)
        + (denominator == 1 ? 0 : RgbaBytes(DctReduced(stored, DctEighths(denominator))));
}

// The size to ask Qt's JPEG reader for, so that what it holds while decoding stays within
// kMaxJpegDecodeBytes: when the reduced picture would not, a stronger reduction is asked (the
// picture comes out smaller than asked); nothing when not even an eighth fits.
std::optional<QSize> JpegRequest(QSize stored, QSize wanted)
{
    const int denominator = DctDenominator(stored, wanted);
    if (RgbaBytes(wanted) > kMaxJpegDecodeBytes)
        return std::nullopt;
    if (denominator == 1 || RgbaBytes(DctReduced(stored, DctEighths(denominator))) <= kMaxJpegDecodeBytes)
        return wanted;
    for (const int stronger : { 4, 8 }) {
        if (stronger <= denominator
            || RgbaBytes(DctReduced(stored, DctEighths(stronger))) > kMaxJpegDecodeBytes)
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

bool SidesWithinBounds(QSize size)
{
    return size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide
        && PixelsOf(size) <= kMaxPicturePixels;
}

// Whether a reading of the cost may go on: nothing when it may, else why not.
std::optional<ScaledPicture::Result> Admit(const PictureReadCost& cost, const PictureReadOptions& options)
{
    if (cost.peakBytes > kMaxPictureReadBytes)
        return ScaledPicture::Result::TooLarge;
    if (options.admit && !options.admit(cost))
        return ScaledPicture::Result::NotAdmitted;
    return std::nullopt;
}

ScaledPicture ReadPng(QIODevice& device,
    const PngHeaderInfo& png,
    const PictureBoundFor& boundFor,
    const PictureReadOptions& options)
{
    if (!SidesWithinBounds(png.size))
        return Failed(ScaledPicture::Result::TooLarge, png.size);
    PictureReadCost cost;
    cost.fullSize = png.size;
    cost.readSize = ScaledPictureSize(png.size, boundFor(png.size), options.fit);
    cost.keptBytes = RgbaBytes(cost.readSize);
    cost.peakBytes = PngReadBytes(png, cost.readSize);
    if (const auto refused = Admit(cost, options))
        return Failed(*refused, png.size);
    const CHeldMemory held(cost.peakBytes, options.stop);
    if (!held.IsHeld())
        return Failed(ScaledPicture::Result::Unreadable, png.size);
    ScaledPicture read;
    read.fullSize = png.size;
    read.picture = ReadPngScaled(device, cost.readSize, options.stop);
    read.result = read.picture.isNull() ? ScaledPicture::Result::Unreadable : ScaledPicture::Result::Read;
    return read;
}

// The formats Qt reads here; PNG is read by our own reader.
enum class QtFormat { None, Jpeg, Bmp, Gif };

ScaledPicture ReadWithQt(
    QIODevice& device, const PictureBoundFor& boundFor, const PictureReadOptions& options)
{
    // The content decides the format, whatever the name says (a JPEG named .png).
    const JpegHeader jpegHeader = ReadJpegHeader(device);
    const GifHeader gifHeader = ReadGifHeader(device);
    QtFormat format = QtFormat::None;
    if (jpegHeader.kind == JpegHeader::Kind::Picture)
        format = QtFormat::Jpeg;
    else if (gifHeader.isGif && !gifHeader.DecodedSize().isEmpty())
        format = QtFormat::Gif;
    else if (device.peek(2) == "BM")
        format = QtFormat::Bmp;
    if (format == QtFormat::None)
        return Failed(ScaledPicture::Result::Unreadable);
    static const char* const kNames[] = { "", "jpeg", "bmp", "gif" };
    QImageReader reader(&device, kNames[int(format)]);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // A GIF's picture is its logical screen, whatever size its first frame says.
    const QSize stored = format == QtFormat::Gif ? gifHeader.DecodedSize() : reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return Failed(ScaledPicture::Result::Unreadable);
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    const QSize fullSize = turned ? stored.transposed() : stored;
    if (!SidesWithinBounds(stored))
        return Failed(ScaledPicture::Result::TooLarge, fullSize);
    PictureReadCost cost;
    cost.fullSize = fullSize;
    cost.readSize = ScaledPictureSize(fullSize, boundFor(fullSize), options.fit);
    const QSize wantedStored = turned ? cost.readSize.transposed() : cost.readSize;
    QSize request = wantedStored;
    if (format == QtFormat::Jpeg) {
        const std::optional<QSize> fitting = JpegRequest(stored, wantedStored);
        if (!fitting || jpegHeader.coefficientBytes > kMaxCoefficientBytes)
            return Failed(ScaledPicture::Result::TooLarge, fullSize);
        request = *fitting;
        cost.readSize = turned ? request.transposed() : request;
        cost.keptBytes = RgbaBytes(request);
        // The picture converted to RGBA by a caller needs no copy of its own: a JPEG comes as
        // 32-bit pixels, turned into RGBA in place.
        cost.peakBytes = jpegHeader.coefficientBytes + JpegDecodeBytes(stored, request) + kDecoderStateBytes;
    } else {
        // Read whole, then scaled, and the scaled one perhaps converted to RGBA by the caller.
        cost.keptBytes = RgbaBytes(request);
        cost.peakBytes = RgbaBytes(stored) + 2 * cost.keptBytes + kDecoderStateBytes;
    }
    if (const auto refused = Admit(cost, options))
        return Failed(*refused, fullSize);
    const CHeldMemory held(cost.peakBytes, options.stop);
    if (!held.IsHeld())
        return Failed(ScaledPicture::Result::Unreadable, fullSize);
    RaiseQtAllocationLimit();
    ScaledPicture read;
    if (format == QtFormat::Jpeg) {
        if (request != stored)
            reader.setScaledSize(request);
        read.fullSize = fullSize;
        read.picture = reader.read();
    } else if (reader.read(&read.picture)) {
        // What was decoded is the picture, whatever the header said: scaled from there.
        read.fullSize = read.picture.size();
        const QSize wanted = ScaledPictureSize(read.fullSize, boundFor(read.fullSize), options.fit);
        if (wanted != read.fullSize && RgbaBytes(wanted) <= cost.keptBytes)
            read.picture = read.picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else if (wanted != read.fullSize)
            read.picture = QImage();
    }
    read.result = read.picture.isNull() ? ScaledPicture::Result::Unreadable : ScaledPicture::Result::Read;
    return read;
}

ScaledPicture ReadFromDevice(
    QIODevice& device, const PictureBoundFor& boundFor, const PictureReadOptions& options)
{
    // A reading that cannot get its memory is this file's failure.
    try {
        if (PngHeaderInfo png; PeekPngHeader(device, &png))
            return ReadPng(device, png, boundFor, options);
        return ReadWithQt(device, boundFor, options);
    } catch (const std::bad_alloc&) {
        return Failed(ScaledPicture::Result::Unreadable);
    }
}

} // namespace

QSize ScaledPictureSize(QSize fullSize, QSize bound, PictureFit fit)
{
    if (fullSize.isEmpty() || bound.isEmpty())
        return fullSize;
    const int64_t fullWidth = fullSize.width();
    const int64_t fullHeight = fullSize.height();
    // The width that goes with the bound's height, or the height that goes with its width.
    const int64_t widthForHeight = bound.height() * fullWidth / fullHeight;
    const bool byHeight
        = fit == PictureFit::Inside ? widthForHeight <= bound.width() : widthForHeight >= bound.width();
    const int64_t width = byHeight ? widthForHeight : bound.width();
    const int64_t height = byHeight ? bound.height() : bound.width() * fullHeight / fullWidth;
    // Never enlarged; a side that would come out under a pixel (a strip) keeps one.
    if (width >= fullWidth && height >= fullHeight)
        return fullSize;
    return QSize(
        int(std::clamp<int64_t>(width, 1, fullWidth)), int(std::clamp<int64_t>(height, 1, fullHeight)));
}

ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit)
{
    PictureReadOptions options;
    options.fit = fit;
    return ReadScaledPicture(
        path, [bound](QSize) { return bound; }, options);
}

ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit, std::stop_token stop)
{
    PictureReadOptions options;
    options.fit = fit;
    options.stop = std::move(stop);
    return ReadScaledPicture(
        path, [bound](QSize) { return bound; }, options);
}

ScaledPicture ReadScaledPicture(
    const QString& path, const PictureBoundFor& boundFor, const PictureReadOptions& options)
{
    RunReadHook(path, options.stop);
    QFile file;
    if (options.stop.stop_requested() || !OpenPictureFile(file, path))
        return Failed(ScaledPicture::Result::Unreadable);
    return ReadScaledPicture(file, boundFor, options);
}

ScaledPicture ReadScaledPicture(QIODevice& device, QSize bound, PictureFit fit)
{
    PictureReadOptions options;
    options.fit = fit;
    return ReadScaledPicture(
        device, [bound](QSize) { return bound; }, options);
}

ScaledPicture ReadScaledPicture(
    QIODevice& device, const PictureBoundFor& boundFor, const PictureReadOptions& options)
{
    if (!options.stop.stop_possible())
        return ReadFromDevice(device, boundFor, options);
    CStoppableReads stoppable(device, options.stop);
    ScaledPicture read = ReadFromDevice(stoppable, boundFor, options);
    // A decoder that met the failing reads may have made a picture of what it had.
    if (options.stop.stop_requested())
        return Failed(ScaledPicture::Result::Unreadable, read.fullSize);
    return read;
}

void SetPictureReadHookForTests(PictureReadHook hook)
{
    const std::lock_guard lock(g_readHookMutex);
    g_readHook = std::move(hook);
}

} // namespace platform
