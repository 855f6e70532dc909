// Files made to hold up a reader (a few bytes that say a picture of any size, header tricks a
// decoder reads past) are refused or read within the memory their header tells, decided before
// anything of it is allocated; photos of every format read are taken alike.
#include "platform/jpeg_header.h"
#include "platform/picture_reader.h"
#include "tests/fixtures/hostile_pictures.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/process_memory.h"
#include "tests/fixtures/temp_folder.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <new>
#include <optional>

using platform::PictureFit;
using platform::ScaledPicture;

namespace {

using Result = ScaledPicture::Result;

// Reads the bytes at the viewer's largest place, telling what the reading was admitted with.
ScaledPicture ReadBytes(QByteArray bytes,
    std::optional<platform::PictureReadCost>* admitted = nullptr,
    QSize bound = QSize(4096, 4096),
    PictureFit fit = PictureFit::Inside)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    platform::PictureReadOptions options;
    options.fit = fit;
    options.admit = [admitted](const platform::PictureReadCost& cost) {
        if (admitted)
            *admitted = cost;
        return true;
    };
    return platform::ReadScaledPicture(
        buffer, [bound](QSize) { return bound; }, options);
}

TEST(PictureBounds, StripsAndBombsAreRefusedOrReadWithinTheirMemoryBeforeAnyAllocationOverIt)
{
    const QByteArray progressiveBomb = hostile_pictures::JpegSaying(QSize(20000, 20000), true);
    ASSERT_FALSE(progressiveBomb.isEmpty());
    const struct Case {
        const char* name;
        QByteArray bytes;
        Result result;
        QSize fullSize; // of a picture read
        QSize shown;
    } cases[] = {
        // Sides beyond what a row may hold, whatever the total: refused from the header.
        { "PNG 20,000,000 x 1", hostile_pictures::StripPng({ 20000000, 1 }), Result::TooLarge, {}, {} },
        { "PNG 1 x 20,000,000", hostile_pictures::StripPng({ 1, 20000000 }), Result::TooLarge, {}, {} },
        { "PNG 500,000,000 x 1", hostile_pictures::StripPng({ 500000000, 1 }), Result::TooLarge, {}, {} },
        { "PNG 1 x 2,147,483,647", hostile_pictures::StripPng({ 1, 2147483647 }), Result::TooLarge, {}, {} },
        { "PNG 60000 x 60000", hostile_pictures::StripPng({ 60000, 60000 }), Result::TooLarge, {}, {} },
        // The widest strips allowed are read scaled by their long side.
        { "PNG 1,000,000 x 1", hostile_pictures::StripPng({ 1000000, 1 }), Result::Read, { 1000000, 1 },
            { 4096, 1 } },
        { "PNG 1 x 1,000,000", hostile_pictures::StripPng({ 1, 1000000 }, 1000000), Result::Read,
            { 1, 1000000 }, { 1, 4096 } },
        // A progressive JPEG's coefficients (1.2 GB here) are found past fill bytes and comments.
        { "progressive JPEG", progressiveBomb, Result::TooLarge, {}, {} },
        { "progressive JPEG, a fill byte before its frame",
            hostile_pictures::WithFillBytesBeforeFrame(progressiveBomb, 1), Result::TooLarge, {}, {} },
        { "progressive JPEG, 300 comments before its frame",
            hostile_pictures::WithCommentsBeforeFrame(progressiveBomb, 300), Result::TooLarge, {}, {} },
        { "JPEG in a scan for each component",
            hostile_pictures::ComponentScansJpeg({ 64, 64 }, { 30000, 30000 }), Result::TooLarge, {}, {} },
        { "JPEG without a frame", hostile_pictures::WithoutFrame(progressiveBomb), Result::Unreadable, {},
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const int64_t before = process_memory::StatusBytes("VmRSS");
        ASSERT_TRUE(process_memory::ResetPeak());
        std::optional<platform::PictureReadCost> admitted;
        const ScaledPicture read = ReadBytes(c.bytes, &admitted);
        const int64_t peak = process_memory::StatusBytes("VmHWM") - before;
        EXPECT_EQ(read.result, c.result);
        if (c.result != Result::Read) {
            EXPECT_TRUE(read.picture.isNull());
            EXPECT_FALSE(admitted.has_value()) << "nothing of it was to be held";
        } else {
            EXPECT_EQ(read.fullSize, c.fullSize);
            EXPECT_EQ(read.picture.size(), c.shown);
            ASSERT_TRUE(admitted.has_value());
            EXPECT_LE(admitted->peakBytes, int64_t(64) << 20);
        }
        // Never more than a few rows of a strip, and nothing of what the header says.
        if (process_memory::kPeakIsTheProgramsOwn) {
            EXPECT_LT(peak, int64_t(64) << 20) << "peak " << (peak >> 20) << " MB";
        }
    }
}

TEST(PictureBounds, AJpegHeaderIsReadAsItsDecoderReadsIt)
{
    // 2000 x 1500 in several passes: its coefficients (4:2:0) are some 9 MB, found however the
    // markers before its frame are laid out.
    const QByteArray progressive = hostile_pictures::JpegSaying(QSize(2000, 1500), true);
    const auto header = [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(0);
        const platform::JpegHeader read = platform::ReadJpegHeader(buffer);
        EXPECT_EQ(buffer.pos(), 0) << "the device is left where it was";
        return read;
    };
    const platform::JpegHeader plain = header(progressive);
    ASSERT_EQ(plain.kind, platform::JpegHeader::Kind::Picture);
    EXPECT_EQ(plain.size, QSize(2000, 1500));
    EXPECT_NEAR(double(plain.coefficientBytes), 2000.0 * 1500 * 1.5 * 2, 2000.0 * 1500 * 0.05);
    const struct Case {
        const char* name;
        QByteArray bytes;
        platform::JpegHeader::Kind kind;
        int64_t coefficientBytes;
    } cases[] = {
        { "one fill byte", hostile_pictures::WithFillBytesBeforeFrame(progressive, 1),
            platform::JpegHeader::Kind::Picture, plain.coefficientBytes },
        { "many fill bytes", hostile_pictures::WithFillBytesBeforeFrame(progressive, 5000),
            platform::JpegHeader::Kind::Picture, plain.coefficientBytes },
        { "300 comments", hostile_pictures::WithCommentsBeforeFrame(progressive, 300),
            platform::JpegHeader::Kind::Picture, plain.coefficientBytes },
        { "stray bytes before a marker",
            progressive.left(2) + QByteArray("\x12\x34\x00", 3) + progressive.mid(2),
            platform::JpegHeader::Kind::Picture, plain.coefficientBytes },
        { "in one pass", hostile_pictures::JpegSaying(QSize(2000, 1500), false),
            platform::JpegHeader::Kind::Picture, 0 },
        { "no frame", hostile_pictures::WithoutFrame(progressive), platform::JpegHeader::Kind::NoPicture, 0 },
        { "cut before its first scan", progressive.left(progressive.indexOf(QByteArray("\xFF\xDA", 2))),
            platform::JpegHeader::Kind::NoPicture, 0 },
        { "a second start", progressive.left(2) + progressive, platform::JpegHeader::Kind::NoPicture, 0 },
        { "a PNG", hostile_pictures::StripPng({ 10, 10 }), platform::JpegHeader::Kind::NotJpeg, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::JpegHeader read = header(c.bytes);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.coefficientBytes, c.coefficientBytes);
    }
    // A sequential JPEG whose components come in scans of their own is decoded whole too.
    const platform::JpegHeader scans = header(hostile_pictures::ComponentScansJpeg({ 64, 48 }));
    ASSERT_EQ(scans.kind, platform::JpegHeader::Kind::Picture);
    EXPECT_GE(scans.coefficientBytes, 64 * 48 * 2);
}

TEST(PictureBounds, AGifIsTheSizeItsDecoderMakesAndIsReadWithinTheBound)
{
    // 40 bytes: a 5000 x 5000 screen with one picture of a pixel. Its picture is the screen, and
    // the size the display area counts in with it.
    const QByteArray screen = hostile_pictures::Gif({ 5000, 5000 }, { 1, 1 });
    EXPECT_LT(screen.size(), 64);
    std::optional<platform::PictureReadCost> admitted;
    ScaledPicture read = ReadBytes(screen, &admitted, { 48, 27 }, PictureFit::Covering);
    ASSERT_EQ(read.result, Result::Read);
    EXPECT_EQ(read.fullSize, QSize(5000, 5000));
    EXPECT_EQ(read.picture.size(), QSize(48, 48));
    ASSERT_TRUE(admitted.has_value());
    EXPECT_EQ(admitted->fullSize, QSize(5000, 5000));
    EXPECT_GE(admitted->peakBytes, int64_t(5000) * 5000 * 4) << "told what its decoder holds";
    read = ReadBytes(screen);
    ASSERT_EQ(read.result, Result::Read);
    EXPECT_EQ(read.picture.size(), QSize(4096, 4096));
    // A screen of no size is its picture's.
    read = ReadBytes(hostile_pictures::Gif({ 0, 0 }, { 64, 32 }));
    ASSERT_EQ(read.result, Result::Read);
    EXPECT_EQ(read.fullSize, QSize(64, 32));
    EXPECT_TRUE(large_pictures::ShowsQuadrants(read.picture));
}

TEST(PictureBounds, PhotosReadWholeAreTakenAsLargeAsTheOthers)
{
    // 40 megapixels as BMP and GIF: more than Qt's own limit of one picture (128 MB) holds.
    CTempFolder folder;
    const QSize size(7300, 5500);
    const QString bmp = folder.FilePath(QStringLiteral("40mp.bmp"));
    const QString gif = folder.FilePath(QStringLiteral("40mp.gif"));
    ASSERT_TRUE(large_pictures::WriteBmp(bmp, size));
    ASSERT_TRUE(large_pictures::WriteGif(gif, size));
    for (const QString& path : { bmp, gif }) {
        SCOPED_TRACE(path.toStdString());
        const ScaledPicture read = platform::ReadScaledPicture(path, QSize(4096, 4096));
        ASSERT_EQ(read.result, Result::Read);
        EXPECT_EQ(read.fullSize, size);
        EXPECT_EQ(read.picture.width(), 4096);
        EXPECT_TRUE(large_pictures::ShowsQuadrants(read.picture));
    }
}

TEST(PictureBounds, AReadingThatCannotGetItsMemoryIsTheFilesFailure)
{
    // The allocation fails where the reading would take its memory: the file is unreadable, and
    // the next reading goes on as ever.
    CTempFolder folder;
    const QString path = folder.FilePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(large_pictures::WritePng(path, QSize(640, 480)));
    platform::PictureReadOptions options;
    options.admit = [](const platform::PictureReadCost&) -> bool { throw std::bad_alloc(); };
    const ScaledPicture failed = platform::ReadScaledPicture(
        path, [](QSize) { return QSize(64, 64); }, options);
    EXPECT_EQ(failed.result, Result::Unreadable);
    EXPECT_TRUE(failed.picture.isNull());
    EXPECT_TRUE(platform::ReadScaledPicture(path, QSize(64, 64)).IsRead());
    // Refused by its caller, the reading allocates nothing and says so.
    options.admit = [](const platform::PictureReadCost&) { return false; };
    EXPECT_EQ(platform::ReadScaledPicture(
                  path, [](QSize) { return QSize(64, 64); }, options)
                  .result,
        Result::NotAdmitted);
}

} // namespace
