/*
 * Maps mouse points in the timeline view to face rows, items, item edges and effect handles,
 * answers lookups on the faces' items, and keeps the item selection. Each hit test turns a point
 * into a visible row through m_viewport, then into a face and a time, then into the item and the
 * part of it under the point; CursorForHover reads the hover state these results fill in.
 * Selecting an item also selects the group that shows the same content at the same start: a source
 * item and its LINK items. That group is found by scanning all faces, or through one CLinkIndex
 * built per batch. SelectItemAtTime replaces the whole selection, then updates the held panel and
 * repaints.
 */
#include "core/constant_tables.h"
#include "timeline/timeline_messages.h"
#include "timeline/timeline_model.h"

#include <algorithm>

using namespace timeline;

// ---- Hit tests --------------------------------------------------------------------------------

TlFaceRowHit CTimeLineModel::HitTestFaceRow(int x, int y) const
{
    // A negative row means the point is on no row; otherwise the row counts from the first visible
    // row and is offset by firstRow to give the face index.
    const int row = m_viewport.RowAt(x, y);
    if (row < 0)
        return {};
    const int64_t index = int64_t(m_viewport.firstRow) + row;
    // A visible row can lie past the last face, which gives no hit.
    if (index < 0 || index >= FaceCount())
        return {};
    const tagTL_FACE_DATA& face = Faces()[size_t(index)];
    const tagTL_FACE_RECT& rect = m_viewport.rowRects[size_t(row)];
    TlFaceRowHit hit;
    hit.channel = face.Channel;
    hit.faceNo = face.No;
    hit.subNo = face.SubNo;
    // Inside the track the time comes from the offset to the track's left; elsewhere it is the
    // left edge's time, clamped so it fits int32_t.
    hit.time = rect.rcTrack.Contains(x, y) ? XToTime(x - rect.rcTrack.left)
                                           : int32_t(std::min<int64_t>(m_viewport.LeftEdgeTime(), INT32_MAX));
    return hit;
}

TlItemHit CTimeLineModel::HitTestItem(int x, int y) const
{
    // Points on or left of the header column never hit an item.
    if (x <= m_viewport.client.left + kHeaderWidth)
        return {};
    const TlFaceRowHit row = HitTestFaceRow(x, y);
    if (row.faceNo < 0 || row.time < 0)
        return {};
    const tagTL_FACE_DATA* face = FindFace(Faces(), row.channel, row.faceNo, row.subNo);
    if (!face)
        return {};
    const int64_t t = row.time;
    // Half a column in time units: five pixels.
    const int64_t margin = m_viewport.unitsPerColumn / 2;
    const auto result = [](const tagTL_FACE_ITEM_DATA& item, int part) {
        return TlItemHit { 1, item.FaceNo, item.Start, ItemEnd(item), part };
    };
    for (const tagTL_FACE_ITEM_DATA& item : face->Items) {
        const int64_t end = ItemEnd(item);
        // Short items split into thirds so all three parts stay reachable. With margin 50 and
        // PlayTime 90 (not over 100), edge is 30: the left edge is Start..Start+30, the right edge
        // end-30..end, and the body lies between them. The left edge is tested first, so it wins
        // where the two edges overlap.
        const int64_t edge = item.PlayTime <= 2 * margin ? item.PlayTime / 3 : margin;
        if (item.Start <= t && t <= item.Start + edge)
            return result(item, TL_PART_LEFT_EDGE);
        if (end - edge <= t && t <= end)
            return result(item, TL_PART_RIGHT_EDGE);
        if (item.Start <= t && t <= end)
            return result(item, TL_PART_BODY);
    }
    // Outside every item: the zone just before an item counts before the zone just after one.
    for (const tagTL_FACE_ITEM_DATA& item : face->Items) {
        // The zone before an item is [Start - margin, Start).
        if (item.Start - margin <= t && t < item.Start)
            return result(item, TL_PART_BEFORE);
    }
    for (const tagTL_FACE_ITEM_DATA& item : face->Items) {
        const int64_t end = ItemEnd(item);
        // The zone after an item is (end, end + margin], so it never overlaps the item itself.
        if (end < t && t <= end + margin)
            return result(item, TL_PART_AFTER);
    }
    return {};
}

TlEffectHit CTimeLineModel::HitTestEffectHandle(int32_t faceNo, int32_t start, int x, int y) const
{
    const int row = m_viewport.RowAt(x, y);
    if (row < 0)
        return {};
    const TlRect& rect = m_viewport.rowRects[size_t(row)].rcRow;
    // The effect bands leave the row's top and bottom ten pixels free.
    if (y < rect.top + 10 || y >= rect.bottom - 10)
        return {};
    // Unlike HitTestFaceRow, the time is measured from the client's left plus the header, not from
    // the row's track.
    const int64_t t = m_viewport.XToTime(int64_t(x) - m_viewport.client.left - kHeaderWidth);
    // A handle is five pixels wide, in time units.
    const int64_t handle = 5 * m_viewport.UnitsPerPixel();
    tagTL_FACE_ITEM_DATA item;
    if (!GetItemRecord(faceNo, start, item))
        return {};
    // The entry band is [InStartTime, InEndTime), and its handle is the last five pixels before
    // InEndTime. The exit band is (OutStartTime, OutEndTime], and its handle is the first five
    // pixels after OutStartTime. The entry band is tested first.
    if (item.InPattern >= 1 && item.InStartTime <= t && t < item.InEndTime)
        return { TL_EFFECT_ENTRY, t >= item.InEndTime - handle ? 1 : 0 };
    if (item.OutPattern > 0 && item.OutStartTime < t && t <= item.OutEndTime)
        return { TL_EFFECT_EXIT, t <= item.OutStartTime + handle ? 1 : 0 };
    return {};
}

void CTimeLineModel::UpdateFilterIconHover(int32_t faceNo, int32_t start, int x, int y)
{
    // Cleared first, so every early return leaves no stale icon rectangle.
    m_hover.filterIcon = TlRect();
    const int row = m_viewport.RowAt(x, y);
    tagTL_FACE_ITEM_DATA item;
    if (row < 0 || !GetItemRecord(faceNo, start, item) || item.FilterNo <= 0)
        return;
    const QImage& icon = m_appearance.Image(CTimeLineAppearance::kSlotFilterIcon);
    const int64_t left
        = (int64_t(item.Start) - m_viewport.LeftEdgeTime()) / m_viewport.UnitsPerPixel() + kHeaderWidth;
    // Keeps the int conversion, and the addition of the icon width, within range when the item is
    // far off screen.
    if (left < INT32_MIN / 2 || left > INT32_MAX / 2)
        return;
    const int top = m_viewport.rowRects[size_t(row)].rcRow.top;
    const TlRect iconRect { int(left), top, int(left) + icon.width(), top + icon.height() };
    if (iconRect.Contains(x, y))
        m_hover.filterIcon = iconRect;
}

// ---- Lookups ----------------------------------------------------------------------------------

bool CTimeLineModel::GetItemRecord(int32_t faceNo, int32_t start, tagTL_FACE_ITEM_DATA& item) const
{
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), faceNo);
    const tagTL_FACE_ITEM_DATA* found = face ? FindItem(*face, start) : nullptr;
    // On a miss the output is reset to a default record, so callers never read stale data.
    item = found ? *found : tagTL_FACE_ITEM_DATA();
    return found != nullptr;
}

bool CTimeLineModel::FindNextItem(int32_t faceNo, int32_t time, tagTL_FACE_ITEM_DATA& item) const
{
    // Items are in start order: the first one after the time, found by a search, not a walk (an
    // action asks this once per item).
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), faceNo);
    const tagTL_FACE_ITEM_DATA* best = nullptr;
    if (face) {
        // upper_bound gives the first item whose Start is strictly greater than time. With starts
        // 0, 100 and 200 and time 100, the result is the item at 200.
        const auto next = std::upper_bound(face->Items.begin(), face->Items.end(), time,
            [](int32_t value, const tagTL_FACE_ITEM_DATA& candidate) { return value < candidate.Start; });
        if (next != face->Items.end())
            best = &*next;
    }
    item = best ? *best : tagTL_FACE_ITEM_DATA();
    return best != nullptr;
}

bool CTimeLineModel::FindPreviousItem(int32_t faceNo, int32_t time, tagTL_FACE_ITEM_DATA& item) const
{
    // The last item before the time, found by a search as above.
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), faceNo);
    const tagTL_FACE_ITEM_DATA* best = nullptr;
    if (face) {
        // lower_bound gives the first Start not below time, so the item before it is the last one
        // starting strictly earlier. With starts 0, 100 and 200 and time 100, the result is the
        // item at 0.
        const auto first = std::lower_bound(face->Items.begin(), face->Items.end(), time,
            [](const tagTL_FACE_ITEM_DATA& candidate, int32_t value) { return candidate.Start < value; });
        if (first != face->Items.begin())
            best = &*std::prev(first);
    }
    item = best ? *best : tagTL_FACE_ITEM_DATA();
    return best != nullptr;
}

bool CTimeLineModel::IsFaceLocked(int32_t faceNo) const
{
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), faceNo);
    return face && face->Lock == 1;
}

bool CTimeLineModel::IsSelectionLocked() const
{
    return std::any_of(m_selection.Items().begin(), m_selection.Items().end(),
        [this](const tagTL_FACE_ITEM_DATA& item) { return IsFaceLocked(item.FaceNo); });
}

int CTimeLineModel::CursorForHover() const
{
    // An effect handle under the mouse takes precedence over any item hover.
    if (m_hover.effect.area != TL_EFFECT_NONE && m_hover.effect.handle)
        return TL_CURSOR_EFFECT_EDGE;
    if (!m_hover.valid) {
        if (m_mouseState == TL_MOUSE_ITEM_COPY)
            return TL_CURSOR_COPY;
        if (m_mouseState == TL_MOUSE_ITEM_LINK)
            return TL_CURSOR_LINK;
        return TL_CURSOR_DEFAULT;
    }
    // The zone after an item shares the left-edge cursor, and the zone before one shares the
    // right-edge cursor.
    if (m_hover.part == TL_PART_LEFT_EDGE || m_hover.part == TL_PART_AFTER)
        return TL_CURSOR_TRIM_LEFT;
    if (m_hover.part == TL_PART_RIGHT_EDGE || m_hover.part == TL_PART_BEFORE)
        return TL_CURSOR_TRIM_RIGHT;
    return TL_CURSOR_DEFAULT;
}

int32_t CTimeLineModel::GetMediaKindFromFile(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // No dot, or a dot as the last character, gives kind 0.
    if (dot < 0 || dot + 1 >= path.size())
        return 0;
    const QString extension = path.mid(dot + 1);
    const struct {
        std::span<const char16_t* const> list;
        int32_t kind;
    } kinds[] = {
        { ExtensionsUntilEnd(PictureExtensions), tagTL_FACE_ITEM_DATA::MODE_IMAGE },
        { ExtensionsUntilEnd(MovieExtensions), tagTL_FACE_ITEM_DATA::MODE_MOVIE },
        { ExtensionsUntilEnd(SoundExtensions), tagTL_FACE_ITEM_DATA::MODE_SOUND },
    };
    // Lists are checked in the order picture, movie, sound, and the first match wins. Comparison
    // ignores case, so "clip.MP4" matches an "mp4" entry.
    for (const auto& kind : kinds) {
        for (const char16_t* name : kind.list) {
            if (extension.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
                return kind.kind;
        }
    }
    return 0;
}

// ---- Selection --------------------------------------------------------------------------------

void CTimeLineModel::ClearSelection()
{
    m_selection.Clear();
    // Clearing also drops the current item reference.
    m_currentItem = TlItemRef();
}

void CTimeLineModel::AddToSelection(const tagTL_FACE_ITEM_DATA& item)
{
    m_selection.Add(item);
}

void CTimeLineModel::RemoveFromSelection(int32_t faceNo, int32_t start)
{
    m_selection.Remove(faceNo, start);
}

bool CTimeLineModel::IsItemSelected(int32_t faceNo, int32_t start) const
{
    return m_selection.Contains(faceNo, start);
}

bool CTimeLineModel::IsFaceSelected(int32_t faceNo) const
{
    return std::any_of(m_selection.Items().begin(), m_selection.Items().end(),
        [&](const tagTL_FACE_ITEM_DATA& item) { return item.FaceNo == faceNo; });
}

void CTimeLineModel::LinkedItems(const tagTL_FACE_ITEM_DATA& item,
    std::vector<tagTL_FACE_ITEM_DATA>& linked,
    const CLinkIndex* links) const
{
    // The group that shows one content at one time: a source and every LINK that mirrors it.
    int32_t sourceFace = 0;
    // A LINK item's source lies on LinkFaceNo at the same Start and is added when found; a media
    // item is its own source. Any other mode has no group and returns with nothing added.
    if (item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK) {
        sourceFace = item.LinkFaceNo;
        tagTL_FACE_ITEM_DATA source;
        if (sourceFace > 0 && GetItemRecord(sourceFace, item.Start, source))
            linked.push_back(source);
    } else if (IsMediaMode(item.Mode)) {
        sourceFace = item.FaceNo;
    }
    if (sourceFace < 1)
        return;
    if (links) {
        for (const tagTL_FACE_ITEM_DATA* other : links->LinksTo(sourceFace, item.Start)) {
            // Every case leaves out the item itself, so callers add it separately.
            if (!(other->FaceNo == item.FaceNo && other->Start == item.Start))
                linked.push_back(*other);
        }
        return;
    }
    for (const tagTL_FACE_DATA& face : Faces()) {
        for (const tagTL_FACE_ITEM_DATA& other : face.Items) {
            // Without an index, every face is scanned for LINKs to the same source face at the
            // same start.
            if (other.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK && other.LinkFaceNo == sourceFace
                && other.Start == item.Start && !(other.FaceNo == item.FaceNo && other.Start == item.Start))
                linked.push_back(other);
        }
    }
}

void CTimeLineModel::SelectLinkedItems(const tagTL_FACE_ITEM_DATA& item)
{
    std::vector<tagTL_FACE_ITEM_DATA> linked;
    LinkedItems(item, linked);
    for (const tagTL_FACE_ITEM_DATA& other : linked)
        AddToSelection(other);
}

void CTimeLineModel::SelectWithLinkedItems(const std::vector<tagTL_FACE_ITEM_DATA>& items)
{
    // One index of the LINK items for all of them: the items are not scanned once per item.
    const CLinkIndex links(Faces());
    std::vector<tagTL_FACE_ITEM_DATA> linked;
    for (const tagTL_FACE_ITEM_DATA& item : items) {
        linked.clear();
        LinkedItems(item, linked, &links);
        for (const tagTL_FACE_ITEM_DATA& other : linked)
            AddToSelection(other);
        // Each item is added after its group.
        AddToSelection(item);
    }
}

void CTimeLineModel::DeselectLinkedItems(const tagTL_FACE_ITEM_DATA& item)
{
    std::vector<tagTL_FACE_ITEM_DATA> linked;
    LinkedItems(item, linked);
    for (const tagTL_FACE_ITEM_DATA& other : linked)
        RemoveFromSelection(other.FaceNo, other.Start);
}

void CTimeLineModel::SelectItemAtTime(int32_t faceNo, int32_t time)
{
    // A face number below 1 clears the selection and the panel's item.
    if (faceNo < 1) {
        ClearSelection();
        m_heldPanel.ClearItem();
        RepaintControl();
        return;
    }
    const tagTL_FACE_DATA* face = FindFaceByNo(Faces(), faceNo);
    if (!face)
        return;
    // The face's lock value is taken before the selection changes.
    const int32_t lock = face->Lock;
    const auto found = std::find_if(face->Items.begin(), face->Items.end(),
        [&](const tagTL_FACE_ITEM_DATA& item) { return item.Start <= time && time < ItemEnd(item); });
    ClearSelection();
    if (found != face->Items.end()) {
        // The item is copied out of the face before the selection calls run.
        const tagTL_FACE_ITEM_DATA item = *found;
        SelectLinkedItems(item);
        AddToSelection(item);
        SyncPanelFaceList();
        m_heldPanel.SetItem(item);
        // A lock of 1 maps to 1; any other value maps to 0.
        m_panel->SetLock(lock == 1 ? 1 : 0);
    } else {
        m_heldPanel.ClearItem();
    }
    RepaintControl();
}

void CTimeLineModel::SelectItem(int32_t faceNo, int32_t start)
{
    tagTL_FACE_ITEM_DATA item;
    // An unknown item leaves the selection unchanged; unlike SelectItemAtTime, nothing is cleared
    // here.
    if (!GetItemRecord(faceNo, start, item))
        return;
    SelectLinkedItems(item);
    AddToSelection(item);
}

void CTimeLineModel::SyncPanelFaceList()
{
    m_heldPanel.SetFaceList(*this);
}
