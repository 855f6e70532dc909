/*
 * Tests of CTimeLineModel built on CTimeLineFixture, whose Load puts faces in without any
 * notification. `owner` records each notification the model sends (Log, received, Of), `panel`
 * records the calls made on the item panel, and Describe prints each face as "number: start+length
 * KIND" with faces joined by " | ". Table-driven tests rerun the fixture's SetUp for each case,
 * then ResetTimeLine(true) and SetProjectLength(10000), so that no case sees another's faces or
 * log. Most tests finish by checking TimelineInvariantsHold on the edited model.
 */
#include "tests/timeline/timeline_fixtures.h"

using namespace timeline;
using Mode = tagTL_FACE_ITEM_DATA;

namespace {

// Gives the model tests a suite name of their own; every member they use comes from
// CTimeLineFixture.
class TimelineModel : public CTimeLineFixture { };

// Faces 1, 2 and 4 exist, so AddFace fills the hole at 3 first and then counts on from 5.
TEST_F(TimelineModel, AddFaceTakesTheLowestFreeNumberWithItsColourAndCorners)
{
    Load({ Face(1), Face(2), Face(4) });
    struct Step {
        int number;
        int colourEntry;
        int offset;
    };
    // The colour entry and the corner offset both follow the face number: the entry is ((n-1) mod
    // 10)+1 and the offset is ((n-1) mod 5)*30. For example, 3 gives entry 3 and offset 60, 6
    // gives offset 0, and 11 wraps to entry 1 and offset 0.
    const Step steps[] = { { 3, 3, 60 }, { 5, 5, 120 }, { 6, 6, 0 }, { 7, 7, 30 }, { 8, 8, 60 }, { 9, 9, 90 },
        { 10, 10, 120 }, { 11, 1, 0 } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.number);
        // Clearing the owner here leaves only this step's FACE_ADDED in the log.
        owner.Clear();
        ASSERT_EQ(model.AddFace(), step.number);
        tagTL_FACE_DATA face;
        ASSERT_EQ(model.GetFaceData(1, step.number, face), 1);
        // colourEntry counts from 1. A COLORREF holds red in its low byte, then green, then blue.
        const COLORREF colour = model.FrameColors()[size_t(step.colourEntry - 1)];
        EXPECT_EQ(face.R, int32_t(colour & 0xFF));
        EXPECT_EQ(face.G, int32_t((colour >> 8) & 0xFF));
        EXPECT_EQ(face.B, int32_t((colour >> 16) & 0xFF));
        // The corners run top-left, top-right, bottom-right, bottom-left over 800..1120 by
        // 450..630, moved diagonally by the offset. For face 3 that is 860..1180 by 510..690.
        EXPECT_EQ(face.X,
            (std::array<int32_t, 4> {
                800 + step.offset, 1120 + step.offset, 1120 + step.offset, 800 + step.offset }));
        EXPECT_EQ(face.Y,
            (std::array<int32_t, 4> {
                450 + step.offset, 450 + step.offset, 630 + step.offset, 630 + step.offset }));
        EXPECT_EQ(face.Status, 1);
        EXPECT_EQ(face.Lock, 0);
        ASSERT_EQ(owner.Log(), QStringList { QStringLiteral("FACE_ADDED %1").arg(step.number) });
        // The notification carries a face record equal to the one the model stores.
        EXPECT_EQ(*owner.received[0].face, face);
        EXPECT_TRUE(TimelineInvariantsHold(model));
    }
}

// AddFaceRecord returns the face's number, or 0 when it refuses, and it never notifies. Item(face,
// start, length) defaults to an IMAGE.
TEST_F(TimelineModel, AddFaceRecordRefusesTakenKeysBadNumbersAndRepeatedStarts)
{
    Load({ Face(2) });
    // The items are given out of start order, and one names face 9. The stored face has them
    // sorted, and all of them belong to face 5.
    tagTL_FACE_DATA unsorted = Face(5, { Item(0, 300, 10), Item(0, 100, 10) });
    unsorted.Items[0].FaceNo = 9; // items take their face's key
    EXPECT_EQ(model.AddFaceRecord(unsorted), 5);
    EXPECT_EQ(Describe(model), QStringLiteral("2:  | 5: 100+10 IMAGE, 300+10 IMAGE"));
    // Refused cases: a number already taken, the number 0, and two items with the same start.
    EXPECT_EQ(model.AddFaceRecord(Face(2, { Item(0, 7, 1) })), 0);
    EXPECT_EQ(model.AddFaceRecord(Face(0)), 0);
    EXPECT_EQ(model.AddFaceRecord(Face(7, { Item(0, 100, 10), Item(0, 100, 20) })), 0);
    EXPECT_EQ(model.AddFaceRecord(Face(1)), 1);
    EXPECT_EQ(Describe(model), QStringLiteral("1:  | 2:  | 5: 100+10 IMAGE, 300+10 IMAGE"))
        << "kept in key order";
    EXPECT_TRUE(owner.received.empty()) << "loading sends nothing";
}

// AddItemRecord returns 1 or 0 and sorts each item into place by start. A second item at 300 is
// refused even though its kind differs.
TEST_F(TimelineModel, AddItemRecordKeepsStartOrderAndRefusesATakenStart)
{
    Load({ Face(1) });
    EXPECT_EQ(model.AddItemRecord(Item(1, 500, 100)), 1);
    EXPECT_EQ(model.AddItemRecord(Item(1, 100, 100)), 1);
    EXPECT_EQ(model.AddItemRecord(Item(1, 300, 100)), 1);
    EXPECT_EQ(model.AddItemRecord(Item(1, 300, 50, Mode::MODE_MOVIE)), 0);
    EXPECT_EQ(model.AddItemRecord(Item(4, 0, 50)), 0) << "no face 4";
    EXPECT_EQ(Describe(model), QStringLiteral("1: 100+100 IMAGE, 300+100 IMAGE, 500+100 IMAGE"));
    EXPECT_TRUE(owner.received.empty());
}

// The face holds 1000..1200 and 4000..4100 in a project of 10000. A new item runs from its start
// to the next item's start, or to the project end. An IMAGE is capped at 500: at 2000 the gap to
// 4000 is 2000, but the item gets 500. A start that is taken, inside an item, below 0 or at the
// project end is refused, and so is kind 4.
TEST_F(TimelineModel, AddItemFillsTheGapUpToTheNextItemOrTheProjectEnd)
{
    struct Case {
        const char* name;
        int32_t time;
        int32_t kind;
        QString added; // the new item, or empty when nothing is added
    };
    const Case cases[] = {
        { "at another item's start", 1000, Mode::MODE_MOVIE, QString() },
        { "inside an item", 1050, Mode::MODE_MOVIE, QString() },
        { "5 before the next item", 995, Mode::MODE_MOVIE, QStringLiteral("995+5 MOVIE") },
        { "an IMAGE stops at the default image time", 2000, Mode::MODE_IMAGE,
            QStringLiteral("2000+500 IMAGE") },
        { "an IMAGE in a shorter gap", 900, Mode::MODE_IMAGE, QStringLiteral("900+100 IMAGE") },
        { "to the project end", 9000, Mode::MODE_SOUND, QStringLiteral("9000+1000 SOUND") },
        { "at the project end", 10000, Mode::MODE_NONE, QString() },
        { "before 0", -10, Mode::MODE_NONE, QString() },
        { "kind 4 is no kind", 3000, 4, QString() },
        { "a LINK starts unlinked", 3000, Mode::MODE_LINK, QStringLiteral("3000+1000 LINK>0") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This restarts the fixture, so each case gets an empty model and a clear owner log.
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        Load({ Face(1, { Item(1, 1000, 200), Item(1, 4000, 100) }) });
        const QString before = Describe(model);
        const int added = model.AddItem(1, c.time, c.kind);
        if (c.added.isEmpty()) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(Describe(model), before);
            EXPECT_TRUE(owner.received.empty());
            continue;
        }
        EXPECT_EQ(added, 1);
        // contains is used because the face's two loaded items are still printed alongside the new
        // one.
        EXPECT_TRUE(Describe(model).contains(c.added)) << Describe(model).toStdString();
        ASSERT_EQ(owner.Log(), QStringList { QStringLiteral("ITEM_ADDED 1@%1").arg(c.time) });
        const tagTL_FACE_ITEM_DATA& item = *owner.received[0].item;
        EXPECT_EQ(item, At(1, c.time));
        // These are the field values each newly added item starts with.
        EXPECT_EQ(item.CameraID, -1);
        EXPECT_EQ(item.Volume, 100);
        EXPECT_EQ(item.ThumbnailTime, -1);
        EXPECT_TRUE(item.FilePath.isEmpty());
        EXPECT_TRUE(TimelineInvariantsHold(model));
    }
}

// Face 1 holds a LINK to face 3 at 0 and a LINK to face 2 at 500. Deleting face 2 deletes its
// items, turns the LINK that showed it into a plain item, and moves face 3 down to 2 with the LINK
// at 0 following it. The renumbering itself adds no entry to the log.
TEST_F(TimelineModel, DeleteFaceRenumbersTheFacesBehindItAndTheirLinks)
{
    Load({ Face(1, { Link(1, 0, 100, 3), Link(1, 500, 100, 2) }),
        Face(2, { Item(2, 500, 100), Item(2, 900, 50) }), Face(3, { Item(3, 0, 100) }) });
    // The selected item sits on the face that gets renumbered. After the deletion the selection is
    // empty and the panel's first call is ClearItem.
    model.AddToSelection(At(3, 0));
    // The notifications come in this order: one ITEM_DELETED per item, then the dissolved LINK's
    // ITEM_CHANGED, then FACE_DELETED.
    ASSERT_EQ(model.DeleteFace(1, 2), 1);

    EXPECT_EQ(Describe(model), QStringLiteral("1: 0+100 LINK>2, 500+100 IMAGE | 2: 0+100 IMAGE"));
    EXPECT_EQ(owner.Log(),
        (QStringList { QStringLiteral("ITEM_DELETED 2@500"), QStringLiteral("ITEM_DELETED 2@900"),
            QStringLiteral("ITEM_CHANGED 1@500>1@500"), QStringLiteral("FACE_DELETED 2") }));
    // The LINK that showed the deleted face is an IMAGE of its own now, pointing nowhere.
    const tagTL_FACE_ITEM_DATA dissolved = At(1, 500);
    EXPECT_EQ(dissolved.LinkFaceNo, 0);
    EXPECT_EQ(dissolved.LinkMode, 0);
    // The owner gets a copy of the face as it was, items included.
    const tagTL_FACE_DATA deleted = *owner.Of(WM_TL_FACE_DELETED)[0].face;
    EXPECT_EQ(deleted.No, 2);
    EXPECT_EQ(deleted.Items.size(), 2u);
    EXPECT_TRUE(model.Selection().empty());
    EXPECT_EQ(panel.calls.first(), QStringLiteral("ClearItem"));
    EXPECT_TRUE(TimelineInvariantsHold(model));

    owner.Clear();
    // A face number that does not exist gives 0 and sends nothing.
    EXPECT_EQ(model.DeleteFace(1, 7), 0);
    EXPECT_TRUE(owner.received.empty()) << "an absent face is not deleted";
}

// While the outer DeleteFace(1, 1) is notifying, the owner deletes face 1 itself. The face that
// was 2 then becomes 1, and the outer call must stop rather than carry on deleting it.
TEST_F(TimelineModel, DeleteFaceSurvivesAnOwnerThatDeletesTheFaceItself)
{
    Load({ Face(1, { Item(1, 0, 100), Item(1, 200, 100) }), Face(2) });
    bool reentered = false;
    // The flag lets only the first ITEM_DELETED reenter, so the inner deletion's own notifications
    // do not start another round.
    owner.onNotification = [&](const RecordedNotification& n) {
        if (n.message == WM_TL_ITEM_DELETED && !reentered) {
            reentered = true;
            EXPECT_EQ(model.DeleteFace(1, 1), 1);
        }
    };
    EXPECT_EQ(model.DeleteFace(1, 1), 0) << "the outer deletion stops: face 1 is another face now";
    EXPECT_EQ(Describe(model), QStringLiteral("1: ")) << "the face that was 2 is left alone";
    EXPECT_EQ(owner.Of(WM_TL_FACE_DELETED).size(), 1u);
    EXPECT_TRUE(TimelineInvariantsHold(model));
}

// The face holds 100..300, 500..700 and 900..950, all MOVIE. Each edit returns true exactly when
// it logs a notification. MoveItemTo keeps the end, so 500 moved to 300 becomes 300+400. It is
// refused onto a taken start, onto its own start, below 0, or at the end, since that leaves no
// length. ResizeItemEnd to the start is refused too. A link face on a MOVIE is reported as a
// change but does not show in Describe.
TEST_F(TimelineModel, ItemSettersReportTheChangeAndKeepTheKeysValid)
{
    struct Case {
        const char* name;
        std::function<bool(CTimeLineModel&)> edit;
        QString after; // the face's items after the edit; the same as before when refused
        QString log;
    };
    const QString before = QStringLiteral("1: 100+200 MOVIE, 500+200 MOVIE, 900+50 MOVIE");
    const Case cases[] = {
        { "move the start earlier keeping the end", [](auto& m) { return m.MoveItemTo(1, 500, 300); },
            QStringLiteral("1: 100+200 MOVIE, 300+400 MOVIE, 900+50 MOVIE"),
            QStringLiteral("ITEM_MOVED 1@500>1@300") },
        { "move onto another start", [](auto& m) { return m.MoveItemTo(1, 500, 100); }, before, QString() },
        { "move to the same start", [](auto& m) { return m.MoveItemTo(1, 500, 500); }, before, QString() },
        { "move before 0", [](auto& m) { return m.MoveItemTo(1, 100, -1); }, before, QString() },
        { "move to the end", [](auto& m) { return m.MoveItemTo(1, 500, 700); }, before, QString() },
        { "move a missing item", [](auto& m) { return m.MoveItemTo(1, 501, 400); }, before, QString() },
        { "resize the end", [](auto& m) { return m.ResizeItemEnd(1, 100, 250); },
            QStringLiteral("1: 100+150 MOVIE, 500+200 MOVIE, 900+50 MOVIE"),
            QStringLiteral("ITEM_CHANGED 1@100>1@100") },
        { "resize to nothing", [](auto& m) { return m.ResizeItemEnd(1, 100, 100); }, before, QString() },
        { "link face", [](auto& m) { return m.SetItemLinkFace(1, 900, 4); }, before,
            QStringLiteral("ITEM_CHANGED 1@900>1@900") },
        { "kind", [](auto& m) { return m.SetItemMode(1, 900, Mode::MODE_SOUND); },
            QStringLiteral("1: 100+200 MOVIE, 500+200 MOVIE, 900+50 SOUND"),
            QStringLiteral("ITEM_CHANGED 1@900>1@900") },
        { "kind of a missing item", [](auto& m) { return m.SetItemMode(2, 900, 1); }, before, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        Load({ Face(1,
            { Item(1, 100, 200, Mode::MODE_MOVIE), Item(1, 500, 200, Mode::MODE_MOVIE),
                Item(1, 900, 50, Mode::MODE_MOVIE) }) });
        EXPECT_EQ(c.edit(model), !c.log.isEmpty());
        EXPECT_EQ(Describe(model), c.after);
        // Several notifications would be joined with ';'. Every case here expects either none or
        // exactly one.
        EXPECT_EQ(owner.Log().join(u';'), c.log);
        EXPECT_TRUE(TimelineInvariantsHold(model));
    }
}

// The item covers 100..400, with an entry effect over 100..140 (40) and an exit effect over
// 370..400 (30).
TEST_F(TimelineModel, EffectsFollowTheItemsEnds)
{
    tagTL_FACE_ITEM_DATA item = Item(1, 100, 300);
    item.InPattern = 2;
    item.InStartTime = 100;
    item.InEndTime = 140;
    item.OutPattern = 3;
    item.OutStartTime = 370;
    item.OutEndTime = 400;
    Load({ Face(1, { item }), Face(2) });

    // Ending at 250 gives a length of 150 and moves the exit effect to 220..250. Moving the start
    // to 50 keeps that end, so the item becomes 50..250 with its entry effect at 50..90.
    ASSERT_TRUE(model.ResizeItemEnd(1, 100, 250));
    EXPECT_EQ(At(1, 100).PlayTime, 150);
    EXPECT_EQ(At(1, 100).OutStartTime, 220) << "the exit effect of 30 now covers 220..250";
    EXPECT_EQ(At(1, 100).OutEndTime, 250);
    ASSERT_TRUE(model.MoveItemTo(1, 100, 50));
    EXPECT_EQ(At(1, 50).InStartTime, 50) << "the entry effect begins at the new start";
    EXPECT_EQ(At(1, 50).InEndTime, 90);
    EXPECT_EQ(At(1, 50).OutEndTime, 250) << "the exit effect stays at the end";

    tagTL_FACE_ITEM_DATA source = At(1, 50);
    // Dropped onto face 2 at 1000, the 200-long item covers 1000..1200. Both effects shift with
    // it, to 1000..1040 and 1170..1200, and the source item is gone.
    ASSERT_EQ(model.DropMovedItems(1, 2, 1000, 0, source), 1);
    const tagTL_FACE_ITEM_DATA moved = At(2, 1000);
    EXPECT_EQ(moved.FaceNo, 2);
    EXPECT_EQ(moved.InStartTime, 1000);
    EXPECT_EQ(moved.InEndTime, 1040);
    EXPECT_EQ(moved.OutStartTime, 1170);
    EXPECT_EQ(moved.OutEndTime, 1200);
    EXPECT_FALSE(Has(1, 50));
}

// Each drop returns 1 or 0, and every refusal below sends nothing. Refused cases: the source's own
// key, a taken start, a face that does not exist, a LINK back onto the source face, and a LINK
// showing a SOUND.
TEST_F(TimelineModel, DropsRefuseTakenKeysAndLinksOntoTheSourceFace)
{
    Load({ Face(1, { Item(1, 100, 100), Item(1, 300, 100, Mode::MODE_SOUND) }),
        Face(2, { Item(2, 500, 100) }) });
    const tagTL_FACE_ITEM_DATA image = At(1, 100);
    EXPECT_EQ(model.DropMovedItems(1, 1, 100, 0, image), 0) << "the same key sends nothing";
    EXPECT_EQ(model.DropMovedItems(1, 2, 500, 0, image), 0) << "the target start is taken";
    EXPECT_EQ(model.DropItemsAsCopy(1, 1, 100, 0, image), 0);
    EXPECT_EQ(model.DropMovedItems(1, 5, 0, 0, image), 0) << "no face 5";
    EXPECT_EQ(model.DropAltItems(1, 1, 700, 0, image), 0) << "no LINK to its own face";
    EXPECT_EQ(model.DropAltItems(1, 2, 300, 0, At(1, 300)), 0) << "a SOUND is not shown by a LINK";
    EXPECT_TRUE(owner.received.empty());

    // A copy and a LINK both report ITEM_COPIED and leave face 1 unchanged. The panel gets SetItem
    // for each new item.
    ASSERT_EQ(model.DropItemsAsCopy(1, 2, 0, 0, image), 1);
    ASSERT_EQ(model.DropAltItems(1, 2, 100, 0, image), 1);
    EXPECT_EQ(Describe(model),
        QStringLiteral("1: 100+100 IMAGE, 300+100 SOUND | 2: 0+100 IMAGE, 100+100 LINK>1, 500+100 IMAGE"));
    EXPECT_EQ(At(2, 100).LinkMode, Mode::MODE_IMAGE) << "a LINK records the kind it shows";
    EXPECT_EQ(owner.Log(),
        (QStringList { QStringLiteral("ITEM_COPIED 1@100>2@0"), QStringLiteral("ITEM_COPIED 1@100>2@100") }));
    EXPECT_EQ(panel.calls.filter(QStringLiteral("SetItem")),
        (QStringList { QStringLiteral("SetItem 2@0"), QStringLiteral("SetItem 2@100") }));
    EXPECT_TRUE(TimelineInvariantsHold(model));
}

// When an item's key changes, the selected record, the current item and the panel's item all
// follow it.
TEST_F(TimelineModel, KeyChangesCarryTheSelectionTheCurrentItemAndThePanelAlong)
{
    Load({ Face(1, { Item(1, 100, 100), Item(1, 300, 100) }), Face(2) });
    model.AddToSelection(At(1, 100));
    model.SetCurrentItem({ 1, 100 });
    // The panel already shows the item, and its call log is cleared, so the checks see only the
    // calls the move causes: SetFaceList, then SetItem.
    panel.SetItem(At(1, 100));
    panel.calls.clear();

    ASSERT_TRUE(model.MoveItemTo(1, 100, 50));
    ASSERT_EQ(model.Selection().size(), 1u);
    EXPECT_EQ(model.Selection()[0], At(1, 50));
    EXPECT_EQ(model.CurrentItem(), (TlItemRef { 1, 50 }));
    EXPECT_EQ(panel.calls, (QStringList { QStringLiteral("SetFaceList"), QStringLiteral("SetItem 1@50") }));

    ASSERT_EQ(model.DropMovedItems(1, 2, 700, 0, At(1, 50)), 1);
    EXPECT_EQ(model.Selection()[0], At(2, 700));
    EXPECT_EQ(model.CurrentItem(), (TlItemRef { 2, 700 }));
    EXPECT_EQ(panel.shown, At(2, 700));

    // Deleting the item removes it from the selection and unsets the current item. Deleting it a
    // second time finds nothing and returns 0.
    ASSERT_EQ(model.DeleteItem(1, 2, 700, 0), 1);
    EXPECT_TRUE(model.Selection().empty()) << "a deleted item leaves the selection";
    EXPECT_FALSE(model.CurrentItem().IsSet());
    EXPECT_EQ(model.DeleteItem(1, 2, 700, 0), 0);
}

// SetItemData replaces the record with the same face and start. ApplyItemChange(old, new) may also
// change the start, and re-sorts the face so that 300 moved to 800 lands after 600. Neither sends
// a notification, but both update the selected copy.
TEST_F(TimelineModel, SetItemDataAndApplyItemChangeReplaceRecordsWithoutNotifying)
{
    Load({ Face(1, { Item(1, 100, 100), Item(1, 300, 100), Item(1, 600, 100) }) });
    model.AddToSelection(At(1, 300));
    tagTL_FACE_ITEM_DATA edited = At(1, 300);
    edited.FilePath = QStringLiteral("/media/other.png");
    EXPECT_EQ(model.SetItemData(edited), 1);
    EXPECT_EQ(model.Selection()[0], edited);
    tagTL_FACE_ITEM_DATA missing = edited;
    missing.Start = 301;
    EXPECT_EQ(model.SetItemData(missing), 0);

    tagTL_FACE_ITEM_DATA later = edited;
    later.Start = 800;
    EXPECT_EQ(model.ApplyItemChange(edited, later), 1);
    EXPECT_EQ(Describe(model), QStringLiteral("1: 100+100 IMAGE, 600+100 IMAGE, 800+100 IMAGE"))
        << "kept in start order";
    EXPECT_EQ(model.Selection()[0], later);
    tagTL_FACE_ITEM_DATA onto = later;
    onto.Start = 100;
    EXPECT_EQ(model.ApplyItemChange(later, onto), 0) << "the start is taken";
    EXPECT_TRUE(owner.received.empty());
    EXPECT_TRUE(TimelineInvariantsHold(model));
}

TEST_F(TimelineModel, FaceRecordsReadAndWrittenByTheView)
{
    // Face 2 is loaded so that its stored status and lock read 1, which the checks after
    // SetFaceData rely on.
    Load({ Face(1), Face(2, {}, 1), Face(3) });
    tagTL_FACE_DATA face;
    ASSERT_EQ(model.GetFaceData(1, 2, face), 1);
    EXPECT_EQ(model.GetFaceData(1, 9, face), 0);
    face.Status = 0;
    face.Lock = 0;
    face.R = 9;
    face.X = { 1, 2, 3, 4 };
    // SetFaceData writes the colour and the corners but keeps status and lock. It reports
    // FACE_CHANGED with wParam 0.
    ASSERT_EQ(model.SetFaceData(face), 1);
    tagTL_FACE_DATA stored;
    model.GetFaceData(1, 2, stored);
    EXPECT_EQ(stored.R, 9);
    EXPECT_EQ(stored.X, face.X);
    EXPECT_EQ(stored.Status, 1) << "the viewer's corners leave status and lock";
    EXPECT_EQ(stored.Lock, 1);
    ASSERT_EQ(owner.Log(), QStringList { QStringLiteral("FACE_CHANGED 2") });
    EXPECT_EQ(owner.received[0].wParam, 0);

    owner.Clear();
    // SetFaceDisplayPosition also writes status and lock, here both 0, and reports with wParam 1.
    EXPECT_EQ(model.SetFaceDisplayPosition(face), 1);
    model.GetFaceData(1, 2, stored);
    EXPECT_EQ(stored.Status, 0);
    EXPECT_EQ(stored.Lock, 0);
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].wParam, 1);
    face.No = 8;
    // For a face that does not exist, SetFaceDisplayPosition still returns 1 and SetFaceData
    // returns 0. Neither of them notifies.
    EXPECT_EQ(model.SetFaceDisplayPosition(face), 1) << "no such face: nothing, but no failure";
    EXPECT_EQ(model.SetFaceData(face), 0);
    EXPECT_EQ(owner.received.size(), 1u);

    // The 42 put in beforehand shows that GetFaceNumbers replaces the list's contents rather than
    // appending to them.
    std::vector<int32_t> numbers { 42 };
    model.GetFaceNumbers(1, numbers);
    EXPECT_EQ(numbers, (std::vector<int32_t> { 1, 2, 3 }));
}

TEST_F(TimelineModel, ResetEmptiesTheModelAndKeepsTheClipboardWhenAsked)
{
    Load({ Face(1, { Item(1, 100, 100) }) });
    model.AddToSelection(At(1, 100));
    model.SetPlayPosition(500);
    model.SetInOutPosition(100, 900);
    // With false, the reset empties the faces, the selection, the play, in and out positions and
    // the project length. The panel's last call is ClearItem.
    model.ResetTimeLine(false);
    EXPECT_EQ(model.FaceCount(), 0);
    EXPECT_TRUE(model.Selection().empty());
    EXPECT_EQ(model.PlayPosition(), 0);
    EXPECT_EQ(model.InPosition(), 0);
    EXPECT_EQ(model.OutPosition(), 0);
    EXPECT_EQ(model.ProjectLength(), 0);
    EXPECT_EQ(panel.calls.last(), QStringLiteral("ClearItem"));
}

// ResettleItem moves the item at the given index back into start order after its start has been
// edited. The other items keep their relative order.
TEST(FaceList, AnItemWhoseStartChangedGoesBackInStartOrderPastTheItemsItPasses)
{
    struct Case {
        const char* name;
        size_t index;
        int32_t start;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        { "later past two", 0, 250, { 100, 200, 250, 300 } },
        { "later past all", 1, 900, { 0, 200, 300, 900 } },
        { "earlier past two", 3, 50, { 0, 50, 100, 200 } },
        { "earlier past all", 2, -10, { -10, 0, 100, 300 } },
        { "in its place", 1, 150, { 0, 150, 200, 300 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagTL_FACE_DATA face
            = Face(1, { Item(1, 0, 10), Item(1, 100, 10), Item(1, 200, 10), Item(1, 300, 10) });
        // For example, index 0 set to 250 gives 250, 100, 200, 300, which ResettleItem reorders
        // into 100, 200, 250, 300.
        face.Items[c.index].Start = c.start;
        ResettleItem(face, c.index);
        std::vector<int32_t> starts;
        for (const tagTL_FACE_ITEM_DATA& item : face.Items)
            starts.push_back(item.Start);
        EXPECT_EQ(starts, c.starts);
    }
}

} // namespace
