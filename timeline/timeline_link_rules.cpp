/*
 * Holds the LINK rules and deletion of the model: which selected LINK items show a source item,
 * whether the selection may be Alt-dragged as a link group, and deleting the selection or the
 * current item. In both deletions, LINK items of other faces left without their source become
 * independent items through DissolveLinkItem. DeleteSelectedItems takes the selection, removes the
 * items face by face with TakeItemRecords, and tells the owner of each one. It then dissolves the
 * orphaned LINKs, and stops as soon as m_faceListGeneration moves. ShowItemInPanel and SetItemLink
 * refresh the held item panel.
 */
#include "core/long_work.h"
#include "timeline/timeline_messages.h"
#include "timeline/timeline_model.h"

#include <QSet>
#include <algorithm>

using namespace timeline;

int CTimeLineModel::CollectSelectedLinks(
    int32_t faceNo, int32_t start, std::vector<tagTL_FACE_ITEM_DATA>* links) const
{
    // On a null pointer or an empty selection the vector is left untouched and the count is 0.
    if (!links || m_selection.Empty())
        return 0;
    links->clear();
    for (const tagTL_FACE_ITEM_DATA& item : m_selection.Items()) {
        // A LINK is matched by the face it shows (LinkFaceNo) and its own Start, so it lies at the
        // same start as its source.
        if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && item.LinkFaceNo == faceNo && item.Start == start)
            links->push_back(item);
    }
    return int(links->size());
}

int CTimeLineModel::HasLockedSelectedLink(int32_t faceNo, int32_t start) const
{
    std::vector<tagTL_FACE_ITEM_DATA> links;
    CollectSelectedLinks(faceNo, start, &links);
    // 1 when any selected LINK showing (faceNo, start) lies on a locked face.
    return std::any_of(links.begin(), links.end(),
               [this](const tagTL_FACE_ITEM_DATA& link) { return IsFaceLocked(link.FaceNo); })
        ? 1
        : 0;
}

int CTimeLineModel::IsSelectionLinkedTo(int32_t faceNo, int32_t start) const
{
    std::vector<tagTL_FACE_ITEM_DATA> links;
    const int collected = CollectSelectedLinks(faceNo, start, &links);
    // Example: with three selected items, two of them LINKs showing (faceNo, start), 2 == 3 - 1
    // gives 1; with one such LINK, 1 != 2 gives 0.
    return collected > 0 && collected == int(m_selection.Size()) - 1 ? 1 : 0;
}

int CTimeLineModel::IsLinkGroupSelected() const
{
    if (m_selection.Empty())
        return 0;
    // A single selected item can be linked only when it is itself a picture, camera or movie item.
    if (m_selection.Size() == 1)
        return IsMediaMode(m_selection.Items().front().Mode) ? 1 : 0;
    // With several items, the one under the hover state decides the source: a media item is the
    // source itself, and a LINK names its source through LinkFaceNo.
    const auto hovered = std::find_if(
        m_selection.Items().begin(), m_selection.Items().end(), [this](const tagTL_FACE_ITEM_DATA& item) {
            return item.FaceNo == m_hover.faceNo && item.Start == m_hover.start;
        });
    if (hovered == m_selection.Items().end())
        return 0;
    if (IsMediaMode(hovered->Mode))
        return IsSelectionLinkedTo(hovered->FaceNo, hovered->Start);
    if (hovered->Mode == tagTL_FACE_ITEM_DATA::MODE_LINK)
        return IsSelectionLinkedTo(hovered->LinkFaceNo, hovered->Start);
    return 0;
}

int CTimeLineModel::FindLinkableItem(int32_t faceNo, int32_t start, tagTL_FACE_ITEM_DATA& item) const
{
    // Reset first, so a 0 result leaves a default record in `item`.
    item = tagTL_FACE_ITEM_DATA();
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), faceNo);
    const tagTL_FACE_ITEM_DATA* found = face ? FindItem(*face, start) : nullptr;
    // A LINK or any other non-media item cannot be a link source.
    if (!found || !IsMediaMode(found->Mode))
        return 0;
    item = *found;
    return 1;
}

void CTimeLineModel::DissolveLinksTo(const tagTL_FACE_ITEM_DATA& source)
{
    // The LINKs are copied out before any is dissolved, because DissolveLinkItem writes items and
    // tells the owner while Faces() would still be iterated.
    std::vector<tagTL_FACE_ITEM_DATA> links;
    for (const tagTL_FACE_DATA& face : Faces()) {
        // LINKs on the source's own face are not dissolved.
        if (face.No == source.FaceNo)
            continue;
        for (const tagTL_FACE_ITEM_DATA& item : face.Items) {
            if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && item.Start == source.Start
                && item.LinkFaceNo == source.FaceNo)
                links.push_back(item);
        }
    }
    for (const tagTL_FACE_ITEM_DATA& link : links)
        DissolveLinkItem(link, source.Mode);
}

int CTimeLineModel::DeleteSelectedItems()
{
    CWaitCursorScope wait(*this);
    if (!m_projectOpen || m_selection.Empty())
        return 0;
    // The selection is emptied at the end anyway; emptied now, each deletion need not look for its
    // item in it.
    std::vector<tagTL_FACE_ITEM_DATA> selection = m_selection.Take();
    m_currentItem = TlItemRef();
    // The sources shown by a selected LINK of a locked face stay; found once for all items.
    QSet<quint64> shownByLockedLinks;
    // Example: a selected LINK on locked face 2 at start 100 that shows face 1 keeps face 1's item
    // at 100 from deletion below.
    for (const tagTL_FACE_ITEM_DATA& item : selection) {
        if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && IsFaceLocked(item.FaceNo))
            shownByLockedLinks.insert(CItemSelection::Key(item.LinkFaceNo, item.Start));
    }
    if (selection.size() >= 2)
        NotifyWaitBegin();
    // Closed by NotifyChangeGroup(0) below, so the held panel refreshes once for the whole
    // deletion.
    NotifyChangeGroup(1);

    // Every item goes from its face first, each face changed in one pass (deleted one at a time,
    // each would shift the items behind it), then the owner is told of each in the selection's
    // order, as DeleteItem tells it.
    std::vector<tagTL_FACE_ITEM_DATA> deleting;
    deleting.reserve(selection.size());
    for (const tagTL_FACE_ITEM_DATA& item : selection) {
        // Lets the owner run between steps of a long deletion.
        BetweenSteps();
        if (IsFaceLocked(item.FaceNo))
            continue;
        if (IsMediaMode(item.Mode)
            && shownByLockedLinks.contains(CItemSelection::Key(item.FaceNo, item.Start)))
            continue;
        // Only channel 1, face and start are filled: the key TakeItemRecords finds each item by.
        tagTL_FACE_ITEM_DATA key;
        key.Channel = 1;
        key.FaceNo = item.FaceNo;
        key.Start = item.Start;
        deleting.push_back(key);
    }
    std::vector<tagTL_FACE_ITEM_DATA> deletedSources;
    deletedSources.reserve(deleting.size());
    // Snapshot; any renumbering the owner does while being told of an item makes the keys still
    // left name other items.
    const uint64_t generation = m_faceListGeneration;
    std::vector<std::optional<tagTL_FACE_ITEM_DATA>> taken = TakeItemRecords(deleting);
    for (std::optional<tagTL_FACE_ITEM_DATA>& removed : taken) {
        if (m_faceListGeneration != generation)
            break; // the owner renumbered the faces: the remaining keys name other items
        // No item had that key.
        if (!removed)
            continue;
        if (m_owner)
            m_owner->OnTlItemDeleted(*removed);
        if (IsMediaMode(removed->Mode))
            deletedSources.push_back(std::move(*removed));
    }
    // LINK items of other faces that were not selected would now show nothing: they become
    // independent items of their source's kind (found through one index, not a scan per source).
    std::vector<std::pair<tagTL_FACE_ITEM_DATA, int32_t>> orphans;
    // Orphans are searched only when the face numbers still hold and at least one media source was
    // removed.
    if (m_faceListGeneration == generation && !deletedSources.empty()) {
        // Built once from the faces after removal, so each source's LINKs are looked up, not
        // scanned for.
        const CLinkIndex links(Faces());
        for (const tagTL_FACE_ITEM_DATA& source : deletedSources) {
            BetweenSteps();
            for (const tagTL_FACE_ITEM_DATA* link : links.LinksTo(source.FaceNo, source.Start)) {
                // LINKs on the deleted source's own face are skipped, as in DissolveLinksTo.
                if (link->FaceNo != source.FaceNo)
                    orphans.emplace_back(*link, source.Mode);
            }
        }
    }
    for (const auto& [link, kind] : orphans) {
        if (m_faceListGeneration != generation)
            break;
        DissolveLinkItem(link, kind);
    }
    // The working vectors are released through FreeOffWindowThread.
    for (auto* released : { &selection, &deleting, &deletedSources })
        FreeOffWindowThread(std::move(*released));
    FreeOffWindowThread(std::move(taken));

    NotifyChangeGroup(0);
    ClearSelection();
    m_heldPanel.ClearItem();
    RepaintControl();
    NotifyWaitEnd();
    // 1 even when every selected item was skipped as locked.
    return 1;
}

int CTimeLineModel::DeleteCurrentItem()
{
    CWaitCursorScope wait(*this);
    const TlItemRef current = m_currentItem;
    tagTL_FACE_ITEM_DATA item;
    // Refused silently without a project or current item, on a locked face, or when the record is
    // gone.
    if (!m_projectOpen || !current.IsSet() || IsFaceLocked(current.faceNo)
        || !GetItemRecord(current.faceNo, current.start, item))
        return 0;
    NotifyChangeGroup(1);
    // The copy `item` taken before deletion still carries the mode and key the LINK dissolving
    // needs.
    const int deleted = DeleteItem(1, item.FaceNo, item.Start, 0);
    if (deleted && IsMediaMode(item.Mode))
        DissolveLinksTo(item);
    NotifyChangeGroup(0);
    ClearSelection();
    m_heldPanel.ClearItem();
    RepaintControl();
    return deleted;
}

void CTimeLineModel::ShowItemInPanel(int32_t channel, int32_t faceNo, int32_t subNo, int32_t start)
{
    if (!HasItemPanel())
        return;
    const tagTL_FACE_DATA* face = FindFace(Faces(), channel, faceNo, subNo);
    const tagTL_FACE_ITEM_DATA* found = face ? FindItem(*face, start) : nullptr;
    // A matching start on a face whose item has another sub-number also clears the panel.
    if (!found || found->SubNo != subNo) {
        m_heldPanel.ClearItem();
        return;
    }
    // A copy, so no pointer into the faces is held across SyncPanelFaceList.
    const tagTL_FACE_ITEM_DATA item = *found;
    SyncPanelFaceList();
    m_heldPanel.UpdateItem(item);
}

void CTimeLineModel::SetItemLink(int32_t channel, int32_t faceNo, int32_t subNo, int32_t start)
{
    const tagTL_FACE_DATA* face = FindFace(Faces(), channel, faceNo, subNo);
    const tagTL_FACE_ITEM_DATA* found = face ? FindItem(*face, start) : nullptr;
    if (!found) {
        m_heldPanel.ClearItem();
        return;
    }
    const tagTL_FACE_ITEM_DATA item = *found;
    // Unlike ShowItemInPanel, there is no item-panel or sub-number check, and the item becomes the
    // current one.
    m_currentItem = TlItemRef { faceNo, start };
    m_heldPanel.UpdateItem(item);
}
