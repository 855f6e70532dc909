// Actions on many items write their face files off the window thread: the window thread keeps
// turning its event loop under the wait window meanwhile, and what was asked of it then (a project
// flow a viewer key posted, a close of the main window) waits until the action is done.
#include "core/long_work.h"
#include "core/wait_dlg.h"
#include "project/record_conversion.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kItems = 300; // per face
constexpr int32_t kSpacing = 20;
constexpr int32_t kPlayTime = 10;
constexpr int32_t kPasteAt = 10000;

// Faces 1 and 2 with kItems items each, in the timeline and in the files, all of them copied;
// the viewer runs.
class ViewLongWrite : public ViewFixture {
public:
    void SetUp() override
    {
        ViewFixture::SetUp();
        OpenTestProjectWithViewer(20000);
        // The main window is up and asks the document before it closes.
        frame->SetDocument(document.get());
        frame->show();
        TimeLine().SetProjectOpen(true);
        for (int32_t faceNo : { 1, 2 }) {
            AddFace(faceNo, { 0, 0, 100, 0, 100, 100, 0, 100 }, 0, kPlayTime);
            std::vector<ItemXmlRecord> entries;
            for (int32_t index = 1; index < kItems; ++index) {
                tagTL_FACE_ITEM_DATA item;
                item.Channel = 1;
                item.FaceNo = faceNo;
                item.Start = index * kSpacing;
                item.PlayTime = kPlayTime;
                ASSERT_TRUE(TimeLine().AddItemRecord(item));
                ItemXmlRecord entry;
                ASSERT_TRUE(ToItemXmlRecord(item, entry));
                entries.push_back(entry);
            }
            ASSERT_TRUE(document->GetProjectStore(1).SetItems(faceNo, entries));
        }
        view->UndoHistory().Reset();
        TimeLine().SelectItemsInRange(1, 0, 0, kPasteAt);
        ASSERT_EQ(TimeLine().CopySelectedItems(), 2 * kItems);
        TimeLine().ClearSelection();
    }
    CTimeLine& TimeLine() { return *view->TimeLine(); }
    // The starts a fresh read of the face's file finds.
    size_t ItemsInFile(int32_t faceNo)
    {
        CProjectFolderStore fresh;
        fresh.SetFolder(temp.FilePath(QStringLiteral("work")));
        EXPECT_TRUE(fresh.OpenProject(temp.FilePath(QStringLiteral("work/Show/Show.xml")), 1));
        return fresh.GetFaceItems(faceNo).Items().size();
    }
    // Turns the event loop until the condition holds or the deadline passes.
    static bool TurnUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }
};

// What a call queued before the action saw when the window thread took it.
struct Seen {
    bool taken = false;
    bool longWork = false;
    bool waitWindowShown = false;
    bool newProjectAsked = false;
    size_t questions = 0;
};

TEST_F(ViewLongWrite, TheWindowThreadTurnsWhileTheFilesAreWrittenAndWhatItIsAskedMeanwhileWaits)
{
    CScriptedDialogService dialogs;
    bool askedDuringTheWrite = false;
    dialogs.onRequest = [&](const CScriptedDialogService::Request&) {
        askedDuringTheWrite = askedDuringTheWrite || IsLongWorkRunning();
    };
    // Queued before the paste begins, so that the window thread takes them in the first turn it
    // makes: a new project the viewer's Ctrl+Shift+N asked for, the window system closing the
    // main window (its close button: user input, as a click on a window that a modal window
    // disables), and a look at the state of things.
    modifiers = {};
    Reply(kPmReplyKey, { QString::number(PmLetterKey('N')), QStringLiteral("1"), QStringLiteral("1") });
    ASSERT_FALSE(handlers.calls.contains(QStringLiteral("new"))) << "posted, not run yet";
    QMetaObject::invokeMethod(
        frame.get(), [this] { frame->close(); }, Qt::QueuedConnection);
    Seen seen;
    QMetaObject::invokeMethod(
        view,
        [&] {
            seen.taken = true;
            seen.longWork = IsLongWorkRunning();
            seen.waitWindowShown = view->WaitWindow()->isVisible();
            seen.newProjectAsked = handlers.calls.contains(QStringLiteral("new"));
            seen.questions = dialogs.Requests().size();
        },
        Qt::QueuedConnection);

    TimeLine().PasteItems(1, kPasteAt);

    // The files and the undo list have the paste.
    EXPECT_EQ(ItemsInFile(1), size_t(2 * kItems));
    EXPECT_EQ(ItemsInFile(2), size_t(2 * kItems));
    EXPECT_EQ(view->UndoHistory().UndoList().size(), size_t(2 * kItems));
    // The window thread turned while the files were written, under the wait window...
    EXPECT_TRUE(seen.taken) << "no turn of the event loop during the action";
    EXPECT_TRUE(seen.longWork) << "the turn came while the files were written";
    EXPECT_TRUE(seen.waitWindowShown);
    // ...and started nothing that was asked of it then.
    EXPECT_FALSE(seen.newProjectAsked) << "a new project began inside the paste";
    EXPECT_EQ(seen.questions, 0u) << "the close asked its question inside the paste";
    EXPECT_FALSE(askedDuringTheWrite);

    // Once the action is done, the viewer's request comes; the close button pressed meanwhile
    // was dropped, not kept to act afterwards.
    EXPECT_TRUE(TurnUntil([&] { return handlers.calls.contains(QStringLiteral("new")); }))
        << "the new project asked for during the write was dropped";
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.Requests().empty()) << "the close pressed during the write acted after it";
    EXPECT_FALSE(askedDuringTheWrite);
    EXPECT_TRUE(frame->isVisible()) << "the editor stays";
}

TEST_F(ViewLongWrite, AnUndoOfManyItemsWritesOffTheWindowThreadToo)
{
    TimeLine().PasteItems(1, kPasteAt);
    ASSERT_EQ(ItemsInFile(1), size_t(2 * kItems));
    Seen seen;
    QMetaObject::invokeMethod(
        view,
        [&] {
            seen.taken = true;
            seen.longWork = IsLongWorkRunning();
            seen.waitWindowShown = view->WaitWindow()->isVisible();
        },
        Qt::QueuedConnection);
    view->Undo();
    EXPECT_EQ(ItemsInFile(1), size_t(kItems));
    EXPECT_EQ(ItemsInFile(2), size_t(kItems));
    EXPECT_TRUE(seen.longWork) << "the turn came while the files were written";
    EXPECT_TRUE(seen.waitWindowShown);
    EXPECT_FALSE(view->WaitWindow()->isVisible()) << "the window shown for the write is hidden again";
    EXPECT_TRUE(view->UndoHistory().UndoList().empty());
    EXPECT_EQ(view->UndoHistory().RedoList().size(), size_t(2 * kItems));
}

} // namespace
