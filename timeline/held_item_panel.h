#pragma once

#include "timeline/timeline_item_panel.h"

#include <optional>

// The item panel as the model's edits refresh it. Outside a hold every call goes straight to the
// panel. While a change group or a replay holds it, the refreshes are only noted: the face list
// once, and of the items loaded, updated or cleared only what the panel would show in the end;
// the release hands that to the panel in one go. A command that moves thousands of items thus
// loads the panel once, not once per item.
class CHeldItemPanel final : public CTimeLineItemPanel {
public:
    void SetTarget(CTimeLineItemPanel& panel) { m_target = &panel; }

    // Holds are counted; the last release refreshes the panel.
    void Hold() { ++m_holds; }
    void Release();
    bool IsHeld() const { return m_holds > 0; }

    void SetFaceList(CTimeLineFaceAccess& faces) override;
    void SetItem(const tagTL_FACE_ITEM_DATA& item) override;
    void UpdateItem(const tagTL_FACE_ITEM_DATA& item) override;
    void ClearItem() override;
    bool IsCurrentItem(int32_t channel, int32_t faceNo, int32_t subNo, int32_t start) const override;

    void SetLock(int32_t lock) override { m_target->SetLock(lock); }
    bool IsPanelVisible() const override { return m_target->IsPanelVisible(); }
    void ShowPanel() override { m_target->ShowPanel(); }
    int CurrentTab() const override { return m_target->CurrentTab(); }
    void SelectTab(int tab) override { m_target->SelectTab(tab); }
    bool IsEffectsTabEnabled() const override { return m_target->IsEffectsTabEnabled(); }
    bool IsFilterTabEnabled() const override { return m_target->IsFilterTabEnabled(); }
    const CEffectIni* EffectTable() const override { return m_target->EffectTable(); }

private:
    // What the held calls leave the panel showing: the item it shows now (updated or not), an
    // item loaded in its place, or none.
    enum class Shown { Unchanged, Loaded, Cleared };

    CNullTimeLineItemPanel m_null;
    CTimeLineItemPanel* m_target = &m_null;
    int m_holds = 0;
    CTimeLineFaceAccess* m_faces = nullptr;
    Shown m_shown = Shown::Unchanged;
    // The item loaded (Loaded), or the update of the item the panel shows (Unchanged).
    std::optional<tagTL_FACE_ITEM_DATA> m_item;
};
