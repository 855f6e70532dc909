/*
 * Runs the editing commands that act on the whole selection: aligning starts or durations, packing
 * items against their neighbours, splitting at the play position, re-timing effects and selecting
 * by range. Each command opens with BeginSelectionCommand and, once that has returned true, ends
 * with EndSelectionCommand. Work is done on a sorted copy of the selection, and each item is
 * re-read by its face and start before it is changed, because earlier moves change the live
 * records. If m_faceListGeneration changes mid-loop, the copy no longer matches the faces, so the
 * remaining items and the link checks are skipped. Items that moved are recorded so that
 * ReleaseOrphanLinks can dissolve LINK items that no longer show a partner.
 */
#include "timeline/timeline_model.h"

#include <algorithm>
#include <map>

using namespace timeline;

namespace {

// Takes the items by value and returns them sorted; stable, so items with equal keys keep their
// selection order. Descending order is used where items move later, so each item's next neighbour
// has already moved when it is checked.
std::vector<tagTL_FACE_ITEM_DATA> Sorted(std::vector<tagTL_FACE_ITEM_DATA> items, bool descending)
{
    std::stable_sort(items.begin(), items.end(),
        [descending](const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b) {
            return descending ? CompareItemKeyDescending(a, b) < 0 : CompareItemKey(a, b) < 0;
        });
    return items;
}

// Clamps effect lengths at zero, so a negative length cannot lower the minimum duration checked in
// AlignDuration.
int64_t NonNegative(int64_t value)
{
    return std::max<int64_t>(value, 0);
}

// Notes an item moved to a new start: its old key was left, and a LINK was made at the new one.
void Moved(const tagTL_FACE_ITEM_DATA& item,
    int32_t start,
    std::vector<TlItemRef>& vacated,
    std::vector<TlItemRef>& madeLinks)
{
    // item must be the record from before the move, so item.Start is still the old start that was
    // left.
    vacated.push_back({ item.FaceNo, item.Start });
    if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK)
        madeLinks.push_back({ item.FaceNo, start });
}

} // namespace

// Returns false without opening anything when the selection is empty, or when it is locked and
// refuseLocked is set. A true result obliges the caller to call EndSelectionCommand.
// NotifyChangeGroup(1) here is paired with NotifyChangeGroup(0) there, and the wait notice is
// raised only for two or more items.
bool CTimeLineModel::BeginSelectionCommand(bool refuseLocked)
{
    if (m_selection.Empty() || (refuseLocked && IsSelectionLocked()))
        return false;
    NotifyChangeGroup(1);
    if (m_selection.Size() >= 2)
        NotifyWaitBegin();
    return true;
}

void CTimeLineModel::EndSelectionCommand()
{
    NotifyWaitEnd();
    NotifyChangeGroup(0);
    RepaintControl();
}

// When SetItemData finds no live item at after's key, nothing is notified and the panel is left
// alone.
void CTimeLineModel::WriteChangedItem(const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    if (!SetItemData(after))
        return;
    NotifyItemChanged(before, after);
    RefreshPanelAfterChange(before, after);
}

// Checks LINK items of a set against the set itself. A LINK pointing at face F is paired when
// another member lies on face F at the same start with the same PlayTime. Example: a LINK on face
// 3 at 100 pointing at face 1, with PlayTime 50, needs a set member on face 1 at 100 with PlayTime
// 50. Unpaired LINKs become their source kind, or forget their face.
void CTimeLineModel::ApplyLinkCheck(const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    const auto isPointedLink = [](const tagTL_FACE_ITEM_DATA& item) {
        return item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && item.LinkFaceNo != 0;
    };
    if (std::none_of(items.begin(), items.end(), isPointedLink))
        return;
    // The set's items by face and start, so that finding a partner is no scan of the set.
    QMultiHash<quint64, const tagTL_FACE_ITEM_DATA*> byKey;
    // Pointers into items are stored, so items must not change while byKey is in use.
    byKey.reserve(qsizetype(items.size()));
    for (const tagTL_FACE_ITEM_DATA& item : items)
        byKey.insert(CItemSelection::Key(item.FaceNo, item.Start), &item);
    std::vector<tagTL_FACE_ITEM_DATA> unpaired;
    for (const tagTL_FACE_ITEM_DATA& item : items) {
        if (!isPointedLink(item))
            continue;
        const auto [first, last] = byKey.equal_range(CItemSelection::Key(item.LinkFaceNo, item.Start));
        const bool hasPartner = std::any_of(first, last, [&](const tagTL_FACE_ITEM_DATA* other) {
            return other != &item && other->PlayTime == item.PlayTime;
        });
        if (!hasPartner)
            unpaired.push_back(item);
    }
    // The owner is told of each change: the set is not looked at any more meanwhile.
    // A LINK of unknown kind cannot stand alone: it only forgets the face it pointed at.
    for (const tagTL_FACE_ITEM_DATA& link : unpaired) {
        // A known kind turns the LINK back into an item of that kind in place.
        if (link.LinkMode != 0)
            SetItemMode(link.FaceNo, link.Start, link.LinkMode);
        else
            SetItemLinkFace(link.FaceNo, link.Start, 0);
    }
}

// Goes by the live faces rather than a set: a LINK is kept while LinkPartner finds its partner in
// Faces(). A ref may be listed twice; the first change makes the item no longer a pointed LINK, so
// the second visit skips it.
void CTimeLineModel::ReleaseOrphanLinks(
    const std::vector<TlItemRef>& vacated, const std::vector<TlItemRef>& madeLinks)
{
    // The LINKs to look at: those made or moved by the command, and those that showed an item
    // that left its place.
    std::vector<TlItemRef> links = madeLinks;
    if (!vacated.empty()) {
        // The index is read only to collect keys, before any item is changed, so its pointers are
        // not used after SetItemMode or SetItemLinkFace edit the faces.
        const CLinkIndex index(Faces());
        for (const TlItemRef& source : vacated) {
            for (const tagTL_FACE_ITEM_DATA* link : index.LinksTo(source.faceNo, source.start))
                links.push_back({ link->FaceNo, link->Start });
        }
    }
    for (const TlItemRef& ref : links) {
        tagTL_FACE_ITEM_DATA link;
        if (!GetItemRecord(ref.faceNo, ref.start, link) || link.Mode != tagTL_FACE_ITEM_DATA::MODE_LINK
            || link.LinkFaceNo == 0 || LinkPartner(Faces(), link))
            continue;
        if (link.LinkMode != 0)
            SetItemMode(link.FaceNo, link.Start, link.LinkMode);
        else
            SetItemLinkFace(link.FaceNo, link.Start, 0);
    }
}

// Mode 0 moves every selected item to the earliest selected start, and mode 1 to the latest. Any
// other mode returns before a command is opened. A target past m_projectLength moves nothing, but
// the command is still closed.
void CTimeLineModel::AlignStartTime(int mode)
{
    if ((mode != 0 && mode != 1) || !BeginSelectionCommand())
        return;
    // Mode 1 moves items later, so they are visited latest first.
    const std::vector<tagTL_FACE_ITEM_DATA> work = Sorted(m_selection.Items(), mode == 1);
    int64_t target = work.front().Start;
    for (const tagTL_FACE_ITEM_DATA& item : work)
        target = mode == 0 ? std::min<int64_t>(target, item.Start) : std::max<int64_t>(target, item.Start);

    // Example for the checks below: an item at 500 with target 200 is skipped when its previous
    // item ends at 300. An item at 100 with PlayTime 50 and target 400 is skipped when the next
    // item starts at 420, since 450 > 420.
    if (target <= m_projectLength) {
        const uint64_t generation = m_faceListGeneration;
        std::vector<TlItemRef> vacated;
        std::vector<TlItemRef> made;
        for (const tagTL_FACE_ITEM_DATA& selected : work) {
            tagTL_FACE_ITEM_DATA item;
            // Each item is re-read by its selected key; an item that has already gone is skipped.
            if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item))
                continue;
            if (item.Start == target)
                continue;
            tagTL_FACE_ITEM_DATA neighbour;
            if (item.Start > target) {
                // Moving earlier: not before the end of the previous item.
                if (FindPreviousItem(item.FaceNo, item.Start, neighbour) && target < ItemEnd(neighbour))
                    continue;
            } else {
                // Moving later: not into the next item nor past the project's end.
                const int64_t limit
                    = FindNextItem(item.FaceNo, item.Start, neighbour) ? neighbour.Start : m_projectLength;
                if (target + item.PlayTime > limit)
                    continue;
            }
            // DropMovedItems also moves the selection entry to the new start, through
            // FollowItemKey.
            if (DropMovedItems(item.Channel, item.FaceNo, int32_t(target), item.SubNo, item))
                Moved(item, int32_t(target), vacated, made);
        }
        if (m_faceListGeneration == generation) {
            // By now the selection holds the moved records, so a LINK and its source aligned
            // together share the target start and are found paired.
            ApplyLinkCheck(std::vector<tagTL_FACE_ITEM_DATA>(m_selection.Items()));
            ReleaseOrphanLinks(vacated, made);
        }
    }
    EndSelectionCommand();
}

// Mode 2 sets every selected duration to the shortest selected one, and mode 3 to the longest;
// starts stay.
void CTimeLineModel::AlignDuration(int mode)
{
    if ((mode != 2 && mode != 3) || !BeginSelectionCommand())
        return;
    const std::vector<tagTL_FACE_ITEM_DATA> work = Sorted(m_selection.Items(), false);
    int64_t target = work.front().PlayTime;
    for (const tagTL_FACE_ITEM_DATA& item : work)
        target
            = mode == 2 ? std::min<int64_t>(target, item.PlayTime) : std::max<int64_t>(target, item.PlayTime);

    const uint64_t generation = m_faceListGeneration;
    for (const tagTL_FACE_ITEM_DATA& selected : work) {
        tagTL_FACE_ITEM_DATA item;
        if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item))
            continue;
        if (item.PlayTime == target)
            continue;
        if (item.PlayTime < target) {
            tagTL_FACE_ITEM_DATA next;
            // Growing is refused when the next item would be overlapped. Example: Start 100 with
            // target 80 is refused if the next item starts at 150.
            if (FindNextItem(item.FaceNo, item.Start, next) && next.Start < item.Start + target)
                continue;
        } else if (target < NonNegative(EntryEffectLength(item)) + NonNegative(ExitEffectLength(item))) {
            continue; // the effects would not fit
        }
        tagTL_FACE_ITEM_DATA after = item;
        after.PlayTime = int32_t(target);
        // The exit effect is moved to the new end with its length kept. Example: Start 100, new
        // PlayTime 50 and exit length 10 give OutEndTime 150 and OutStartTime 140. The entry
        // effect stays, as the start does not change.
        if (after.OutPattern > 0) {
            const int64_t exit = ExitEffectLength(after);
            after.OutEndTime = int32_t(ItemEnd(after));
            after.OutStartTime = int32_t(ItemEnd(after) - exit);
        }
        WriteChangedItem(item, after);
    }
    EndSelectionCommand();
}

// Moves the selection earlier by the smallest gap found in front of each face's earliest selected
// item, so the face with the tightest gap closes up and the others keep their spacing. Example:
// face 1's earliest item at 300 behind an item ending at 200 gives 100; face 2's earliest at 50
// with nothing before it gives 50; the shift is 50.
void CTimeLineModel::PackItemsForward()
{
    if (!BeginSelectionCommand())
        return;
    const std::vector<tagTL_FACE_ITEM_DATA> work = Sorted(m_selection.Items(), false);
    // The gap before the earliest selected item of each face; the smallest one is closed.
    std::map<std::tuple<int32_t, int32_t, int32_t>, bool> measured;
    int64_t shift = INT64_MAX;
    for (const tagTL_FACE_ITEM_DATA& item : work) {
        // Each (Channel, FaceNo, SubNo) is measured once, by the first of its items in the sorted
        // order.
        if (!measured.emplace(std::tuple(item.Channel, item.FaceNo, item.SubNo), true).second)
            continue;
        tagTL_FACE_ITEM_DATA previous;
        const int64_t previousEnd
            = FindPreviousItem(item.FaceNo, item.Start, previous) ? ItemEnd(previous) : 0;
        shift = std::min<int64_t>(shift, item.Start - previousEnd);
    }
    const uint64_t generation = m_faceListGeneration;
    std::vector<TlItemRef> vacated;
    std::vector<TlItemRef> made;
    for (const tagTL_FACE_ITEM_DATA& selected : work) {
        tagTL_FACE_ITEM_DATA item;
        if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item))
            continue;
        tagTL_FACE_ITEM_DATA previous;
        const int64_t previousEnd
            = FindPreviousItem(item.FaceNo, item.Start, previous) ? ItemEnd(previous) : 0;
        // Items are visited in ascending order, so the previous item may be a selected one that
        // has just moved; the max keeps each item from sliding into it.
        const int64_t start = std::max<int64_t>(item.Start - shift, previousEnd);
        if (start != item.Start
            && DropMovedItems(item.Channel, item.FaceNo, int32_t(start), item.SubNo, item))
            Moved(item, int32_t(start), vacated, made);
    }
    if (m_faceListGeneration == generation)
        ReleaseOrphanLinks(vacated, made);
    EndSelectionCommand();
}

// The mirror of PackItemsForward: moves items later by the smallest gap after each face's latest
// selected item, up to the next item or the project's end. Example: an item ending at 900 before a
// next item at 1000 gives 100; another ending at 950 in a project of 1000 gives 50; the shift is
// 50.
void CTimeLineModel::PackItemsBackward()
{
    if (!BeginSelectionCommand())
        return;
    const std::vector<tagTL_FACE_ITEM_DATA> work = Sorted(m_selection.Items(), true);
    // The gap after the latest selected item of each face that ends within the project.
    std::map<std::tuple<int32_t, int32_t, int32_t>, bool> measured;
    int64_t shift = INT64_MAX;
    for (const tagTL_FACE_ITEM_DATA& item : work) {
        // The face is marked measured before the project-end test, so when its latest item ends
        // past the project none of its items sets the shift.
        if (!measured.emplace(std::tuple(item.Channel, item.FaceNo, item.SubNo), true).second)
            continue;
        if (ItemEnd(item) > m_projectLength)
            continue;
        tagTL_FACE_ITEM_DATA next;
        const int64_t limit = FindNextItem(item.FaceNo, item.Start, next) ? next.Start : m_projectLength;
        shift = std::min<int64_t>(shift, limit - ItemEnd(item));
    }
    // Without a face to measure nothing moves: the items of faces whose latest selected item ends
    // past the project stay where they are.
    if (shift == INT64_MAX)
        shift = 0;
    const uint64_t generation = m_faceListGeneration;
    std::vector<TlItemRef> vacated;
    std::vector<TlItemRef> made;
    for (const tagTL_FACE_ITEM_DATA& selected : work) {
        tagTL_FACE_ITEM_DATA item;
        if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item)
            || ItemEnd(item) > m_projectLength)
            continue;
        tagTL_FACE_ITEM_DATA next;
        const int64_t limit = FindNextItem(item.FaceNo, item.Start, next) ? next.Start : m_projectLength;
        // The shift is clamped so the item ends exactly at the limit, never past it.
        int64_t start = item.Start + shift;
        if (start + item.PlayTime > limit)
            start = limit - item.PlayTime;
        if (start != item.Start
            && DropMovedItems(item.Channel, item.FaceNo, int32_t(start), item.SubNo, item))
            Moved(item, int32_t(start), vacated, made);
    }
    if (m_faceListGeneration == generation)
        ReleaseOrphanLinks(vacated, made);
    EndSelectionCommand();
}

// Splits each selected item that strictly contains the play position into two items at that point.
// Example: Start 100, PlayTime 100 and play position 130 give a first part 100 to 130 and a second
// part at 130 with PlayTime 70. The first part keeps only an entry effect ending by the split
// point; the second part keeps only an exit effect starting at or after it. The selection is
// rebuilt from both parts.
void CTimeLineModel::SplitItemAtPlayPosition()
{
    if (!BeginSelectionCommand())
        return;
    const std::vector<tagTL_FACE_ITEM_DATA> work = m_selection.Items();
    std::vector<tagTL_FACE_ITEM_DATA> newSelection;
    std::vector<TlItemRef> madeLinks;
    const int64_t playhead = m_playPosition;
    const uint64_t generation = m_faceListGeneration;
    for (const tagTL_FACE_ITEM_DATA& selected : work) {
        tagTL_FACE_ITEM_DATA item;
        if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item))
            continue;
        // An item that starts or ends exactly at the play position is not split, but stays
        // selected.
        if (!(item.Start < playhead && playhead < ItemEnd(item))) {
            newSelection.push_back(item);
            continue;
        }
        const int32_t offset = int32_t(playhead - item.Start);
        tagTL_FACE_ITEM_DATA first = item;
        first.PlayTime = offset;
        first.OutPattern = first.OutDirection = first.OutStartTime = first.OutEndTime = 0;
        if (playhead < first.InEndTime)
            first.InPattern = first.InDirection = first.InStartTime = first.InEndTime = 0;

        tagTL_FACE_ITEM_DATA second = item;
        second.Start = int32_t(playhead);
        second.PlayTime = item.PlayTime - offset;
        second.InPattern = second.InDirection = second.InStartTime = second.InEndTime = 0;
        if (second.OutStartTime < playhead)
            second.OutPattern = second.OutDirection = second.OutStartTime = second.OutEndTime = 0;
        const bool movie = item.Mode == tagTL_FACE_ITEM_DATA::MODE_MOVIE
            || (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK
                && item.LinkMode == tagTL_FACE_ITEM_DATA::MODE_MOVIE);
        // Example: InTime 20 with offset 30 gives the second part InTime 50. It falls back to 0
        // when that reaches OutTime.
        if (movie && item.PlayMode == 0) {
            // The second part plays on from where the first one stops in the movie.
            second.InTime = item.InTime + offset;
            if (item.OutTime <= second.InTime)
                second.InTime = 0;
        }

        // The first part is written before the copy is made, so the copy is taken from the
        // shortened record at the item's own key.
        if (!SetItemData(first)) {
            newSelection.push_back(item);
            continue;
        }
        NotifyItemChanged(item, first);
        tagTL_FACE_ITEM_DATA copy;
        // The second part is created through the copy drop, so the owner is told of a new item. It
        // is then read back and overwritten with second's full fields. If any step fails, only the
        // shortened first part remains.
        if (m_faceListGeneration == generation
            && DropItemsAsCopy(second.Channel, second.FaceNo, second.Start, second.SubNo, first)
            && GetItemRecord(second.FaceNo, second.Start, copy) && SetItemData(second)) {
            NotifyItemChanged(copy, second);
            newSelection.push_back(first);
            newSelection.push_back(second);
            if (second.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK)
                madeLinks.push_back({ second.FaceNo, second.Start });
        } else {
            newSelection.push_back(first);
        }
    }
    if (m_faceListGeneration == generation) {
        m_selection.Clear();
        // Selected records are taken from the live faces, not from the work copies.
        for (const tagTL_FACE_ITEM_DATA& item : newSelection) {
            tagTL_FACE_ITEM_DATA live;
            if (GetItemRecord(item.FaceNo, item.Start, live))
                m_selection.Add(live);
        }
        // A LINK's second part shows nothing when its source was not split with it.
        ReleaseOrphanLinks({}, madeLinks);
    }
    EndSelectionCommand();
}

// Re-anchors the item's effects: the entry effect runs from Start for entryLength, and the exit
// effect ends at the item's end and lasts exitLength. Each is applied only when its pattern is
// set. Returns 0 when no item is at faceNo and start, and 1 once it is found.
int CTimeLineModel::SetItemEffectTimes(int32_t faceNo, int32_t start, int32_t entryLength, int32_t exitLength)
{
    tagTL_FACE_ITEM_DATA item;
    if (!GetItemRecord(faceNo, start, item))
        return 0;
    tagTL_FACE_ITEM_DATA after = item;
    if (after.InPattern > 0) {
        after.InStartTime = after.Start;
        // The sum is done in 64 bits before narrowing back to int32.
        after.InEndTime = int32_t(int64_t(after.Start) + entryLength);
    }
    if (after.OutPattern > 0) {
        after.OutEndTime = int32_t(ItemEnd(after));
        after.OutStartTime = int32_t(ItemEnd(after) - exitLength);
    }
    WriteChangedItem(item, after);
    return 1;
}

// Ends touch inclusively: an item from 100 to 150 is found for a range 150 to 200. A lastFaceNo of
// 0 or less sets no upper face bound.
void CTimeLineModel::SelectItemsInRange(
    int32_t firstFaceNo, int32_t lastFaceNo, int32_t startTime, int32_t endTime)
{
    std::vector<tagTL_FACE_ITEM_DATA> found;
    for (const tagTL_FACE_DATA& face : Faces()) {
        if (face.No < firstFaceNo)
            continue;
        // The break relies on Faces() being ordered by face number.
        if (lastFaceNo > 0 && face.No > lastFaceNo)
            break;
        for (const tagTL_FACE_ITEM_DATA& item : face.Items) {
            if (startTime <= ItemEnd(item) && item.Start <= endTime)
                found.push_back(item);
        }
    }
    SelectWithLinkedItems(found);
}
