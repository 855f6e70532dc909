#include "view/kaleidra_view.h"

#include "core/long_work.h"
#include "core/message_catalog.h"
#include "core/wait_dlg.h"
#include "platform/dialog_service.h"
#include "project/project_folder_store.h"
#include "timeline/time_line.h"
#include "view/kaleidra_doc.h"

namespace {

enum : int { kMsgProcessingFailed = 84 };

} // namespace

bool CKaleidraView::CanUndo() const
{
    return m_document.ProjectSource != 0 && IsProjectOpen() && m_undo.CanUndo();
}

bool CKaleidraView::CanRedo() const
{
    return m_document.ProjectSource != 0 && IsProjectOpen() && m_undo.CanRedo();
}

namespace {

// Whether the newest operation of the list holds as many records as a long write.
bool IsLongOperation(const std::deque<tagCKD_UNDO_INFO>& list)
{
    size_t records = 0;
    for (const tagCKD_UNDO_INFO& record : list) {
        if (record.OpNo != list.front().OpNo)
            return false;
        if (++records >= CItemWriteBatch::kLongWriteEntries)
            return true;
    }
    return false;
}

} // namespace

void CKaleidraView::Undo()
{
    if (!m_replay || !m_undo.CanUndo())
        return;
    ReplayOperation(IsLongOperation(m_undo.UndoList()), [this] { return m_undo.Undo(*m_replay); });
}

void CKaleidraView::Redo()
{
    if (!m_replay || !m_undo.CanRedo())
        return;
    ReplayOperation(IsLongOperation(m_undo.RedoList()), [this] { return m_undo.Redo(*m_replay); });
}

void CKaleidraView::ReplayOperation(bool isLong, const std::function<CUndoHistory::ReplayResult()>& replay)
{
    ShowWaitCursor(true);
    // An operation of many items is replayed in pieces under the wait window, as the action was.
    std::optional<CLongWorkScope> longReplay;
    if (isLong) {
        ShowWaitPicture(CWaitDlg::kWaitPicture);
        longReplay.emplace();
    }
    const CUndoHistory::ReplayResult result = replay();
    if (isLong) {
        longReplay.reset();
        HideWaitWindow();
    }
    ShowWaitCursor(false);
    ReportReplay(result);
}

// A step the timeline refused was passed over; the user hears of it once (a failed write has been
// reported by its writer already).
void CKaleidraView::ReportReplay(CUndoHistory::ReplayResult result)
{
    if (result == CUndoHistory::ReplayResult::Refused)
        ShowMessage(Messages().GetMessage(kMsgProcessingFailed), platform::MB_OK | platform::MB_ICONWARNING);
}

void CKaleidraView::RecordFaceCorners(const FaceCornerRecord& corners)
{
    m_undo.PushUndoFaceCorners(corners);
}

void CKaleidraView::SendFaceCorners(int32_t faceNo, const std::array<int32_t, 8>& corners)
{
    if (m_viewer.IsViewerRunning())
        m_channel->SetFaceCorners(faceNo, corners);
}

int32_t CKaleidraView::FaceNumberAt(int32_t position)
{
    FaceXmlRecord entry;
    const int32_t number = m_document.GetProjectStore(1).GetFaceListXml().GetFaceByIndex(position, &entry);
    return number > 0 ? number : 0;
}

QString CKaleidraView::ThumbnailPath(const tagTL_FACE_ITEM_DATA& item)
{
    return m_mirror->ThumbnailPath(item);
}

void CKaleidraView::BeginEditBatch()
{
    m_mirror->BeginBatch();
}

bool CKaleidraView::EndEditBatch()
{
    return m_mirror->EndBatch();
}

void CKaleidraView::AddThumbnailStep(ThumbnailStep step)
{
    m_mirror->AddThumbnailStep(std::move(step));
}
