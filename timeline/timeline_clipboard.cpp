/*
 * Copy and paste on the timeline model: items go into a shared, sorted clipboard and are pasted
 * onto a face and time by offsetting each from the front item, while effects, filters and a face's
 * display position each have their own one-slot buffer. A paste places every item against
 * obstacles before anything changes, lets the owner refuse the lot, merges each face's items in
 * one replace, and only then tells the owner of each item and asks for its thumbnail. Thumbnail
 * paths are built from the project folder, channel, face and start, and a pasted item can take the
 * copied item's file. The effect and filter commands write each selected item through
 * WriteChangedItem between BeginSelectionCommand and EndSelectionCommand, skipping every item once
 * the face list's generation has changed.
 */
#include "core/long_work.h"
#include "platform/paths.h"
#include "tables/effect_ini.h"
#include "timeline/face_obstacles.h"
#include "timeline/timeline_model.h"

#include <algorithm>
#include <map>
#include <memory>

using namespace timeline;

namespace {

// Pictures, cameras and movies, and LINKs that show one: the items that carry a filter.
bool TakesFilter(const tagTL_FACE_ITEM_DATA& item)
{
    return IsMediaMode(item.Mode)
        || (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && IsMediaMode(item.LinkMode));
}

// Those and sounds carry effects.
bool TakesEffects(const tagTL_FACE_ITEM_DATA& item)
{
    return TakesFilter(item) || item.Mode == tagTL_FACE_ITEM_DATA::MODE_SOUND;
}

// The kind of media an item shows: its own, or for a LINK its source's.
int32_t ShownKind(const tagTL_FACE_ITEM_DATA& item)
{
    return item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK ? item.LinkMode : item.Mode;
}

} // namespace

// ---- Items ------------------------------------------------------------------------------------

int CTimeLineModel::CopySelectedItems()
{
    if (m_selection.Empty())
        return 0;
    // A copy of the selection, so later edits to those items do not change what is pasted.
    std::vector<tagTL_FACE_ITEM_DATA> copied = m_selection.Items();
    LoadMediaSupportFor(copied);
    // Stable-sorted by CompareItemKey; the front item after sorting is the anchor PasteItems
    // places at the target face and time.
    std::stable_sort(
        copied.begin(), copied.end(), [](const tagTL_FACE_ITEM_DATA& a, const tagTL_FACE_ITEM_DATA& b) {
            return CompareItemKey(a, b) < 0;
        });
    // Shared and const: a paste in progress keeps its own reference while a new copy swaps in
    // another vector.
    m_itemClipboard = std::make_shared<const std::vector<tagTL_FACE_ITEM_DATA>>(std::move(copied));
    return int(m_itemClipboard->size());
}

void CTimeLineModel::PasteItemsAtPlayPosition()
{
    // Pastes on the current face at the playhead.
    PasteItems(m_currentFace, m_playPosition);
}

void CTimeLineModel::PasteItems(int32_t faceNo, int32_t time)
{
    // Face numbers start at 1, so a zero or negative face pastes nothing.
    if (ItemClipboard().empty() || faceNo <= 0)
        return;
    // Held for the paste: a copy made meanwhile replaces the clipboard, not these items.
    const std::shared_ptr<const std::vector<tagTL_FACE_ITEM_DATA>> held = m_itemClipboard;
    const std::vector<tagTL_FACE_ITEM_DATA>& clipboard = *held;
    LoadMediaSupportFor(clipboard);
    // Everything the paste changes is one change group, closed by NotifyChangeGroup(0) on both
    // ways out below.
    NotifyChangeGroup(1);
    if (clipboard.size() >= 2)
        NotifyWaitBegin();

    // Offsets are taken in 64 bits from the front item: a clipboard starting at face 2, time 500,
    // pasted at face 4, time 800, moves an item at face 3, time 700 to face 5, time 1000.
    const int64_t faceOffset = int64_t(faceNo) - clipboard.front().FaceNo;
    const int64_t timeOffset = int64_t(time) - clipboard.front().Start;
    // The face list's generation when the paste began; once an owner callback changes it, the
    // later steps stop rather than use stale items.
    const uint64_t generation = m_faceListGeneration;
    // Every item is placed first, against what its face holds and the items placed before it
    // (found near its start, not by a walk over the face), then each face takes its items in one
    // merge, and only then is the owner told of each item, in the clipboard's order.
    std::vector<tagTL_FACE_ITEM_DATA> pasted;
    pasted.reserve(clipboard.size());
    std::vector<const tagTL_FACE_ITEM_DATA*> copiedOf;
    copiedOf.reserve(clipboard.size());
    std::map<int32_t, CFaceObstacles> obstacles;
    for (const tagTL_FACE_ITEM_DATA& copied : clipboard) {
        BetweenSteps();
        tagTL_FACE_ITEM_DATA item = copied;
        const int64_t targetFace = item.FaceNo + faceOffset;
        const int64_t start = item.Start + timeOffset;
        const tagTL_FACE_DATA* face
            = targetFace > 0 && targetFace <= INT32_MAX ? FindFace(Faces(), 1, int32_t(targetFace)) : nullptr;
        // Items landing on a locked face, starting before 0 or after the project's length, or
        // without a play time are left out.
        if (!face || face->Lock == 1 || start < 0 || start > m_projectLength || item.PlayTime <= 0)
            continue;
        // A LINK not yet pointed at a face stays so.
        if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && item.LinkFaceNo != 0) {
            // The linked face moves by the same offset; outside 1..FaceCount the item becomes a
            // plain item of its linked kind.
            const int64_t linkFace = item.LinkFaceNo + faceOffset;
            if (linkFace > FaceCount() || linkFace <= 0) {
                item.Mode = item.LinkMode;
                item.LinkFaceNo = 0;
                item.LinkMode = 0;
            } else {
                item.LinkFaceNo = int32_t(linkFace);
            }
        }
        // Pasted items always go to channel 1 and sub number 0, whatever they had.
        item.Channel = 1;
        item.SubNo = 0;
        item.FaceNo = int32_t(targetFace);
        item.Start = int32_t(start);
        // The pasted items keep their place or are left out: nothing is pushed behind another
        // item, and the selected items are obstacles like any other.
        CFaceObstacles& faceObstacles = obstacles.try_emplace(item.FaceNo, *face, nullptr).first->second;
        if (!faceObstacles.Place(item.Start, item.PlayTime, false, m_projectLength))
            continue;
        // The planned span from start to ItemEnd blocks later clipboard items on that face.
        faceObstacles.AddPlanned(item.Start, ItemEnd(item));
        AnchorEffects(item);
        pasted.push_back(std::move(item));
        // copiedOf keeps each source item at the same index as its pasted item, for
        // SameThumbnailAs later; the pointers stay valid because held keeps the vector alive.
        copiedOf.push_back(&copied);
    }
    FreeOffWindowThread(std::move(obstacles));
    // The owner may refuse the items whole before anything changes: a face's file could not hold
    // them.
    if (!pasted.empty() && m_owner && m_owner->OnTlItemsArriving(pasted) != 0) {
        FreeOffWindowThread(std::move(pasted));
        NotifyChangeGroup(0);
        NotifyWaitEnd();
        RepaintControl();
        return;
    }
    // Each face takes its items in one merge. No two pasted items of a face share a start: each
    // one met the ones before it.
    timeline::FaceList& faces = EditFaces(); // found on the window thread, read by the build
    // The build groups the pasted items by target face and merges each group into that face's
    // sorted items.
    ReplaceFaceItems(pasted.size(), [&faces, &pasted] {
        std::map<tagTL_FACE_DATA*, std::vector<tagTL_FACE_ITEM_DATA>> arriving;
        for (const tagTL_FACE_ITEM_DATA& item : pasted)
            arriving[FindFace(faces, 1, item.FaceNo)].push_back(item);
        FaceItemArrays arrays;
        std::vector<bool> added;
        for (auto& [face, items] : arriving)
            arrays[face] = ItemsInsertedSorted(*face, std::move(items), added);
        return arrays;
    });
    for (size_t index = 0; index < pasted.size(); ++index) {
        // If an owner callback changed the face list, the remaining items get no report and no
        // thumbnail, and the selection below is left alone.
        if (m_faceListGeneration != generation)
            break;
        if (m_owner)
            m_owner->OnTlItemAdded(pasted[index]);
        // The copied item's thumbnail path, when it still fits, lets the step take that file
        // instead of decoding the media.
        CreateItemThumbnail(pasted[index], SameThumbnailAs(*copiedOf[index]));
    }
    if (m_faceListGeneration == generation) {
        // A LINK whose source did not come along shows nothing: it becomes an item of its kind.
        ApplyLinkCheck(pasted);
        if (!pasted.empty()) {
            ClearSelection();
            m_selection.Reserve(pasted.size());
            for (const tagTL_FACE_ITEM_DATA& item : pasted) {
                BetweenSteps();
                // The selection holds the items as they now are in the face list; an item not
                // found there is not selected.
                if (const tagTL_FACE_ITEM_DATA* live = FindLiveItem(item.FaceNo, item.Start))
                    AddToSelection(*live);
            }
            if (!m_selection.Empty()) {
                // The panel shows the first pasted item found, after its face list is brought in
                // line.
                const tagTL_FACE_ITEM_DATA first = m_selection.Items().front();
                SyncPanelFaceList();
                m_heldPanel.SetItem(first);
            }
        }
    }
    FreeOffWindowThread(std::move(pasted));
    NotifyChangeGroup(0);
    NotifyWaitEnd();
    RepaintControl();
}

QString CTimeLineModel::ThumbnailPath(const tagTL_FACE_ITEM_DATA& item) const
{
    // The root is built again only when the project folder or name changes; the cached pair is
    // kept in a const method.
    if (m_thumbnailRootOf.first != m_projectFolder || m_thumbnailRootOf.second != m_projectName) {
        m_thumbnailRootOf = { m_projectFolder, m_projectName };
        // An empty folder or a name IsSafeComponent refuses gives an empty root, and then every
        // thumbnail path is empty.
        m_thumbnailRoot = m_projectFolder.isEmpty() || !platform::IsSafeComponent(m_projectName)
            ? QString()
            : platform::JoinPath(m_projectFolder, m_projectName) + QLatin1Char('/');
    }
    if (m_thumbnailRoot.isEmpty())
        return QString();
    // Built in one piece: an action of thousands of items asks for one or two per item.
    QString path;
    path.reserve(m_thumbnailRoot.size() + 64);
    // With a root ending in Show/, channel 1, face 3 and start 1200 the path ends in
    // Show/Channel_1/Face_3/thumbnail_1200.jpg.
    path += m_thumbnailRoot;
    path += QLatin1String("Channel_");
    path += QString::number(item.Channel);
    path += QLatin1String("/Face_");
    path += QString::number(item.FaceNo);
    path += QLatin1String("/thumbnail_");
    path += QString::number(item.Start);
    path += QLatin1String(".jpg");
    return path;
}

int CTimeLineModel::CreateItemThumbnail(const tagTL_FACE_ITEM_DATA& item, const QString& existing)
{
    const int32_t kind = ShownKind(item);
    const QString thumbnail = ThumbnailPath(item);
    // Only items shown as a picture or movie, with a file and a thumbnail path, get a step; the
    // result is 1 when a step was handed on, 0 otherwise.
    if ((kind != tagTL_FACE_ITEM_DATA::MODE_IMAGE && kind != tagTL_FACE_ITEM_DATA::MODE_MOVIE)
        || item.FilePath.isEmpty() || thumbnail.isEmpty())
        return 0;
    // The stored data path becomes a local one; Unfit::Try has the step try the media even when
    // missing or of another kind by name.
    HandThumbnail(ThumbnailStep::Make(thumbnail, platform::DataFilePathToLocal(item.FilePath), kind,
        item.ThumbnailTime, ThumbnailStep::Unfit::Try, existing));
    return 1;
}

QString CTimeLineModel::SameThumbnailAs(const tagTL_FACE_ITEM_DATA& copied) const
{
    // The copied item's thumbnail shows the same picture while the item there still shows the
    // same file at the same frame.
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), copied.FaceNo);
    // Looked up by the copied item's face and start in the current list; an empty result leaves
    // the step to make the thumbnail from the media.
    const tagTL_FACE_ITEM_DATA* live = face ? FindItem(*face, copied.Start) : nullptr;
    if (!live || live->FilePath != copied.FilePath || ShownKind(*live) != ShownKind(copied)
        || live->ThumbnailTime != copied.ThumbnailTime)
        return {};
    return ThumbnailPath(*live);
}

// ---- Effects and filters ----------------------------------------------------------------------

int CTimeLineModel::IsEffectUsableForMode(int32_t effectNo, int32_t mode) const
{
    const CEffectIni* table = m_panel->EffectTable();
    tagCEF_EFFECT_TABLE effect;
    // 0 without an effect table or when the effect number is unknown.
    if (!table || !table->GetEffect(effectNo, &effect))
        return 0;
    return effect.AllowsMode(mode) ? 1 : 0;
}

int CTimeLineModel::CopyItemEffect()
{
    tagTL_FACE_ITEM_DATA item;
    if (!m_projectOpen || !GetItemRecord(m_currentItem.faceNo, m_currentItem.start, item)
        || !TakesEffects(item))
        return 0;
    // Eight values in a fixed order, entry pattern, direction, start and end, then the same four
    // for the exit; PasteItemEffect reads them by index.
    m_effectBuffer = std::array<int32_t, 8> { item.InPattern, item.InDirection, item.InStartTime,
        item.InEndTime, item.OutPattern, item.OutDirection, item.OutStartTime, item.OutEndTime };
    return 0;
}

int CTimeLineModel::PasteItemEffect()
{
    if (!m_effectBuffer || m_selection.Empty())
        return 0;
    const std::array<int32_t, 8> buffer = *m_effectBuffer;
    const std::vector<tagTL_FACE_ITEM_DATA> selection = m_selection.Items();
    BeginSelectionCommand(false);
    // Only the lengths are carried over: an entry 100..150 and exit 900..1000 give 50 and 100,
    // laid at each item's start and end.
    const int64_t entryLength = int64_t(buffer[3]) - buffer[2];
    const int64_t exitLength = int64_t(buffer[7]) - buffer[6];
    const uint64_t generation = m_faceListGeneration;
    for (const tagTL_FACE_ITEM_DATA& selected : selection) {
        tagTL_FACE_ITEM_DATA item;
        if (m_faceListGeneration != generation || IsFaceLocked(selected.FaceNo)
            || !GetItemRecord(selected.FaceNo, selected.Start, item))
            continue;
        // An item shorter than both effects together, or whose mode either effect refuses, is left
        // as it was.
        if (item.PlayTime < entryLength + exitLength || !IsEffectUsableForMode(buffer[0], item.Mode)
            || !IsEffectUsableForMode(buffer[4], item.Mode))
            continue;
        tagTL_FACE_ITEM_DATA after = item;
        after.InPattern = buffer[0];
        after.InDirection = buffer[1];
        // For an item at 2000 ending at 2600 the entry becomes 2000..2050 and the exit 2500..2600.
        after.InStartTime = item.Start;
        after.InEndTime = int32_t(item.Start + entryLength);
        after.OutPattern = buffer[4];
        after.OutDirection = buffer[5];
        after.OutStartTime = int32_t(ItemEnd(item) - exitLength);
        after.OutEndTime = int32_t(ItemEnd(item));
        WriteChangedItem(item, after);
    }
    EndSelectionCommand();
    return 1;
}

int CTimeLineModel::ClearItemEffects(int mask)
{
    // mask 1 clears the entry, 2 the exit, 3 both; any other value does nothing.
    if ((mask != 1 && mask != 2 && mask != 3) || !BeginSelectionCommand())
        return 0;
    const std::vector<tagTL_FACE_ITEM_DATA> selection = m_selection.Items();
    const uint64_t generation = m_faceListGeneration;
    for (const tagTL_FACE_ITEM_DATA& selected : selection) {
        tagTL_FACE_ITEM_DATA item;
        if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item))
            continue;
        const bool clearEntry = (mask & 1) && item.InPattern > 0;
        const bool clearExit = (mask & 2) && item.OutPattern > 0;
        // An item with nothing to clear on the asked sides is not written.
        if (!clearEntry && !clearExit)
            continue;
        tagTL_FACE_ITEM_DATA after = item;
        if (mask & 1)
            after.InPattern = after.InDirection = after.InStartTime = after.InEndTime = 0;
        if (mask & 2)
            after.OutPattern = after.OutDirection = after.OutStartTime = after.OutEndTime = 0;
        WriteChangedItem(item, after);
    }
    EndSelectionCommand();
    return 1;
}

int CTimeLineModel::CopyItemFilter()
{
    tagTL_FACE_ITEM_DATA item;
    if (!m_projectOpen || !GetItemRecord(m_currentItem.faceNo, m_currentItem.start, item)
        || !TakesFilter(item))
        return 0;
    // The filter number and its parameters, kept until the next copy.
    m_filterBuffer = FilterBuffer { item.FilterNo, item.Param };
    return 0;
}

int CTimeLineModel::PasteItemFilter()
{
    if (!m_filterBuffer || m_selection.Empty())
        return 0;
    const FilterBuffer buffer = *m_filterBuffer;
    const std::vector<tagTL_FACE_ITEM_DATA> selection = m_selection.Items();
    BeginSelectionCommand(false);
    const uint64_t generation = m_faceListGeneration;
    for (const tagTL_FACE_ITEM_DATA& selected : selection) {
        tagTL_FACE_ITEM_DATA item;
        // Items on locked faces and items that take no filter are skipped.
        if (m_faceListGeneration != generation || IsFaceLocked(selected.FaceNo)
            || !GetItemRecord(selected.FaceNo, selected.Start, item) || !TakesFilter(item))
            continue;
        tagTL_FACE_ITEM_DATA after = item;
        after.FilterNo = buffer.filterNo;
        after.Param = buffer.params;
        WriteChangedItem(item, after);
    }
    EndSelectionCommand();
    return 1;
}

int CTimeLineModel::ClearItemFilters()
{
    if (!BeginSelectionCommand())
        return 0;
    const std::vector<tagTL_FACE_ITEM_DATA> selection = m_selection.Items();
    const uint64_t generation = m_faceListGeneration;
    for (const tagTL_FACE_ITEM_DATA& selected : selection) {
        tagTL_FACE_ITEM_DATA item;
        // Items whose filter number is 0 or less are not written.
        if (m_faceListGeneration != generation || !GetItemRecord(selected.FaceNo, selected.Start, item)
            || item.FilterNo <= 0)
            continue;
        tagTL_FACE_ITEM_DATA after = item;
        after.FilterNo = 0;
        after.Param = {};
        WriteChangedItem(item, after);
    }
    EndSelectionCommand();
    return 1;
}

// ---- Display positions and the effect display ---------------------------------------------------

int CTimeLineModel::CopyFaceDisplayPosition()
{
    // With no current face found the buffer is left as it was; the command still reports 1.
    if (const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), m_currentFace))
        m_positionBuffer = PositionBuffer { face->X, face->Y };
    return 1;
}

int CTimeLineModel::PasteFaceDisplayPosition()
{
    if (!m_positionBuffer || m_currentFace < 0)
        return 0;
    if (const tagTL_FACE_DATA* found = FindFaceByNo(Faces(), m_currentFace)) {
        // A copy of the face with only X and Y replaced goes to SetFaceDisplayPosition.
        tagTL_FACE_DATA face = *found;
        face.X = m_positionBuffer->x;
        face.Y = m_positionBuffer->y;
        SetFaceDisplayPosition(face);
    }
    return 1;
}

void CTimeLineModel::ToggleEffectDisplay()
{
    // Flips between 0 and 1; any other value is left as it is, yet the control is still repainted.
    if (m_effectDisplay == 0)
        m_effectDisplay = 1;
    else if (m_effectDisplay == 1)
        m_effectDisplay = 0;
    RepaintControl();
}
