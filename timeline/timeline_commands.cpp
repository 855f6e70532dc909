/*
 * Handles the timeline's right-button release and the context menu that follows it. OnRButtonUp
 * finds the face row and time under the pointer, updates the item selection, and records
 * m_currentFace, m_currentItem and m_clickedTime. BuildContextMenu then greys commands based on
 * those three fields, the locks, the copy buffers and the panel's tabs. RunCommand sends the
 * chosen command to a handler, which reads the same fields, so OnRButtonUp has to run before the
 * menu is built and before a command runs.
 */
#include "core/message_box.h"
#include "core/message_catalog.h"
#include "platform/dialog_service.h"
#include "timeline/timeline_messages.h"
#include "timeline/timeline_model.h"

#include <algorithm>

using namespace timeline;

namespace {

constexpr int kTextFaceHasItems = 0;
constexpr int kTextDeleteFace = 1;
constexpr int kTextDeleteItem = 2;
constexpr int kTextDeleteItems = 3;

// The commands that change a face or its items, greyed on a locked face.
constexpr std::initializer_list<int> kItemAddCommands = { ID_ITEM_ADD_NONE, ID_ITEM_ADD_IMAGE,
    ID_ITEM_ADD_CAMERA, ID_ITEM_ADD_MOVIE, ID_ITEM_ADD_SOUND, ID_ITEM_ADD_LINK };

// Wraps the single number in a one-element argument span, so texts that take one argument are
// filled with a single call.
QString Filled(const QString& text, qint64 number)
{
    const MessageArgument argument = number;
    return FillMessageArguments(text, std::span<const MessageArgument>(&argument, 1));
}

} // namespace

bool CTimeLineModel::AskYesNo(const QString& text) const
{
    // Returns true only when the user answers Yes; any other result of the box counts as No.
    return KaleidraMessageBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

// ---- The right-button release -----------------------------------------------------------------

bool CTimeLineModel::OnRButtonUp(int x, int y, bool ctrl)
{
    // Resets all three click fields first, so a click outside every row leaves no face, no item
    // and a time of -1, and the menu then greys every face and item command.
    m_currentItem = TlItemRef();
    m_currentFace = -1;
    m_clickedTime = -1;
    const int row = m_viewport.RowAt(x, y);
    if (row >= 0) {
        // The row index is relative to the first visible row, so the first visible row is added to
        // get the face's place in the list; 64-bit arithmetic keeps the sum from overflowing.
        const int64_t index = int64_t(m_viewport.firstRow) + row;
        // A row past the last face is empty space: the selection and the held panel item are
        // cleared.
        if (index >= FaceCount()) {
            ClearSelection();
            m_heldPanel.ClearItem();
        } else {
            const tagTL_FACE_DATA& face = Faces()[size_t(index)];
            const TlRect& track = m_viewport.rowRects[size_t(row)].rcTrack;
            m_currentFace = face.No;
            // The time is taken from the x distance measured from this row's track rectangle, not
            // from the control's left edge.
            m_clickedTime = XToTime(x - track.left);
            const int64_t time = m_clickedTime;
            const auto found = std::find_if(
                face.Items.begin(), face.Items.end(), [time](const tagTL_FACE_ITEM_DATA& item) {
                    // An item covers the range (Start, End]. For an item with Start 100 and end
                    // 200, a click at time 100 misses it and a click at time 200 hits it.
                    return item.Start < time && time <= ItemEnd(item);
                });
            if (found != face.Items.end()) {
                const tagTL_FACE_ITEM_DATA item = *found;
                const bool selected = IsItemSelected(item.FaceNo, item.Start);
                // Without Ctrl, clicking an unselected item replaces the selection, while clicking
                // an already selected item keeps the whole selection so the menu acts on all of
                // it.
                if (!ctrl && !selected)
                    ClearSelection();
                // With Ctrl, or on an unselected item, the item is added together with its linked
                // items.
                if (ctrl || !selected) {
                    SelectLinkedItems(item);
                    AddToSelection(item);
                }
                m_currentItem = TlItemRef { item.FaceNo, item.Start };
                SyncPanelFaceList();
                m_heldPanel.SetItem(item);
                RepaintControl();
                if (m_owner)
                    m_owner->OnTlSelectFace(item.FaceNo, &item);
            } else {
                ClearSelection();
                m_heldPanel.ClearItem();
            }
        }
    }
    // Runs on every path: whenever the selection ends up empty, the owner is told that nothing is
    // selected (face 0, null item).
    if (m_selection.Empty()) {
        if (m_owner)
            m_owner->OnTlSelectFace(0, nullptr);
        RepaintControl();
    }
    // Returns false when no project is open or a mouse action is still in progress; otherwise the
    // hover part is reset and true is returned.
    if (!m_projectOpen || m_mouseState != TL_MOUSE_NONE)
        return false;
    m_hover.part = 0;
    return true;
}

MenuEntry CTimeLineModel::BuildContextMenu() const
{
    MenuEntry menu = MakeContextMenu();
    SetContextMenuTexts(menu);

    if (m_panel->IsPanelVisible()) {
        // The tab index of each page matches the argument that RunCommand passes to ShowPanelPage,
        // so the check mark sits on the page currently shown.
        const int pages[] = { ID_ITEM_PROPERTIES, ID_ITEM_EFFECT, ID_ITEM_FILTER };
        for (int tab = 0; tab < 3; ++tab)
            menu.FindCommand(pages[tab])->checked = m_panel->CurrentTab() == tab;
    }
    const bool onFace = m_currentFace >= 0;
    const bool onItem = m_currentItem.IsSet();
    // Without a face under the click, no command that needs a target face can run.
    if (!onFace)
        DisableCommands(menu,
            { ID_FACE_DELETE, ID_FACE_INSERT, ID_FACE_POSITION_COPY, ID_FACE_POSITION_PASTE,
                ID_FACE_POSITION_CLEAR, ID_ITEM_SELECT_ALL_IN_FACE, ID_ITEM_PASTE });
    if (!onItem) {
        DisableCommands(menu,
            { ID_ITEM_DELETE_SELECTED, ID_ITEM_DELETE, ID_ITEM_COPY, ID_ITEM_PACK_FORWARD,
                ID_ITEM_PACK_BACKWARD, ID_ALIGN_START_EARLIEST, ID_ALIGN_START_LATEST,
                ID_ALIGN_DURATION_SHORTEST, ID_ALIGN_DURATION_LONGEST, ID_EFFECT_CLEAR_IN_OUT,
                ID_EFFECT_CLEAR_IN, ID_EFFECT_CLEAR_OUT, ID_FILTER_CLEAR, ID_EFFECT_COPY, ID_EFFECT_PASTE,
                ID_FILTER_COPY, ID_FILTER_PASTE });
    } else if (HasLockedSelectedLink(m_currentItem.faceNo, m_currentItem.start)) {
        // A locked item in the selected link still allows copying, but every command that changes
        // or moves items is greyed.
        DisableCommands(menu,
            { ID_ITEM_DELETE_SELECTED, ID_ITEM_DELETE, ID_ITEM_PACK_FORWARD, ID_ITEM_PACK_BACKWARD,
                ID_ALIGN_START_EARLIEST, ID_ALIGN_START_LATEST, ID_ALIGN_DURATION_SHORTEST,
                ID_ALIGN_DURATION_LONGEST, ID_EFFECT_CLEAR_IN_OUT, ID_EFFECT_CLEAR_IN, ID_EFFECT_CLEAR_OUT,
                ID_FILTER_CLEAR });
    }
    // Adding an item needs an empty spot on a face before the project's end. After a click outside
    // every row, for example, m_clickedTime is -1 and onFace is false.
    if (!onFace || onItem || m_clickedTime >= m_projectLength)
        DisableCommands(menu, kItemAddCommands);
    // A locked face greys the add commands even when the click was on an empty spot of it, along
    // with every command that edits the face or its items.
    if (onFace && IsFaceLocked(m_currentFace)) {
        DisableCommands(menu, kItemAddCommands);
        DisableCommands(menu,
            { ID_FACE_DELETE, ID_FACE_POSITION_COPY, ID_FACE_POSITION_PASTE, ID_FACE_POSITION_CLEAR,
                ID_ITEM_DELETE_SELECTED, ID_ITEM_DELETE, ID_EFFECT_CLEAR_IN_OUT, ID_EFFECT_CLEAR_IN,
                ID_EFFECT_CLEAR_OUT, ID_FILTER_CLEAR, ID_ITEM_PASTE, ID_ITEM_PACK_FORWARD,
                ID_ITEM_PACK_BACKWARD, ID_ALIGN_START_EARLIEST, ID_ALIGN_START_LATEST,
                ID_ALIGN_DURATION_SHORTEST, ID_ALIGN_DURATION_LONGEST });
    }
    // Each paste command is greyed while its buffer or clipboard is empty.
    if (ItemClipboard().empty())
        DisableCommands(menu, { ID_ITEM_PASTE });
    if (!m_effectBuffer)
        DisableCommands(menu, { ID_EFFECT_PASTE });
    if (!m_filterBuffer)
        DisableCommands(menu, { ID_FILTER_PASTE });
    if (!m_positionBuffer)
        DisableCommands(menu, { ID_FACE_POSITION_PASTE });
    if (!m_panel->IsEffectsTabEnabled())
        DisableCommands(menu,
            { ID_EFFECT_DISPLAY, ID_EFFECT_CLEAR_IN_OUT, ID_EFFECT_CLEAR_IN, ID_EFFECT_CLEAR_OUT,
                ID_EFFECT_COPY, ID_EFFECT_PASTE });
    if (!m_panel->IsFilterTabEnabled())
        DisableCommands(menu, { ID_FILTER_CLEAR, ID_FILTER_COPY, ID_FILTER_PASTE });
    return menu;
}

// ---- Commands ---------------------------------------------------------------------------------

bool CTimeLineModel::RunCommand(int commandId)
{
    // Returns true for every command listed here, even when the handler finds nothing to act on;
    // false tells the caller the id was not handled.
    switch (commandId) {
    case ID_FACE_ADD:
        OnFaceAdd();
        return true;
    case ID_FACE_DELETE:
        OnFaceDelete();
        return true;
    case ID_FACE_INSERT:
        OnFaceInsert();
        return true;
    case ID_FACE_POSITION_COPY:
        // Position copy and paste do nothing after a click outside every face.
        if (m_currentFace >= 0)
            CopyFaceDisplayPosition();
        return true;
    case ID_FACE_POSITION_PASTE:
        if (m_currentFace >= 0)
            PasteFaceDisplayPosition();
        return true;
    case ID_FACE_POSITION_CLEAR:
        OnFacePositionClear();
        return true;
    case ID_ITEM_ADD_NONE:
        OnItemAdd(tagTL_FACE_ITEM_DATA::MODE_NONE);
        return true;
    case ID_ITEM_ADD_IMAGE:
        OnItemAdd(tagTL_FACE_ITEM_DATA::MODE_IMAGE);
        return true;
    case ID_ITEM_ADD_CAMERA:
        OnItemAdd(tagTL_FACE_ITEM_DATA::MODE_CAMERA);
        return true;
    case ID_ITEM_ADD_MOVIE:
        OnItemAdd(tagTL_FACE_ITEM_DATA::MODE_MOVIE);
        return true;
    case ID_ITEM_ADD_SOUND:
        OnItemAdd(tagTL_FACE_ITEM_DATA::MODE_SOUND);
        return true;
    case ID_ITEM_ADD_LINK:
        OnItemAdd(tagTL_FACE_ITEM_DATA::MODE_LINK);
        return true;
    case ID_ITEM_DELETE:
        OnItemDelete();
        return true;
    case ID_ITEM_DELETE_SELECTED:
        OnItemDeleteSelected();
        return true;
    case ID_ITEM_COPY:
        CopySelectedItems();
        return true;
    case ID_ITEM_PASTE:
        OnItemPaste();
        return true;
    case ID_ITEM_SELECT_ALL_IN_FACE:
        OnItemSelectAllInFace();
        return true;
    case ID_ITEM_PACK_FORWARD:
        PackItemsForward();
        return true;
    case ID_ITEM_PACK_BACKWARD:
        PackItemsBackward();
        return true;
    case ID_ALIGN_START_EARLIEST:
        AlignStartTime(0);
        return true;
    case ID_ALIGN_START_LATEST:
        AlignStartTime(1);
        return true;
    case ID_ALIGN_DURATION_SHORTEST:
        AlignDuration(2);
        return true;
    case ID_ALIGN_DURATION_LONGEST:
        AlignDuration(3);
        return true;
    case ID_ITEM_PROPERTIES:
        ShowPanelPage(0);
        return true;
    case ID_ITEM_EFFECT:
        ShowPanelPage(1);
        return true;
    case ID_ITEM_FILTER:
        ShowPanelPage(2);
        return true;
    case ID_EFFECT_DISPLAY:
        ToggleEffectDisplay();
        return true;
    case ID_EFFECT_COPY:
        CopyItemEffect();
        return true;
    case ID_EFFECT_PASTE:
        PasteItemEffect();
        return true;
    case ID_EFFECT_CLEAR_IN_OUT:
        // The clear arguments match the side numbering used for effect edges (1 entry, 2 exit),
        // with 3 used for clearing both.
        ClearItemEffects(3);
        return true;
    case ID_EFFECT_CLEAR_IN:
        ClearItemEffects(1);
        return true;
    case ID_EFFECT_CLEAR_OUT:
        ClearItemEffects(2);
        return true;
    case ID_FILTER_COPY:
        CopyItemFilter();
        return true;
    case ID_FILTER_PASTE:
        PasteItemFilter();
        return true;
    case ID_FILTER_CLEAR:
        ClearItemFilters();
        return true;
    default:
        return false;
    }
}

void CTimeLineModel::OnFaceAdd()
{
    // When AddFace returns 0, the scroll range and the display are left as they are.
    if (AddFace() == 0)
        return;
    UpdateVertScrollRange();
    RepaintControl();
}

void CTimeLineModel::OnFaceDelete()
{
    const int32_t faceNo = m_currentFace;
    // Faces are looked up on channel 1 only, and only for positive face numbers.
    const tagTL_FACE_DATA* face = faceNo > 0 ? FindFace(Faces(), 1, faceNo) : nullptr;
    if (!face)
        return;
    // A face that still holds items is not deleted; the user gets a warning instead of a question.
    if (!face->Items.empty()) {
        KaleidraMessageBox(MessageText(kTextFaceHasItems), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (!AskYesNo(Filled(MessageText(kTextDeleteFace), faceNo)))
        return;
    // The change-group calls bracket the delete, and the closing call runs even when DeleteFace
    // fails.
    NotifyChangeGroup(1);
    if (DeleteFace(1, faceNo)) {
        m_heldPanel.ClearItem();
        RepaintControl();
    }
    NotifyChangeGroup(0);
}

void CTimeLineModel::OnFaceInsert()
{
    const int32_t faceNo = m_currentFace;
    if (faceNo < 1)
        return;
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = faceNo;
    face.SubNo = 0;
    face.Status = 1;
    face.Lock = 0;
    // The frame colour cycles through 1 to 10 by face count. With 9 faces the entry is 0 and maps
    // to 10; with 10 faces it is 1.
    const int entry = (FaceCount() + 1) % 10;
    SetFrameColor(face, entry == 0 ? 10 : entry);
    SetDefaultCorners(face, faceNo);
    // The new face takes the current face's number and goes in at list position faceNo - 1,
    // clamped to 0.
    InsertFace(std::max(faceNo - 1, 0), face);
}

void CTimeLineModel::OnFacePositionClear()
{
    const tagTL_FACE_DATA* found = m_currentFace > 0 ? FindFace(Faces(), 1, m_currentFace) : nullptr;
    if (!found)
        return;
    // The corners are reset on a copy of the face, and the result is written back through
    // SetFaceDisplayPosition.
    tagTL_FACE_DATA face = *found;
    SetDefaultCorners(face, face.No);
    SetFaceDisplayPosition(face);
}

void CTimeLineModel::OnItemAdd(int32_t kind)
{
    // m_clickedTime is clamped to 0 so a negative time never reaches AddItem.
    if (m_currentFace > 0)
        AddItem(m_currentFace, std::max(m_clickedTime, 0), kind);
}

void CTimeLineModel::OnItemDelete()
{
    if (AskYesNo(MessageText(kTextDeleteItem)))
        DeleteCurrentItem();
}

void CTimeLineModel::OnItemDeleteSelected()
{
    if (m_selection.Empty())
        return;
    // With more than one item selected, the count is filled into the plural text: three items give
    // kTextDeleteItems filled with 3.
    const QString question = m_selection.Size() > 1
        ? Filled(MessageText(kTextDeleteItems), qint64(m_selection.Size()))
        : MessageText(kTextDeleteItem);
    if (AskYesNo(question))
        DeleteSelectedItems();
}

void CTimeLineModel::OnItemPaste()
{
    if (!ItemClipboard().empty() && m_currentFace > 0)
        PasteItems(m_currentFace, m_clickedTime);
}

void CTimeLineModel::OnItemSelectAllInFace()
{
    const tagTL_FACE_DATA* face = m_currentFace > 0 ? FindFace(Faces(), 1, m_currentFace) : nullptr;
    if (!face)
        return;
    std::vector<tagTL_FACE_ITEM_DATA> items;
    // Only items not yet selected are collected, and they are then selected together with the
    // items linked to them.
    for (const tagTL_FACE_ITEM_DATA& item : face->Items) {
        if (!IsItemSelected(item.FaceNo, item.Start))
            items.push_back(item);
    }
    SelectWithLinkedItems(items);
    RepaintControl();
}

void CTimeLineModel::ShowPanelPage(int tab)
{
    // Nothing happens when there is no item panel; otherwise the panel is shown before the tab is
    // selected.
    if (!HasItemPanel())
        return;
    m_panel->ShowPanel();
    m_panel->SelectTab(tab);
}
