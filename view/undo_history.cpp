/*
 * Keeps two lists of undo records, newest at the front, each stamped with an operation number.
 * PushRecord stamps the current number. Between OnChangeGroup(1) and OnChangeGroup(0) the records
 * share one number; outside a group each record is an operation of its own. Any new record empties
 * the redo list, and TrimUndoHistory drops the oldest operation once the list is over kMaxRecords.
 * Undo and Redo replay every record of the front operation through a CUndoReplayer and move them
 * to the other list. Records whose write failed go back where they came from.
 */
#include "view/undo_history.h"

#include "core/long_work.h"

#include <deque>
#include <utility>

namespace {

// Undo records keep faces without their items.
tagTL_FACE_DATA WithoutItems(const tagTL_FACE_DATA& face)
{
    // The copy keeps every field but the items.
    tagTL_FACE_DATA copy = face;
    copy.Items.clear();
    return copy;
}

} // namespace

// Indexes a table of 13 labels, so kinds 0 to 12 get a label; a negative kind or 13 and above
// gives an empty text.
QString UndoKindLabel(int32_t kind)
{
    static const char16_t* const kLabels[] = { u"処理なし", u"FACE追加", u"FACE削除", u"FACE更新",
        u"ITEM追加", u"ITEM削除", u"ITEM更新", u"再生範囲更新", u"プロジェクト時間更新", u"FACE移動",
        u"FACE座標更新", u"FACEコピー", u"FACE挿入" };
    if (kind < 0 || kind >= int32_t(std::size(kLabels)))
        return QString();
    return QString::fromUtf16(kLabels[kind]);
}

void CUndoHistory::Reset()
{
    // std::exchange leaves both lists empty at once; their old contents are handed to
    // FreeOffWindowThread.
    FreeOffWindowThread(std::exchange(m_undo, {}));
    FreeOffWindowThread(std::exchange(m_redo, {}));
    // Numbering starts again at 1 with empty lists.
    m_operation = 1;
    m_grouping = 0;
}

// Any non-zero value opens a group. 0 closes it and moves the number on, so the next record starts
// a new operation.
void CUndoHistory::OnChangeGroup(int begin)
{
    m_grouping = begin;
    if (begin == 0) {
        ++m_operation;
        TrimUndoHistory();
    }
}

void CUndoHistory::PushRecord(tagCKD_UNDO_INFO record)
{
    // While IsReplaying() is true, the changes a replay makes are not recorded again.
    if (IsReplaying())
        return;
    record.OpNo = m_operation;
    m_undo.push_front(std::move(record));
    // Ungrouped, with m_operation at 5, the record gets OpNo 5 and the next one gets 6.
    if (!m_grouping) {
        ++m_operation;
        TrimUndoHistory();
    }
    // A new change ends what could be redone.
    FreeOffWindowThread(std::exchange(m_redo, {}));
}

namespace undo_records {

// Each builder sets Kind and only the fields that kind uses; face records are built through
// WithoutItems.
tagCKD_UNDO_INFO AddFace(const tagTL_FACE_DATA& face)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kAddFace;
    record.Face = WithoutItems(face);
    return record;
}

tagCKD_UNDO_INFO DeleteFace(const tagTL_FACE_DATA& face, int32_t row)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kDeleteFace;
    record.Face = WithoutItems(face);
    record.DeleteRow = row;
    return record;
}

tagCKD_UNDO_INFO UpdateFace(const tagTL_FACE_DATA& before, const tagTL_FACE_DATA& after)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kUpdateFace;
    record.Face = WithoutItems(before);
    record.NewFace = WithoutItems(after);
    return record;
}

// The kind comes from the caller, and the whole item is kept.
tagCKD_UNDO_INFO Item(int32_t kind, const tagTL_FACE_ITEM_DATA& item)
{
    tagCKD_UNDO_INFO record;
    record.Kind = kind;
    record.Item = item;
    return record;
}

tagCKD_UNDO_INFO UpdateItem(const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kUpdateItem;
    record.Item = before;
    record.NewItem = after;
    return record;
}

tagCKD_UNDO_INFO PlayRange(int32_t oldIn, int32_t oldOut, int32_t newIn, int32_t newOut)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kPlayRange;
    record.OldStart = oldIn;
    record.OldEnd = oldOut;
    record.NewStart = newIn;
    record.NewEnd = newOut;
    return record;
}

tagCKD_UNDO_INFO ProjectTime(int32_t oldTime, int32_t newTime)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kProjectTime;
    record.OldProjectTime = oldTime;
    record.NewProjectTime = newTime;
    return record;
}

// Both rows and both face numbers are kept, before and after the move.
tagCKD_UNDO_INFO MoveFace(int32_t fromRow, int32_t toRow, int32_t oldFaceNo, int32_t newFaceNo)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kMoveFace;
    record.MoveFrom = fromRow;
    record.MoveTo = toRow;
    record.MoveFaceNo = oldFaceNo;
    record.MoveNewFaceNo = newFaceNo;
    return record;
}

tagCKD_UNDO_INFO FaceCorners(const FaceCornerRecord& corners)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kFaceCorners;
    record.Corners = corners;
    return record;
}

tagCKD_UNDO_INFO CopyFace(int32_t fromRow, int32_t toRow)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kCopyFace;
    record.CopyFrom = fromRow;
    record.CopyTo = toRow;
    return record;
}

tagCKD_UNDO_INFO InsertFace(const tagTL_FACE_DATA& face, int32_t row)
{
    tagCKD_UNDO_INFO record;
    record.Kind = tagCKD_UNDO_INFO::kInsertFace;
    record.Face = WithoutItems(face);
    record.InsertRow = row;
    return record;
}

} // namespace undo_records

// Each PushUndo method builds its record and stamps it through PushRecord.
void CUndoHistory::PushUndoAddFace(const tagTL_FACE_DATA& face)
{
    PushRecord(undo_records::AddFace(face));
}

void CUndoHistory::PushUndoDeleteFace(const tagTL_FACE_DATA& face, int32_t row)
{
    PushRecord(undo_records::DeleteFace(face, row));
}

void CUndoHistory::PushUndoUpdateFace(const tagTL_FACE_DATA& before, const tagTL_FACE_DATA& after)
{
    PushRecord(undo_records::UpdateFace(before, after));
}

void CUndoHistory::PushUndoItem(int32_t kind, const tagTL_FACE_ITEM_DATA& item)
{
    PushRecord(undo_records::Item(kind, item));
}

void CUndoHistory::PushUndoUpdateItem(const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    PushRecord(undo_records::UpdateItem(before, after));
}

void CUndoHistory::PushUndoPlayRange(int32_t oldIn, int32_t oldOut, int32_t newIn, int32_t newOut)
{
    PushRecord(undo_records::PlayRange(oldIn, oldOut, newIn, newOut));
}

void CUndoHistory::PushUndoProjectTime(int32_t oldTime, int32_t newTime)
{
    PushRecord(undo_records::ProjectTime(oldTime, newTime));
}

void CUndoHistory::PushUndoMoveFace(int32_t fromRow, int32_t toRow, int32_t oldFaceNo, int32_t newFaceNo)
{
    PushRecord(undo_records::MoveFace(fromRow, toRow, oldFaceNo, newFaceNo));
}

void CUndoHistory::PushUndoFaceCorners(const FaceCornerRecord& corners)
{
    PushRecord(undo_records::FaceCorners(corners));
}

void CUndoHistory::PushUndoCopyFace(int32_t fromRow, int32_t toRow)
{
    PushRecord(undo_records::CopyFace(fromRow, toRow));
}

void CUndoHistory::PushUndoInsertFace(const tagTL_FACE_DATA& face, int32_t row)
{
    PushRecord(undo_records::InsertFace(face, row));
}

void CUndoHistory::TrimUndoHistory()
{
    // At or below the limit nothing is dropped.
    if (m_undo.size() <= size_t(kMaxRecords))
        return;
    // Records of one operation lie together, the oldest operation at the end. An operation that
    // alone holds more than the limit is the newest one and stays whole.
    const int32_t oldest = m_undo.back().OpNo;
    if (oldest == m_undo.front().OpNo)
        return;
    std::deque<tagCKD_UNDO_INFO> trimmed;
    // Only the oldest operation goes, so one call may leave the list above the limit. For example,
    // with OpNo 9, 9, 8, 7, 7 from the front, the two records of 7 are removed.
    while (!m_undo.empty() && m_undo.back().OpNo == oldest) {
        trimmed.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
    }
    FreeOffWindowThread(std::move(trimmed));
}

// Replays the records in list order, giving one result for each.
std::vector<CUndoReplayer::Result> CUndoReplayer::ReplayCollected(
    std::deque<tagCKD_UNDO_INFO>& records, bool backwards)
{
    std::vector<Result> results;
    results.reserve(records.size());
    for (tagCKD_UNDO_INFO& record : records)
        results.push_back(backwards ? ReplayUndo(record) : ReplayRedo(record));
    return results;
}

CUndoHistory::ReplayResult CUndoHistory::Replay(std::deque<tagCKD_UNDO_INFO>& from,
    std::deque<tagCKD_UNDO_INFO>& to,
    bool& running,
    CUndoReplayer& replayer,
    bool backwards)
{
    // An empty list leaves the running flag and the replayer untouched.
    if (from.empty())
        return ReplayResult::Nothing;
    // The flag belongs to the caller (m_undoRunning or m_redoRunning) and is true only during this
    // call.
    running = true;
    replayer.BeginReplay();
    // Only records with the front record's number are replayed: one operation per call.
    const int32_t operation = from.front().OpNo;
    bool refused = false;
    bool writeFailed = false;
    // The collected steps wait for their write to know which list they go to. Their replay
    // leaves their records as they were. Deques: an operation of thousands of records never
    // moves them while they wait.
    std::deque<tagCKD_UNDO_INFO> collected;
    std::deque<tagCKD_UNDO_INFO> unwritten;
    // Once the replayer reports whether the collected records were written, they go to the other
    // list or back into unwritten.
    const auto settle = [&](bool written) {
        // Each record leaves as it goes to its list, so that the next one takes its memory.
        for (; !collected.empty(); collected.pop_front()) {
            TakeTurnWhenDue();
            if (written)
                to.push_front(std::move(collected.front()));
            else
                unwritten.push_back(std::move(collected.front()));
        }
        writeFailed = writeFailed || !written;
    };
    // Records go to the front of the other list, so their order turns around. Undoing A, B, C,
    // newest first, leaves the redo list as C, B, A, and Redo then replays the oldest first.
    while (!from.empty() && from.front().OpNo == operation) {
        if (replayer.IsCollected(from.front())) {
            // The collected records that follow one another replay as one run.
            std::deque<tagCKD_UNDO_INFO> run;
            while (!from.empty() && from.front().OpNo == operation && replayer.IsCollected(from.front())) {
                TakeTurnWhenDue();
                run.push_back(std::move(from.front()));
                from.pop_front();
            }
            const std::vector<CUndoReplayer::Result> results = replayer.ReplayCollected(run, backwards);
            for (size_t index = 0; !run.empty(); ++index, run.pop_front()) {
                TakeTurnWhenDue();
                const CUndoReplayer::Result result
                    = index < results.size() ? results[index] : CUndoReplayer::Result::Refused;
                refused = refused || result == CUndoReplayer::Result::Refused;
                if (result == CUndoReplayer::Result::WriteFailed) {
                    writeFailed = true;
                    unwritten.push_back(std::move(run.front()));
                } else {
                    // A collected record waits here until the write that follows shows which list
                    // it belongs in.
                    collected.push_back(std::move(run.front()));
                }
            }
            continue;
        }
        tagCKD_UNDO_INFO record = std::move(from.front());
        from.pop_front();
        // A change written at once comes after the collected ones before it; its record may be
        // changed by its replay, and goes back as it was when it is not written.
        if (!collected.empty())
            settle(replayer.WriteCollected());
        // The copy is what goes back when the write fails, since the replay may change the record.
        const tagCKD_UNDO_INFO original = record;
        const CUndoReplayer::Result result
            = backwards ? replayer.ReplayUndo(record) : replayer.ReplayRedo(record);
        // A step that fails is passed over: the rest of the operation still replays.
        refused = refused || result == CUndoReplayer::Result::Refused;
        if (result == CUndoReplayer::Result::WriteFailed) {
            writeFailed = true;
            unwritten.push_back(original);
        } else {
            // A refused step also moves to the other list; only a failed write keeps a record
            // where it was.
            to.push_front(std::move(record));
        }
    }
    // The result of EndReplay settles whatever is still collected at the end.
    settle(replayer.EndReplay());
    // What was not written goes back in front of its list, in its order.
    for (auto record = unwritten.rbegin(); record != unwritten.rend(); ++record)
        from.push_front(std::move(*record));
    running = false;
    // Refused is reported over WriteFailed when both happened.
    if (refused)
        return ReplayResult::Refused;
    return writeFailed ? ReplayResult::WriteFailed : ReplayResult::Done;
}

// Undo replays backwards from the undo list into the redo list, and Redo does the reverse.
CUndoHistory::ReplayResult CUndoHistory::Undo(CUndoReplayer& replayer)
{
    return Replay(m_undo, m_redo, m_undoRunning, replayer, true);
}

CUndoHistory::ReplayResult CUndoHistory::Redo(CUndoReplayer& replayer)
{
    return Replay(m_redo, m_undo, m_redoRunning, replayer, false);
}
