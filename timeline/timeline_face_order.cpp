/*
 * Changes the order of faces by inserting a new face, copying one or moving one, and finds the row
 * a dragged face would drop into. Each edit opens a change group through BeginFaceOrderChange and
 * edits the list. It then bumps m_faceListGeneration, renumbers the faces by row, repoints LINKs
 * and re-keys the selection and the current item. It tells the owner the old and new numbers
 * before it closes the group. The edits return 1 on success and 0, with nothing changed, for
 * rejected rows.
 */
#include "timeline/timeline_messages.h"
#include "timeline/timeline_model.h"

using namespace timeline;

namespace {

// Sorts the face's items in place and reports whether two neighbours share a start. A repeated
// start would give two items the same key.
bool HasRepeatedStart(tagTL_FACE_DATA& face)
{
    SortItems(face);
    for (size_t index = 1; index < face.Items.size(); ++index) {
        if (face.Items[index].Start == face.Items[index - 1].Start)
            return true;
    }
    return false;
}

} // namespace

void CTimeLineModel::BeginFaceOrderChange()
{
    // Callers close the group that this opens by calling NotifyChangeGroup(0) after they tell the
    // owner.
    NotifyChangeGroup(1);
    if (m_owner)
        m_owner->OnTlFacesRefresh();
}

int CTimeLineModel::InsertFace(int row, tagTL_FACE_DATA face)
{
    // A row equal to FaceCount appends the face. A face with two items at one start is refused
    // before anything is notified.
    if (row < 0 || row > FaceCount() || HasRepeatedStart(face))
        return 0;
    BeginFaceOrderChange();
    ClearSelection();
    m_heldPanel.ClearItem();

    EditFaces().insert(EditFaces().begin() + row, std::move(face));
    // The order matters: insert first, then bump the generation, then renumber. oldNumbers lists
    // each row's number before the renumbering.
    ++m_faceListGeneration;
    const std::vector<int32_t> oldNumbers = RenumberByRow(EditFaces());
    const std::vector<int32_t> newNumbers = RowNumbers(Faces().size());
    // The new face carries a number another face had: LINKs keep following that other face.
    RepointLinks(EditFaces(), oldNumbers, newNumbers, row);
    // The inserted row is skipped so that no old number is followed onto the new face.
    FollowFaceNumbers(oldNumbers, row);

    if (m_owner)
        m_owner->OnTlFaceInserted(FaceInsertInfo { row, Faces()[size_t(row)], oldNumbers, newNumbers });
    NotifyChangeGroup(0);
    UpdateVertScrollRange();
    RepaintControl();
    return 1;
}

int CTimeLineModel::CopyFace(int sourceRow, int targetRow)
{
    const int count = FaceCount();
    if (sourceRow < 0 || sourceRow >= count || targetRow < 0 || targetRow > count)
        return 0;
    BeginFaceOrderChange();

    tagTL_FACE_DATA copy = Faces()[size_t(sourceRow)];
    // The frame colour entry comes from the face count, so 12 faces give entry 3.
    SetFrameColor(copy, count % 10 + 1);
    EditFaces().insert(EditFaces().begin() + targetRow, std::move(copy));
    ++m_faceListGeneration;
    const std::vector<int32_t> oldNumbers = RenumberByRow(EditFaces());
    const std::vector<int32_t> newNumbers = RowNumbers(Faces().size());
    // The copy carries its source's number: LINKs to the source stay with the source.
    RepointLinks(EditFaces(), oldNumbers, newNumbers, targetRow);
    FollowFaceNumbers(oldNumbers, targetRow);

    if (m_owner)
        m_owner->OnTlFaceCopied(
            FaceCopyInfo { sourceRow, targetRow, Faces()[size_t(targetRow)], oldNumbers, newNumbers });
    NotifyChangeGroup(0);
    UpdateVertScrollRange();
    RepaintControl();
    return 1;
}

int CTimeLineModel::MoveFace(int sourceRow, int targetRow)
{
    const int count = FaceCount();
    if (sourceRow < 0 || sourceRow >= count || targetRow < 0 || targetRow > count || sourceRow == targetRow)
        return 0;
    BeginFaceOrderChange();

    const int32_t oldFaceNo = Faces()[size_t(sourceRow)].No;
    tagTL_FACE_DATA moved = Faces()[size_t(sourceRow)];
    EditFaces().insert(EditFaces().begin() + targetRow, std::move(moved));
    // When the target is below the source, the source stays at sourceRow; otherwise the insertion
    // pushed it one row down. For example, with source 3 and target 0 the moved face lands at row
    // 0 and the original is erased from row 4.
    EditFaces().erase(EditFaces().begin() + (targetRow > sourceRow ? sourceRow : sourceRow + 1));
    const int movedRow = targetRow > sourceRow ? targetRow - 1 : targetRow;
    ++m_faceListGeneration;

    FaceMoveInfo info;
    info.sourceRow = sourceRow;
    info.targetRow = targetRow;
    info.oldFaceNo = oldFaceNo;
    // facesBefore holds the new order with the old numbers, because it is taken before
    // RenumberByRow.
    info.facesBefore = Faces();
    const std::vector<int32_t> oldNumbers = RenumberByRow(EditFaces());
    // A move leaves no face carrying another face's number, so no row is skipped.
    RepointLinks(EditFaces(), oldNumbers, RowNumbers(EditFaces().size()), -1);
    FollowFaceNumbers(oldNumbers, -1);
    info.newFaceNo = Faces()[size_t(movedRow)].No;
    info.facesAfter = Faces();

    if (m_owner)
        m_owner->OnTlFaceMoved(info);
    NotifyChangeGroup(0);
    return 1;
}

int CTimeLineModel::GetFaceIndex(int32_t faceNo) const
{
    return FaceRow(Faces(), faceNo);
}

int CTimeLineModel::GetFaceDropRow(int y) const
{
    // Returns -1 when no face drop is in progress.
    if (m_faceDropRow < 0)
        return -1;
    int extra = 0;
    const int firstRow = m_viewport.firstRow;
    for (int index = firstRow; index < FaceCount(); ++index) {
        const int k = index - firstRow;
        // Past the face being moved the rows land one further on: it leaves its own row.
        if (m_mouseState == TL_MOUSE_FACE_MOVE && Faces()[size_t(index)].No == m_currentFace)
            extra = 1;
        if (k >= int(m_viewport.rowRects.size()))
            return -1;
        const TlRect& rect = m_viewport.rowRects[size_t(k)].rcRow;
        // From the dragged row on, the drawn rows are shifted down to leave a gap.
        const int shift = index >= m_faceDropRow ? 15 : 0;
        const int top = rect.top + shift;
        const int bottom = rect.bottom + shift;
        const int bandTop = top - 30;
        // Each drop band starts 30 px above the row and ends 20 px past half its height plus 30. A
        // row spanning 100..120 with no shift gives the band 70..115, so y = 90 returns that row.
        const int bandBottom = bandTop + (bottom - top + 30) / 2 + 20;
        if (y >= bandTop && y < bandBottom)
            return firstRow + k + extra;
    }
    // A y below every visible row drops the face at the end.
    return FaceCount();
}
