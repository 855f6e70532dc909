// Files dropped on the timeline, and a picture chosen in the item panel, are read off the window
// thread: a movie that takes seconds to open and to decode its thumbnail's frame, or a photo of
// 200 megapixels, never stops the window from answering.
#include "controls/gdi_button.h"
#include "core/wait_dlg.h"
#include "itempanel/propety_dlg.h"
#include "itempanel/setting_dlg.h"
#include "platform/atomic_file.h"
#include "platform/picture_reader.h"
#include "project/quicktime_media.h"
#include "tests/fixtures/large_pictures.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/window_stretch.h"
#include "tests/project/media_fixtures.h"
#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"

#include <QFileInfo>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every movie opened and every frame decoded takes this much longer for the test's life.
class CSlowDecodes {
public:
    explicit CSlowDecodes(std::chrono::milliseconds delay) { CQuickTimeMedia::SetDecodeDelayForTests(delay); }
    ~CSlowDecodes() { CQuickTimeMedia::SetDecodeDelayForTests(0ms); }
    CSlowDecodes(const CSlowDecodes&) = delete;
    CSlowDecodes& operator=(const CSlowDecodes&) = delete;
};

// Readings of one picture file take this much longer, for the object's life.
class CSlowPictureReads {
public:
    CSlowPictureReads(const QString& path, std::chrono::milliseconds delay)
    {
        platform::SetPictureReadHookForTests([path, delay](const QString& read, std::stop_token) {
            if (read == path)
                std::this_thread::sleep_for(delay);
        });
    }
    ~CSlowPictureReads() { platform::SetPictureReadHookForTests({}); }
    CSlowPictureReads(const CSlowPictureReads&) = delete;
    CSlowPictureReads& operator=(const CSlowPictureReads&) = delete;
};

// Flushes to disk of the files with this name take this much longer, for the object's life.
class CSlowFlushes {
public:
    CSlowFlushes(const QString& fileName, std::chrono::milliseconds delay)
    {
        platform::SetFileFlushHookForTests([fileName, delay](const QString& path) {
            if (QFileInfo(path).fileName() == fileName)
                std::this_thread::sleep_for(delay);
        });
    }
    ~CSlowFlushes() { platform::SetFileFlushHookForTests({}); }
    CSlowFlushes(const CSlowFlushes&) = delete;
    CSlowFlushes& operator=(const CSlowFlushes&) = delete;
};

class ViewDrop : public ViewFixture {
protected:
    // A shown view with an open project of 200 s and face 1 with a picture item at 0.
    void ShowProjectWithFace(int32_t itemTime)
    {
        ASSERT_TRUE(MakeView());
        OpenTestProject(20000);
        frame->SetDocument(document.get());
        frame->show();
        view->TimeLine()->SetProjectOpen(true);
        AddFace(1, { 0, 0, 100, 0, 100, 100, 0, 100 }, 0, itemTime);
    }
};

TEST_F(ViewDrop, TheWindowKeepsAnsweringWhileADroppedMovieIsRead)
{
    ShowProjectWithFace(100);
    ASSERT_FALSE(HasFatalFailure());
    const QString movie = temp.FilePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(media_fixtures::MakeGreyRampMovie(movie, "25", 50, { "-c:v", "mpeg4", "-q:v", "2" }));
    CTimeLine& timeLine = *view->TimeLine();
    const int x = int(timeLine.Viewport().TimeToX(500));
    int y = 0;
    while (y < timeLine.height() && timeLine.HitTestFaceRow(x, y).faceNo != 1)
        ++y;
    ASSERT_LT(y, timeLine.height()) << "face 1's row";

    // Opening the movie and decoding its middle frame take 2 s each, and so does the flush of
    // the face's file that gets the item (a busy disk).
    constexpr auto kDecode = 2000ms;
    const CSlowDecodes slow(kDecode);
    const CSlowFlushes disk(QStringLiteral("Face_1.xml"), kDecode);
    QString thumbnail;
    const WindowStretch stretch
        = MeasureWindowStretch([&] { EXPECT_EQ(timeLine.DropFiles({ movie }, x, y), 1); },
            [&] {
                for (const tagTL_FACE_ITEM_DATA& item : timeLine.Faces().front().Items) {
                    if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_MOVIE)
                        thumbnail = timeLine.ThumbnailPath(item);
                }
                return !thumbnail.isEmpty() && !view->IsMakingThumbnails() && QFileInfo::exists(thumbnail);
            },
            60000);
    ASSERT_FALSE(thumbnail.isEmpty()) << "the movie became an item";
    EXPECT_TRUE(QFileInfo::exists(thumbnail)) << "with its thumbnail";
    EXPECT_LT(stretch.longestMs, double(kDecode.count()) / 4)
        << "the window thread stood still " << stretch.longestMs << " ms";
}

TEST_F(ViewDrop, APictureChosenInTheItemPanelIsReadUnderTheWaitWindow)
{
    // The item's display area and thumbnail wait for the chosen picture: it is read off the
    // window thread while the wait window is painted, as a drop's files are. Its disk is slow,
    // so that the reading is longer than what a loaded machine may hold the window thread for
    // otherwise (the flush of the face's file).
    ShowProjectWithFace(500);
    ASSERT_FALSE(HasFatalFailure());
    const large_pictures::Photo& photo = large_pictures::kCameraPhotos[6];
    ASSERT_STREQ(photo.name, "200mp.png");
    const QString path = large_pictures::WritePhoto(temp.Path(), photo);
    ASSERT_FALSE(path.isEmpty());
    view->TimeLine()->SelectItemAtTime(1, 0);
    CPropetyDlg& page = *view->ItemPanel()->PropertyPage();
    ASSERT_TRUE(page.isEnabled());
    int painted = 0;
    QObject::connect(view->WaitWindow(), &CWaitDlg::Painted, [&painted] { ++painted; });
    CSlowPictureReads disk(path, 3000ms);
    CScriptedDialogService dialogs;
    dialogs.AnswerPath(path);
    bool chosen = false;
    const WindowStretch stretch = MeasureWindowStretch(
        [&] {
            page.ItemAs<CGdiButton>(CPropetyDlg::IDC_BROWSE)->click();
            chosen = true;
        },
        [&] { return chosen; });
    tagTL_FACE_ITEM_DATA item;
    ASSERT_TRUE(view->TimeLine()->GetItemRecord(1, 0, item));
    EXPECT_EQ(item.FilePath, path);
    EXPECT_EQ(QSize(item.W, item.H), photo.size);
    EXPECT_GE(painted, 1) << "the wait window was painted";
    EXPECT_FALSE(view->WaitWindow()->isVisible());
    EXPECT_LT(stretch.longestMs, stretch.seconds * 1000 / 4)
        << "the window thread stood still " << stretch.longestMs << " ms of " << stretch.seconds << " s";
}

} // namespace
