// Item edits of many items through the view: one write and one viewer notice per touched face
// for each user action, its undo and its redo.
#include "project/record_conversion.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"
#include "view/kaleidra_doc.h"
#include "view/project_faces.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Notices = std::vector<std::pair<int32_t, int32_t>>;

// Faces 1 and 2 with five items each, in the timeline and in the files; the viewer runs.
class ViewEditGroups : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        OpenTestProjectWithViewer(60000);
        TimeLine().SetProjectOpen(true);
        for (int32_t faceNo : { 1, 2 }) {
            AddFace(faceNo, { 0, 0, 100, 0, 100, 100, 0, 100 }, 0, 100);
            std::vector<ItemXmlRecord> entries;
            for (int32_t start = 200; start <= 800; start += 200) {
                tagTL_FACE_ITEM_DATA item;
                item.Channel = 1;
                item.FaceNo = faceNo;
                item.Start = start;
                item.PlayTime = 100;
                item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
                ASSERT_TRUE(view->TimeLine()->AddItemRecord(item));
                ItemXmlRecord entry;
                ASSERT_TRUE(ToItemXmlRecord(item, entry));
                entries.push_back(entry);
            }
            ASSERT_TRUE(document->GetProjectStore(1).SetItems(faceNo, entries));
        }
        view->UndoHistory().Reset();
    }
    CTimeLine& TimeLine() { return *view->TimeLine(); }
    size_t ItemsOnDisk(int32_t faceNo)
    {
        CProjectFolderStore fresh;
        fresh.SetFolder(temp.FilePath(QStringLiteral("work")));
        EXPECT_TRUE(fresh.OpenProject(temp.FilePath(QStringLiteral("work/Show/Show.xml")), 1));
        return fresh.HasFaceItems(faceNo) ? fresh.GetFaceItems(faceNo).Items().size() : 0;
    }
    // What the viewer was told since the last call.
    Notices TakeNotices()
    {
        const Notices notices = viewer->Data();
        viewer->ClearRecords();
        return notices;
    }
};

} // namespace

TEST_F(ViewEditGroups, EachActionItsUndoAndItsRedoTellTheViewerOncePerTouchedFace)
{
    const Notices bothFaces = { { kPmDataFaceChanged, 1 }, { kPmDataFaceChanged, 2 } };
    for (const tagTL_FACE_DATA& face : TimeLine().Faces())
        for (const tagTL_FACE_ITEM_DATA& item : face.Items)
            TimeLine().AddToSelection(item);
    ASSERT_EQ(TimeLine().CopySelectedItems(), 10);
    TakeNotices();

    TimeLine().PasteItems(1, 2000);
    EXPECT_EQ(TakeNotices(), bothFaces) << "the paste";
    EXPECT_EQ(ItemsOnDisk(1), 10u);
    EXPECT_EQ(ItemsOnDisk(2), 10u);
    ASSERT_EQ(view->UndoHistory().UndoList().size(), 10u);

    view->Undo();
    EXPECT_EQ(TakeNotices(), bothFaces) << "its undo";
    EXPECT_EQ(ItemsOnDisk(1), 5u);
    EXPECT_EQ(ItemsOnDisk(2), 5u);
    view->Redo();
    EXPECT_EQ(TakeNotices(), bothFaces) << "its redo";
    EXPECT_EQ(ItemsOnDisk(1), 10u);

    // Deleting the pasted items is one more action.
    TimeLine().ClearSelection();
    for (int32_t faceNo : { 1, 2 })
        for (int32_t start = 2000; start <= 2800; start += 200) {
            tagTL_FACE_ITEM_DATA item;
            ASSERT_TRUE(TimeLine().GetItemRecord(faceNo, start, item));
            TimeLine().AddToSelection(item);
        }
    TimeLine().DeleteSelectedItems();
    EXPECT_EQ(TakeNotices(), bothFaces) << "the deletion";
    EXPECT_EQ(ItemsOnDisk(1), 5u);
    EXPECT_EQ(ItemsOnDisk(2), 5u);
}

TEST_F(ViewEditGroups, APanelEditThatPutsBackTheStoredValueLeavesNoUndoStep)
{
    tagTL_FACE_ITEM_DATA item;
    ASSERT_TRUE(TimeLine().GetItemRecord(1, 200, item));
    document->Modified = 0;
    // A width typed past its bound, put back to the stored value: the same record twice.
    EXPECT_EQ(view->OnItemChanged({ item, item }), 0);
    EXPECT_TRUE(view->UndoHistory().UndoList().empty());
    EXPECT_EQ(document->Modified, 0);

    tagTL_FACE_ITEM_DATA wider = item;
    wider.W = 640;
    EXPECT_EQ(view->OnItemChanged({ item, wider }), 0);
    ASSERT_EQ(view->UndoHistory().UndoList().size(), 1u);
    // The next Undo takes back the width, not a step that changed nothing.
    view->Undo();
    tagTL_FACE_ITEM_DATA undone;
    ASSERT_TRUE(TimeLine().GetItemRecord(1, 200, undone));
    EXPECT_EQ(undone.W, item.W);
}

// An action whose items land where others of it stood (each key removed and added in one
// operation): its undo and its redo end with the timeline and the files as before and after it.
TEST_F(ViewEditGroups, UndoAndRedoOfItemsLandingOnOneAnothersPlacesEndAsTheActionLeftThem)
{
    struct Case {
        const char* name;
        std::function<void(CTimeLine&)> act;
    };
    const std::vector<Case> cases {
        { "Delete", [](CTimeLine& timeLine) { timeLine.DeleteSelectedItems(); } },
        // Each item of face 1 moved into the place the one before it left, in one operation.
        { "EachIntoThePlaceOfTheOneBefore",
            [this](CTimeLine& timeLine) {
                static_cast<CTimeLineOwner&>(*view).OnTlChangeGroup(1);
                int32_t free = 100;
                for (int32_t start = 200; start <= 800; start += 200) {
                    ASSERT_TRUE(timeLine.MoveItemTo(1, start, free));
                    free = start;
                }
                static_cast<CTimeLineOwner&>(*view).OnTlChangeGroup(0);
            } },
        // One item moved on and moved again, and one moved into the place it left.
        { "OneItemMovedTwice",
            [this](CTimeLine& timeLine) {
                static_cast<CTimeLineOwner&>(*view).OnTlChangeGroup(1);
                ASSERT_TRUE(timeLine.MoveItemTo(1, 200, 100));
                ASSERT_TRUE(timeLine.MoveItemTo(1, 100, 150));
                ASSERT_TRUE(timeLine.MoveItemTo(1, 400, 250));
                ASSERT_TRUE(timeLine.MoveItemTo(1, 250, 260));
                static_cast<CTimeLineOwner&>(*view).OnTlChangeGroup(0);
            } },
    };
    const auto onDisk = [&] {
        CProjectFolderStore fresh;
        fresh.SetFolder(temp.FilePath(QStringLiteral("work")));
        EXPECT_TRUE(fresh.OpenProject(temp.FilePath(QStringLiteral("work/Show/Show.xml")), 1));
        return ReadProjectFaces(fresh);
    };
    // A refused step would ask through a box: answered, and counted.
    CScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(platform::IDOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const timeline::FaceList before = TimeLine().Faces();
        const std::vector<tagTL_FACE_DATA> filesBefore = onDisk();
        TimeLine().ClearSelection();
        for (const tagTL_FACE_DATA& face : TimeLine().Faces())
            for (const tagTL_FACE_ITEM_DATA& item : face.Items)
                TimeLine().AddToSelection(item);
        c.act(TimeLine());
        const timeline::FaceList after = TimeLine().Faces();
        const std::vector<tagTL_FACE_DATA> filesAfter = onDisk();
        ASSERT_NE(after, before);
        EXPECT_EQ(filesAfter, ReadProjectFaces(document->GetProjectStore(1)));

        const std::string undo = c.name + std::string(" undone");
        for (size_t steps = 0; TimeLine().Faces() != before && steps < 2; ++steps)
            view->Undo();
        EXPECT_EQ(TimeLine().Faces(), before) << undo;
        EXPECT_EQ(onDisk(), filesBefore) << undo;
        EXPECT_TRUE(view->UndoHistory().UndoList().empty()) << undo;
        for (size_t steps = 0; !view->UndoHistory().RedoList().empty() && steps < 2; ++steps)
            view->Redo();
        EXPECT_EQ(TimeLine().Faces(), after) << c.name << " redone";
        EXPECT_EQ(onDisk(), filesAfter) << c.name << " redone";
        // Back to the start for the next case.
        for (size_t steps = 0; !view->UndoHistory().UndoList().empty() && steps < 2; ++steps)
            view->Undo();
        ASSERT_EQ(TimeLine().Faces(), before);
        view->UndoHistory().Reset();
    }
    EXPECT_TRUE(dialogs.MessageTexts().empty()) << "no step was refused";
}
