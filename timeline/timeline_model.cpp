/*
 * Builds the model and wires its item panel, scroll bars and appearance. It resolves the view's
 * message texts against built-in defaults. Each notification is forwarded to the owner; without an
 * owner, thumbnail steps and long work run at once and the rest go nowhere. ResetTimeLine empties
 * the model and counts a new face-list generation for a new, opened or closed project.
 */
#include "timeline/timeline_model.h"

#include <algorithm>

using namespace timeline;

namespace {

// The built-in texts of the four messages the view may replace.
const std::array<QString, 4> kBuiltInMessageTexts = {
    QStringLiteral("FACEにITEMが存在します。ITEMから削除してください。"),
    QStringLiteral("FACE%dを削除します。よろしいですか？"),
    QStringLiteral("ITEMを削除します。よろしいですか？"),
    QStringLiteral("選択中の%d個のITEMを削除します。よろしいですか？"),
};

} // namespace

CTimeLineModel::CTimeLineModel() = default;

CTimeLineModel::~CTimeLineModel() = default;

void CTimeLineModel::SetItemPanel(CTimeLineItemPanel* panel)
{
    // m_panel is never null: the null panel stands in, and the held panel is pointed at whichever
    // is current.
    m_panel = panel ? panel : &m_nullPanel;
    m_heldPanel.SetTarget(*m_panel);
}

void CTimeLineModel::SetScrollBars(CTimeLineScrollBar* horizontal, CTimeLineScrollBar* vertical)
{
    m_horzBar = horizontal;
    m_vertBar = vertical;
}

void CTimeLineModel::SetSkin(const ViewSettingRecord& record)
{
    m_appearance.SetSkin(record);
    RepaintControl();
}

void CTimeLineModel::LoadImages(const QString& folder)
{
    m_appearance.LoadImages(folder);
    RepaintControl();
}

QString CTimeLineModel::MessageText(int slot) const
{
    // A slot outside 0..3 gives an empty string.
    if (slot < 0 || slot >= int(m_messageTexts.size()))
        return QString();
    const QString& text = m_messageTexts[size_t(slot)];
    // Example: slot 2 with no text set, or an empty one, gives the third built-in text.
    return text.isEmpty() ? kBuiltInMessageTexts[size_t(slot)] : text;
}

// ---- Notifications ----------------------------------------------------------------------------

void CTimeLineModel::NotifyChangeGroup(int begin)
{
    // The panel is refreshed once for the group, with what its edits left it showing, after the
    // group's files were written (the owner's end of the group), so that loading it is work of its
    // own and not added to the edits' own.
    if (begin != 0)
        m_heldPanel.Hold();
    // The hold is taken before the owner opens the group and released only after the owner has
    // ended it.
    if (m_owner)
        m_owner->OnTlChangeGroup(begin);
    if (begin == 0)
        m_heldPanel.Release();
}

void CTimeLineModel::HandThumbnail(const ThumbnailStep& step)
{
    // Without an owner the step runs at once, on the caller's thread.
    if (m_owner)
        m_owner->OnTlThumbnail(step);
    else
        RunThumbnailStepNow(step);
}

void CTimeLineModel::NotifyWaitBegin()
{
    if (m_owner)
        m_owner->OnTlWaitBegin();
}

void CTimeLineModel::RunLongWork(const std::function<void()>& work)
{
    // Without an owner the work runs synchronously, before this returns.
    if (m_owner)
        m_owner->OnTlLongWork(work);
    else
        work();
}

void CTimeLineModel::BetweenSteps()
{
    if (m_owner)
        m_owner->OnTlBetweenSteps();
}

void CTimeLineModel::NotifyWaitEnd()
{
    if (m_owner)
        m_owner->OnTlWaitEnd();
}

void CTimeLineModel::NotifyItemChanged(const tagTL_FACE_ITEM_DATA& before, const tagTL_FACE_ITEM_DATA& after)
{
    if (m_owner)
        m_owner->OnTlItemChanged(ItemRecordPair { before, after });
}

// ---- Project life -----------------------------------------------------------------------------

void CTimeLineModel::ResetTimeLine(bool clearClipboard)
{
    // EditFaces counts the revision; the generation also grows, so an operation comparing it stops
    // because the old face numbers no longer name faces.
    EditFaces().clear();
    ++m_faceListGeneration;
    m_viewport.firstColumn = 0;
    m_viewport.firstRow = 0;
    ClearSelection();
    m_currentFace = -1;
    m_clickedTime = -1;
    m_hover = TlHoverState();
    m_faceDropRow = -1;
    if (clearClipboard)
        m_itemClipboard.reset();
    m_projectLength = 0;
    m_playPosition = 0;
    m_inPosition = 0;
    m_outPosition = 0;
    // Either bar may be absent and is skipped.
    for (CTimeLineScrollBar* bar : { m_horzBar, m_vertBar }) {
        if (bar) {
            bar->SetScrollRange(0);
            bar->SetScrollPos(0);
        }
    }
    m_heldPanel.ClearItem();
}

void CTimeLineModel::UpdateVertScrollRange()
{
    if (m_vertBar)
        m_vertBar->SetScrollRange(int(std::max<int64_t>(m_viewport.VertScrollMax(FaceCount()), 0)));
}

void CTimeLineModel::UpdateScrollBarPos(CTimeLineScrollBar* bar, int position)
{
    if (bar)
        bar->SetScrollPos(position);
}
