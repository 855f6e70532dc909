// Pictures in the headless viewer (OpenGL: run in a virtual display): read ahead of their item's
// start, so that the face never waits for them, and photos of any camera shown scaled.
#include "core/pm_param_block.h"
#include "tests/fixtures/hostile_pictures.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"

#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// The headless viewer on a 640 x 360 canvas with one face over all of it.
class ViewerPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(editor.IsValid());
        ASSERT_TRUE(project.AddFace(1, QPolygon({ { 0, 0 }, { 640, 0 }, { 640, 360 }, { 0, 360 } })));
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Luxviewer's diagnostics:\n%s\n", editor.Diagnostics().toUtf8().constData());
    }
    void Start()
    {
        ASSERT_TRUE(editor.StartViewer(QRect(0, 0, 640, 360)));
        ASSERT_TRUE(editor.Project(kPmProjectLoad, project.ProjectXmlPath(), project.WorkFolder()));
    }
    bool Seek(int32_t time) { return editor.Command(kPmCommandSeek, { QString::number(time) }); }
    // The frame shows the photo's four quadrants over the whole canvas.
    ::testing::AssertionResult ShowsPhoto(const QString& name)
    {
        const QImage frame = editor.Render(temp.FilePath(name));
        if (large_pictures::ShowsQuadrants(frame))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the frame does not show the photo";
    }

    CEditorSide editor;
    CTempFolder temp;
    CShowProject project { temp, 6000 };
};

TEST_F(ViewerPictures, APictureIsReadAheadSoItsFirstFrameNeverWaits)
{
    // Each reading takes 1.5 s longer than it would: a picture asked for only when its item
    // starts is not there at the start.
    editor.SetViewerEnvironment(QStringLiteral("KALEIDRA_VIEWER_PICTURE_DELAY_MS"), QStringLiteral("1500"));
    struct Photo {
        const char* name;
        QSize size;
    };
    const Photo photos[] = {
        { "6mp.jpg", { 3000, 2000 } },
        { "12mp.jpg", { 4000, 3000 } },
        { "24mp.jpg", { 6000, 4000 } },
        { "48mp.jpg", { 8000, 6000 } },
        { "6mp.png", { 3000, 2000 } },
        { "12mp.png", { 4000, 3000 } },
        { "24mp.png", { 6000, 4000 } },
        { "48mp.png", { 8000, 6000 } },
    };
    // One item after another, 2.5 s each, 4 s apart from 3 s on.
    const auto startOf = [](size_t index) { return int32_t(300 + 400 * index); };
    for (size_t index = 0; index < std::size(photos); ++index) {
        const QString path = temp.FilePath(QString::fromLatin1(photos[index].name));
        ASSERT_TRUE(QString::fromLatin1(photos[index].name).endsWith(u"png")
                ? large_pictures::WritePng(path, photos[index].size)
                : large_pictures::WriteJpeg(path, photos[index].size));
        ASSERT_TRUE(project.SetItem(CShowProject::Item(1, startOf(index), 250, Item::MODE_IMAGE, path)));
    }
    Start();
    for (size_t index = 0; index < std::size(photos); ++index) {
        SCOPED_TRACE(photos[index].name);
        const int32_t start = startOf(index);
        // A second before the start, the show standing: the picture is read meanwhile.
        ASSERT_TRUE(Seek(start - 100));
        EXPECT_TRUE(CEditorSide::WaitUntil([&] { return editor.State().value("ahead") == "1"; }, 20000))
            << "read ahead";
        ASSERT_TRUE(editor.Command(kPmCommandPlay));
        QMap<QString, QString> state;
        ASSERT_TRUE(CEditorSide::WaitUntil([&] {
            state = editor.State();
            return state.value("time").toInt() >= start;
        }));
        ASSERT_TRUE(editor.Command(kPmCommandPause));
        EXPECT_EQ(state.value("ready"), "1") << "at " << state.value("time").toStdString() << " of " << start;
        EXPECT_TRUE(ShowsPhoto(QString::fromLatin1(photos[index].name) + ".frame.png"));
    }
}

TEST_F(ViewerPictures, PhotosOfAnyCameraShowAndABombIsToldAsUnreadable)
{
    // Photos of 48 to 200 megapixels and 30000 pixels on a side, one after another.
    int32_t start = 0;
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        const QString path = large_pictures::WritePhoto(temp.Path(), photo);
        ASSERT_FALSE(path.isEmpty()) << photo.name;
        ASSERT_TRUE(project.SetItem(CShowProject::Item(1, start, 500, Item::MODE_IMAGE, path)));
        start += 500;
    }
    // A bomb, and files of a kilobyte whose rows alone would take gigabytes: the show goes on and
    // tells each as unreadable.
    const QString bomb = temp.FilePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(large_pictures::WriteBombPng(bomb, QSize(47000, 47000)));
    const QStringList hostile
        = { bomb, temp.WriteFile(QStringLiteral("wide.png"), hostile_pictures::StripPng({ 500000000, 1 })),
              temp.WriteFile(QStringLiteral("tall.png"), hostile_pictures::StripPng({ 1, 2147483647 })) };
    for (const QString& path : hostile) {
        ASSERT_TRUE(project.SetItem(CShowProject::Item(1, start, 500, Item::MODE_IMAGE, path)));
        start += 500;
    }
    Start();
    start = 0;
    for (const large_pictures::Photo& photo : large_pictures::kCameraPhotos) {
        SCOPED_TRACE(photo.name);
        ASSERT_TRUE(Seek(start + 250));
        EXPECT_TRUE(ShowsPhoto(QString::fromLatin1(photo.name) + ".frame.png"));
        start += 500;
    }
    QStringList told;
    for (const QString& path : hostile) {
        ASSERT_TRUE(Seek(start + 250));
        start += 500;
        // Read ahead, a later one may be told first; each is told once.
        for (int reply = 0; reply < 8 && !told.contains(path); ++reply) {
            const std::optional<CEditorSide::Reply> answer = editor.WaitForReply(30000);
            ASSERT_TRUE(answer.has_value()) << path.toStdString() << " is told";
            if (answer->kind == 5
                && answer->cells.value(2).startsWith(
                    QStringLiteral("メディアファイルの読込みに失敗しました。\n")))
                told << answer->cells.value(2).section(u'\n', 1);
            editor.ClearReply();
        }
    }
    told.sort();
    QStringList expected = hostile;
    expected.sort();
    EXPECT_EQ(told, expected);
    ASSERT_TRUE(Seek(250));
    EXPECT_TRUE(ShowsPhoto(QStringLiteral("again.frame.png"))) << "the show goes on";
}

} // namespace
