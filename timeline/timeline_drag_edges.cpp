/*
 * Plans and applies edge drags on timeline items: trimming an item's start or end, dragging the
 * length of its entry or exit effect, and selecting the items inside a rubber band. PlanTrim and
 * PlanEffectEdge are const and only turn a pointer x into a plan. CommitTrim and CommitEffectEdge
 * apply that plan between NotifyChangeGroup(1) and NotifyChangeGroup(0), then repaint. CommitTrim
 * also watches m_faceListGeneration, because the owner may renumber faces while it is told of a
 * change, and every later item key would then be wrong.
 */
#include "timeline/timeline_messages.h"
#include "timeline/timeline_model.h"

#include <algorithm>

using namespace timeline;

namespace {

// Narrows a 64-bit time into 0..INT32_MAX for the item keys, so -5 becomes 0 and 3,000,000,000
// becomes INT32_MAX.
int32_t ToTime(int64_t time)
{
    return int32_t(std::clamp<int64_t>(time, 0, INT32_MAX));
}

} // namespace

// Returns a plan with no changes when the grabbed item is gone, and CommitTrim then does nothing.
TlTrimPlan CTimeLineModel::PlanTrim(bool leftEdge, int x, TlItemRef grabbed) const
{
    TlTrimPlan plan;
    plan.leftEdge = leftEdge;
    tagTL_FACE_ITEM_DATA held;
    if (!GetItemRecord(grabbed.faceNo, grabbed.start, held))
        return plan;
    const int units = m_viewport.unitsPerColumn;
    // The pointer x is made relative to the time area by taking off the client's left and the
    // header width before it is turned into a time.
    const int64_t pointerTime = m_viewport.XToTime(int64_t(x) - m_viewport.client.left - kHeaderWidth);
    // The sum of both effect lengths is passed only to the grabbed item's trim, as its lower
    // bound.
    const int64_t effects = EntryEffectLength(held) + ExitEffectLength(held);
    // Both neighbour lookups return kNoItem when there is no neighbour on that face, which leaves
    // that side unbounded.
    const auto previousEnd = [this](const tagTL_FACE_ITEM_DATA& item) {
        tagTL_FACE_ITEM_DATA previous;
        return FindPreviousItem(item.FaceNo, item.Start, previous) ? ItemEnd(previous) : kNoItem;
    };
    const auto nextStart = [this](const tagTL_FACE_ITEM_DATA& item) {
        tagTL_FACE_ITEM_DATA next;
        return FindNextItem(item.FaceNo, item.Start, next) ? int64_t(next.Start) : kNoItem;
    };

    const int64_t heldEnd = ItemEnd(held);
    int64_t shift = 0;
    if (leftEdge) {
        const int64_t start = TrimmedStart(pointerTime, previousEnd(held), heldEnd, units, effects);
        // Shift is how far the grabbed edge really moved after its limits. If the item starts at
        // 500 and the trim ends at 450, shift is -50, and each other selected start moves by -50
        // within its own neighbours.
        shift = start - held.Start;
        // Each change is keyed by the item's face and its start before the trim, because
        // CommitTrim finds the item by that key.
        plan.changes.push_back({ held.FaceNo, held.Start, start, heldEnd });
    } else {
        const int64_t end = TrimmedEnd(pointerTime, held.Start, nextStart(held), units, effects);
        shift = end - heldEnd;
        plan.changes.push_back({ held.FaceNo, held.Start, held.Start, end });
    }
    // The effects' floor holds for the grabbed item only; the others follow its shift.
    for (const tagTL_FACE_ITEM_DATA& selected : m_selection.Items()) {
        // The grabbed item is skipped here because it is already the first change.
        if (selected.FaceNo == held.FaceNo && selected.Start == held.Start)
            continue;
        tagTL_FACE_ITEM_DATA item;
        // A selection entry whose item no longer exists adds no change.
        if (!GetItemRecord(selected.FaceNo, selected.Start, item))
            continue;
        const int64_t end = ItemEnd(item);
        if (leftEdge) {
            plan.changes.push_back({ item.FaceNo, item.Start,
                TrimmedStartFollowing(item.Start, shift, previousEnd(item), end, units), end });
        } else {
            plan.changes.push_back({ item.FaceNo, item.Start, item.Start,
                TrimmedEndFollowing(end, shift, item.Start, nextStart(item), units) });
        }
    }
    return plan;
}

void CTimeLineModel::CommitTrim(const TlTrimPlan& plan)
{
    // An empty plan opens no change group and sends no notification.
    if (plan.changes.empty())
        return;
    NotifyChangeGroup(1);
    if (m_selection.Size() >= 2)
        NotifyWaitBegin();
    // The generation is taken before any change, so the loop stops at the first renumbering.
    const uint64_t generation = m_faceListGeneration;
    std::vector<TlItemRef> vacated;
    std::vector<TlItemRef> madeLinks;
    for (const TlTrimChange& change : plan.changes) {
        if (m_faceListGeneration != generation)
            break; // the owner renumbered the faces: the remaining keys name other items
        tagTL_FACE_ITEM_DATA before;
        if (!GetItemRecord(change.faceNo, change.start, before))
            continue;
        if (plan.leftEdge) {
            // A left-edge trim moves the item's start, so the item is found again under its new
            // start, which is clamped by ToTime in the same way.
            if (MoveItemTo(change.faceNo, change.start, ToTime(change.newStart))) {
                tagTL_FACE_ITEM_DATA after;
                GetItemRecord(change.faceNo, ToTime(change.newStart), after);
                // The old key and any moved LINK are gathered for ReleaseOrphanLinks, which runs
                // once after the whole plan.
                vacated.push_back({ before.FaceNo, before.Start });
                if (after.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK)
                    madeLinks.push_back({ after.FaceNo, after.Start });
            }
        } else {
            // A right-edge trim keeps the start, so the item keeps its key.
            ResizeItemEnd(change.faceNo, change.start, ToTime(change.newEnd));
        }
    }
    // Link checks run only when the faces were not renumbered, because otherwise the gathered keys
    // name other items.
    if (m_faceListGeneration == generation) {
        // A selected LINK that no longer lies with its source on the same span stands alone; so
        // does any other LINK whose source moved its start.
        ApplyLinkCheck(std::vector<tagTL_FACE_ITEM_DATA>(m_selection.Items()));
        ReleaseOrphanLinks(vacated, madeLinks);
    }
    NotifyWaitEnd();
    NotifyChangeGroup(0);
    ClearSelection();
    RepaintControl();
}

TlEffectEdgePlan CTimeLineModel::PlanEffectEdge(int side, int x, TlItemRef held) const
{
    TlEffectEdgePlan plan;
    tagTL_FACE_ITEM_DATA item;
    // Any side other than entry or exit, or a missing item, leaves plan.valid false.
    if ((side != TL_EFFECT_ENTRY && side != TL_EFFECT_EXIT) || !GetItemRecord(held.faceNo, held.start, item))
        return plan;
    const int64_t pointerTime = m_viewport.XToTime(int64_t(x) - m_viewport.client.left - kHeaderWidth);
    const TlEffectLengths lengths = DraggedEffectLengths(item, side, pointerTime, m_viewport.unitsPerColumn);
    plan.valid = true;
    plan.faceNo = item.FaceNo;
    plan.start = item.Start;
    plan.side = side;
    plan.entryLength = lengths.entry;
    plan.exitLength = lengths.exit;
    return plan;
}

void CTimeLineModel::CommitEffectEdge(const TlEffectEdgePlan& plan)
{
    if (!plan.valid)
        return;
    NotifyChangeGroup(1);
    // The planned 64-bit lengths are narrowed into int32 range before they are stored.
    SetItemEffectTimes(plan.faceNo, plan.start,
        int32_t(std::clamp<int64_t>(plan.entryLength, INT32_MIN, INT32_MAX)),
        int32_t(std::clamp<int64_t>(plan.exitLength, INT32_MIN, INT32_MAX)));
    NotifyChangeGroup(0);
    RepaintControl();
}

void CTimeLineModel::SelectItemsInBand(const TlRect& band)
{
    // A non-positive face number or time from the hit test becomes -1, which marks a miss.
    const auto faceOf = [this](int x, int y) {
        const TlFaceRowHit hit = HitTestFaceRow(x, y);
        return hit.faceNo > 0 ? hit.faceNo : -1;
    };
    const auto timeOf = [this](int x, int y) {
        const TlFaceRowHit hit = HitTestFaceRow(x, y);
        return hit.time > 0 ? hit.time : -1;
    };
    const int left = band.left;
    const int right = band.right;
    const int top = band.top;
    const int bottom = band.bottom;
    // The top face comes from the band's top-left corner, with the top-right corner as a fallback;
    // the bottom face and both times use the same corner fallback.
    int32_t topFace = faceOf(left, top);
    if (topFace < 0)
        topFace = faceOf(right, top);
    int32_t bottomFace = faceOf(left, bottom);
    if (bottomFace < 0)
        bottomFace = faceOf(right, bottom);
    int32_t leftTime = timeOf(left, top);
    if (leftTime < 0)
        leftTime = timeOf(left, bottom);
    int32_t rightTime = timeOf(right, top);
    if (rightTime < 0)
        rightTime = timeOf(right, bottom);
    // Only a miss at both top corners cancels the selection; a bottom face or time that is still
    // -1 is passed on as it is.
    if (topFace < 0)
        return;
    SelectItemsInRange(topFace, bottomFace, leftTime, rightTime);
    RepaintControl();
}
