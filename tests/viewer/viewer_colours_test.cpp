// Colours as the files hold them, on the headless viewer's off-screen frames (OpenGL: run in a
// virtual display): every movie layout by its own matrix, range and chroma siting; pictures by
// their content; files cut short shown as far as they hold and told once.
#include "tests/media/colour_fixtures.h"
#include "tests/project/media_fixtures.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using colour_fixtures::Layout;

QStringList Cells(std::initializer_list<int> values)
{
    QStringList cells;
    for (int value : values)
        cells << QString::number(value);
    return cells;
}

class ViewerColours : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Luxviewer's diagnostics:\n%s\n", editor.Diagnostics().toUtf8().constData());
    }

    void Show(QSize canvas)
    {
        ASSERT_TRUE(editor.StartViewer(QRect(QPoint(0, 0), canvas)));
        ASSERT_TRUE(editor.Project(kPmProjectLoad, project.ProjectXmlPath(), project.WorkFolder()));
    }

    QImage FrameAt(int32_t time)
    {
        if (!editor.Command(kPmCommandSeek, Cells({ time })))
            return {};
        return editor.Render(temp.FilePath(QStringLiteral("frame%1.png").arg(time)));
    }

    // The messages (reply 5) the viewer sends within the time, each cleared.
    QList<CEditorSide::Reply> Replies(int timeoutMs)
    {
        QList<CEditorSide::Reply> replies;
        while (const auto reply = editor.WaitForReply(timeoutMs)) {
            replies << *reply;
            editor.ClearReply();
        }
        return replies;
    }

    CEditorSide editor;
    CTempFolder temp;
    CShowProject project { temp, 12000 };
};

// Each layout of the table on a face that maps its picture 1:1 onto the canvas, one after
// another: flat patches within two levels of the RGB the movie was made from, the row of colour
// edges and 1-pixel lines as ffmpeg converts the file for its tags.
TEST_F(ViewerColours, EveryMovieLayoutShowsTheColoursOfItsOwnMatrixRangeAndSiting)
{
    ASSERT_TRUE(editor.IsValid());
    const QSize canvas(1280, 720);
    ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 640, 0 }, { 640, 360 }, { 0, 360 } })));
    ASSERT_TRUE(project.AddFace(2, QPolygon({ { 0, 0 }, { 1280, 0 }, { 1280, 720 }, { 0, 720 } })));
    const std::vector<Layout>& layouts = colour_fixtures::Layouts();
    const QStringList movies = colour_fixtures::MakeMovies(layouts, temp.Path());
    ASSERT_EQ(movies.size(), qsizetype(layouts.size()));
    const std::vector<QImage> references = colour_fixtures::ReferenceFrames(layouts, movies);
    ASSERT_EQ(references.size(), layouts.size());
    for (size_t k = 0; k < layouts.size(); ++k) {
        const int faceNo = layouts[k].size.width() > 640 ? 2 : 1;
        ASSERT_TRUE(project.SetItem(
            CShowProject::Item(faceNo, int32_t(100 * k), 100, Item::MODE_MOVIE, movies[qsizetype(k)])));
    }
    // Blurred, on a face of the picture's size and on one of half its size (a reduced stage): an
    // 8-bit movie by the CPU, a 10-bit one by the renderer's passes, alternately.
    ASSERT_TRUE(project.AddFace(3, QPolygon({ { 640, 0 }, { 960, 0 }, { 960, 180 }, { 640, 180 } })));
    const auto blurred = [&](int32_t faceNo, int32_t start, qsizetype movie) {
        Item item = CShowProject::Item(faceNo, start, 100, Item::MODE_MOVIE, movies[movie]);
        item.FilterNo = 9;
        item.Param[0] = 3;
        return project.SetItem(item);
    };
    const qsizetype eightBits = 0;
    const qsizetype tenBits = 10;
    ASSERT_EQ(QByteArray(layouts[size_t(tenBits)].pixelFormat), "yuv422p10le");
    const int32_t blurStart = int32_t(100 * layouts.size());
    ASSERT_TRUE(blurred(1, blurStart, eightBits));
    ASSERT_TRUE(blurred(3, blurStart, tenBits));
    ASSERT_TRUE(blurred(1, blurStart + 100, tenBits));
    ASSERT_TRUE(blurred(3, blurStart + 100, eightBits));

    // The edge row tells the sitings apart: the first layout read with centred chroma lies far
    // from its reading with the left-sited chroma it has.
    const std::vector<QImage> centred = colour_fixtures::ReferenceFrames({ layouts[0] }, { movies[0] }, 128);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_GT(colour_fixtures::EdgeRowDifference(references[0], centred[0], layouts[0].size), 12);

    Show(canvas);
    for (size_t k = 0; k < layouts.size(); ++k) {
        SCOPED_TRACE(layouts[k].name);
        const QImage frame = FrameAt(int32_t(100 * k + 10));
        ASSERT_EQ(frame.size(), canvas);
        EXPECT_TRUE(colour_fixtures::ShowsLayout(frame, QPoint(0, 0), layouts[k], references[k]));
    }
    for (const int32_t start : { blurStart, blurStart + 100 }) {
        SCOPED_TRACE(start);
        const QImage frame = FrameAt(start + 10);
        EXPECT_TRUE(colour_fixtures::ShowsFlatPatches(frame, QRect(0, 0, 640, 360), QSize(640, 360)));
        EXPECT_TRUE(colour_fixtures::ShowsFlatPatches(frame, QRect(640, 0, 320, 180), QSize(640, 360)));
    }
    // Nothing of it is a failure.
    EXPECT_TRUE(Replies(200).isEmpty());
    ASSERT_TRUE(editor.Command(kPmCommandQuit));
    EXPECT_EQ(editor.WaitForExit(), 0);
}

} // namespace

namespace {

// A picture whose upper half is one colour and lower half another, with a fine texture that
// makes its coded rows take room, written in the format.
QString WriteHalvesPicture(const CTempFolder& temp, const QString& name, const char* format)
{
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y,
                y < image.height() / 2 ? QColor(200 + (x * y) % 7, 30, 40)
                                       : QColor(40, 60, 200 + (x + y) % 7));
    const QString path = temp.FilePath(name);
    EXPECT_TRUE(image.save(path, format, 95)) << path.toStdString();
    return path;
}

// Keeps the first part of the file, as a copy that did not finish leaves it.
bool CutShort(const QString& path, double kept)
{
    QFile file(path);
    return file.resize(qint64(double(file.size()) * kept));
}

bool Near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

// Pictures are read by their content whatever their names say; a picture or a movie cut short
// shows what it holds (a movie holds its last frame after it) and is told once as damaged, while
// what is whole is told nothing.
TEST_F(ViewerColours, PicturesByTheirContentAndFilesCutShortShowWhatTheyHoldAndAreToldOnce)
{
    ASSERT_TRUE(editor.IsValid());
    const QColor top(203, 30, 40);
    enum class Told { Nothing, Damaged, Unreadable };
    struct Case {
        const char* name;
        QString path;
        Told told;
    };
    const QString cutJpeg = WriteHalvesPicture(temp, "cut.jpg", "JPG");
    const QString cutPng = WriteHalvesPicture(temp, "cut.png", "PNG");
    ASSERT_TRUE(CutShort(cutJpeg, 0.6));
    ASSERT_TRUE(CutShort(cutPng, 0.6));
    const Case pictures[] = {
        { "a JPEG named .png", WriteHalvesPicture(temp, "jpeg.png", "JPG"), Told::Nothing },
        { "a PNG named .jpg", WriteHalvesPicture(temp, "png.jpg", "PNG"), Told::Nothing },
        { "a JPEG cut at 60 %", cutJpeg, Told::Damaged },
        // The PNG reader gives nothing of a file cut short: it cannot be read.
        { "a PNG cut at 60 %", cutPng, Told::Unreadable },
    };
    // The pictures in the quarters of the canvas; the cut JPEG a second time on another face.
    const QPoint corners[4] = { { 0, 0 }, { 320, 0 }, { 0, 180 }, { 320, 180 } };
    for (int i = 0; i < 4; ++i) {
        const QPoint c = corners[i];
        ASSERT_TRUE(project.AddFace(
            i + 1, QPolygon({ c, c + QPoint(320, 0), c + QPoint(320, 180), c + QPoint(0, 180) })));
        ASSERT_TRUE(project.SetItem(CShowProject::Item(i + 1, 0, 1000, Item::MODE_IMAGE, pictures[i].path)));
    }
    // A movie of 60 frames (frame n of grey 16 + 3n), its index first, cut in half, in the middle.
    const QString movie = temp.FilePath("cut.mp4");
    ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(movie, "25", 60,
        { "-c:v", "libx264", "-preset", "ultrafast", "-crf", "0", "-g", "10", "-movflags", "+faststart" }));
    ASSERT_TRUE(CutShort(movie, 0.5));
    ASSERT_TRUE(project.AddFace(5, QPolygon({ { 280, 140 }, { 360, 140 }, { 360, 220 }, { 280, 220 } })));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(5, 0, 1000, Item::MODE_MOVIE, movie)));
    ASSERT_TRUE(project.AddFace(6, QPolygon({ { 600, 320 }, { 640, 320 }, { 640, 360 }, { 600, 360 } })));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(6, 0, 1000, Item::MODE_IMAGE, cutJpeg)));
    Show(QSize(640, 360));

    const QImage first = FrameAt(40);
    ASSERT_FALSE(first.isNull());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(pictures[i].name);
        // The top of the picture, which every file holds.
        const QColor shown = first.pixelColor(corners[i] + QPoint(60, 20));
        EXPECT_TRUE(Near(shown, pictures[i].told == Told::Unreadable ? QColor(Qt::black) : top, 12))
            << shown.name().toStdString();
    }
    const auto greyAt = [](const QImage& frame) { return frame.pixelColor(320, 180).green(); };
    EXPECT_NEAR(greyAt(first), media_fixtures::GreyOfFrame(10), 3);
    // Past what the file holds: its last frame, held.
    const QImage later = FrameAt(200);
    const QImage latest = FrameAt(230);
    EXPECT_GT(greyAt(later), media_fixtures::GreyOfFrame(20));
    EXPECT_LT(greyAt(later), media_fixtures::GreyOfFrame(50));
    EXPECT_EQ(greyAt(latest), greyAt(later));

    // Each file told once, the cut JPEG too although two faces show it.
    QStringList damaged;
    QStringList unreadable;
    for (const CEditorSide::Reply& reply : Replies(2000)) {
        EXPECT_EQ(reply.kind, kPmReplyMessage);
        EXPECT_EQ(reply.cells.value(0), "1"); // a warning, shown
        EXPECT_EQ(reply.cells.value(1), "1");
        const QString text = reply.cells.value(2);
        const QString path = text.section(QLatin1Char('\n'), -1);
        if (text.startsWith(QStringLiteral("メディアファイルの一部が読み込めませんでした。")))
            damaged << path;
        else if (text.startsWith(QStringLiteral("メディアファイルの読込みに失敗しました。")))
            unreadable << path;
        else
            ADD_FAILURE() << text.toStdString();
    }
    damaged.sort();
    QStringList expectedDamaged { movie };
    QStringList expectedUnreadable;
    for (const Case& c : pictures) {
        if (c.told == Told::Damaged)
            expectedDamaged << c.path;
        if (c.told == Told::Unreadable)
            expectedUnreadable << c.path;
    }
    expectedDamaged.sort();
    EXPECT_EQ(damaged.join(u' ').toStdString(), expectedDamaged.join(u' ').toStdString());
    EXPECT_EQ(unreadable.join(u' ').toStdString(), expectedUnreadable.join(u' ').toStdString());
    ASSERT_TRUE(editor.Command(kPmCommandQuit));
    EXPECT_EQ(editor.WaitForExit(), 0);
}
