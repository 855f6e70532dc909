/*
 * Tests of the timeline model's commands on many selected items: aligning starts and play times,
 * packing gaps forward and backward, splitting at the playhead, setting effect lengths and
 * selecting by range. Each case builds faces with Load or Reload, selects items with Select and
 * runs one command. It then checks the faces through Describe, the owner's message log, the
 * panel's calls and TimelineInvariantsHold. The log shows that a command brackets its edits in
 * CHANGE_GROUP 1 and CHANGE_GROUP 0, and a refused command leaves the log empty.
 */
#include "tests/timeline/timeline_fixtures.h"

#include <functional>
#include <optional>

using namespace timeline;
using Mode = tagTL_FACE_ITEM_DATA;

namespace {

class TimelineItemEdit : public CTimeLineFixture {
protected:
    // Clears the selection first, so each call replaces the selection. At looks up the item by
    // face and start in the model as it is now, so the selection holds the loaded records.
    void Select(const std::vector<TlItemRef>& items)
    {
        model.ClearSelection();
        for (const TlItemRef& ref : items)
            model.AddToSelection(At(ref.faceNo, ref.start));
    }
    // Runs the fixture's SetUp again, then resets the timeline and sets a 10000 project length
    // before loading. Each table case therefore starts from the same model. The backward-pack
    // cases pack against that end: 9900+100 ends at 10000.
    void Reload(std::initializer_list<tagTL_FACE_DATA> faces)
    {
        CTimeLineFixture::SetUp();
        model.ResetTimeLine(true);
        model.SetProjectLength(10000);
        Load(faces);
    }
    // Takes the item by value and returns the copy. The entry effect runs from Start to
    // Start+entry and the exit effect ends at the item's end. For example, Item(1, 0, 300) with
    // 100 and 100 gives an entry of 0..100 and an exit of 200..300. A length of zero or less
    // leaves that side without an effect.
    static tagTL_FACE_ITEM_DATA WithEffects(tagTL_FACE_ITEM_DATA item, int32_t entry, int32_t exit)
    {
        if (entry > 0) {
            item.InPattern = 1;
            item.InStartTime = item.Start;
            item.InEndTime = item.Start + entry;
        }
        if (exit > 0) {
            item.OutPattern = 2;
            item.OutEndTime = item.Start + item.PlayTime;
            item.OutStartTime = item.OutEndTime - exit;
        }
        return item;
    }
};

TEST_F(TimelineItemEdit, AligningStartsMovesWhatHasRoom)
{
    struct Case {
        const char* name;
        int mode;
        QString faces;
        QStringList log;
    };
    // The earliest selected start is 1000. Face 2 moves from 2000 to 1000, but face 3's item at
    // 1500 stays because its neighbour 0+1200 ends at 1200, after 1000. With the latest start,
    // 2000, faces 3 and 1 move and face 2 is already there, so it sends no ITEM_MOVED. Mode 2
    // changes nothing and logs nothing.
    const Case cases[] = {
        { "to the earliest: face 3's neighbour ends after it", 0,
            QStringLiteral("1: 1000+200 IMAGE | 2: 1000+300 IMAGE | 3: 0+1200 IMAGE, 1500+100 IMAGE"),
            { QStringLiteral("CHANGE_GROUP 1"), QStringLiteral("WAIT_BEGIN"),
                QStringLiteral("ITEM_MOVED 2@2000>2@1000"), QStringLiteral("WAIT_END"),
                QStringLiteral("CHANGE_GROUP 0") } },
        { "to the latest", 1,
            QStringLiteral("1: 2000+200 IMAGE | 2: 2000+300 IMAGE | 3: 0+1200 IMAGE, 2000+100 IMAGE"),
            { QStringLiteral("CHANGE_GROUP 1"), QStringLiteral("WAIT_BEGIN"),
                QStringLiteral("ITEM_MOVED 3@1500>3@2000"), QStringLiteral("ITEM_MOVED 1@1000>1@2000"),
                QStringLiteral("WAIT_END"), QStringLiteral("CHANGE_GROUP 0") } },
        { "another mode", 2,
            QStringLiteral("1: 1000+200 IMAGE | 2: 2000+300 IMAGE | 3: 0+1200 IMAGE, 1500+100 IMAGE"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload({ Face(1, { Item(1, 1000, 200) }), Face(2, { Item(2, 2000, 300) }),
            Face(3, { Item(3, 0, 1200), Item(3, 1500, 100) }) });
        Select({ { 1, 1000 }, { 2, 2000 }, { 3, 1500 } });
        model.AlignStartTime(c.mode);
        EXPECT_EQ(Describe(model), c.faces);
        EXPECT_EQ(owner.Log(), c.log);
        EXPECT_TRUE(TimelineInvariantsHold(model));
    }
}

TEST_F(TimelineItemEdit, AligningToALatestStartPastTheProjectMovesNothing)
{
    // The latest selected start, 9900, lies past the 9800 project end. No item moves, yet the
    // group and wait messages are still sent.
    Load({ Face(1, { Item(1, 1000, 200) }), Face(2, { Item(2, 9900, 100) }) });
    model.SetProjectLength(9800);
    Select({ { 1, 1000 }, { 2, 9900 } });
    model.AlignStartTime(1);
    EXPECT_EQ(owner.Log(),
        (QStringList { QStringLiteral("CHANGE_GROUP 1"), QStringLiteral("WAIT_BEGIN"),
            QStringLiteral("WAIT_END"), QStringLiteral("CHANGE_GROUP 0") }));
}

TEST_F(TimelineItemEdit, AligningKeepsLinksWithTheirSource)
{
    // The IMAGE and its LINK move together; the other LINK stays behind without its source.
    Load({ Face(1, { Item(1, 2000, 300) }), Face(2, { Link(2, 2000, 300, 1) }),
        Face(3, { Link(3, 2000, 300, 1) }), Face(4, { Item(4, 1000, 300) }) });
    // Face 2's LINK is selected along with its source on face 1, so both move to 1000. Face 3's
    // LINK is not selected; its source moved away, so it stays at 2000 as an IMAGE.
    Select({ { 1, 2000 }, { 2, 2000 }, { 4, 1000 } });
    model.AlignStartTime(0);
    EXPECT_EQ(Describe(model),
        QStringLiteral("1: 1000+300 IMAGE | 2: 1000+300 LINK>1 | 3: 2000+300 IMAGE | 4: 1000+300 IMAGE"));
    EXPECT_TRUE(TimelineInvariantsHold(model));

    // A LINK moved away from its source becomes an item of its kind.
    Reload({ Face(1, { Item(1, 2000, 300) }), Face(2, { Link(2, 2000, 300, 1) }),
        Face(4, { Item(4, 1000, 300) }) });
    // Only the LINK moves here, from 2000 to 1000, away from its source, which stays at 2000.
    Select({ { 2, 2000 }, { 4, 1000 } });
    model.AlignStartTime(0);
    EXPECT_EQ(Describe(model), QStringLiteral("1: 2000+300 IMAGE | 2: 1000+300 IMAGE | 4: 1000+300 IMAGE"));
    EXPECT_TRUE(TimelineInvariantsHold(model));
}

TEST_F(TimelineItemEdit, AligningPlayTimesKeepsRoomForEffectsAndNeighbours)
{
    struct Case {
        const char* name;
        int mode;
        int32_t target;
        QString faces;
    };
    // Face 1: 100 + 100 of effects; face 2: a next item 400 after; face 3: free behind.
    const Case cases[] = {
        { "shortest 150: the item with 200 of effects stays", 2, 150,
            QStringLiteral("1: 0+300 IMAGE | 2: 0+150 IMAGE, 400+100 IMAGE | 3: 0+150 IMAGE") },
        { "shortest 200: everything shortened", 2, 200,
            QStringLiteral("1: 0+200 IMAGE | 2: 0+200 IMAGE, 400+100 IMAGE | 3: 0+200 IMAGE") },
        { "longest: face 2 would run into its next item", 3, 600,
            QStringLiteral("1: 0+600 IMAGE | 2: 0+250 IMAGE, 400+100 IMAGE | 3: 0+600 IMAGE") },
    };
    // Face 3's play time is the target, so it sets the shortest or longest. With a target of 150,
    // face 1 keeps 300 because its effects take 200. Face 2 cannot take 600 without reaching its
    // next item at 400, so it keeps its 250 rather than growing to the gap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload({ Face(1, { WithEffects(Item(1, 0, 300), 100, 100) }),
            Face(2, { Item(2, 0, 250), Item(2, 400, 100) }), Face(3, { Item(3, 0, c.target) }) });
        Select({ { 1, 0 }, { 2, 0 }, { 3, 0 } });
        model.AlignDuration(c.mode);
        EXPECT_EQ(Describe(model), c.faces);
        EXPECT_TRUE(TimelineInvariantsHold(model));
    }
    // The exit effect keeps its length at the new end.
    EXPECT_EQ(At(1, 0).OutStartTime, 500);
    EXPECT_EQ(At(1, 0).OutEndTime, 600);

    // The longest play time is 2000, so the item at 9000 ends at 11000, beyond the 10000 project
    // length.
    Reload({ Face(1, { Item(1, 9000, 500), Item(1, 0, 2000) }) });
    Select({ { 1, 9000 }, { 1, 0 } });
    model.AlignDuration(3);
    EXPECT_EQ(At(1, 9000).PlayTime, 2000) << "the project's end sets no bound";
}

TEST_F(TimelineItemEdit, PackingClosesTheSmallestGap)
{
    struct Case {
        const char* name;
        bool forward;
        std::vector<TlItemRef> selected;
        QString faces;
    };
    // Forward, 1@500 moves up to its neighbour's end at 300 (a gap of 200). Backward, it moves to
    // 900, ending at its next item's start of 1000. With three selected items, every one moves by
    // the smallest gap: backward that is face 2's 4700 up to 5000, so 500 goes to 5200, 1000 to
    // 5700 and 200 to 4900. The item at 5000 moves to 9900 so it ends at the project's 10000 end.
    const Case cases[] = {
        { "forward behind the neighbour", true, { { 1, 500 } },
            QStringLiteral(
                "1: 0+300 IMAGE, 300+100 IMAGE, 1000+100 IMAGE | 2: 200+100 IMAGE, 5000+100 IMAGE") },
        { "forward without a neighbour", true, { { 2, 200 } },
            QStringLiteral(
                "1: 0+300 IMAGE, 500+100 IMAGE, 1000+100 IMAGE | 2: 0+100 IMAGE, 5000+100 IMAGE") },
        { "forward by the smallest gap of all faces", true, { { 1, 500 }, { 1, 1000 }, { 2, 200 } },
            QStringLiteral("1: 0+300 IMAGE, 300+100 IMAGE, 800+100 IMAGE | 2: 0+100 IMAGE, 5000+100 IMAGE") },
        { "backward to the next item", false, { { 1, 500 } },
            QStringLiteral(
                "1: 0+300 IMAGE, 900+100 IMAGE, 1000+100 IMAGE | 2: 200+100 IMAGE, 5000+100 IMAGE") },
        { "backward to the project's end", false, { { 2, 5000 } },
            QStringLiteral(
                "1: 0+300 IMAGE, 500+100 IMAGE, 1000+100 IMAGE | 2: 200+100 IMAGE, 9900+100 IMAGE") },
        { "backward by the smallest gap", false, { { 1, 500 }, { 1, 1000 }, { 2, 200 } },
            QStringLiteral(
                "1: 0+300 IMAGE, 5200+100 IMAGE, 5700+100 IMAGE | 2: 4900+100 IMAGE, 5000+100 IMAGE") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload({ Face(1, { Item(1, 0, 300), Item(1, 500, 100), Item(1, 1000, 100) }),
            Face(2, { Item(2, 200, 100), Item(2, 5000, 100) }) });
        Select(c.selected);
        if (c.forward)
            model.PackItemsForward();
        else
            model.PackItemsBackward();
        EXPECT_EQ(Describe(model), c.faces);
        EXPECT_TRUE(TimelineInvariantsHold(model));
    }
}

TEST_F(TimelineItemEdit, ACommandOnManyItemsRefreshesThePanelOnceWithWhatItLeftShown)
{
    // Each moved, changed or split item used to reload the panel's face list and the item: a
    // command on thousands of items spent seconds there.
    struct Case {
        const char* name;
        std::function<void(CTimeLineModel&)> command;
        QStringList calls;
        std::optional<TlItemRef> shown;
    };
    // Each command makes exactly one SetFaceList call, then one SetItem or UpdateItem for the item
    // the panel shows afterwards. Delete only clears the panel. Split at 3050 cuts the items at
    // 3000 on faces 1 and 2.
    const Case cases[] = {
        { "pack forward", [](CTimeLineModel& m) { m.PackItemsForward(); },
            { QStringLiteral("SetFaceList"), QStringLiteral("SetItem 3@1500") }, TlItemRef { 3, 1500 } },
        { "pack backward", [](CTimeLineModel& m) { m.PackItemsBackward(); },
            { QStringLiteral("SetFaceList"), QStringLiteral("SetItem 1@7900") }, TlItemRef { 1, 7900 } },
        { "align starts to the earliest", [](CTimeLineModel& m) { m.AlignStartTime(0); },
            { QStringLiteral("SetFaceList"), QStringLiteral("SetItem 3@1000") }, TlItemRef { 3, 1000 } },
        { "align play times to the longest", [](CTimeLineModel& m) { m.AlignDuration(3); },
            { QStringLiteral("SetFaceList"), QStringLiteral("UpdateItem 1@1000") }, TlItemRef { 1, 1000 } },
        { "split", [](CTimeLineModel& m) { m.SplitItemAtPlayPosition(); },
            { QStringLiteral("SetFaceList"), QStringLiteral("SetItem 2@3050") }, TlItemRef { 2, 3050 } },
        { "delete", [](CTimeLineModel& m) { m.DeleteSelectedItems(); }, { QStringLiteral("ClearItem") },
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload({ Face(1, { Item(1, 1000, 100), Item(1, 2000, 150), Item(1, 3000, 100) }),
            Face(2, { Item(2, 3000, 100) }), Face(3, { Item(3, 2500, 100) }) });
        model.SetPlayPosition(3050);
        Select({ { 1, 1000 }, { 1, 2000 }, { 1, 3000 }, { 2, 3000 }, { 3, 2500 } });
        // The panel shows the first item before the command.
        panel.SetItem(At(1, 1000));
        panel.calls.clear();
        c.command(model);
        EXPECT_EQ(panel.calls, c.calls);
        // After delete nothing is shown; for the other commands the shown record must equal the
        // item in the model now.
        ASSERT_EQ(panel.shown.has_value(), c.shown.has_value());
        if (c.shown) {
            EXPECT_EQ(*panel.shown, At(c.shown->faceNo, c.shown->start)) << "the live record is shown";
        }
    }
}

TEST_F(TimelineItemEdit, PackingBackwardLeavesItemsPastTheProjectsEnd)
{
    // The item at 9950 ends at 10050, past the 10000 end, so it has no room. Neither item moves,
    // not even the one at 100, and no ITEM_MOVED is sent.
    Load({ Face(1, { Item(1, 100, 100), Item(1, 9950, 100) }) });
    Select({ { 1, 100 }, { 1, 9950 } });
    model.PackItemsBackward();
    EXPECT_EQ(Describe(model), QStringLiteral("1: 100+100 IMAGE, 9950+100 IMAGE"));
    EXPECT_TRUE(owner.Of(WM_TL_ITEM_MOVED).empty());
}

TEST_F(TimelineItemEdit, PackingAnItemAwayFromItsLinkFreesTheLink)
{
    Load({ Face(1, { Item(1, 500, 100) }), Face(2, { Item(2, 0, 450), Link(2, 500, 100, 1) }) });
    Select({ { 1, 500 }, { 2, 500 } });
    model.PackItemsForward(); // face 2's gap is 50: both move by 50
    EXPECT_EQ(Describe(model), QStringLiteral("1: 450+100 IMAGE | 2: 0+450 IMAGE, 450+100 LINK>1"));
    // Only the source moves, from 450 to 0. The unselected LINK stays at 450 and becomes an IMAGE.
    Select({ { 1, 450 } });
    model.PackItemsForward();
    EXPECT_EQ(Describe(model), QStringLiteral("1: 0+100 IMAGE | 2: 0+450 IMAGE, 450+100 IMAGE"));
    EXPECT_TRUE(TimelineInvariantsHold(model));
}

TEST_F(TimelineItemEdit, SplittingAtThePlayhead)
{
    struct Case {
        int32_t playhead;
        QString faces;
        size_t selected;
    };
    // Playheads at the item's start of 100 or its end of 400 split nothing. At 250 the item
    // becomes two parts of 150, and both are selected.
    const Case cases[] = {
        { 100, QStringLiteral("1: 100+300 MOVIE"), 1 },
        { 400, QStringLiteral("1: 100+300 MOVIE"), 1 },
        { 250, QStringLiteral("1: 100+150 MOVIE, 250+150 MOVIE"), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        Reload({ Face(1, { Item(1, 100, 300, Mode::MODE_MOVIE) }) });
        Select({ { 1, 100 } });
        model.SetPlayPosition(c.playhead);
        model.SplitItemAtPlayPosition();
        EXPECT_EQ(Describe(model), c.faces);
        EXPECT_EQ(model.Selection().size(), c.selected);
    }
    // This log matches the split at 250, the last case.
    EXPECT_EQ(owner.Log(),
        (QStringList { QStringLiteral("CHANGE_GROUP 1"), QStringLiteral("ITEM_CHANGED 1@100>1@100"),
            QStringLiteral("ITEM_COPIED 1@100>1@250"), QStringLiteral("ITEM_CHANGED 1@250>1@250"),
            QStringLiteral("WAIT_END"), QStringLiteral("CHANGE_GROUP 0") }));
    EXPECT_EQ(model.Selection()[0], At(1, 100)) << "the first part comes first";
}

TEST_F(TimelineItemEdit, SplitPartsTakeTheEffectsAndMoviePositionsThatFit)
{
    struct Case {
        const char* name;
        tagTL_FACE_ITEM_DATA item;
        int32_t playhead;
        bool firstKeepsEntry;
        bool secondKeepsExit;
        int32_t secondInTime;
    };
    tagTL_FACE_ITEM_DATA movie = WithEffects(Item(1, 1000, 1000, Mode::MODE_MOVIE), 300, 200);
    movie.InTime = 1000;
    movie.OutTime = 5000;
    tagTL_FACE_ITEM_DATA ended = movie;
    ended.OutTime = 0;
    tagTL_FACE_ITEM_DATA loop = movie;
    loop.PlayMode = 1;
    tagTL_FACE_ITEM_DATA linkedMovie = movie;
    linkedMovie.Mode = Mode::MODE_LINK;
    linkedMovie.LinkMode = Mode::MODE_MOVIE;
    // The movie spans 1000..2000, with an entry effect over 1000..1300 and an exit effect over
    // 1800..2000. A cut inside an effect drops that effect from the part it lands in. The second
    // part's IN point moves by the cut's offset, 1000+300 = 1300. It stays 0 when OUT is 0, and
    // stays 1000 when PlayMode is 1.
    const Case cases[] = {
        { "offset 300: the entry effect ends exactly there", movie, 1300, true, true, 1300 },
        { "inside the entry effect", movie, 1200, false, true, 1200 },
        { "inside the exit effect", movie, 1900, true, false, 1900 },
        { "a movie without an OUT point", ended, 1300, true, true, 0 },
        { "a looping movie keeps its IN point", loop, 1300, true, true, 1000 },
        { "a LINK showing a movie", linkedMovie, 1300, true, true, 1300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload({ Face(1, { c.item }) });
        tagTL_FACE_ITEM_DATA link = c.item;
        Select({ { 1, 1000 } });
        model.SetPlayPosition(c.playhead);
        model.SplitItemAtPlayPosition();
        const tagTL_FACE_ITEM_DATA first = At(1, 1000);
        const tagTL_FACE_ITEM_DATA second = At(1, c.playhead);
        EXPECT_EQ(first.PlayTime, c.playhead - 1000);
        EXPECT_EQ(first.OutPattern + first.OutEndTime, 0) << "the first part has no exit effect";
        EXPECT_EQ(first.InPattern != 0, c.firstKeepsEntry);
        EXPECT_EQ(second.PlayTime, 2000 - c.playhead);
        EXPECT_EQ(second.InPattern + second.InEndTime, 0) << "the second part has no entry effect";
        EXPECT_EQ(second.OutPattern != 0, c.secondKeepsExit);
        if (c.secondKeepsExit) {
            EXPECT_EQ(second.OutEndTime, 2000);
        }
        EXPECT_EQ(second.InTime, c.secondInTime);
    }
}

TEST_F(TimelineItemEdit, RefusedEditsChangeAndSayNothing)
{
    // The final 1 locks face 2.
    Load({ Face(1, { Item(1, 500, 100) }), Face(2, { Item(2, 500, 100) }, 1) });
    const std::function<void()> edits[] = {
        [this] { model.AlignStartTime(0); },
        [this] { model.AlignDuration(3); },
        [this] { model.PackItemsForward(); },
        [this] { model.PackItemsBackward(); },
        [this] { model.SplitItemAtPlayPosition(); },
    };
    model.SetPlayPosition(550);
    // Each edit runs twice: once with nothing selected, and once with a selection holding a locked
    // face's item. The playhead at 550 lies inside both items, so a split would otherwise apply.
    for (const auto& edit : edits) {
        model.ClearSelection();
        edit();
        Select({ { 1, 500 }, { 2, 500 } });
        edit();
    }
    EXPECT_TRUE(owner.received.empty()) << "nothing selected, or an item of a locked face";
    EXPECT_EQ(Describe(model), QStringLiteral("1: 500+100 IMAGE | 2: 500+100 IMAGE"));
}

TEST_F(TimelineItemEdit, EffectLengthsAndRangeSelection)
{
    Load({ Face(1, { WithEffects(Item(1, 1000, 1000), 100, 100), Item(1, 3000, 100) }),
        Face(2, { Link(2, 1000, 1000, 1) }), Face(3, { Item(3, 2500, 100) }) });
    model.AddToSelection(At(1, 1000));
    panel.SetItem(At(1, 1000));
    // Sets an entry length of 250 and an exit length of 50 on the item at face 1, 1000, and
    // returns 1. With the item ending at 2000, this gives InEndTime 1250 and OutStartTime 1950. A
    // start with no item, as with 1001 below, returns 0.
    ASSERT_EQ(model.SetItemEffectTimes(1, 1000, 250, 50), 1);
    const tagTL_FACE_ITEM_DATA item = At(1, 1000);
    EXPECT_EQ(item.InEndTime, 1250);
    EXPECT_EQ(item.OutStartTime, 1950);
    EXPECT_EQ(model.Selection()[0], item);
    EXPECT_EQ(panel.shown, item);
    EXPECT_EQ(owner.Log(), QStringList { QStringLiteral("ITEM_CHANGED 1@1000>1@1000") })
        << "no group of its own";
    EXPECT_EQ(model.SetItemEffectTimes(1, 1001, 1, 1), 0);

    model.ClearSelection();
    // Faces 1 to 1 over 2000..2500. The item ending exactly at 2000 is picked, and so is its LINK
    // on face 2.
    model.SelectItemsInRange(1, 1, 2000, 2500);
    EXPECT_EQ(model.Selection().size(), 2u) << "the item ending at 2000, with its LINK";
    model.ClearSelection();
    model.SelectItemsInRange(2, 0, 2000, 2600);
    EXPECT_EQ(model.Selection().size(), 3u) << "to the last face: the LINK, its source, and face 3's item";
}

} // namespace
