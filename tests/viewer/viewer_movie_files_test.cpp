// Movies as their files hold them, on the headless viewer's off-screen frames (OpenGL: run in a
// virtual display): pictures by the file's own timestamps, a movie coded as fields deinterlaced,
// and a movie of sound alone told once that it has no picture.
#include "tests/project/media_fixtures.h"
#include "tests/project/media_probe.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

class ViewerMovieFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(editor.IsValid()); }

    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Luxviewer's diagnostics:\n%s\n", editor.Diagnostics().toUtf8().constData());
    }

    // One face over the whole canvas.
    void Face(QSize canvas)
    {
        m_canvas = canvas;
        ASSERT_TRUE(project.AddFace(1,
            QPolygon({ { 0, 0 }, { canvas.width(), 0 }, { canvas.width(), canvas.height() },
                { 0, canvas.height() } })));
    }

    void Show()
    {
        ASSERT_TRUE(editor.StartViewer(QRect(QPoint(0, 0), m_canvas)));
        ASSERT_TRUE(editor.Project(kPmProjectLoad, project.ProjectXmlPath(), project.WorkFolder()));
    }

    QImage FrameAt(int32_t time)
    {
        if (!editor.Command(kPmCommandSeek, { QString::number(time) }))
            return {};
        return editor.Render(temp.FilePath(QStringLiteral("frame%1.png").arg(time)));
    }

    // The messages (reply 5) the viewer sends within the time, each cleared.
    QStringList Messages(int timeoutMs)
    {
        QStringList texts;
        while (const auto reply = editor.WaitForReply(timeoutMs)) {
            if (reply->kind == kPmReplyMessage)
                texts << reply->cells.value(2);
            editor.ClearReply();
        }
        return texts;
    }

    CEditorSide editor;
    CTempFolder temp;
    CShowProject project { temp, 3000 };
    QSize m_canvas;
};

} // namespace

// A movie whose video track starts a second after its sound shows its flash where its file puts
// it, two seconds in, while its beep is heard: not a second early.
TEST_F(ViewerMovieFiles, AFlashShowsWhereItsFileTimestampsPutIt)
{
    const std::vector<media_fixtures::FlashMovie> movies = media_fixtures::MakeFlashMovies(temp.Path());
    ASSERT_FALSE(movies.empty());
    const media_fixtures::FlashMovie& late = movies.front();
    Face(QSize(64, 48));
    ASSERT_EQ(media_fixtures::ProbedFlashTime(late.path), 2.0);
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 100, 600, Item::MODE_MOVIE, late.path)));
    Show();
    const auto grey = [&](int32_t time) {
        const QImage frame = FrameAt(time);
        return frame.isNull() ? -1 : qGray(frame.pixel(32, 24));
    };
    // The item starts at 1 s: its file's 2.0 s is the show's 3.0 s.
    EXPECT_LE(grey(205), 20);
    EXPECT_GE(grey(300), 235);
    EXPECT_GE(grey(308), 235);
    EXPECT_LE(grey(316), 20);
    EXPECT_TRUE(Messages(200).isEmpty());
}

// A 1080i movie coded as fields shows its moving edge deinterlaced, where the frame's first field
// has it, without the comb teeth of its two fields woven together.
TEST_F(ViewerMovieFiles, AMovieCodedAsFieldsShowsAMovingEdgeWithoutCombs)
{
    const QString movie = temp.FilePath("interlaced.mp4");
    ASSERT_TRUE(media_fixtures::MakeInterlacedMovie(movie));
    Face(QSize(1920, 1080));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 0, 80, Item::MODE_MOVIE, movie)));
    Show();
    for (const int frame : { 10, 0, 19 }) {
        SCOPED_TRACE(frame);
        const QImage picture = FrameAt(4 * frame);
        ASSERT_EQ(picture.size(), QSize(1920, 1080));
        EXPECT_LT(media_fixtures::CombedPixels(picture), 200);
        EXPECT_GE(qGray(picture.pixel(32 * frame + 100, 540)), 230);
        EXPECT_LE(qGray(picture.pixel(32 * frame + 240, 540)), 25);
    }
}

// A movie item whose file holds sound alone shows nothing and is told once that it has no
// picture, not as a file that cannot be read.
TEST_F(ViewerMovieFiles, AMovieOfSoundAloneIsToldOnceThatItHasNoPicture)
{
    const QString sound = temp.FilePath("sound_only.mp4");
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        { "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "aac", sound }));
    Face(QSize(64, 48));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 0, 150, Item::MODE_MOVIE, sound)));
    ASSERT_TRUE(project.SetItem(CShowProject::Item(1, 200, 150, Item::MODE_MOVIE, sound)));
    Show();
    for (const int32_t time : { 50, 250, 50 }) {
        const QImage frame = FrameAt(time);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(qGray(frame.pixel(32, 24)), 0);
    }
    EXPECT_EQ(Messages(500).join(u'|').toStdString(),
        QStringLiteral("動画ファイルに映像がありません。\n%1").arg(sound).toStdString());
}
