/*
 * Carries out undo and redo steps on the timeline model, tells the owner of the items added,
 * deleted and changed, and asks the host to write, redraw and rebuild thumbnails. Apply carries
 * out one record by its kind. ReplayCollected splits a run into single steps and stretches of item
 * additions and removals on distinct items, which ReplayItemSteps hands to the timeline in two
 * batches. BeginReplay and EndReplay bracket an operation with a held panel refresh and an edit
 * batch of the host. Item steps only set m_redraw, so their redraw comes once, at EndReplay.
 */
#include "view/undo_replay.h"

#include "core/long_work.h"
#include "platform/paths.h"
#include "timeline/item_selection.h"
#include "timeline/timeline_model.h"

#include <QSet>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Item = tagTL_FACE_ITEM_DATA;

// Only kinds 4 and 5 are batched; item updates (kind 6) are collected but go through Apply one by
// one.
bool IsItemStep(const tagCKD_UNDO_INFO& record)
{
    return record.Kind == tagCKD_UNDO_INFO::kAddItem || record.Kind == tagCKD_UNDO_INFO::kDeleteItem;
}

// Undoing an added item removes it, as redoing a deleted one does.
bool RemovesItem(const tagCKD_UNDO_INFO& record, bool backwards)
{
    // E.g. an added item undone gives true == true, so it is removed; a deleted item redone gives
    // false == false, so it is removed as well.
    return (record.Kind == tagCKD_UNDO_INFO::kAddItem) == backwards;
}

// Keyed by face number and start only, as the records are; channel and SubNo play no part.
quint64 ItemKey(const Item& item)
{
    return timeline::CItemSelection::Key(item.FaceNo, item.Start);
}

} // namespace

CUndoReplay::CUndoReplay(CTimeLineModel& timeLine, CTimeLineOwner& owner, CUndoReplayHost& host)
    : m_timeLine(timeLine)
    , m_owner(owner)
    , m_host(host)
{
}

void CUndoReplay::BeginReplay()
{
    // The item panel is refreshed once for the whole operation.
    m_timeLine.HoldPanelRefresh();
    m_host.BeginEditBatch();
}

// The batch is ended before the panel refresh is released; the result is the write's, whether or
// not a redraw follows.
bool CUndoReplay::EndReplay()
{
    const bool written = m_host.EndEditBatch();
    m_timeLine.ReleasePanelRefresh();
    // The item steps are drawn together.
    if (std::exchange(m_redraw, false))
        m_host.Redraw();
    return written;
}

bool CUndoReplay::IsCollected(const tagCKD_UNDO_INFO& record) const
{
    return record.Kind == tagCKD_UNDO_INFO::kAddItem || record.Kind == tagCKD_UNDO_INFO::kDeleteItem
        || record.Kind == tagCKD_UNDO_INFO::kUpdateItem;
}

// Ends the host's batch, which writes what it holds, and opens a new one so later collected steps
// gather afresh.
bool CUndoReplay::WriteCollected()
{
    const bool written = m_host.EndEditBatch();
    m_host.BeginEditBatch();
    return written;
}

// Rows for undoing a move from `from` to `to`. E.g. from 2 to 5 gives {4, 2}; from 5 to 2 gives
// {2, 6}; equal rows 3 and 3 give {2, 4}. The max keeps a row of 0 from going to -1.
std::pair<int, int> CUndoReplay::ReverseMoveRows(int from, int to)
{
    if (from > to)
        return { to, from + 1 };
    if (from < to)
        return { std::max(to - 1, 0), from };
    return { std::max(to - 1, 0), from + 1 };
}

// Refused when the timeline declines the change (and for an unknown kind); WriteFailed when the
// owner's notification returns nonzero or the host cannot apply a time.
CUndoReplayer::Result CUndoReplay::Apply(tagCKD_UNDO_INFO& record, bool backwards)
{
    using K = tagCKD_UNDO_INFO;
    switch (record.Kind) {
    case K::kNoOp:
        return Result::Done;
    case K::kAddFace:
    case K::kDeleteFace:
        // Undoing an added face deletes it, as redoing a deleted one does.
        if ((record.Kind == K::kAddFace) == backwards)
            return DeleteFace(record.Face);
        // Reached by undoing a delete (the face goes back in at DeleteRow) or by redoing an add,
        // which alone tells the owner.
        if (record.Kind == K::kDeleteFace) {
            // The face comes back without items; its items follow from their own records.
            if (!m_timeLine.InsertFace(record.DeleteRow, record.Face))
                return Result::Refused;
        } else {
            if (!m_timeLine.AddFaceRecord(record.Face))
                return Result::Refused;
            if (m_owner.OnTlFaceAdded(record.Face) != 0)
                return Result::WriteFailed;
        }
        m_host.Redraw();
        return Result::Done;
    case K::kUpdateFace: {
        // The face must still exist under the target's channel and number; only its display
        // position is applied from the target.
        const tagTL_FACE_DATA& target = backwards ? record.Face : record.NewFace;
        tagTL_FACE_DATA present;
        if (!m_timeLine.GetFaceData(target.Channel, target.No, present))
            return Result::Refused;
        m_timeLine.SetFaceDisplayPosition(target);
        m_host.Redraw();
        return Result::Done;
    }
    case K::kAddItem:
    case K::kDeleteItem:
        // Item steps outside a collected run, one at a time.
        return (record.Kind == K::kAddItem) == backwards ? RemoveItem(record.Item) : AddItem(record.Item);
    case K::kUpdateItem:
        // ChangeItem takes the item as it stands now first, then what it becomes.
        return backwards ? ChangeItem(record.NewItem, record.Item) : ChangeItem(record.Item, record.NewItem);
    case K::kPlayRange: {
        // The play range and project time go through the host; its failure counts as a write
        // failure.
        const bool applied = backwards ? m_host.ApplyPlayRange(record.OldStart, record.OldEnd)
                                       : m_host.ApplyPlayRange(record.NewStart, record.NewEnd);
        if (!applied)
            return Result::WriteFailed;
        m_host.Redraw();
        return Result::Done;
    }
    case K::kProjectTime:
        if (!m_host.ApplyProjectTime(backwards ? record.OldProjectTime : record.NewProjectTime))
            return Result::WriteFailed;
        m_host.Redraw();
        return Result::Done;
    case K::kMoveFace: {
        const auto [from, to] = backwards ? ReverseMoveRows(record.MoveFrom, record.MoveTo)
                                          : std::pair<int, int> { record.MoveFrom, record.MoveTo };
        if (!m_timeLine.MoveFace(from, to))
            return Result::Refused;
        m_host.Redraw();
        return Result::Done;
    }
    case K::kFaceCorners:
        return ApplyCorners(record.Corners.faceNo, backwards ? record.Corners.before : record.Corners.after);
    case K::kCopyFace:
        if (backwards) {
            // The copy is found by its target row; a face number below 1 means no face there, and
            // the delete is on channel 1.
            const int32_t faceNo = m_host.FaceNumberAt(record.CopyTo);
            if (faceNo < 1 || !m_timeLine.DeleteFace(1, faceNo))
                return Result::Refused;
            m_host.Redraw();
            return Result::Done;
        }
        if (!m_timeLine.CopyFace(record.CopyFrom, record.CopyTo))
            return Result::Refused;
        m_host.Redraw();
        return Result::Done;
    case K::kInsertFace:
        if (backwards)
            return DeleteFace(record.Face);
        if (!m_timeLine.InsertFace(record.InsertRow, record.Face))
            return Result::Refused;
        m_host.Redraw();
        return Result::Done;
    default:
        return Result::Refused;
    }
}

// One result per record, in the records' order, Done unless a step says otherwise.
std::vector<CUndoReplayer::Result> CUndoReplay::ReplayCollected(
    std::deque<tagCKD_UNDO_INFO>& records, bool backwards)
{
    std::vector<Result> results(records.size(), Result::Done);
    size_t next = 0;
    while (next < records.size()) {
        if (!IsItemStep(records[next])) {
            results[next] = Apply(records[next], backwards);
            ++next;
            continue;
        }
        // A stretch of item steps that each touch another item: together, they end as they would
        // one after another. A second step on an item starts the next stretch.
        QSet<quint64> touched;
        size_t end = next;
        // E.g. add A, delete B, delete A: the first stretch is A and B, the second A alone, so A's
        // two steps stay in order.
        while (end < records.size() && IsItemStep(records[end])
            && !touched.contains(ItemKey(records[end].Item))) {
            TakeTurnWhenDue();
            touched.insert(ItemKey(records[end].Item));
            ++end;
        }
        ReplayItemSteps(records, next, end, backwards, results);
        next = end;
    }
    return results;
}

void CUndoReplay::ReplayItemSteps(std::deque<tagCKD_UNDO_INFO>& records,
    size_t begin,
    size_t end,
    bool backwards,
    std::vector<Result>& results)
{
    // Removals and additions are gathered in record order; the timeline answers each list in that
    // order, and the two counters below match the answers back to the records.
    std::vector<Item> removing;
    std::vector<Item> adding;
    removing.reserve(end - begin);
    adding.reserve(end - begin);
    for (size_t index = begin; index < end; ++index) {
        TakeTurnWhenDue();
        (RemovesItem(records[index], backwards) ? removing : adding).push_back(records[index].Item);
    }
    // Every removal in the stretch is made before any addition.
    std::vector<std::optional<Item>> removed = m_timeLine.TakeItemRecords(removing);
    const std::vector<bool> added = m_timeLine.AddItemRecords(adding);
    FreeOffWindowThread(std::move(removing));
    FreeOffWindowThread(std::move(adding));
    size_t removal = 0;
    size_t addition = 0;
    for (size_t index = begin; index < end; ++index) {
        TakeTurnWhenDue();
        const Item& item = records[index].Item;
        if (RemovesItem(records[index], backwards)) {
            const std::optional<Item>& taken = removed[removal++];
            // An item that was not found to take is refused and is not told to the owner.
            if (!taken) {
                results[index] = Result::Refused;
                continue;
            }
            // As the timeline's DeleteItem tells it.
            m_owner.OnTlItemDeleted(*taken);
            // The link is set again under the record's own key, as RemoveItem does.
            m_timeLine.SetItemLink(item.Channel, item.FaceNo, item.SubNo, item.Start);
        } else {
            if (!added[addition++]) {
                results[index] = Result::Refused;
                continue;
            }
            // A failed write leaves this step without a thumbnail and without setting m_redraw.
            if (m_owner.OnTlItemAdded(item) != 0) {
                results[index] = Result::WriteFailed;
                continue;
            }
            RebuildThumbnail(item, false);
        }
        m_redraw = true;
    }
    FreeOffWindowThread(std::move(removed));
}

CUndoReplayer::Result CUndoReplay::DeleteFace(tagTL_FACE_DATA& face)
{
    if (!m_timeLine.DeleteFace(face.Channel, face.No))
        return Result::Refused;
    // The record loses its items as the face goes, so it moves to the other list as a face without
    // items, and the items come back from their own records.
    face.Items.clear();
    m_host.Redraw();
    return Result::Done;
}

CUndoReplayer::Result CUndoReplay::AddItem(const Item& item)
{
    if (!m_timeLine.AddItemRecord(item))
        return Result::Refused;
    if (m_owner.OnTlItemAdded(item) != 0)
        return Result::WriteFailed;
    RebuildThumbnail(item, false);
    m_redraw = true;
    return Result::Done;
}

CUndoReplayer::Result CUndoReplay::RemoveItem(const Item& item)
{
    if (!m_timeLine.DeleteItem(item.Channel, item.FaceNo, item.Start, item.SubNo))
        return Result::Refused;
    m_timeLine.SetItemLink(item.Channel, item.FaceNo, item.SubNo, item.Start);
    m_redraw = true;
    return Result::Done;
}

CUndoReplayer::Result CUndoReplay::ChangeItem(const Item& current, const Item& target)
{
    // With the same start the data is set and told to the owner, and the thumbnail is rebuilt when
    // the file changed, or when the thumbnail time changed on a movie or a linked movie; with
    // another start only the item's move is made.
    if (current.Start == target.Start) {
        if (!m_timeLine.SetItemData(target))
            return Result::Refused;
        if (m_owner.OnTlItemChanged(ItemRecordPair { current, target }) != 0)
            return Result::WriteFailed;
        if (current.FilePath != target.FilePath) {
            RebuildThumbnail(target, true);
        } else if (current.ThumbnailTime != target.ThumbnailTime
            && (target.Mode == Item::MODE_MOVIE
                || (target.Mode == Item::MODE_LINK && target.LinkMode == Item::MODE_MOVIE))) {
            RebuildThumbnail(target, true);
        }
    } else if (!m_timeLine.MoveItemTo(target.FaceNo, current.Start, target.Start)) {
        // The move tells the view, which moves the thumbnail with the item.
        return Result::Refused;
    }
    m_timeLine.SetItemLink(target.Channel, target.FaceNo, target.SubNo, target.Start);
    m_redraw = true;
    return Result::Done;
}

CUndoReplayer::Result CUndoReplay::ApplyCorners(int32_t faceNo, const std::array<int32_t, 8>& corners)
{
    // The eight values are x and y in turn: corners[4] and corners[5] become X[2] and Y[2]. Faces
    // are looked up on channel 1.
    tagTL_FACE_DATA face;
    if (!m_timeLine.GetFaceData(1, faceNo, face))
        return Result::Refused;
    for (size_t corner = 0; corner < 4; ++corner) {
        face.X[corner] = corners[2 * corner];
        face.Y[corner] = corners[2 * corner + 1];
    }
    // The timeline tells the view, which writes the channel file.
    m_timeLine.SetFaceData(face);
    // The host is sent the same eight values after the timeline has them.
    m_host.SendFaceCorners(faceNo, corners);
    m_host.Redraw();
    return Result::Done;
}

void CUndoReplay::RebuildThumbnail(const Item& item, bool removeWhenUnfit)
{
    const QString thumbnail = m_host.ThumbnailPath(item);
    // An empty path from the host means the item has no thumbnail to rebuild.
    if (thumbnail.isEmpty())
        return;
    // A project made on Windows names its media with backslashes. The step runs after the edits
    // before it, which may move or remove a thumbnail of the same name.
    const int32_t shown = item.Mode == Item::MODE_LINK ? item.LinkMode : item.Mode;
    m_host.AddThumbnailStep(
        ThumbnailStep::Make(thumbnail, platform::DataFilePathToLocal(item.FilePath), shown,
            item.ThumbnailTime, removeWhenUnfit ? ThumbnailStep::Unfit::Remove : ThumbnailStep::Unfit::Keep));
}
