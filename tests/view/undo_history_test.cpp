// The undo lists on their own: operation numbers, grouping, trimming and the replay loop, with a
// replayer that records what it is asked to do.
#include "view/undo_history.h"
#include "view/undo_replay.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Every replay step goes through Take, which checks refuse before failWrite, so a start in both
// sets counts as Refused; only steps passing both are recorded in replayed.
class CRecordingReplayer final : public CUndoReplayer {
public:
    void BeginReplay() override { ++begun; }
    bool EndReplay() override
    {
        ++ended;
        return endWrites;
    }
    Result ReplayUndo(tagCKD_UNDO_INFO& record) override { return Take(record, true); }
    Result ReplayRedo(tagCKD_UNDO_INFO& record) override { return Take(record, false); }
    // Records are told apart by their item start alone, so collected holds starts.
    bool IsCollected(const tagCKD_UNDO_INFO& record) const override
    {
        return collected.count(record.Item.Start) != 0;
    }
    // Counts each call and answers with collectedWritten, so tests can make that write fail.
    bool WriteCollected() override
    {
        ++collectedWrites;
        return collectedWritten;
    }

    // (backwards, item start) of every record replayed, in order.
    std::vector<std::pair<bool, int32_t>> replayed;
    // Starts whose replay fails, and how.
    std::set<int32_t> refuse;
    std::set<int32_t> failWrite;
    // The brackets around each replay, and whether the write at its end succeeds.
    int begun = 0;
    int ended = 0;
    bool endWrites = true;
    // Starts whose change is collected and written with the others, and whether a write of the
    // collected changes before a change written at once succeeds.
    std::set<int32_t> collected;
    int collectedWrites = 0;
    bool collectedWritten = true;

private:
    Result Take(const tagCKD_UNDO_INFO& record, bool backwards)
    {
        if (refuse.count(record.Item.Start))
            return Result::Refused;
        if (failWrite.count(record.Item.Start))
            return Result::WriteFailed;
        replayed.emplace_back(backwards, record.Item.Start);
        return Result::Done;
    }
};

// All items share channel 1 and face 1; only the start differs, and the tests identify records by
// it.
tagTL_FACE_ITEM_DATA ItemAt(int32_t start)
{
    tagTL_FACE_ITEM_DATA item;
    item.Channel = 1;
    item.FaceNo = 1;
    item.Start = start;
    return item;
}

// Read front to back; the tests show the front of the undo list is the newest record.
std::vector<int32_t> Starts(const std::deque<tagCKD_UNDO_INFO>& list)
{
    std::vector<int32_t> starts;
    for (const tagCKD_UNDO_INFO& record : list)
        starts.push_back(record.Item.Start);
    return starts;
}

std::vector<int32_t> OpNumbers(const std::deque<tagCKD_UNDO_INFO>& list)
{
    std::vector<int32_t> numbers;
    for (const tagCKD_UNDO_INFO& record : list)
        numbers.push_back(record.OpNo);
    return numbers;
}

} // namespace

// Numbers traced: the first push takes 1; the group's two pushes share 2; the empty group uses 3;
// the last push takes 4, so the list reads 4, 2, 2, 1 and the next number is 5.
TEST(UndoHistory, OperationNumbersGroupsAndTheRedoList)
{
    CUndoHistory history;
    CRecordingReplayer replayer;
    EXPECT_EQ(history.OperationNumber(), 1);
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(10));
    history.OnChangeGroup(1);
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(20));
    history.PushUndoItem(tagCKD_UNDO_INFO::kDeleteItem, ItemAt(30));
    history.OnChangeGroup(0);
    // A group closed without a record still counts an operation.
    history.OnChangeGroup(1);
    history.OnChangeGroup(0);
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(40));
    EXPECT_EQ(OpNumbers(history.UndoList()), (std::vector<int32_t> { 4, 2, 2, 1 }));
    EXPECT_EQ(history.OperationNumber(), 5);

    // The first undo takes record 40, the second the whole group 20 and 30, leaving only 10 to
    // undo.
    EXPECT_EQ(history.Undo(replayer), CUndoHistory::ReplayResult::Done);
    EXPECT_EQ(history.Undo(replayer), CUndoHistory::ReplayResult::Done);
    EXPECT_EQ(Starts(history.RedoList()), (std::vector<int32_t> { 20, 30, 40 })) << "oldest first";
    EXPECT_EQ(history.OperationNumber(), 5) << "undo does not count";
    // A push outside a replay empties the redo list.
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(50));
    EXPECT_TRUE(history.RedoList().empty());
    EXPECT_EQ(Starts(history.UndoList()), (std::vector<int32_t> { 50, 10 }));

    // Undo and redo with an empty list do nothing.
    CUndoHistory empty;
    EXPECT_EQ(empty.Undo(replayer), CUndoHistory::ReplayResult::Nothing);
    EXPECT_EQ(empty.Redo(replayer), CUndoHistory::ReplayResult::Nothing);
}

TEST(UndoHistory, FiveGroupedRecordsAreUndoneAndRedoneAsOne)
{
    CUndoHistory history;
    CRecordingReplayer replayer;
    // Record 1 sits outside the group, so one undo must stop at the group's edge.
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(1));
    history.OnChangeGroup(1);
    for (int32_t start : { 100, 200, 300, 400, 500 })
        history.PushUndoItem(tagCKD_UNDO_INFO::kUpdateItem, ItemAt(start));
    history.OnChangeGroup(0);

    // Undo replays the group newest first; redo below replays it in push order.
    ASSERT_EQ(history.Undo(replayer), CUndoHistory::ReplayResult::Done);
    EXPECT_EQ(replayer.replayed,
        (std::vector<std::pair<bool, int32_t>> {
            { true, 500 }, { true, 400 }, { true, 300 }, { true, 200 }, { true, 100 } }))
        << "newest first";
    EXPECT_EQ(Starts(history.UndoList()), std::vector<int32_t> { 1 });
    replayer.replayed.clear();
    ASSERT_EQ(history.Redo(replayer), CUndoHistory::ReplayResult::Done);
    EXPECT_EQ(replayer.replayed,
        (std::vector<std::pair<bool, int32_t>> {
            { false, 100 }, { false, 200 }, { false, 300 }, { false, 400 }, { false, 500 } }));
    EXPECT_EQ(Starts(history.UndoList()), (std::vector<int32_t> { 500, 400, 300, 200, 100, 1 }));
    // After the redo the five records are back under their group's number 2, not a new one.
    EXPECT_EQ(OpNumbers(history.UndoList()), (std::vector<int32_t> { 2, 2, 2, 2, 2, 1 }))
        << "their own number";
}

TEST(UndoHistory, PushesDuringAReplayRecordNothing)
{
    CUndoHistory history;
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(1));
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(2));
    // The replay's own notifications push as the view's handlers do.
    class CPushingReplayer final : public CUndoReplayer {
    public:
        explicit CPushingReplayer(CUndoHistory& history)
            : m_history(history)
        {
        }
        Result ReplayUndo(tagCKD_UNDO_INFO& record) override
        {
            m_history.PushUndoItem(tagCKD_UNDO_INFO::kDeleteItem, record.Item);
            replaying = m_history.IsReplaying();
            return Result::Done;
        }
        Result ReplayRedo(tagCKD_UNDO_INFO& record) override { return ReplayUndo(record); }
        bool replaying = false;

    private:
        CUndoHistory& m_history;
    } replayer(history);
    // Undoing record 2 makes a kDeleteItem push inside the replay; it is ignored, so the undo list
    // keeps only 1.
    history.Undo(replayer);
    EXPECT_TRUE(replayer.replaying);
    EXPECT_FALSE(history.IsReplaying());
    EXPECT_EQ(Starts(history.UndoList()), std::vector<int32_t> { 1 });
    EXPECT_EQ(Starts(history.RedoList()), std::vector<int32_t> { 2 }) << "the redo list is kept";
}

TEST(UndoHistory, TrimmingRemovesTheOldestOperationOnly)
{
    CUndoHistory history;
    // Operation 1 of three records, then 97 single records: 100 records, nothing trimmed.
    history.OnChangeGroup(1);
    for (int32_t start : { 1, 2, 3 })
        history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(start));
    history.OnChangeGroup(0);
    for (int32_t start = 10; start < 107; ++start)
        history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(start));
    ASSERT_EQ(history.UndoList().size(), 100u);
    EXPECT_EQ(history.UndoList().back().Item.Start, 1);

    // The 101st record removes the three of the oldest operation and nothing else.
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(500));
    EXPECT_EQ(history.UndoList().size(), 98u);
    EXPECT_EQ(history.UndoList().back().Item.Start, 10);
    EXPECT_EQ(history.UndoList().front().Item.Start, 500);

    // One operation larger than the limit is the newest one and is kept whole.
    CUndoHistory large;
    large.OnChangeGroup(1);
    for (int32_t start = 0; start < 150; ++start)
        large.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(start));
    large.OnChangeGroup(0);
    EXPECT_EQ(large.UndoList().size(), 150u);
    // The next operation then makes it the oldest: it goes, the new one stays.
    large.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(999));
    EXPECT_EQ(Starts(large.UndoList()), std::vector<int32_t> { 999 });
}

TEST(UndoHistory, AFailedStepIsPassedOverAndTheReplayGoesOn)
{
    // A step the timeline refuses moves with the others; a step whose change could not be
    // written (with the collected steps written together with it) stays where it was, so the
    // lists tell what the files hold.
    struct Case {
        const char* name;
        std::function<void(CRecordingReplayer&)> fail;
        CUndoHistory::ReplayResult expected;
        std::vector<int32_t> replayed; // the steps that were made, newest first
        std::vector<int32_t> undo; // the lists afterwards
        std::vector<int32_t> redo;
        // How many times the collected steps were written before a step written at once.
        int collectedWrites = 0;
    };
    const std::vector<Case> cases = {
        { "a step refused by the timeline", [](CRecordingReplayer& r) { r.refuse.insert(2); },
            CUndoHistory::ReplayResult::Refused, { 3, 1 }, { 0 }, { 1, 2, 3 } },
        { "a step not written", [](CRecordingReplayer& r) { r.failWrite.insert(2); },
            CUndoHistory::ReplayResult::WriteFailed, { 3, 1 }, { 2, 0 }, { 1, 3 } },
        { "the first and the last step refused",
            [](CRecordingReplayer& r) {
                r.refuse.insert({ 1, 3 });
            },
            CUndoHistory::ReplayResult::Refused, { 2 }, { 0 }, { 1, 2, 3 } },
        { "steps written at once, the write at the end failed",
            [](CRecordingReplayer& r) { r.endWrites = false; }, CUndoHistory::ReplayResult::WriteFailed,
            { 3, 2, 1 }, { 0 }, { 1, 2, 3 } },
        { "collected steps, the write at the end failed",
            [](CRecordingReplayer& r) {
                r.collected = { 1, 2, 3 };
                r.endWrites = false;
            },
            CUndoHistory::ReplayResult::WriteFailed, { 3, 2, 1 }, { 3, 2, 1, 0 }, {} },
        { "collected steps written before a step written at once",
            [](CRecordingReplayer& r) {
                r.collected = { 3, 2 };
            },
            CUndoHistory::ReplayResult::Done, { 3, 2, 1 }, { 0 }, { 1, 2, 3 }, 1 },
        { "that write failed, the step after it written",
            [](CRecordingReplayer& r) {
                r.collected = { 3, 2 };
                r.collectedWritten = false;
            },
            CUndoHistory::ReplayResult::WriteFailed, { 3, 2, 1 }, { 3, 2, 0 }, { 1 }, 1 },
        { "a collected step refused, the write at the end failed",
            [](CRecordingReplayer& r) {
                r.collected = { 1, 2, 3 };
                r.refuse.insert(2);
                r.endWrites = false;
            },
            CUndoHistory::ReplayResult::Refused, { 3, 1 }, { 3, 2, 1, 0 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUndoHistory history;
        CRecordingReplayer replayer;
        history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(0));
        history.OnChangeGroup(1);
        for (int32_t start : { 1, 2, 3 })
            history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(start));
        history.OnChangeGroup(0);
        // Snapshot taken so the loop below can check that records left in place are unchanged,
        // operation number included.
        const std::deque<tagCKD_UNDO_INFO> undoBefore = history.UndoList();
        c.fail(replayer);

        EXPECT_EQ(history.Undo(replayer), c.expected);
        std::vector<int32_t> replayed;
        for (const auto& [backwards, start] : replayer.replayed)
            replayed.push_back(start);
        EXPECT_EQ(replayed, c.replayed);
        EXPECT_EQ(Starts(history.UndoList()), c.undo);
        EXPECT_EQ(Starts(history.RedoList()), c.redo);
        // Begin and end bracket each Undo call exactly once, whatever its steps did.
        EXPECT_EQ(replayer.begun, 1);
        EXPECT_EQ(replayer.ended, 1);
        EXPECT_EQ(replayer.collectedWrites, c.collectedWrites);
        EXPECT_FALSE(history.IsReplaying());
        // What stays is the record as it was, with its operation number.
        for (const tagCKD_UNDO_INFO& record : history.UndoList()) {
            EXPECT_NE(std::find(undoBefore.begin(), undoBefore.end(), record), undoBefore.end());
        }

        // Replays that write go on from there: every record ends in the redo list and back.
        replayer = CRecordingReplayer();
        while (history.CanUndo())
            EXPECT_EQ(history.Undo(replayer), CUndoHistory::ReplayResult::Done);
        while (history.CanRedo())
            EXPECT_EQ(history.Redo(replayer), CUndoHistory::ReplayResult::Done);
        std::vector<int32_t> starts = Starts(history.UndoList());
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(starts, (std::vector<int32_t> { 0, 1, 2, 3 }));
    }
}

TEST(UndoHistory, ARedoThatCannotBeWrittenLeavesBothListsAsTheyWere)
{
    CUndoHistory history;
    CRecordingReplayer replayer;
    history.OnChangeGroup(1);
    // Records 1 and 2 form one operation and 5 another, so two undos empty the undo list.
    for (int32_t start : { 1, 2 })
        history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(start));
    history.OnChangeGroup(0);
    history.PushUndoItem(tagCKD_UNDO_INFO::kAddItem, ItemAt(5));
    ASSERT_EQ(history.Undo(replayer), CUndoHistory::ReplayResult::Done);
    ASSERT_EQ(history.Undo(replayer), CUndoHistory::ReplayResult::Done);
    const std::deque<tagCKD_UNDO_INFO> undo = history.UndoList();
    const std::deque<tagCKD_UNDO_INFO> redo = history.RedoList();
    ASSERT_EQ(Starts(redo), (std::vector<int32_t> { 1, 2, 5 }));

    // Both collected records of the group hit a failed end write during the redo.
    replayer.collected = { 1, 2 };
    replayer.endWrites = false;
    EXPECT_EQ(history.Redo(replayer), CUndoHistory::ReplayResult::WriteFailed);
    EXPECT_EQ(history.UndoList(), undo);
    EXPECT_EQ(history.RedoList(), redo);
    // The undo list was empty before the redo and stays so.
    EXPECT_FALSE(history.CanUndo()) << "nothing to undo: the step is not applied";
}

TEST(UndoHistory, FaceRecordsAreKeptWithoutTheirItems)
{
    CUndoHistory history;
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = 2;
    face.Items = { ItemAt(0), ItemAt(100) };
    // Pushed oldest first, so index 3 is the delete and index 2 the insert, each with the row
    // given here.
    history.PushUndoDeleteFace(face, 1);
    history.PushUndoInsertFace(face, 0);
    history.PushUndoAddFace(face);
    history.PushUndoUpdateFace(face, face);
    // Every face record is stored without its items, whatever its kind.
    for (const tagCKD_UNDO_INFO& record : history.UndoList()) {
        SCOPED_TRACE(record.Kind);
        EXPECT_TRUE(record.Face.Items.empty());
        EXPECT_TRUE(record.NewFace.Items.empty());
        EXPECT_EQ(record.Face.No, 2);
    }
    EXPECT_EQ(history.UndoList()[3].DeleteRow, 1);
    EXPECT_EQ(history.UndoList()[2].InsertRow, 0);
    // Labels are compared as the exact strings; kind 13 yields an empty label.
    EXPECT_EQ(UndoKindLabel(tagCKD_UNDO_INFO::kDeleteFace), QStringLiteral("FACE削除"));
    EXPECT_EQ(UndoKindLabel(tagCKD_UNDO_INFO::kProjectTime), QStringLiteral("プロジェクト時間更新"));
    EXPECT_TRUE(UndoKindLabel(13).isEmpty());
}

TEST(UndoReplay, AFaceMovedBackTakesTheRowsThatUndoTheMove)
{
    struct Case {
        int from, to;
        std::pair<int, int> back;
    };
    // The expected rows depend on the direction: moving down from 2 to 5 is undone by (4, 2),
    // moving up from 5 to 2 by (2, 6), and a move onto the same row still yields a pair.
    for (const Case& c : { Case { 5, 2, { 2, 6 } }, Case { 2, 5, { 4, 2 } }, Case { 0, 3, { 2, 0 } },
             Case { 3, 0, { 0, 4 } }, Case { 0, 0, { 0, 1 } }, Case { 2, 2, { 1, 3 } } }) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(CUndoReplay::ReverseMoveRows(c.from, c.to), c.back);
    }
}
