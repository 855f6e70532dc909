#include "timeline/face_obstacles.h"
#include "timeline/timeline_messages.h"
#include "timeline/timeline_model.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using namespace timeline;

TlItemDragPlan CTimeLineModel::PlanItemDrag(
    int mouseState, int x, int y, int grabOffsetPx, TlItemRef grabbed) const
{
    const TlFaceRowHit target = HitTestFaceRow(x, y);
    if (target.channel < 0 || target.faceNo < 0 || target.subNo < 0 || target.time < 0) {
        TlItemDragPlan plan;
        plan.mouseState = mouseState;
        plan.grabbed = grabbed;
        return plan;
    }
    return PlanItemDragTo(mouseState, target.faceNo,
        int64_t(target.time) - int64_t(grabOffsetPx) * m_viewport.UnitsPerPixel(), grabbed);
}

TlDragPlanBasis CTimeLineModel::DragPlanBasis() const
{
    return { m_facesRevision, m_selection.Revision(), m_playPosition, m_viewport.unitsPerColumn,
        m_projectLength };
}

TlItemDragPlan CTimeLineModel::PlanItemDragTo(
    int mouseState, int32_t faceNo, int64_t start, TlItemRef grabbed) const
{
    TlItemDragPlan plan;
    plan.basis = DragPlanBasis();
    plan.mouseState = mouseState;
    plan.grabbed = grabbed;
    plan.faceNo = faceNo;
    plan.start = start;
    const bool move = mouseState == TL_MOUSE_ITEM_MOVE;
    const bool link = mouseState == TL_MOUSE_ITEM_LINK;
    if (!move && !link && mouseState != TL_MOUSE_ITEM_COPY)
        return plan;
    const int targetRow = FaceRow(Faces(), faceNo);
    const tagTL_FACE_ITEM_DATA* grabbedItem = m_selection.Find(grabbed.faceNo, grabbed.start);
    if (targetRow < 0 || !grabbedItem)
        return plan;
    // A move takes items off their faces: never off a locked one.
    if (move && IsSelectionLocked())
        return plan;
    const tagTL_FACE_ITEM_DATA grabbedRecord = *grabbedItem;
    const int64_t newStart
        = SnapStartToPlayhead(std::max<int64_t>(start, 0), m_playPosition, m_viewport.unitsPerColumn);
    const int64_t shift = newStart - grabbedRecord.Start;

    QHash<int32_t, int> rowOfFace;
    for (int row = FaceCount() - 1; row >= 0; --row)
        rowOfFace.insert(Faces()[size_t(row)].No, row); // the first face with a number wins
    struct Moving {
        int row;
        const tagTL_FACE_ITEM_DATA* item;
    };
    std::vector<Moving> moving;
    moving.reserve(m_selection.Size());
    for (const tagTL_FACE_ITEM_DATA& item : m_selection.Items()) {
        if (link && !(item.FaceNo == grabbed.faceNo && item.Start == grabbed.start))
            continue;
        const auto row = rowOfFace.constFind(item.FaceNo);
        if (row == rowOfFace.cend())
            return plan;
        moving.push_back({ row.value(), &item });
    }
    const int grabbedRow = rowOfFace.value(grabbedRecord.FaceNo, -1);

    // Commit order: faces moving down are emptied from the bottom, the others from the top; a
    // move later along its own face goes last-first, every other drag in start order, so that no
    // item lands where a selected item has not left yet.
    const bool downwards = grabbedRow < targetRow;
    const bool laterFirst = move && grabbedRow == targetRow && shift > 0;
    std::stable_sort(moving.begin(), moving.end(), [&](const Moving& a, const Moving& b) {
        if (a.row != b.row)
            return downwards ? a.row > b.row : a.row < b.row;
        return laterFirst ? a.item->Start > b.item->Start : a.item->Start < b.item->Start;
    });

    // Each item is placed beside what stays on its target face and beside the items planned
    // before it, so the plan never puts two items on one another.
    std::vector<std::unique_ptr<CFaceObstacles>> obstacles(Faces().size());
    plan.placements.reserve(moving.size());
    for (const Moving& entry : moving) {
        const tagTL_FACE_ITEM_DATA& item = *entry.item;
        const int row = entry.row - grabbedRow + targetRow;
        if (row < 0 || row >= FaceCount()) {
            plan.placements.clear();
            return plan;
        }
        const tagTL_FACE_DATA& face = Faces()[size_t(row)];
        TlItemPlacement placement { { item.FaceNo, item.Start }, face.No, 0 };
        int64_t wanted = 0;
        if (link) {
            // A LINK shows a picture, camera or movie item of another face at its own start.
            plan.linkSource = item;
            if ((item.Mode == tagTL_FACE_ITEM_DATA::MODE_LINK
                    && !FindLinkableItem(item.LinkFaceNo, item.Start, plan.linkSource))
                || !IsMediaMode(plan.linkSource.Mode) || face.No == plan.linkSource.FaceNo) {
                plan.placements.clear();
                plan.linkSource = {};
                return plan;
            }
            wanted = item.Start;
        } else {
            wanted = std::clamp<int64_t>(int64_t(item.Start) + shift, 0, INT32_MAX);
        }
        const int64_t length = (link ? plan.linkSource : item).PlayTime;
        if (face.Lock == 1 || length <= 0) {
            plan.placements.clear();
            plan.linkSource = {};
            return plan;
        }
        std::unique_ptr<CFaceObstacles>& faceObstacles = obstacles[size_t(row)];
        if (!faceObstacles)
            faceObstacles = std::make_unique<CFaceObstacles>(face, move ? &m_selection : nullptr);
        const std::optional<int64_t> placed = faceObstacles->Place(wanted, length, !link, m_projectLength);
        if (!placed || *placed > INT32_MAX) {
            plan.placements.clear();
            plan.linkSource = {};
            return plan;
        }
        faceObstacles->AddPlanned(*placed, *placed + length);
        placement.start = int32_t(*placed);
        plan.placements.push_back(std::move(placement));
    }
    plan.valid = !plan.placements.empty();
    return plan;
}
