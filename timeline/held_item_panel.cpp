/*
 * Defers item-panel refreshes during a hold and replays only their net effect on the last release.
 * The face list keeps only the latest one set. m_shown and m_item record whether the end state is
 * the shown item updated, another item loaded, or no item. IsCurrentItem answers from that
 * recorded state, so updates during the hold are filtered as the panel would filter them.
 */
#include "timeline/held_item_panel.h"

namespace {

bool HasKey(const tagTL_FACE_ITEM_DATA& item, int32_t channel, int32_t faceNo, int32_t subNo, int32_t start)
{
    return item.Channel == channel && item.FaceNo == faceNo && item.SubNo == subNo && item.Start == start;
}

} // namespace

void CHeldItemPanel::Release()
{
    // A release without a hold is ignored; only the release that brings the count to zero replays.
    if (m_holds == 0 || --m_holds > 0)
        return;
    // The recorded state is reset before the panel is called, so outside a hold m_shown is
    // Unchanged and every call passes straight through.
    CTimeLineFaceAccess* faces = std::exchange(m_faces, nullptr);
    const Shown shown = std::exchange(m_shown, Shown::Unchanged);
    const std::optional<tagTL_FACE_ITEM_DATA> item = std::exchange(m_item, std::nullopt);
    if (faces)
        m_target->SetFaceList(*faces);
    if (shown == Shown::Cleared)
        m_target->ClearItem();
    else if (shown == Shown::Loaded)
        m_target->SetItem(*item);
    else if (item)
        m_target->UpdateItem(*item);
}

void CHeldItemPanel::SetFaceList(CTimeLineFaceAccess& faces)
{
    if (IsHeld())
        m_faces = &faces;
    else
        m_target->SetFaceList(faces);
}

void CHeldItemPanel::SetItem(const tagTL_FACE_ITEM_DATA& item)
{
    if (!IsHeld())
        return m_target->SetItem(item);
    m_shown = Shown::Loaded;
    m_item = item;
}

void CHeldItemPanel::UpdateItem(const tagTL_FACE_ITEM_DATA& item)
{
    if (!IsHeld())
        return m_target->UpdateItem(item);
    // As the panel does: only the item shown takes an update.
    if (!IsCurrentItem(item.Channel, item.FaceNo, item.SubNo, item.Start))
        return;
    m_item = item;
}

void CHeldItemPanel::ClearItem()
{
    if (!IsHeld())
        return m_target->ClearItem();
    m_shown = Shown::Cleared;
    m_item.reset();
}

bool CHeldItemPanel::IsCurrentItem(int32_t channel, int32_t faceNo, int32_t subNo, int32_t start) const
{
    switch (m_shown) {
    case Shown::Cleared:
        return false;
    case Shown::Loaded:
        return HasKey(*m_item, channel, faceNo, subNo, start);
    case Shown::Unchanged:
        break;
    }
    return m_target->IsCurrentItem(channel, faceNo, subNo, start);
}
