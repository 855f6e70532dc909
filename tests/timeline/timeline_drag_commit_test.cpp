/*
 * Tests how the timeline model checks room for an item and how it plans and lands item drags that
 * move, copy or link the selected items. Each test loads faces into the fixture's model and
 * selects items by face and start. It then either releases the drag at a pixel position through
 * CommitItemDrag, or builds a TlItemDragPlan with PlanItemDragTo and commits that plan. Results
 * are checked through Describe's text for the faces, the owner's message log, the selection and
 * TimelineInvariantsHold. Table-driven tests rerun CTimeLineFixture::SetUp and ResetTimeLine for
 * each case, so no case sees the items or messages of the one before.
 */
#include "tests/timeline/timeline_fixtures.h"

#include <algorithm>
#include <functional>

using namespace timeline;
using Mode = tagTL_FACE_ITEM_DATA;

namespace {

// 10 time units per pixel; rows 0, 1, 2 ... show faces 1, 2, 3 ...
class TimelineDragCommit : public CTimeLineFixture {
protected:
    // Lets tests write brace lists of {face, start} pairs; it only forwards to the vector
    // overload.
    void Select(std::initializer_list<TlItemRef> items) { Select(std::vector<TlItemRef>(items)); }
    void Select(const std::vector<TlItemRef>& items)
    {
        // Clearing first makes the selection exactly the given items, dropping whatever an earlier
        // Select or refused drop left selected.
        model.ClearSelection();
        // Each ref is looked up with At, so it must name an item that exists on that face at that
        // start; the record found there is what gets selected.
        for (const TlItemRef& ref : items)
            model.AddToSelection(At(ref.faceNo, ref.start));
    }
    // Plans the drag of the grabbed item with its left end dropped at a start on a face.
    TlItemDragPlan PlanTo(int state, TlItemRef grabbed, int32_t faceNo, int32_t start)
    {
        // The model takes the face and start before the grabbed ref, the reverse of this helper's
        // order. The returned plan's placements are what the tests compare as the ghosts before
        // committing.
        return model.PlanItemDragTo(state, faceNo, start, grabbed);
    }
    // Releases a drag of the grabbed item with its left end under (time, row).
    int Drop(int state, TlItemRef grabbed, int32_t time, int row)
    {
        // XOf and YOfRow turn the time and row into pixels, so the model's own mapping from pixels
        // back to a face and a time, including playhead snapping, is part of every drop tested
        // this way.
        const int result = model.CommitItemDrag(state, XOf(time), YOfRow(row), 0, grabbed);
        // Checked on refused releases as well as accepted ones, so a drop that half applied fails
        // here even when its result code matches.
        EXPECT_TRUE(TimelineInvariantsHold(model)) << Describe(model).toStdString();
        return result;
    }
};

TEST_F(TimelineDragCommit, PlacementCheck)
{
    // The third argument of Face(2, {}, 1) is what makes the later check expect face 2 to refuse
    // every item. Face 1 holds 1000 to 1500 and 2000 to 2500, the obstacles for every case below.
    Load({ Face(1, { Item(1, 1000, 500), Item(1, 2000, 500) }), Face(2, {}, 1) });
    struct Case {
        const char* name;
        int32_t start;
        int32_t length;
        bool trim;
        int result;
        int32_t placedStart;
        int32_t placedLength;
    };
    // Traces: "running into it, shortened" asks for 1600+500, ending at 2100 past the item at
    // 2000, so trim cuts PlayTime to 400. "starting inside an item" starts at 1400, inside 1000 to
    // 1500, so start moves to 1500 and 1500+300 ends at 1800, before 2000. With length 600 it
    // would end at 2100, so it is refused and start stays 1400.
    const Case cases[] = {
        { "free space", 0, 500, false, 1, 0, 500 },
        { "touching both neighbours", 1500, 500, false, 1, 1500, 500 },
        { "running into the next item", 1600, 500, false, 0, 1600, 500 },
        { "running into it, shortened", 1600, 500, true, 1, 1600, 400 },
        { "covering an item, shortened before it", 900, 800, true, 1, 900, 100 },
        { "inside an item", 1100, 100, false, 0, 1100, 100 },
        { "inside an item, even when shortening", 1100, 100, true, 0, 1100, 100 },
        { "starting inside an item: moved to its end", 1400, 300, false, 1, 1500, 300 },
        { "moved to its end but running into the next", 1400, 600, false, 0, 1400, 600 },
        { "moved behind the last item", 2400, 300, false, 1, 2500, 300 },
        { "at the same start as an item", 1000, 100, false, 0, 1000, 100 },
        { "before 0", -10, 100, true, 0, -10, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t start = c.start;
        tagTL_FACE_ITEM_DATA item = Item(3, 0, c.length);
        // Only the face, start, item, the obstacle-skipping flag and trim vary in these calls; the
        // first and third arguments stay 1 and 0 throughout.
        EXPECT_EQ(model.CanPlaceItem(1, 1, 0, start, item, false, c.trim), c.result);
        // start is passed by reference: an accepted place may move it to the end of the item it
        // began in, while a refusal leaves the asked value.
        EXPECT_EQ(start, c.placedStart);
        EXPECT_EQ(item.PlayTime, c.placedLength) << "a refused item is left as it was";
    }
    int32_t start = 0;
    tagTL_FACE_ITEM_DATA item = Item(2, 0, 10);
    // start is 0 with a 10-unit item, which has room in time, so both refusals come from the face
    // alone.
    EXPECT_EQ(model.CanPlaceItem(1, 2, 0, start, item, false, false), 0) << "a locked face takes nothing";
    EXPECT_EQ(model.CanPlaceItem(1, 7, 0, start, item, false, false), 0) << "no face 7";

    // Behind the last item but past the project's end: no room.
    model.SetProjectLength(2500);
    // 2400 lies inside 2000 to 2500, so start is pushed to 2500; 2500+300 then runs past the
    // project length of 2500.
    start = 2400;
    item = Item(3, 0, 300);
    EXPECT_EQ(model.CanPlaceItem(1, 1, 0, start, item, false, false), 0);

    // The item's own record and the selected items are no obstacles when asked so.
    item = At(1, 1000);
    // The record itself spans 1000 to 1500, so placing it at 900 (ending 1400) collides with its
    // own old place unless the sixth argument says to skip it.
    start = 900;
    EXPECT_EQ(model.CanPlaceItem(1, 1, 0, start, item, false, false), 0);
    EXPECT_EQ(model.CanPlaceItem(1, 1, 0, start, item, true, false), 1);
    model.AddToSelection(At(1, 2000));
    item = Item(3, 0, 400);
    // 1900+400 ends at 2300, inside the selected item at 2000 to 2500; with the flag set the
    // selected item is skipped, so this is accepted.
    start = 1900;
    EXPECT_EQ(model.CanPlaceItem(1, 1, 0, start, item, true, false), 1);
}

TEST_F(TimelineDragCommit, MovedItemsLandOnTheFaceAndTimeUnderThePointer)
{
    struct Case {
        const char* name;
        std::vector<TlItemRef> selected;
        TlItemRef grabbed;
        int32_t time;
        int row;
        int result;
        QString faces;
    };
    // Traces: "two items later by less than their gap" drops the grabbed 1000 at 1400, an offset
    // of +400 for both, giving 1400 and 2400; 2400 overlaps only the old place of a moving item,
    // so it is accepted. "two items held at 0" drops the 2000 item at 0, an offset of -2000 that
    // would put the other at -1000. Rows 3 and 5 push an item past face 4, the last face, so those
    // are refused.
    const Case cases[] = {
        { "one item to another face", { { 1, 1000 } }, { 1, 1000 }, 3000, 2, 1,
            QStringLiteral("1: 2000+500 IMAGE | 2: 1000+500 IMAGE | 3: 3000+500 IMAGE | 4: ") },
        { "starting inside an item: placed at its end", { { 1, 2000 } }, { 1, 2000 }, 1200, 1, 1,
            QStringLiteral("1: 1000+500 IMAGE | 2: 1000+500 IMAGE, 1500+500 IMAGE | 3:  | 4: ") },
        { "ending inside a later item: nothing moves", { { 1, 2000 } }, { 1, 2000 }, 600, 1, 0,
            QStringLiteral("1: 1000+500 IMAGE, 2000+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "two faces down together", { { 1, 1000 }, { 2, 1000 } }, { 1, 1000 }, 1000, 2, 1,
            QStringLiteral("1: 2000+500 IMAGE | 2:  | 3: 1000+500 IMAGE | 4: 1000+500 IMAGE") },
        { "the second face falls off the faces: nothing moves", { { 1, 1000 }, { 2, 1000 } }, { 1, 1000 },
            1000, 3, 0, QStringLiteral("1: 1000+500 IMAGE, 2000+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "two items later by less than their gap", { { 1, 1000 }, { 1, 2000 } }, { 1, 1000 }, 1400, 0, 1,
            QStringLiteral("1: 1400+500 IMAGE, 2400+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "two items earlier by less than their gap", { { 1, 1000 }, { 1, 2000 } }, { 1, 2000 }, 1700, 0, 1,
            QStringLiteral("1: 700+500 IMAGE, 1700+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "later onto the start of the next selected item", { { 1, 1000 }, { 1, 2000 } }, { 1, 1000 }, 2000,
            0, 1, QStringLiteral("1: 2000+500 IMAGE, 3000+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "earlier onto the start of the previous selected item", { { 1, 1000 }, { 1, 2000 } }, { 1, 2000 },
            1000, 0, 1, QStringLiteral("1: 0+500 IMAGE, 1000+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "a face up onto the face above", { { 2, 1000 } }, { 2, 1000 }, 3000, 0, 1,
            QStringLiteral("1: 1000+500 IMAGE, 2000+500 IMAGE, 3000+500 IMAGE | 2:  | 3:  | 4: ") },
        { "two items held at 0 refuse the move", { { 1, 1000 }, { 1, 2000 } }, { 1, 2000 }, 0, 2, 0,
            QStringLiteral("1: 1000+500 IMAGE, 2000+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
        { "released off the faces", { { 1, 1000 } }, { 1, 1000 }, 1000, 5, 0,
            QStringLiteral("1: 1000+500 IMAGE, 2000+500 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: ") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The playhead at 9000 is far from every drop time here, so no case is snapped to it.
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        model.SetPlayPosition(9000);
        Load({ Face(1, { Item(1, 1000, 500), Item(1, 2000, 500) }), Face(2, { Item(2, 1000, 500) }), Face(3),
            Face(4) });
        Select(c.selected);
        // Kept so a refused drop can be shown to leave the selection exactly as it was.
        const auto before = model.Selection();
        EXPECT_EQ(Drop(TL_MOUSE_ITEM_MOVE, c.grabbed, c.time, c.row), c.result);
        EXPECT_EQ(Describe(model), c.faces);
        // An accepted drop empties the selection and brackets its messages in CHANGE_GROUP 1 ...
        // 0, with one moved message per selected item. A wait-begin message comes only when two or
        // more items move.
        if (c.result) {
            EXPECT_TRUE(model.Selection().empty());
            EXPECT_EQ(owner.Log().first(), QStringLiteral("CHANGE_GROUP 1"));
            EXPECT_EQ(owner.Log().last(), QStringLiteral("CHANGE_GROUP 0"));
            EXPECT_EQ(int(owner.Of(WM_TL_ITEM_MOVED).size()), int(c.selected.size()));
            EXPECT_EQ(owner.Of(WM_TL_WAIT_BEGIN).size(), c.selected.size() >= 2 ? 1u : 0u);
        } else {
            // A refused drop sends the owner no message at all.
            EXPECT_TRUE(owner.received.empty());
            EXPECT_EQ(model.Selection(), before) << "the selection stays for another try";
        }
    }
}

// Several items whose planned places meet, each drag moved and copied: the plan counts the
// items it placed already as obstacles, and the release lands every item where the plan (the
// ghosts) put it, or changes nothing.
TEST_F(TimelineDragCommit, ADragLandsWholeAsPlannedOrNotAtAll)
{
    struct Case {
        const char* name;
        std::initializer_list<tagTL_FACE_DATA> faces;
        std::vector<TlItemRef> selected;
        TlItemRef grabbed;
        int32_t faceNo;
        int32_t start;
        std::vector<TlItemRef> planned; // empty: refused
        QString moved;
        QString copied;
    };
    // Traces: case 1 drops the grabbed 250 at 20, an offset of -230 that puts the item at 100 at
    // -130, so the whole plan is refused. Case 2 drops 300 at 50, inside 0 to 100, so it goes to
    // 100; the other goes to 420-250=170, inside the first one's planned 100 to 200, so it goes to
    // 200. Case 3 drops 0 at 1100 on face 2, inside 1000 to 1200, so it goes to 1200 and ends
    // 1450; 300+1100=1400 lies inside that, so the second goes to 1450.
    const Case cases[] = {
        { "the first item held at 0 under the grabbed one: refused",
            { Face(1, { Item(1, 100, 100), Item(1, 250, 50) }) }, { { 1, 100 }, { 1, 250 } }, { 1, 250 }, 1,
            20, {}, QStringLiteral("1: 100+100 IMAGE, 250+50 IMAGE"),
            QStringLiteral("1: 100+100 IMAGE, 250+50 IMAGE") },
        { "the grabbed item behind an obstacle, the next one behind it",
            { Face(1, { Item(1, 0, 100), Item(1, 300, 100), Item(1, 420, 50) }) }, { { 1, 300 }, { 1, 420 } },
            { 1, 300 }, 1, 50, { { 1, 100 }, { 1, 200 } },
            QStringLiteral("1: 0+100 IMAGE, 100+100 IMAGE, 200+50 IMAGE"),
            QStringLiteral("1: 0+100 IMAGE, 100+100 IMAGE, 200+50 IMAGE, 300+100 IMAGE, 420+50 IMAGE") },
        { "onto another face: the first behind its item, the second behind the first",
            { Face(1, { Item(1, 0, 250), Item(1, 300, 100) }), Face(2, { Item(2, 1000, 200) }) },
            { { 1, 0 }, { 1, 300 } }, { 1, 0 }, 2, 1100, { { 2, 1200 }, { 2, 1450 } },
            QStringLiteral("1:  | 2: 1000+200 IMAGE, 1200+250 IMAGE, 1450+100 IMAGE"),
            QStringLiteral(
                "1: 0+250 IMAGE, 300+100 IMAGE | 2: 1000+200 IMAGE, 1200+250 IMAGE, 1450+100 IMAGE") },
    };
    for (const Case& c : cases) {
        // Each case runs once moving and once copying; a copy leaves the originals, which the
        // copied expectations list as well.
        for (const int state : { TL_MOUSE_ITEM_MOVE, TL_MOUSE_ITEM_COPY }) {
            SCOPED_TRACE(std::string(c.name) + (state == TL_MOUSE_ITEM_MOVE ? ", moved" : ", copied"));
            CTimeLineFixture::SetUp();
            model.ResetTimeLine(true);
            model.SetProjectLength(10000);
            model.SetPlayPosition(5000);
            Load(c.faces);
            const QString before = Describe(model);
            Select(c.selected);
            const TlItemDragPlan plan = PlanTo(state, c.grabbed, c.faceNo, c.start);
            std::vector<TlItemRef> planned;
            // Sorted by (face, start), so the comparison does not depend on the order the plan
            // lists its placements.
            for (const TlItemPlacement& placement : plan.placements)
                planned.push_back({ placement.faceNo, placement.start });
            std::sort(planned.begin(), planned.end(), [](const TlItemRef& a, const TlItemRef& b) {
                return std::pair(a.faceNo, a.start) < std::pair(b.faceNo, b.start);
            });
            EXPECT_EQ(plan.valid, !c.planned.empty());
            if (plan.valid) {
                EXPECT_EQ(planned, c.planned) << "the ghosts";
            }
            // This overload commits a plan already drawn instead of a pixel position; a refused
            // plan gives 0 and the faces must equal before.
            const int committed = model.CommitItemDrag(plan);
            EXPECT_TRUE(TimelineInvariantsHold(model)) << Describe(model).toStdString();
            EXPECT_EQ(committed, plan.valid ? 1 : 0);
            EXPECT_EQ(Describe(model),
                c.planned.empty()                 ? before
                    : state == TL_MOUSE_ITEM_MOVE ? c.moved
                                                  : c.copied);
            // Each planned place must really hold an item after the commit, not only appear in
            // Describe's text.
            for (const TlItemRef& ref : c.planned)
                EXPECT_TRUE(Has(ref.faceNo, ref.start)) << ref.faceNo << "@" << ref.start;
            if (!committed) {
                EXPECT_TRUE(owner.received.empty());
                EXPECT_EQ(model.Selection().size(), c.selected.size()) << "the selection stays";
            } else {
                EXPECT_EQ(owner.Of(state == TL_MOUSE_ITEM_MOVE ? WM_TL_ITEM_MOVED : WM_TL_ITEM_COPIED).size(),
                    c.selected.size());
            }
        }
    }
}

// Between the last plan and the release the faces, the selected records or the playhead may
// change: the release lands the items only when planning again gives the plan drawn, from the
// same selected records; else nothing changes. Every kind of write to the faces counts, not only
// additions.
TEST_F(TimelineDragCommit, APlanTheModelNoLongerGivesIsRefusedWhole)
{
    struct Case {
        const char* name;
        std::function<void(CTimeLineModel&)> change; // made after the plan was drawn
        bool committed;
    };
    // The plan moves both selected items to face 2 with the grabbed one at 3000, so they land at
    // 3000 to 3500 and 4000 to 4500, around the obstacle at 3600 to 3900. An item at 4100 or one
    // lengthened to end at 4100 overlaps the second. One moved to 3400 (3400 to 3700) overlaps the
    // first. Edits to a selected record's data other than its place, such as its file path, also
    // refuse the drag.
    const Case cases[] = {
        { "an item arrives where the second one was to land",
            [](CTimeLineModel& m) { ASSERT_EQ(m.AddItemRecord(Item(2, 4100, 100)), 1); }, false },
        { "the grabbed item shows another file",
            [](CTimeLineModel& m) {
                tagTL_FACE_ITEM_DATA edited = Item(1, 1000, 500);
                edited.FilePath = QStringLiteral("other.png");
                ASSERT_EQ(m.SetItemData(edited), 1);
            },
            false },
        { "the other item's mask changed",
            [](CTimeLineModel& m) {
                tagTL_FACE_ITEM_DATA edited = Item(1, 2000, 500);
                edited.X[3] = 7;
                ASSERT_EQ(m.SetItemData(edited), 1);
            },
            false },
        { "the target face locked", [](CTimeLineModel& m) { ASSERT_TRUE(m.ToggleFaceLock(2)); }, false },
        { "an item of the target face lengthened under the second",
            [](CTimeLineModel& m) { ASSERT_EQ(m.SetItemData(Item(2, 3600, 500)), 1); }, false },
        { "an item of the target face moved under the first",
            [](CTimeLineModel& m) { ASSERT_TRUE(m.MoveItemTo(2, 3600, 3400)); }, false },
        { "an item of the target face given a new end under the second",
            [](CTimeLineModel& m) { ASSERT_TRUE(m.ResizeItemEnd(2, 3600, 4200)); }, false },
        { "many items arriving at once under the second",
            [](CTimeLineModel& m) {
                const std::vector<bool> added = m.AddItemRecords({ Item(2, 4200, 100), Item(2, 6000, 100) });
                ASSERT_EQ(added, std::vector<bool>({ true, true }));
            },
            false },
        { "the playhead moved next to the drop", [](CTimeLineModel& m) { m.SetPlayPosition(2999); }, false },
        { "an item far from the drop added",
            [](CTimeLineModel& m) { ASSERT_EQ(m.AddItemRecord(Item(2, 8000, 100)), 1); }, true },
        { "the obstacle of the target face taken away",
            [](CTimeLineModel& m) {
                // Taking away the 3600 obstacle is accepted because it never moved either planned
                // place, so planning again gives the same plan.
                const auto taken = m.TakeItemRecords({ Item(2, 3600, 300) });
                ASSERT_EQ(taken.size(), 1u);
                ASSERT_TRUE(taken[0].has_value());
            },
            true },
        { "the playhead moved far from the drop", [](CTimeLineModel& m) { m.SetPlayPosition(9000); }, true },
        { "the grabbed item written again as it was",
            [](CTimeLineModel& m) { ASSERT_EQ(m.SetItemData(Item(1, 1000, 500)), 1); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        model.SetPlayPosition(5000);
        Load({ Face(1, { Item(1, 1000, 500), Item(1, 2000, 500) }), Face(2, { Item(2, 3600, 300) }) });
        Select({ { 1, 1000 }, { 1, 2000 } });
        const TlItemDragPlan plan = PlanTo(TL_MOUSE_ITEM_MOVE, { 1, 1000 }, 2, 3000);
        ASSERT_TRUE(plan.valid);
        c.change(model);
        // Drops the messages the change itself sent, so only the commit's messages are checked.
        owner.received.clear();
        // Captured after the change, so a refusal must add nothing on top of it.
        const QString before = Describe(model);
        EXPECT_EQ(model.CommitItemDrag(plan), c.committed ? 1 : 0);
        if (c.committed) {
            EXPECT_TRUE(Has(2, 3000));
            EXPECT_TRUE(Has(2, 4000));
            EXPECT_EQ(owner.Of(WM_TL_ITEM_MOVED).size(), 2u);
        } else {
            EXPECT_EQ(Describe(model), before) << "not the first item alone";
            EXPECT_TRUE(owner.received.empty());
            EXPECT_EQ(model.Selection().size(), 2u);
        }
        EXPECT_TRUE(TimelineInvariantsHold(model)) << Describe(model).toStdString();
    }
}

// Checks the order of the ITEM_ messages. Moving later on the same face starts with the later
// item, moving earlier starts with the earlier one, and two faces moved down start with the lower
// face. Two faces moved up start with the upper one.
TEST_F(TimelineDragCommit, CommitOrder)
{
    struct Case {
        const char* name;
        int state;
        std::vector<TlItemRef> selected;
        TlItemRef grabbed;
        int32_t faceNo;
        int32_t start;
        QStringList order;
    };
    const Case cases[] = {
        { "moved later on its face: last first", TL_MOUSE_ITEM_MOVE, { { 1, 1000 }, { 1, 2000 } },
            { 1, 1000 }, 1, 1500,
            { QStringLiteral("ITEM_MOVED 1@2000>1@2500"), QStringLiteral("ITEM_MOVED 1@1000>1@1500") } },
        { "moved earlier on its face", TL_MOUSE_ITEM_MOVE, { { 1, 1000 }, { 1, 2000 } }, { 1, 1000 }, 1, 500,
            { QStringLiteral("ITEM_MOVED 1@1000>1@500"), QStringLiteral("ITEM_MOVED 1@2000>1@1500") } },
        { "moved later onto another face", TL_MOUSE_ITEM_MOVE, { { 1, 1000 }, { 1, 2000 } }, { 1, 1000 }, 3,
            1500,
            { QStringLiteral("ITEM_MOVED 1@1000>3@1500"), QStringLiteral("ITEM_MOVED 1@2000>3@2500") } },
        { "copied later onto another face", TL_MOUSE_ITEM_COPY, { { 1, 1000 }, { 1, 2000 } }, { 1, 1000 }, 3,
            1500,
            { QStringLiteral("ITEM_COPIED 1@1000>3@1500"), QStringLiteral("ITEM_COPIED 1@2000>3@2500") } },
        { "copied later on its face", TL_MOUSE_ITEM_COPY, { { 1, 1000 }, { 1, 2000 } }, { 1, 1000 }, 1, 3000,
            { QStringLiteral("ITEM_COPIED 1@1000>1@3000"), QStringLiteral("ITEM_COPIED 1@2000>1@4000") } },
        { "two faces down: the lower one first", TL_MOUSE_ITEM_MOVE, { { 1, 1000 }, { 2, 1000 } },
            { 1, 1000 }, 2, 1500,
            { QStringLiteral("ITEM_MOVED 2@1000>3@1500"), QStringLiteral("ITEM_MOVED 1@1000>2@1500") } },
        { "two faces up: the upper one first", TL_MOUSE_ITEM_COPY, { { 2, 1000 }, { 3, 1000 } }, { 3, 1000 },
            2, 3000,
            { QStringLiteral("ITEM_COPIED 2@1000>1@3000"), QStringLiteral("ITEM_COPIED 3@1000>2@3000") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        model.SetPlayPosition(9000);
        Load({ Face(1, { Item(1, 1000, 500), Item(1, 2000, 500) }), Face(2, { Item(2, 1000, 500) }),
            Face(3, { Item(3, 1000, 500) }) });
        Select(c.selected);
        ASSERT_EQ(model.CommitItemDrag(PlanTo(c.state, c.grabbed, c.faceNo, c.start)), 1);
        // Only ITEM_ entries are compared; the change-group and wait messages are left out of the
        // filtered log.
        EXPECT_EQ(owner.Log().filter(QStringLiteral("ITEM_")), c.order);
    }
}

TEST_F(TimelineDragCommit, AnItemDroppedJustAfterThePlayheadStartsOnIt)
{
    Load({ Face(1, { Item(1, 0, 100) }), Face(2) });
    // Drop times 3090 and 3100 lie in the playhead's pixel column (3000 to 3009 in units of 10)
    // and in the next one.
    model.SetPlayPosition(3000);
    Select({ { 1, 0 } });
    // 3090 is 9 units past the playhead at 3000, inside its pixel column, so the start snaps to
    // 3000 rather than 3090.
    ASSERT_EQ(Drop(TL_MOUSE_ITEM_MOVE, { 1, 0 }, 3090, 1), 1);
    EXPECT_TRUE(Has(2, 3000));
    Select({ { 2, 3000 } });
    ASSERT_EQ(Drop(TL_MOUSE_ITEM_MOVE, { 2, 3000 }, 3100, 1), 1)
        << "a column after the playhead is not snapped";
    EXPECT_TRUE(Has(2, 3100));
}

TEST_F(TimelineDragCommit, ACopyLeavesTheItemsAndNeedsRoomBesideThem)
{
    Load({ Face(1, { Item(1, 1000, 500), Item(1, 2000, 500) }), Face(2) });
    Select({ { 1, 1000 }, { 1, 2000 } });
    // Row 0 keeps face 1, so the copies would land exactly on the originals that a copy leaves in
    // place.
    EXPECT_EQ(Drop(TL_MOUSE_ITEM_COPY, { 1, 1000 }, 1000, 0), 0) << "onto the items' own places";
    // The offset of -300 puts the copies at 700 to 1200 and 1700 to 2200, each overlapping an
    // original at 1000 or 2000.
    EXPECT_EQ(Drop(TL_MOUSE_ITEM_COPY, { 1, 1000 }, 700, 0), 0)
        << "running into the selected items that stay";
    EXPECT_TRUE(owner.received.empty());
    // Row 1 is the empty face 2, so both copies fit at their own starts.
    ASSERT_EQ(Drop(TL_MOUSE_ITEM_COPY, { 1, 1000 }, 1000, 1), 1);
    EXPECT_EQ(Describe(model),
        QStringLiteral("1: 1000+500 IMAGE, 2000+500 IMAGE | 2: 1000+500 IMAGE, 2000+500 IMAGE"));
    EXPECT_EQ(owner.Of(WM_TL_ITEM_COPIED).size(), 2u);
}

TEST_F(TimelineDragCommit, ALinkDragMakesOneLinkAtTheItemsOwnStart)
{
    // Face 1's 1000 item is a MOVIE, and face 4 already holds a link to it that keeps MODE_MOVIE.
    Load({ Face(1, { Item(1, 1000, 500, Mode::MODE_MOVIE), Item(1, 3000, 500) }),
        Face(2, { Item(2, 1200, 100) }), Face(3), Face(4, { Link(4, 1000, 500, 1, Mode::MODE_MOVIE) }) });
    Select({ { 1, 1000 }, { 1, 3000 } });
    // The model's mouse state is put in link mode for these drops and set back to TL_MOUSE_NONE at
    // the end.
    model.SetMouseState(TL_MOUSE_ITEM_LINK);
    EXPECT_EQ(Drop(TL_MOUSE_ITEM_LINK, { 1, 1000 }, 7000, 0), 0) << "no LINK onto the source's own face";
    // The link would span 1000 to 1500 on face 2, overlapping the item at 1200 to 1300; the drop
    // time 7000 plays no part.
    EXPECT_EQ(Drop(TL_MOUSE_ITEM_LINK, { 1, 1000 }, 7000, 1), 0) << "face 2 has an item in the way";
    ASSERT_EQ(Drop(TL_MOUSE_ITEM_LINK, { 1, 1000 }, 7000, 2), 1);
    EXPECT_EQ(Describe(model),
        QStringLiteral("1: 1000+500 MOVIE, 3000+500 IMAGE | 2: 1200+100 IMAGE | "
                       "3: 1000+500 LINK>1 | 4: 1000+500 LINK>1"))
        << "moved nothing in time, and the other selected item is ignored";
    EXPECT_EQ(At(3, 1000).LinkMode, Mode::MODE_MOVIE) << "the LINK records the kind it shows";
    // A link drop reports itself to the owner as ITEM_COPIED, from the source's face and start to
    // the new face at the same start.
    EXPECT_EQ(owner.Log().filter(QStringLiteral("ITEM_")),
        QStringList { QStringLiteral("ITEM_COPIED 1@1000>3@1000") });

    // Grabbing a LINK links its source; the face of that source refuses.
    model.DeleteItem(1, 3, 1000, 0);
    Select({ { 4, 1000 } });
    EXPECT_EQ(Drop(TL_MOUSE_ITEM_LINK, { 4, 1000 }, 0, 0), 0);
    // The link grabbed on face 4 points at face 1, so the new link on face 3 points at face 1 as
    // well, not at face 4.
    ASSERT_EQ(Drop(TL_MOUSE_ITEM_LINK, { 4, 1000 }, 0, 2), 1);
    EXPECT_EQ(At(3, 1000).LinkFaceNo, 1);
    model.SetMouseState(TL_MOUSE_NONE);
}

TEST_F(TimelineDragCommit, LinksFollowTheirSourceOrBecomeItemsOfTheirKind)
{
    struct Case {
        const char* name;
        std::vector<TlItemRef> selected;
        TlItemRef grabbed;
        int32_t time;
        int row;
        QString faces;
    };
    // Face 2 holds a link to face 1's item at 1000. Moving both down one face keeps the pair, with
    // the link now pointing at face 2. Moving only the link, or only its source (to face 4 at
    // 5000), leaves a link without its source, and that link becomes an IMAGE item of the same
    // place.
    const Case cases[] = {
        { "source and LINK moved down together: the LINK follows", { { 1, 1000 }, { 2, 1000 } }, { 1, 1000 },
            1000, 1, QStringLiteral("1: 3000+100 IMAGE | 2: 1000+500 IMAGE | 3: 1000+500 LINK>2 | 4: ") },
        { "source and LINK in time: both keep showing", { { 1, 1000 }, { 2, 1000 } }, { 1, 1000 }, 5000, 0,
            QStringLiteral("1: 3000+100 IMAGE, 5000+500 IMAGE | 2: 5000+500 LINK>1 | 3:  | 4: ") },
        { "the LINK alone: it becomes an IMAGE", { { 2, 1000 } }, { 2, 1000 }, 5000, 1,
            QStringLiteral("1: 1000+500 IMAGE, 3000+100 IMAGE | 2: 5000+500 IMAGE | 3:  | 4: ") },
        { "the source alone: its LINK becomes an IMAGE", { { 1, 1000 } }, { 1, 1000 }, 5000, 3,
            QStringLiteral("1: 3000+100 IMAGE | 2: 1000+500 IMAGE | 3:  | 4: 5000+500 IMAGE") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        model.SetPlayPosition(9000);
        Load({ Face(1, { Item(1, 1000, 500), Item(1, 3000, 100) }), Face(2, { Link(2, 1000, 500, 1) }),
            Face(3), Face(4) });
        Select(c.selected);
        ASSERT_EQ(Drop(TL_MOUSE_ITEM_MOVE, c.grabbed, c.time, c.row), 1);
        EXPECT_EQ(Describe(model), c.faces);
    }
}

TEST_F(TimelineDragCommit, ACopiedLinkWithItsSourceShowsTheCopy)
{
    Load({ Face(1, { Item(1, 1000, 500) }), Face(2, { Link(2, 1000, 500, 1) }), Face(3), Face(4) });
    Select({ { 1, 1000 }, { 2, 1000 } });
    // Row 2 copies the source from face 1 to face 3 and the link from face 2 to face 4; the copied
    // link points at the copy on face 3, and the original link keeps pointing at face 1.
    ASSERT_EQ(Drop(TL_MOUSE_ITEM_COPY, { 1, 1000 }, 1000, 2), 1);
    EXPECT_EQ(Describe(model),
        QStringLiteral("1: 1000+500 IMAGE | 2: 1000+500 LINK>1 | 3: 1000+500 IMAGE | 4: 1000+500 LINK>3"));
}

} // namespace
