/*
 * Builds test movies of a known RGB picture with ffmpeg, one per layout, and checks frames shown
 * by the player against that picture. KnownPicture draws eight flat patches in the top half and
 * lines and blocks on grey in the bottom half. MakeMovies saves the picture once per distinct size
 * and converts it, in a single ffmpeg run, to each layout's pixel format, matrix, range and
 * siting. ReferenceFrames decodes each movie's first frame back to RGB with ffmpeg. ShowsLayout
 * and ShowsFlatPatches compare a shown frame's patch centres with the known colours and its edge
 * row with that reference. Movies, references and layouts are matched by index, so all three lists
 * must keep the same order.
 */
#include "tests/media/colour_fixtures.h"

#include "tests/project/media_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

namespace colour_fixtures {

namespace {

// The SD and HD sizes used by the table; a layout's size picks which known picture its movie is
// made from.
const QSize kSd(640, 360);
const QSize kHd(1280, 720);

// 75 % bars and 100 % white.
const QColor kPatches[] = { QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191),
    QColor(0, 191, 0), QColor(191, 0, 191), QColor(191, 0, 0), QColor(0, 0, 191), QColor(255, 255, 255) };
// Eight patches, so at 640 wide each patch is 80 columns and at 1280 each is 160.
constexpr int kPatchCount = int(std::size(kPatches));
// A flat patch shows its colour within this many levels; the edges within kEdgeTolerance of
// ffmpeg's conversion.
constexpr int kFlatTolerance = 2;
constexpr int kEdgeTolerance = 3;
// The half side of the square checked in the middle of each patch.
constexpr int kPatchProbe = 4;

// Patch k spans columns k*w/8 up to (k+1)*w/8 over the top half. Because the integer division runs
// on the products, the widths always add up to w with no gap. At 640x360, patch 2 is columns
// 160..239 and rows 0..179.
QRect PatchRect(QSize size, int k)
{
    const int left = k * size.width() / kPatchCount;
    const int right = (k + 1) * size.width() / kPatchCount;
    return QRect(left, 0, right - left, size.height() / 2);
}

// Three quarters down lies inside the lower half, which holds only the lines and blocks: row 270
// at 360 high.
int EdgeRow(QSize size)
{
    return size.height() * 3 / 4;
}

// The columns of the row through the edges that are compared.
std::pair<int, int> EdgeColumns(QSize size)
{
    // At 640 wide this gives columns 154..494. That covers the lines at 161 and 170, the red block
    // at 321..480 and the blue block at 481..486, with a few grey columns on each side.
    return { size.width() / 4 - 6, size.width() * 3 / 4 + 14 };
}

// The tags of a tagged layout: written on its frames (which the encoder and the container then
// store) and the chroma siting given to the encoder.
QString FrameTags(const Layout& layout)
{
    // An untagged layout gets no setparams, so the file holds none of these tags.
    if (!layout.tagged)
        return {};
    // Any matrix other than "bt709" is written as smpte170m, which is what the table's "bt601"
    // rows get. The same name is used for the colour space, the primaries and the transfer.
    const QString matrix
        = QByteArray(layout.matrix) == "bt709" ? QStringLiteral("bt709") : QStringLiteral("smpte170m");
    return QStringLiteral(",setparams=colorspace=%1:color_primaries=%1:color_trc=%1:range=%2")
        .arg(matrix, layout.fullRange ? QStringLiteral("pc") : QStringLiteral("tv"));
}

QStringList SitingTag(const Layout& layout)
{
    if (!layout.tagged)
        return {};
    // Only the horizontal siting is written: 0 becomes left, and any other value becomes center.
    return { "-chroma_sample_location",
        layout.chromaX == 0 ? QStringLiteral("left") : QStringLiteral("center") };
}

// The largest per-channel gap: (191, 191, 0) against (189, 193, 3) gives 3.
int Difference(QColor a, QColor b)
{
    return std::max(
        { std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

QString Describe(QColor c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

const std::vector<Layout>& Layouts()
{
    // Lossless x264 at qp 0 for the H.264 rows. It is built on every call, but only the first
    // call's initialisation of the static uses it.
    const QStringList x264 { "-c:v", "libx264", "-qp", "0", "-preset", "ultrafast" };
    // Fields in order: name, size, suffix, pixel format, codec arguments, matrix, full range,
    // chromaX, chromaY, tagged.
    static const std::vector<Layout> layouts {
        { "H.264 4:2:0 BT.709 limited, left-sited", kSd, "mp4", "yuv420p", x264, "bt709", false, 0, 128,
            true },
        { "H.264 4:2:0 BT.601 limited, centre-sited", kSd, "mp4", "yuv420p", x264, "bt601", false, 128, 128,
            true },
        { "H.264 4:2:0 untagged SD", kSd, "mp4", "yuv420p", x264, "bt601", false, 0, 128, false },
        { "H.264 4:2:0 untagged HD", kHd, "mp4", "yuv420p", x264, "bt709", false, 0, 128, false },
        { "H.264 4:2:0 BT.709 full range", kSd, "mp4", "yuv420p", x264, "bt709", true, 0, 128, true },
        { "VP9 4:2:0 untagged SD", kSd, "webm", "yuv420p",
            { "-c:v", "libvpx-vp9", "-lossless", "1", "-cpu-used", "8" }, "bt601", false, 0, 128, false },
        { "MJPEG 4:2:2 full range", kSd, "mov", "yuvj422p", { "-c:v", "mjpeg", "-q:v", "1" }, "bt601", true,
            128, 0, false },
        { "H.264 10-bit 4:2:0 BT.709 limited", kSd, "mp4", "yuv420p10le", x264, "bt709", false, 0, 128,
            true },
        { "H.264 10-bit 4:2:2 untagged SD", kSd, "mp4", "yuv422p10le", x264, "bt601", false, 0, 0, false },
        { "HEVC 10-bit 4:2:0 BT.709 full range", kSd, "mp4", "yuv420p10le",
            { "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "-preset", "ultrafast" },
            "bt709", true, 0, 128, true },
        // 4:2:2 without a siting: co-sited with the left luma sample, as BT.601 and BT.709 sample
        // it (ProRes, DNxHD and DNxHR, v210 and 2vuy files say nothing of it).
        { "ProRes 422 HQ BT.709", kSd, "mov", "yuv422p10le", { "-c:v", "prores_ks", "-profile:v", "3" },
            "bt709", false, 0, 0, true },
        { "ProRes 4444 untagged SD", kSd, "mov", "yuv444p10le", { "-c:v", "prores_ks", "-profile:v", "4" },
            "bt601", false, 0, 0, false },
        { "ProRes 4444 with alpha BT.709", kSd, "mov", "yuva444p10le",
            { "-c:v", "prores_ks", "-profile:v", "4" }, "bt709", false, 0, 0, true },
        { "v210 BT.709", kSd, "mov", "yuv422p10le", { "-c:v", "v210" }, "bt709", false, 0, 0, true },
        { "2vuy untagged HD", kHd, "mov", "uyvy422", { "-c:v", "rawvideo", "-tag:v", "2vuy" }, "bt709", false,
            0, 0, false },
        { "DNxHR HQX BT.709", kSd, "mov", "yuv422p10le", { "-c:v", "dnxhd", "-profile:v", "dnxhr_hqx" },
            "bt709", false, 0, 0, true },
        { "DNxHD 4:2:2 8-bit BT.709", kHd, "mov", "yuv422p", { "-c:v", "dnxhd", "-b:v", "90M" }, "bt709",
            false, 0, 0, true },
        // Full range (JPEG's) without a matrix is BT.601 at any size, as JFIF has it.
        { "H.264 4:2:0 untagged full range HD", kHd, "mp4", "yuvj420p", x264, "bt601", true, 0, 128, false },
    };
    return layouts;
}

QImage KnownPicture(QSize size)
{
    // The grey fill remains as the background of the lower half.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    for (int k = 0; k < kPatchCount; ++k) {
        const QRect rect = PatchRect(size, k);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                picture.setPixelColor(x, y, kPatches[k]);
    }
    // Below: on grey, 1-pixel lines on an odd and an even column, a red block from an odd column
    // and a narrow blue one after it.
    const int w = size.width();
    // Paints one column of the lower half only, from height / 2 down.
    const auto column = [&](int x, QColor colour) {
        for (int y = size.height() / 2; y < size.height(); ++y)
            picture.setPixelColor(x, y, colour);
    };
    // At 640 wide these are column 161 (odd) and column 170 (even). The red block covers 321..480
    // and the blue block covers 481..486.
    column(w / 4 + 1, QColor(20, 220, 30));
    column(w / 4 + 10, QColor(230, 40, 200));
    for (int x = w / 2 + 1; x <= w * 3 / 4; ++x)
        column(x, QColor(200, 30, 40));
    for (int x = w * 3 / 4 + 1; x <= w * 3 / 4 + 6; ++x)
        column(x, QColor(40, 60, 220));
    return picture;
}

QStringList MakeMovies(const std::vector<Layout>& layouts, const QString& folder)
{
    // The known picture at each size the layouts have, an input of its own each.
    QStringList arguments;
    // Each size's index in this list is its input number, which gives known0.png, known1.png and
    // so on.
    std::vector<QSize> sizes;
    for (const Layout& layout : layouts) {
        if (std::find(sizes.begin(), sizes.end(), layout.size) != sizes.end())
            continue;
        const QString picture = QStringLiteral("%1/known%2.png").arg(folder).arg(sizes.size());
        // A picture that cannot be saved ends the call with an empty list, before ffmpeg runs.
        if (!KnownPicture(layout.size).save(picture))
            return {};
        // -loop 1 repeats the still as an endless 25 fps input; -frames:v 2 on each output bounds
        // it.
        arguments << "-loop"
                  << "1"
                  << "-framerate"
                  << "25"
                  << "-i" << picture;
        sizes.push_back(layout.size);
    }
    QStringList movies;
    for (size_t k = 0; k < layouts.size(); ++k) {
        const Layout& layout = layouts[k];
        // The input number is the size's position in `sizes`, which matches the order of the -i
        // arguments. "%1:v" therefore maps the picture of this layout's size.
        const auto input = std::find(sizes.begin(), sizes.end(), layout.size) - sizes.begin();
        // The picture's RGB converted as the layout is to be read: matrix, range and siting.
        const QString convert
            = QStringLiteral("scale=out_color_matrix=%1:out_range=%2:out_h_chr_pos=%3:"
                             "out_v_chr_pos=%4:flags=bilinear+accurate_rnd+full_chroma_int,format=%5")
                  .arg(QString::fromLatin1(layout.matrix),
                      layout.fullRange ? QStringLiteral("pc") : QStringLiteral("tv"))
                  .arg(layout.chromaX)
                  .arg(layout.chromaY)
                  .arg(QString::fromLatin1(layout.pixelFormat))
            + FrameTags(layout);
        // Movie k is named after its index in `layouts`, and the returned list keeps that order.
        movies << QStringLiteral("%1/layout%2.%3").arg(folder).arg(k).arg(QString::fromLatin1(layout.suffix));
        arguments << "-map" << QStringLiteral("%1:v").arg(input) << "-frames:v"
                  << "2"
                  << "-vf" << convert;
        // The codec and siting options come before the output path, so they apply to this output
        // alone.
        arguments << layout.codec << SitingTag(layout) << movies.back();
    }
    // All movies are made in one run. Any failure returns an empty list, even if some files were
    // written.
    return media_fixtures::RunFfmpeg(arguments) ? movies : QStringList();
}

std::vector<QImage> ReferenceFrames(
    const std::vector<Layout>& layouts, const QStringList& movies, int chromaX)
{
    // The folder and its PNGs are removed on return. The images are loaded into memory before that
    // happens.
    QTemporaryDir folder;
    // Movie k must belong to layout k, so a count mismatch returns nothing.
    if (!folder.isValid() || movies.size() != qsizetype(layouts.size()))
        return {};
    QStringList arguments;
    for (const QString& movie : movies)
        arguments << "-i" << movie;
    QStringList frames;
    for (size_t k = 0; k < layouts.size(); ++k) {
        const Layout& layout = layouts[k];
        const QString convert
            = QStringLiteral("scale=in_color_matrix=%1:in_range=%2:in_h_chr_pos=%3:in_v_chr_pos=%4:"
                             "flags=bilinear+accurate_rnd+full_chroma_int,format=rgb24")
                  .arg(QString::fromLatin1(layout.matrix),
                      layout.fullRange ? QStringLiteral("pc") : QStringLiteral("tv"))
                  .arg(chromaX >= 0 ? chromaX : layout.chromaX)
                  .arg(layout.chromaY);
        frames << folder.filePath(QStringLiteral("reference%1.png").arg(k));
        // Input k is movie k; only its first frame is written.
        arguments << "-map" << QStringLiteral("%1:v").arg(k) << "-frames:v"
                  << "1"
                  << "-vf" << convert << frames.back();
    }
    if (!media_fixtures::RunFfmpeg(arguments))
        return {};
    std::vector<QImage> references;
    for (const QString& frame : frames)
        references.push_back(QImage(frame).convertToFormat(QImage::Format_RGB32));
    return references;
}

namespace {

// The flat patches' faults of a picture shown scaled into the area.
QStringList PatchFaults(const QImage& shown, const QRect& area, QSize size)
{
    QStringList faults;
    for (int k = 0; k < kPatchCount; ++k) {
        // The patch centre is scaled from picture coordinates into `area`. For patch 0 of 640x360,
        // the centre is (40, 90); shown in a 320x180 area at (10, 10), it is probed at (30, 55).
        const QPointF centre = QRectF(PatchRect(size, k)).center();
        const QPoint at(area.left() + int(centre.x() * area.width() / size.width()),
            area.top() + int(centre.y() * area.height() / size.height()));
        int worst = 0;
        QColor worstColour;
        // Checks a 9x9 square around the centre and keeps the pixel furthest from the patch
        // colour.
        for (int dy = -kPatchProbe; dy <= kPatchProbe; ++dy) {
            for (int dx = -kPatchProbe; dx <= kPatchProbe; ++dx) {
                const QColor c = shown.pixelColor(at + QPoint(dx, dy));
                if (Difference(c, kPatches[k]) > worst) {
                    worst = Difference(c, kPatches[k]);
                    worstColour = c;
                }
            }
        }
        // A bad patch is reported once, with its worst pixel.
        if (worst > kFlatTolerance)
            faults << QStringLiteral("patch %1 shows %2").arg(Describe(kPatches[k]), Describe(worstColour));
    }
    return faults;
}

::testing::AssertionResult Result(const QStringList& faults)
{
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    // All faults are joined into a single failure message.
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString();
}

} // namespace

::testing::AssertionResult ShowsFlatPatches(const QImage& shown, const QRect& area, QSize size)
{
    // Only the area is checked against the frame's bounds; the probe squares lie well inside each
    // scaled patch.
    if (!shown.rect().contains(area))
        return ::testing::AssertionFailure() << "the frame does not hold the picture";
    return Result(PatchFaults(shown, area, size));
}

::testing::AssertionResult ShowsLayout(
    const QImage& shown, QPoint origin, const Layout& layout, const QImage& reference)
{
    if (!shown.rect().contains(QRect(origin, layout.size)))
        return ::testing::AssertionFailure() << "the frame does not hold the picture";
    if (reference.size() != layout.size)
        return ::testing::AssertionFailure() << "no reference frame";
    // The patches are checked at full size, then the edge row is compared column by column.
    QStringList faults = PatchFaults(shown, QRect(origin, layout.size), layout.size);
    const int y = EdgeRow(layout.size);
    const auto [first, last] = EdgeColumns(layout.size);
    for (int x = first; x <= last; ++x) {
        // The shown picture is offset by `origin`, but the reference is picture-sized and is read
        // at the same (x, y) without it.
        const QColor c = shown.pixelColor(origin + QPoint(x, y));
        const QColor expected = reference.pixelColor(x, y);
        if (Difference(c, expected) > kEdgeTolerance)
            faults << QStringLiteral("column %1 shows %2 where ffmpeg gives %3")
                          .arg(x)
                          .arg(Describe(c), Describe(expected));
    }
    return Result(faults);
}

int EdgeRowDifference(const QImage& a, const QImage& b, QSize size)
{
    // -1 marks a size mismatch, because a real difference is never below 0.
    if (a.size() != size || b.size() != size)
        return -1;
    int worst = 0;
    const auto [first, last] = EdgeColumns(size);
    for (int x = first; x <= last; ++x)
        worst = std::max(worst, Difference(a.pixelColor(x, EdgeRow(size)), b.pixelColor(x, EdgeRow(size))));
    return worst;
}

} // namespace colour_fixtures
