/*
 * Keeps the items stored in the model's faces. Each operation finds the face with FindFace and the
 * item by its start with FindItem, changes the stored vector, and keeps the selection and
 * m_currentItem on the item's new key through FollowItemKey. Single-item operations tell m_owner
 * and refresh the held panel. The batch adds and takes build each changed face's new item array,
 * on a long-work run when there are many items, and swap the arrays in afterwards. Record-level
 * calls such as AddItemRecord, SetItemData and ApplyItemChange tell no one, leaving notification
 * to their callers.
 */
#include "timeline/timeline_model.h"

#include "core/long_work.h"
#include "project/quicktime_media.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

// The items of the model: adding, deleting, dropping (moved, copied, linked) and changing one item,
// each told to the owner.

using namespace timeline;

namespace {

// The kinds AddItem accepts: none, a media kind, sound or LINK.
bool IsItemKind(int32_t kind)
{
    return kind == tagTL_FACE_ITEM_DATA::MODE_NONE || IsMediaMode(kind)
        || kind == tagTL_FACE_ITEM_DATA::MODE_SOUND || kind == tagTL_FACE_ITEM_DATA::MODE_LINK;
}

} // namespace

// Looks up the face by number alone, without channel or SubNo.
tagTL_FACE_ITEM_DATA* CTimeLineModel::FindLiveItem(int32_t faceNo, int32_t start)
{
    tagTL_FACE_DATA* face = FindFaceByNo(EditFaces(), faceNo);
    return face ? FindItem(*face, start) : nullptr;
}

// SubNo always comes from the face found, whatever the record holds. Media support is loaded ahead
// only after a successful insert.
int CTimeLineModel::AddItemRecord(const tagTL_FACE_ITEM_DATA& item)
{
    tagTL_FACE_DATA* face = FindFace(EditFaces(), item.Channel, item.FaceNo);
    if (!face)
        return 0;
    tagTL_FACE_ITEM_DATA stored = item;
    stored.SubNo = face->SubNo;
    if (!InsertItemSorted(*face, stored))
        return 0;
    if (CQuickTimeMedia::NeedsSupport(item.Mode, item.LinkMode))
        CQuickTimeMedia::LoadSupportAhead();
    return 1;
}

void CTimeLineModel::LoadMediaSupportFor(const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    const bool needed = std::any_of(items.begin(), items.end(), [](const tagTL_FACE_ITEM_DATA& item) {
        return CQuickTimeMedia::NeedsSupport(item.Mode, item.LinkMode);
    });
    if (needed)
        CQuickTimeMedia::LoadSupportAhead();
}

// Adds an item to the face of channel 1 with SubNo 0, filling the gap from time up to the next
// item's start or the project's end. Image items are capped at m_imageDefaultTime. Example:
// project 1000, time 200 and the next item at 600 give PlayTime 400, or 150 for an image when the
// default is 150. The add is refused when time falls inside an existing item.
int CTimeLineModel::AddItem(int32_t faceNo, int32_t time, int32_t kind)
{
    if (time < 0 || time >= m_projectLength || !IsItemKind(kind))
        return 0;
    tagTL_FACE_DATA* face = FindFace(EditFaces(), 1, faceNo, 0);
    if (!face)
        return 0;
    int64_t limit = m_projectLength;
    for (const tagTL_FACE_ITEM_DATA& item : face->Items) {
        if (time < item.Start)
            limit = std::min<int64_t>(limit, item.Start);
        else if (time < ItemEnd(item))
            return 0;
    }
    int64_t playTime = limit - time;
    if (kind == tagTL_FACE_ITEM_DATA::MODE_IMAGE)
        playTime = std::min<int64_t>(playTime, m_imageDefaultTime);
    // limit is always greater than time here, so only the image cap can make this zero or
    // negative.
    if (playTime <= 0)
        return 0;
    tagTL_FACE_ITEM_DATA item;
    item.Channel = 1;
    item.FaceNo = faceNo;
    item.SubNo = 0;
    item.Start = time;
    item.PlayTime = int32_t(playTime);
    item.Mode = kind;
    if (!InsertItemSorted(*face, item))
        return 0;
    if (m_owner)
        m_owner->OnTlItemAdded(item);
    RepaintControl();
    return 1;
}

// Deletes only when the found item matches channel, face and SubNo. Repaints even when nothing is
// deleted.
int CTimeLineModel::DeleteItem(int32_t channel, int32_t faceNo, int32_t start, int32_t subNo)
{
    tagTL_FACE_DATA* face = FindFace(EditFaces(), channel, faceNo, subNo);
    int deleted = 0;
    if (face) {
        tagTL_FACE_ITEM_DATA* item = FindItem(*face, start);
        if (item && item->Channel == channel && item->FaceNo == faceNo && item->SubNo == subNo) {
            // The record is copied before the erase, which invalidates item, so the owner gets the
            // removed data.
            const tagTL_FACE_ITEM_DATA removed = *item;
            face->Items.erase(face->Items.begin() + (item - face->Items.data()));
            RemoveFromSelection(faceNo, start);
            if (m_currentItem == TlItemRef { faceNo, start })
                m_currentItem = TlItemRef();
            if (m_owner)
                m_owner->OnTlItemDeleted(removed);
            deleted = 1;
        }
    }
    RepaintControl();
    return deleted;
}

// build produces, for each face, the face's complete new item array. More than 256 items are built
// through RunLongWork, fewer inline. The swap into the faces happens here afterwards, and the
// replaced vectors are handed to FreeOffWindowThread to be released.
void CTimeLineModel::ReplaceFaceItems(size_t itemCount, const std::function<FaceItemArrays()>& build)
{
    constexpr size_t kBuiltOnWindowThread = 256;
    FaceItemArrays arrays;
    const auto run = [&arrays, &build] { arrays = build(); };
    if (itemCount > kBuiltOnWindowThread)
        RunLongWork(run);
    else
        run();
    for (auto& [face, items] : arrays) {
        std::swap(face->Items, items);
        FreeOffWindowThread(std::move(items));
    }
    ++m_facesRevision; // counted again once the items are in place, not only when the build began
}

// Returns one flag per input record, in input order. A record whose face is not found stays false.
std::vector<bool> CTimeLineModel::AddItemRecords(const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    LoadMediaSupportFor(items);
    std::vector<bool> added(items.size(), false);
    timeline::FaceList& faces = EditFaces(); // found on the window thread, read by the build
    ReplaceFaceItems(items.size(), [&faces, &items, &added] {
        // Each face's items, with where they stand among `items`.
        std::map<tagTL_FACE_DATA*, std::pair<std::vector<tagTL_FACE_ITEM_DATA>, std::vector<size_t>>> byFace;
        // Records keep their input order within each face, so ItemsInsertedSorted's flags map back
        // through indexes one by one.
        for (size_t index = 0; index < items.size(); ++index) {
            tagTL_FACE_DATA* face = FindFace(faces, items[index].Channel, items[index].FaceNo);
            if (!face)
                continue;
            auto& [records, indexes] = byFace[face];
            records.push_back(items[index]);
            records.back().SubNo = face->SubNo;
            indexes.push_back(index);
        }
        FaceItemArrays arrays;
        for (auto& [face, entries] : byFace) {
            const std::vector<size_t>& indexes = entries.second;
            std::vector<bool> faceAdded;
            arrays[face] = ItemsInsertedSorted(*face, std::move(entries.first), faceAdded);
            for (size_t position = 0; position < indexes.size(); ++position)
                added[indexes[position]] = faceAdded[position];
        }
        return arrays;
    });
    return added;
}

// Returns one entry per input record, set to the removed item, or empty when no live item with the
// same key was at that start. The owner is not told of removals.
std::vector<std::optional<tagTL_FACE_ITEM_DATA>> CTimeLineModel::TakeItemRecords(
    const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    std::vector<std::optional<tagTL_FACE_ITEM_DATA>> taken;
    timeline::FaceList& faces = EditFaces(); // found on the window thread, read by the build
    ReplaceFaceItems(items.size(), [&faces, &items, &taken] {
        taken.resize(items.size());
        std::map<tagTL_FACE_DATA*, std::pair<std::vector<int32_t>, std::vector<size_t>>> byFace;
        for (size_t index = 0; index < items.size(); ++index) {
            const tagTL_FACE_ITEM_DATA& item = items[index];
            tagTL_FACE_DATA* face = FindFace(faces, item.Channel, item.FaceNo, item.SubNo);
            const tagTL_FACE_ITEM_DATA* live = face ? FindItem(*face, item.Start) : nullptr;
            if (!live || !SameItemKey(*live, item))
                continue;
            auto& [starts, indexes] = byFace[face];
            starts.push_back(item.Start);
            indexes.push_back(index);
        }
        FaceItemArrays arrays;
        for (auto& [face, entries] : byFace) {
            const auto& [starts, indexes] = entries;
            std::vector<std::optional<tagTL_FACE_ITEM_DATA>> faceTaken;
            arrays[face] = ItemsLeftAfterTaking(*face, starts, faceTaken);
            for (size_t position = 0; position < indexes.size(); ++position)
                taken[indexes[position]] = std::move(faceTaken[position]);
        }
        return arrays;
    });
    // The selection and the current item forget the items taken, the selection in one pass.
    QSet<quint64> removed;
    for (const std::optional<tagTL_FACE_ITEM_DATA>& item : taken) {
        if (!item)
            continue;
        if (m_selection.Contains(item->FaceNo, item->Start))
            removed.insert(CItemSelection::Key(item->FaceNo, item->Start));
        if (m_currentItem == TlItemRef { item->FaceNo, item->Start })
            m_currentItem = TlItemRef();
    }
    m_selection.RemoveAll(removed);
    RepaintControl();
    return taken;
}

// Keys are face and start. The selection entry at before's key is replaced by after even when the
// key is unchanged, so it also refreshes a selected record's data.
void CTimeLineModel::FollowItemKey(const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    m_selection.Replace(before.FaceNo, before.Start, after);
    if (m_currentItem == TlItemRef { before.FaceNo, before.Start })
        m_currentItem = TlItemRef { after.FaceNo, after.Start };
}

// The held panel is updated in place when its item keeps its key, and is given after as a new item
// when the key changed.
void CTimeLineModel::RefreshPanelAfterChange(
    const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    SyncPanelFaceList();
    if (!m_heldPanel.IsCurrentItem(before.Channel, before.FaceNo, before.SubNo, before.Start))
        return;
    if (SameItemKey(before, after))
        m_heldPanel.UpdateItem(after);
    else
        m_heldPanel.SetItem(after);
}

// Move, Copy and Link share this path. Returns 0, changing nothing, when the source is not live,
// the target face is missing, start is negative, or the target start is taken. Otherwise it always
// returns 1 and ends with the held panel set to after, whatever the kind.
int CTimeLineModel::DropItem(DropKind kind,
    int32_t channel,
    int32_t faceNo,
    int32_t start,
    int32_t subNo,
    const tagTL_FACE_ITEM_DATA& source)
{
    tagTL_FACE_DATA* sourceFace = FindFace(EditFaces(), source.Channel, source.FaceNo, source.SubNo);
    tagTL_FACE_DATA* target = FindFace(EditFaces(), channel, faceNo, subNo);
    tagTL_FACE_ITEM_DATA* live = sourceFace ? FindItem(*sourceFace, source.Start) : nullptr;
    // The target key must be free: an item never lands on another's start.
    if (!live || !target || start < 0 || FindItem(*target, start))
        return 0;
    // A LINK shows a picture, camera or movie item of another face; nothing links to itself.
    if (kind == DropKind::Link && (faceNo == source.FaceNo || !IsMediaMode(live->Mode)))
        return 0;
    const tagTL_FACE_ITEM_DATA before = *live;
    tagTL_FACE_ITEM_DATA after = before;
    after.Channel = channel;
    after.FaceNo = faceNo;
    after.SubNo = subNo;
    after.Start = start;
    if (kind == DropKind::Link) {
        // The effect times stay: the LINK lies at its source's start.
        after.Mode = tagTL_FACE_ITEM_DATA::MODE_LINK;
        after.LinkFaceNo = before.FaceNo;
        after.LinkMode = before.Mode;
    } else {
        // Moves and copies get their effect times re-anchored to the new start.
        AnchorEffects(after);
    }
    if (kind == DropKind::Move && sourceFace == target) {
        // Along its own face the item takes its new start where it lies and moves only past the
        // items it passed (none for a pack): the items behind it are not shifted twice.
        *live = after;
        ResettleItem(*target, size_t(live - target->Items.data()));
    } else {
        if (kind == DropKind::Move)
            sourceFace->Items.erase(sourceFace->Items.begin() + (live - sourceFace->Items.data()));
        InsertItemSorted(*target, after);
    }
    // Only a move changes which record the selection and current item refer to; a copy or LINK
    // leaves the source selected.
    if (kind == DropKind::Move) {
        FollowItemKey(before, after);
        if (m_owner)
            m_owner->OnTlItemMoved(ItemRecordPair { before, after });
    } else if (m_owner) {
        m_owner->OnTlItemCopied(ItemRecordPair { before, after });
    }
    SyncPanelFaceList();
    m_heldPanel.SetItem(after);
    return 1;
}

int CTimeLineModel::DropMovedItems(
    int32_t channel, int32_t faceNo, int32_t start, int32_t subNo, const tagTL_FACE_ITEM_DATA& source)
{
    return DropItem(DropKind::Move, channel, faceNo, start, subNo, source);
}

int CTimeLineModel::DropItemsAsCopy(
    int32_t channel, int32_t faceNo, int32_t start, int32_t subNo, const tagTL_FACE_ITEM_DATA& source)
{
    return DropItem(DropKind::Copy, channel, faceNo, start, subNo, source);
}

int CTimeLineModel::DropAltItems(
    int32_t channel, int32_t faceNo, int32_t start, int32_t subNo, const tagTL_FACE_ITEM_DATA& source)
{
    return DropItem(DropKind::Link, channel, faceNo, start, subNo, source);
}

// Moves the item's start while its end stays fixed. Example: Start 100 with PlayTime 50 ends at
// 150; a new start of 120 gives PlayTime 30, and 80 gives 70. A result of zero or less, one above
// INT32_MAX, or an occupied new start is refused.
bool CTimeLineModel::MoveItemTo(int32_t faceNo, int32_t oldStart, int32_t newStart)
{
    tagTL_FACE_DATA* face = FindFaceByNo(EditFaces(), faceNo);
    tagTL_FACE_ITEM_DATA* live = face ? FindItem(*face, oldStart) : nullptr;
    if (!live || oldStart == newStart || newStart < 0)
        return false;
    const int64_t playTime = int64_t(live->PlayTime) + oldStart - newStart;
    if (playTime <= 0 || playTime > INT32_MAX || FindItem(*face, newStart))
        return false;
    const tagTL_FACE_ITEM_DATA before = *live;
    tagTL_FACE_ITEM_DATA after = before;
    after.Start = newStart;
    after.PlayTime = int32_t(playTime);
    const int64_t entry = EntryEffectLength(after);
    // The entry effect keeps its length from the new start. The exit effect is left as it is,
    // since the end does not move.
    if (entry > 0) {
        after.InStartTime = newStart;
        after.InEndTime = int32_t(newStart + entry);
    }
    *live = after;
    ResettleItem(*face, size_t(live - face->Items.data()));
    FollowItemKey(before, after);
    if (m_owner)
        m_owner->OnTlItemMoved(ItemRecordPair { before, after });
    RefreshPanelAfterChange(before, after);
    return true;
}

// Sets the end by changing PlayTime only. An end at or before start is refused, and the effects
// are re-anchored to the new length.
bool CTimeLineModel::ResizeItemEnd(int32_t faceNo, int32_t start, int32_t end)
{
    tagTL_FACE_ITEM_DATA* live = FindLiveItem(faceNo, start);
    const int64_t playTime = int64_t(end) - start;
    if (!live || playTime <= 0)
        return false;
    const tagTL_FACE_ITEM_DATA before = *live;
    live->PlayTime = int32_t(playTime);
    AnchorEffects(*live);
    const tagTL_FACE_ITEM_DATA after = *live;
    FollowItemKey(before, after);
    if (m_owner)
        m_owner->OnTlItemChanged(ItemRecordPair { before, after });
    RefreshPanelAfterChange(before, after);
    return true;
}

// The key is unchanged, so FollowItemKey only refreshes the selected copy.
bool CTimeLineModel::SetItemLinkFace(int32_t faceNo, int32_t start, int32_t linkFaceNo)
{
    tagTL_FACE_ITEM_DATA* live = FindLiveItem(faceNo, start);
    if (!live)
        return false;
    const tagTL_FACE_ITEM_DATA before = *live;
    live->LinkFaceNo = linkFaceNo;
    const tagTL_FACE_ITEM_DATA after = *live;
    FollowItemKey(before, after);
    NotifyItemChanged(before, after);
    return true;
}

bool CTimeLineModel::SetItemMode(int32_t faceNo, int32_t start, int32_t mode)
{
    tagTL_FACE_ITEM_DATA* live = FindLiveItem(faceNo, start);
    if (!live)
        return false;
    const tagTL_FACE_ITEM_DATA before = *live;
    live->Mode = mode;
    const tagTL_FACE_ITEM_DATA after = *live;
    FollowItemKey(before, after);
    NotifyItemChanged(before, after);
    return true;
}

// Overwrites the live record at item's key. Start cannot change here; ApplyItemChange handles
// that. The selection is refreshed only when its record has the same full key.
int CTimeLineModel::SetItemData(const tagTL_FACE_ITEM_DATA& item)
{
    tagTL_FACE_DATA* face = FindFace(EditFaces(), item.Channel, item.FaceNo, item.SubNo);
    tagTL_FACE_ITEM_DATA* live = face ? FindItem(*face, item.Start) : nullptr;
    if (!live)
        return 0;
    *live = item;
    const tagTL_FACE_ITEM_DATA* selected = m_selection.Find(item.FaceNo, item.Start);
    if (selected && SameItemKey(*selected, item))
        m_selection.Replace(item.FaceNo, item.Start, item);
    return 1;
}

// Replaces the item found at oldItem's start on newItem's face with newItem. The item may take a
// new start when that start is free. SortItems then restores the face's order, and the selection
// and current item follow the new start.
int CTimeLineModel::ApplyItemChange(const tagTL_FACE_ITEM_DATA& oldItem, const tagTL_FACE_ITEM_DATA& newItem)
{
    tagTL_FACE_DATA* face = FindFace(EditFaces(), newItem.Channel, newItem.FaceNo, newItem.SubNo);
    tagTL_FACE_ITEM_DATA* live = face ? FindItem(*face, oldItem.Start) : nullptr;
    if (!live || newItem.Start < 0)
        return 0;
    if (newItem.Start != oldItem.Start && FindItem(*face, newItem.Start))
        return 0;
    *live = newItem;
    SortItems(*face);
    const tagTL_FACE_ITEM_DATA* selected = m_selection.Find(newItem.FaceNo, oldItem.Start);
    if (selected && selected->Channel == newItem.Channel && selected->SubNo == newItem.SubNo)
        m_selection.Replace(newItem.FaceNo, oldItem.Start, newItem);
    if (m_currentItem == TlItemRef { newItem.FaceNo, oldItem.Start })
        m_currentItem.start = newItem.Start;
    return 1;
}

// DissolveLink is applied to a copy, which is then written back; the owner is told only when the
// write finds the item.
void CTimeLineModel::DissolveLinkItem(const tagTL_FACE_ITEM_DATA& link, int32_t kind)
{
    tagTL_FACE_ITEM_DATA after = link;
    DissolveLink(after, kind);
    if (SetItemData(after))
        NotifyItemChanged(link, after);
}
