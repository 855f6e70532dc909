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
