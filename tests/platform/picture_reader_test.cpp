// Photos of current cameras (48 to 200 megapixels, 30000 pixels on a side) are read at the size
// they are shown at, in about the memory of what is shown; only a picture that would not fit
// even read at its smallest is refused.
#include "platform/picture_reader.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/process_memory.h"
#include "tests/fixtures/temp_folder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

using platform::PictureFit;
using platform::ReadScaledPicture;
using platform::ScaledPicture;

namespace {

// The cameras' photos, and an interlaced PNG and a progressive JPEG (in several passes).
struct Photo {
    large_pictures::Photo photo;
    bool interlaced = false;
};

std::vector<Photo> Photos()
{
    std::vector<Photo> photos;
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos)
        photos.push_back({ photo });
    photos.push_back({ { "48mp-interlaced.png", { 8000, 6000 }, true }, true });
    photos.push_back({ { "48mp-progressive.jpg", { 8000, 6000 } }, true });
    return photos;
}

class PictureReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<CTempFolder>();
        for (const Photo& photo : Photos()) {
            if (photo.interlaced && photo.photo.png)
                ASSERT_TRUE(large_pictures::WritePng(Path(photo), photo.photo.size, true));
            else if (photo.interlaced)
                ASSERT_TRUE(large_pictures::WriteJpeg(Path(photo), photo.photo.size, true));
            else
                ASSERT_FALSE(large_pictures::WritePhoto(s_folder->Path(), photo.photo).isEmpty());
        }
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    static QString Path(const Photo& photo)
    {
        return s_folder->FilePath(QString::fromLatin1(photo.photo.name));
    }

    static std::unique_ptr<CTempFolder> s_folder;
};

std::unique_ptr<CTempFolder> PictureReaderTest::s_folder;

TEST_F(PictureReaderTest, EveryCameraPhotoIsReadAtTheSizeItIsShownAtInLittleMemory)
{
    // The places that show pictures: the viewer (at most 4096 a side), the item panel's preview,
    // the timeline's thumbnails (a box of another shape, covered).
    struct Place {
        const char* name;
        QSize bound;
        PictureFit fit;
    };
    const Place places[] = {
        { "viewer", { 4096, 4096 }, PictureFit::Inside },
        { "preview", { 220, 124 }, PictureFit::Inside },
        { "thumbnail", { 48, 27 }, PictureFit::Covering },
    };
    for (const Photo& photo : Photos()) {
        const QSize size = photo.photo.size;
        for (const Place& place : places) {
            SCOPED_TRACE(QStringLiteral("%1 for the %2").arg(photo.photo.name, place.name).toStdString());
            const int64_t before = process_memory::StatusBytes("VmRSS");
            ASSERT_TRUE(process_memory::ResetPeak());
            const ScaledPicture read = ReadScaledPicture(Path(photo), place.bound, place.fit);
            const int64_t peak = process_memory::StatusBytes("VmHWM") - before;
            ASSERT_EQ(read.result, ScaledPicture::Result::Read);
            EXPECT_EQ(read.fullSize, size);
            const QSize shown = read.picture.size();
            if (place.fit == PictureFit::Inside) {
                EXPECT_TRUE(shown.width() <= place.bound.width() && shown.height() <= place.bound.height());
                // As large as the place asks, but for a JPEG too large to be held at the eighths
                // nearest to it, which comes one step smaller.
                EXPECT_GE(shown.width() * 2, place.bound.width()) << shown.width();
            } else {
                EXPECT_TRUE(shown.width() >= place.bound.width() && shown.height() >= place.bound.height());
                EXPECT_LE(shown.width(), place.bound.width() * 8);
            }
            // Its shape kept, to the pixel of the side worked out from the other.
            const double aspect = double(size.width()) / size.height();
            EXPECT_LE(std::min(std::abs(shown.width() - shown.height() * aspect),
                          std::abs(shown.height() - shown.width() / aspect)),
                1.0)
                << shown.width() << " x " << shown.height();
            EXPECT_TRUE(large_pictures::ShowsQuadrants(read.picture));
            // Never the photo whole (4 bytes a pixel, hundreds of megabytes): at most what Qt
            // holds of a JPEG reduced by its decoder (its limit, 128 MB) and the picture read; a
            // PNG only the picture read and a row, and for an interlaced one its sums (16 bits
            // for each channel of each pixel).
            const int64_t shownBytes = int64_t(shown.width()) * shown.height() * 4;
            const int64_t allowed = (photo.photo.png ? 0 : int64_t(128) << 20)
                + (photo.interlaced ? 4 : 2) * shownBytes + (int64_t(24) << 20);
            if (process_memory::kPeakIsTheProgramsOwn) {
                EXPECT_LE(peak, allowed) << "peak " << (peak >> 20) << " MB";
            }
        }
    }
}

TEST_F(PictureReaderTest, APhotoTurnedByItsOrientationIsReadUpright)
{
    // A camera held upright stores its picture across and says so in its orientation tag.
    CTempFolder folder;
    QImage stored(64, 32, QImage::Format_RGB32);
    stored.fill(Qt::black);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            stored.setPixelColor(x, y, Qt::white);
    }
    const QString path = folder.FilePath(QStringLiteral("upright.jpg"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(stored));
    // An Exif segment after the start of the picture: a TIFF block whose one entry is the
    // orientation 6 (turn a quarter clockwise).
    const QByteArray exif = QByteArray::fromHex("ffe10022"
                                                "457869660000"
                                                "4d4d002a00000008"
                                                "0001"
                                                "011200030000000100060000"
                                                "00000000");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(bytes.left(2) + exif + bytes.mid(2)), 0);
    file.close();
    const ScaledPicture read = ReadScaledPicture(path, QSize(16, 16), PictureFit::Inside);
    ASSERT_TRUE(read.IsRead());
    EXPECT_EQ(read.fullSize, QSize(32, 64));
    EXPECT_EQ(read.picture.size(), QSize(8, 16));
    // The white corner was top-left; turned a quarter clockwise it is top-right.
    ASSERT_EQ(QImageReader(path).transformation(), QImageIOHandler::TransformationRotate90);
    EXPECT_GT(read.picture.pixelColor(7, 0).lightness(), 100);
    EXPECT_LT(read.picture.pixelColor(0, 15).lightness(), 60);
}

TEST(PictureReader, ADecompressionBombIsRefusedBeforeItIsDecoded)
{
    CTempFolder folder;
    const QString png = folder.FilePath(QStringLiteral("bomb.png"));
    const QString jpeg = folder.FilePath(QStringLiteral("bomb.jpg"));
    // 2.2 gigapixels in some 300 KB; and a JPEG's header saying 4.2.
    ASSERT_TRUE(large_pictures::WriteBombPng(png, QSize(47000, 47000)));
    ASSERT_LT(QFileInfo(png).size(), 2 << 20);
    ASSERT_TRUE(large_pictures::WriteBombJpeg(jpeg, QSize(65000, 65000)));
    // 1.6 gigapixels in several passes: its coefficients alone would take 4.8 GB.
    const QString progressive = folder.FilePath(QStringLiteral("bomb-progressive.jpg"));
    ASSERT_TRUE(large_pictures::WriteBombJpeg(progressive, QSize(40000, 40000), true));
    for (const QString& path : { png, jpeg, progressive }) {
        const ScaledPicture read = ReadScaledPicture(path, QSize(48, 27), PictureFit::Covering);
        EXPECT_EQ(read.result, ScaledPicture::Result::TooLarge) << path.toStdString();
        EXPECT_TRUE(read.picture.isNull());
    }
    // What is not a picture, or not a file to read, is unreadable.
    folder.WriteFile(QStringLiteral("notes.png"), "no picture in here");
    EXPECT_EQ(ReadScaledPicture(folder.FilePath(QStringLiteral("notes.png")), QSize(48, 27)).result,
        ScaledPicture::Result::Unreadable);
    EXPECT_EQ(ReadScaledPicture(folder.Path(), QSize(48, 27)).result, ScaledPicture::Result::Unreadable);
    // A PNG cut short gives nothing.
    const QString whole = folder.FilePath(QStringLiteral("whole.png"));
    ASSERT_TRUE(large_pictures::WritePng(whole, QSize(300, 200)));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    folder.WriteFile(QStringLiteral("cut.png"), file.read(file.size() / 2));
    EXPECT_EQ(ReadScaledPicture(folder.FilePath(QStringLiteral("cut.png")), QSize(48, 27)).result,
        ScaledPicture::Result::Unreadable);
}

TEST(PictureReader, SmallPicturesAreReadAtTheirOwnSizeWhateverTheirLayout)
{
    // Every PNG layout comes out as the picture it is; a picture smaller than the place is never
    // enlarged.
    CTempFolder folder;
    QImage opaque(40, 30, QImage::Format_RGB32);
    opaque.fill(QColor(10, 200, 30));
    QImage translucent(40, 30, QImage::Format_ARGB32);
    translucent.fill(QColor(10, 200, 30, 128));
    const struct {
        const char* name;
        QImage::Format format;
        bool alpha;
    } layouts[] = {
        { "rgba.png", QImage::Format_ARGB32, true },
        { "rgb.png", QImage::Format_RGB32, false },
        { "grey.png", QImage::Format_Grayscale8, false },
        { "deep.png", QImage::Format_RGBA64, true },
        { "palette.png", QImage::Format_Indexed8, false },
        { "photo.jpg", QImage::Format_RGB32, false },
        { "picture.bmp", QImage::Format_RGB32, false },
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString path = folder.FilePath(QString::fromLatin1(layout.name));
        const QImage stored = (layout.alpha ? translucent : opaque).convertToFormat(layout.format);
        ASSERT_TRUE(stored.save(path));
        const ScaledPicture read = ReadScaledPicture(path, QSize(4096, 4096));
        ASSERT_TRUE(read.IsRead());
        EXPECT_EQ(read.picture.size(), QSize(40, 30));
        const QColor wanted = QImage(path).pixelColor(20, 15);
        const QColor seen = read.picture.pixelColor(20, 15);
        EXPECT_NEAR(seen.red(), wanted.red(), 2);
        EXPECT_NEAR(seen.green(), wanted.green(), 2);
        EXPECT_NEAR(seen.blue(), wanted.blue(), 2);
        EXPECT_EQ(read.picture.hasAlphaChannel(), layout.alpha);
        if (layout.alpha) {
            EXPECT_NEAR(seen.alpha(), 128, 1);
        }
    }
    // A JPEG named as a PNG is read as the JPEG it is.
    ASSERT_TRUE(opaque.save(folder.FilePath(QStringLiteral("photo.png")), "JPEG"));
    EXPECT_TRUE(ReadScaledPicture(folder.FilePath(QStringLiteral("photo.png")), QSize(8, 8)).IsRead());
}

TEST(PictureReader, AReadingToldToStopEndsAtItsNextReadOfTheFile)
{
    // A reader may be told to give up a picture no longer wanted. Never told, it reads as the
    // plain reader does; told a tenth of the way through a PNG of 200 megapixels (read row by row
    // for a long while), it ends in a fraction of the time the rest would take, with nothing read.
    // (A JPEG's reduced decoding is quick however large the photo.)
    CTempFolder folder;
    const QSize bound(440, 248);
    const large_pictures::Photo& photo = large_pictures::kCameraPhotos[6];
    ASSERT_STREQ(photo.name, "200mp.png");
    const QString path = large_pictures::WritePhoto(folder.Path(), photo);
    ASSERT_FALSE(path.isEmpty());
    QElapsedTimer clock;
    clock.start();
    const ScaledPicture whole
        = ReadScaledPicture(path, bound, PictureFit::Inside, std::stop_source().get_token());
    const qint64 readMs = clock.elapsed();
    ASSERT_TRUE(whole.IsRead());
    EXPECT_EQ(whole.fullSize, photo.size);
    EXPECT_EQ(whole.picture, ReadScaledPicture(path, bound).picture);

    std::stop_source stop;
    ScaledPicture given;
    std::atomic<qint64> endedMs { -1 };
    clock.restart();
    std::jthread reader([&] {
        given = ReadScaledPicture(path, bound, PictureFit::Inside, stop.get_token());
        endedMs = clock.elapsed();
    });
    while (clock.elapsed() < readMs / 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 stoppedMs = clock.elapsed();
    stop.request_stop();
    reader.join();
    EXPECT_EQ(given.result, ScaledPicture::Result::Unreadable);
    EXPECT_TRUE(given.picture.isNull());
    EXPECT_LT(endedMs - stoppedMs, readMs / 2) << "stopped at " << stoppedMs << " ms, ended at " << endedMs
                                               << " ms of a " << readMs << " ms reading";
}

} // namespace
