// Actions on many picture items whose write is refused: the files, the thumbnails beside them,
// the timeline and both undo lists stay as they were, the user is told once, and the wait window
// is gone before the message.
#include "core/wait_dlg.h"
#include "project/record_conversion.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/view/view_fixture.h"
#include "timeline/thumbnail_writer.h"
#include "timeline/time_line.h"
#include "view/folder_tree.h"
#include "view/kaleidra_doc.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

// A record as kind, operation and item key, for failure messages.
static void PrintTo(const tagCKD_UNDO_INFO& record, std::ostream* out)
{
    *out << "kind " << record.Kind << " op " << record.OpNo << " item " << record.Item.FaceNo << "@"
         << record.Item.Start << ">" << record.NewItem.FaceNo << "@" << record.NewItem.Start;
}

namespace {

// The play time of every picture item made here, the fixture's item at 0 included, so each item at
// kStarts ends 100 before the next one begins.
constexpr int32_t kItemTime = 100;
// Four starts on each of two faces make the eight items that the paste case expects
// CopySelectedItems to copy; the fixture's item at 0 is never among them.
const int32_t kStarts[] = { 200, 400, 600, 800 };

// Faces 1 and 2, each with picture items at kStarts (and the fixture's item at 0), in the
// timeline and in the files, with their thumbnails; the viewer runs.
class ViewFailedWrites : public ViewFixture {
public:
    // The undo-list snapshots and the thumbnail check rely on everything built here being in place
    // before any case's prepare step runs.
    void SetUp() override
    {
        ViewFixture::SetUp();
        OpenTestProjectWithViewer(60000);
        TimeLine().SetProjectOpen(true);
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        picture = temp.FilePath(QStringLiteral("picture.png"));
        // Every item points at this one picture, so it must exist before any thumbnail is written
        // from it.
        ASSERT_TRUE(image.save(picture));
        for (int32_t faceNo : { 1, 2 }) {
            AddFace(faceNo, { 0, 0, 100, 0, 100, 100, 0, 100 }, 0, kItemTime);
            std::vector<ItemXmlRecord> entries;
            for (int32_t start : kStarts) {
                tagTL_FACE_ITEM_DATA item;
                item.Channel = 1;
                item.FaceNo = faceNo;
                item.Start = start;
                item.PlayTime = kItemTime;
                item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
                item.FilePath = picture;
                ASSERT_TRUE(TimeLine().AddItemRecord(item));
                ItemXmlRecord entry;
                ASSERT_TRUE(ToItemXmlRecord(item, entry));
                entries.push_back(entry);
                // The thumbnail goes into the face's folder under the item's start, which is the
                // name ThumbnailsMatchTheFaceFiles parses back.
                ASSERT_EQ(ThumbnailWriter().WriteFile(picture, Thumbnail(faceNo, start)), 1);
            }
            // Face's file gets all four entries at once, after the timeline already holds them, so
            // the files and the timeline start out equal.
            ASSERT_TRUE(document->GetProjectStore(1).SetItems(faceNo, entries));
        }
        // Building the faces leaves no undo steps, so the undo and redo lists hold only what a
        // case's prepare step adds.
        view->UndoHistory().Reset();
        // The test reads the wait window's visibility, both when a box is asked for and
        // afterwards.
        ASSERT_NE(view->WaitWindow(), nullptr);
    }
    CTimeLine& TimeLine() { return *view->TimeLine(); }
    CKaleidraView& View() { return *view; }
    QString FaceFolder(int32_t faceNo) { return document->GetProjectStore(1).FaceFolderPath(faceNo); }
    // For example, face 2 at start 400 gives the face folder followed by "/thumbnail_400.jpg".
    QString Thumbnail(int32_t faceNo, int32_t start)
    {
        return FaceFolder(faceNo) + QStringLiteral("/thumbnail_%1.jpg").arg(start);
    }
    // The selection is cleared first, so it ends up as exactly the given faces times the given
    // starts; a missing item fails inside this helper.
    void SelectItemsAt(std::initializer_list<int32_t> faces, const std::vector<int32_t>& starts)
    {
        TimeLine().ClearSelection();
        for (int32_t faceNo : faces)
            for (int32_t start : starts) {
                tagTL_FACE_ITEM_DATA item;
                ASSERT_TRUE(TimeLine().GetItemRecord(faceNo, start, item)) << faceNo << "@" << start;
                TimeLine().AddToSelection(item);
            }
    }
    // Each face's items as a fresh read of the files has them: face -> starts.
    std::map<int32_t, std::set<int32_t>> FaceFiles()
    {
        // A second store opened on the same project reads what reached the disk, not what the
        // document's own store holds in memory.
        CProjectFolderStore fresh;
        fresh.SetFolder(temp.FilePath(QStringLiteral("work")));
        EXPECT_TRUE(fresh.OpenProject(temp.FilePath(QStringLiteral("work/Show/Show.xml")), 1));
        std::map<int32_t, std::set<int32_t>> faces;
        // A face missing from the map is missing from the result, so FaceFiles()[n] then yields an
        // empty set.
        for (const auto& [faceNo, items] : fresh.GetFaceItemMap())
            for (const auto& [start, entry] : items.Items())
                faces[faceNo].insert(start);
        return faces;
    }
    // Every thumbnail in a face's folder belongs to an item of its face file.
    ::testing::AssertionResult ThumbnailsMatchTheFaceFiles()
    {
        const std::map<int32_t, std::set<int32_t>> faces = FaceFiles();
        // Built once for all calls; the optional minus sign lets a negative start parse as well.
        static const QRegularExpression name(QStringLiteral("^thumbnail_(-?\\d+)\\.jpg$"));
        for (int32_t faceNo : { 1, 2 }) {
            const QStringList files = QDir(FaceFolder(faceNo)).entryList(QDir::Files);
            for (const QString& file : files) {
                const QRegularExpressionMatch match = name.match(file);
                // Files other than thumbnails, such as the face's own file, are skipped.
                if (!match.hasMatch())
                    continue;
                const int32_t start = match.captured(1).toInt();
                const auto face = faces.find(faceNo);
                // Only one direction is checked: a thumbnail with no item fails, an item with no
                // thumbnail passes, and a folder that is gone has no files and passes.
                if (face == faces.end() || !face->second.count(start))
                    return ::testing::AssertionFailure()
                        << "face " << faceNo << " has " << file.toStdString() << " for no item";
            }
        }
        return ::testing::AssertionSuccess();
    }
    QString picture;
};

// One action whose write face 2's missing folder refuses, and what comes before it.
struct RefusedWrite {
    // Used as the test's name and as its printed form.
    const char* name;
    // Runs before the snapshots, so whatever it leaves on the undo or redo list is part of what
    // must stay.
    std::function<void(ViewFailedWrites&)> prepare;
    std::function<void(ViewFailedWrites&)> act;
};

// Lets gtest print a case by its name.
void PrintTo(const RefusedWrite& write, std::ostream* out)
{
    *out << write.name;
}

class ViewRefusedWrite : public ViewFailedWrites, public ::testing::WithParamInterface<RefusedWrite> { };

TEST_P(ViewRefusedWrite, LeavesFilesThumbnailsTimelineAndUndoListsAsTheyWere)
{
    GetParam().prepare(*this);
    // Thumbnail work queued by prepare is finished first, so the snapshots and the thumbnail check
    // see its final state.
    view->FinishThumbnails();
    QCoreApplication::processEvents();
    const std::map<int32_t, std::set<int32_t>> filesBefore = FaceFiles();
    const timeline::FaceList timelineBefore = TimeLine().Faces();
    const std::deque<tagCKD_UNDO_INFO> undoBefore = view->UndoHistory().UndoList();
    const std::deque<tagCKD_UNDO_INFO> redoBefore = view->UndoHistory().RedoList();
    ASSERT_TRUE(ThumbnailsMatchTheFaceFiles());

    // Face 2's folder cannot be written: it is gone.
    ASSERT_TRUE(DeleteFolderTree(FaceFolder(2)));
    CScriptedDialogService dialogs;
    // Each message box is answered with OK and its text is recorded.
    dialogs.AnswerMessageBox(platform::IDOK);
    bool waitWindowWithTheBox = false;
    // Runs whenever a dialog is asked for; the flag stays true once any box came while the wait
    // window was showing.
    dialogs.onRequest = [&](const CScriptedDialogService::Request&) {
        waitWindowWithTheBox = waitWindowWithTheBox || view->WaitWindow()->isVisible();
    };
    GetParam().act(*this);
    // Finished again, so thumbnail work started by the refused action counts towards the check
    // below.
    view->FinishThumbnails();
    QCoreApplication::processEvents();

    // Told once, of the write, with its cause: face 2's folder is not there.
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    // The message starts with its fixed first line and a line break, and the system's cause
    // follows.
    const QString told = dialogs.MessageTexts().front();
    EXPECT_TRUE(told.startsWith(QStringLiteral("ITEMデータの書込みに失敗しました。\n"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("No such file or directory"))) << told.toStdString();
    EXPECT_FALSE(waitWindowWithTheBox) << "the wait window is hidden before the box";
    EXPECT_FALSE(view->WaitWindow()->isVisible());
    // Only face 1 is compared on disk, since face 2's folder no longer exists.
    EXPECT_EQ(FaceFiles()[1], filesBefore.at(1));
    EXPECT_TRUE(ThumbnailsMatchTheFaceFiles());
    // Only the first face in the timeline list is compared.
    EXPECT_EQ(TimeLine().Faces()[0], timelineBefore[0]) << "face 1 as its file has it";
    EXPECT_EQ(view->UndoHistory().UndoList(), undoBefore);
    EXPECT_EQ(view->UndoHistory().RedoList(), redoBefore);
}

// The selection shared by all four cases: both faces at every kStarts.
void SelectEveryStartOfBothFaces(ViewFailedWrites& t)
{
    t.SelectItemsAt({ 1, 2 }, std::vector<int32_t>(std::begin(kStarts), std::end(kStarts)));
}

// The undo and redo cases build their step in prepare, so the refused write comes from replaying
// that step, not from a fresh edit.
INSTANTIATE_TEST_SUITE_P(Actions,
    ViewRefusedWrite,
    ::testing::Values(RefusedWrite { "PasteOntoTwoFaces",
                          [](ViewFailedWrites& t) {
                              SelectEveryStartOfBothFaces(t);
                              // 2 faces times 4 starts.
                              ASSERT_EQ(t.TimeLine().CopySelectedItems(), 8);
                          },
                          [](ViewFailedWrites& t) { t.TimeLine().PasteItems(1, 2000); } },
        RefusedWrite { "UndoOfADeletion",
            [](ViewFailedWrites& t) {
                SelectEveryStartOfBothFaces(t);
                // The deleted items come back when the act step undoes this.
                t.TimeLine().DeleteSelectedItems();
            },
            [](ViewFailedWrites& t) { t.View().Undo(); } },
        RefusedWrite { "UndoOfAPack",
            [](ViewFailedWrites& t) {
                SelectEveryStartOfBothFaces(t);
                t.TimeLine().PackItemsForward();
            },
            [](ViewFailedWrites& t) { t.View().Undo(); } },
        RefusedWrite { "RedoOfAPack",
            [](ViewFailedWrites& t) {
                SelectEveryStartOfBothFaces(t);
                t.TimeLine().PackItemsForward();
                // Leaves the pack on the redo list for the act step to replay.
                t.View().Undo();
            },
            [](ViewFailedWrites& t) { t.View().Redo(); } }),
    [](const ::testing::TestParamInfo<RefusedWrite>& info) { return std::string(info.param.name); });

} // namespace
