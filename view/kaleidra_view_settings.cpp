/*
 * Applies the results of the settings and camera dialogs to the view. OnSettings runs the ini
 * setting dialog over a store built on the document, then passes the new default times to the
 * timeline and item panel. It writes display settings into the viewer channel's block when the
 * display changed, and restarts the viewer when the comparison asks for it. ProjectorDisplayName
 * turns a display number into a device name, trying the injected resolver first, then the
 * application, then a fresh list of display devices; FollowDisplays uses it to keep the block's
 * display name current. OnCameraSettings runs only while no project is open and has the document
 * write the edited cameras.
 */
#include "view/kaleidra_view.h"

#include "core/kaleidra_app.h"
#include "core/main_frame.h"
#include "core/message_catalog.h"
#include "itempanel/camera_dlg.h"
#include "itempanel/effect_dlg.h"
#include "itempanel/propety_dlg.h"
#include "itempanel/setting_dlg.h"
#include "platform/dialog_service.h"
#include "platform/known_folders.h"
#include "timeline/time_line.h"
#include "view/doc_ini_settings.h"
#include "view/ini_setting_dlg.h"
#include "view/kaleidra_doc.h"

namespace {

enum : int { kMsgSettingsNotWritten = 72 };

} // namespace

bool CKaleidraView::OnSettings()
{
    if (m_timeLine && m_timeLine->IsPlaying())
        return false;
    CBusyGuard busy(*this, kBusySettings);
    CDocIniSettingStore store(m_document);
    const IniSettingOutcome outcome = RunIniSettingDialog(
        &m_frame, m_document.GetSkinFolder(), store, [this](QDialog& dialog) { return RunModal(dialog); });
    // Cancel and a failed write both return true, because the command did run; false is returned
    // only for the refusal while playing.
    if (outcome.result == IniSettingOutcome::Cancelled)
        return true;
    if (outcome.result == IniSettingOutcome::WriteFailed) {
        // The document keeps the new values; the file and everything fed from it stay as they were.
        ShowMessage(Messages().GetMessage(kMsgSettingsNotWritten) + outcome.error,
            platform::MB_OK | platform::MB_ICONERROR);
        return true;
    }

    const IniSettingValues& values = outcome.after;
    if (m_timeLine)
        m_timeLine->SetImageDefaultTime(values.imageDefaultTime);
    if (m_itemPanel) {
        m_itemPanel->PropertyPage()->m_defaultImageTime = values.imageDefaultTime;
        m_itemPanel->EffectPage()->m_defaultEffectTime = values.effectDefaultTime;
    }

    // The display and its aspect go into the block for the next start of the viewer even with
    // no project open; a running show's viewer starts again with them.
    const IniSettingChange change = CompareIniSettings(outcome.before, values, IsProjectOpen());
    // The comparison is told whether a project is open, so the restart decision can differ with
    // and without one.
    if (change.displayChanged && m_channel) {
        WriteDisplaySettings(*m_channel, values, ProjectorDisplayName(values.projectorDisplayNo));
    }
    if (change.restartViewer)
        RestartViewer();
    return true;
}

QString CKaleidraView::ProjectorDisplayName(int n) const
{
    if (m_displayName)
        return m_displayName(n);
    if (CKaleidraApp* app = KaleidraApp()) {
        app->EnumDisplayDevices();
        return app->GetDisplayDeviceName(n);
    }
    const std::vector<tagCKD_DISPLAY_DEVICE> displays = ListDisplayDevices();
    // The number counts from 1: with three displays, n = 3 reads displays[2], while n = 0 or n = 4
    // gives an empty name.
    return n >= 1 && n <= int(displays.size()) ? displays[size_t(n - 1)].DeviceName : QString();
}

void CKaleidraView::FollowDisplays()
{
    if (m_channel && m_channel->Block())
        m_channel->WriteDisplayName(ProjectorDisplayName(m_document.ProjectorDisplayNo));
}

bool CKaleidraView::OnCameraSettings()
{
    // With a project open the command is refused and returns false; the dialog is never shown.
    if (IsProjectOpen())
        return false;
    CBusyGuard busy(*this, kBusyCameraSettings);
    CCameraDlg dialog(&m_frame);
    dialog.m_skinFolder = m_document.GetSkinFolder();
    dialog.m_settingFolder = platform::SettingsFolder();
    dialog.SetCameras(m_document.CameraList);
    // The sizes are offered only as whole pairs.
    if (m_document.CameraImageWidths.size() == m_document.CameraImageHeights.size()) {
        dialog.m_imageWidths = m_document.CameraImageWidths;
        dialog.m_imageHeights = m_document.CameraImageHeights;
    }
    // A cancelled dialog writes nothing and still counts as handled.
    if (RunModal(dialog) != QDialog::Accepted)
        return true;
    QString error;
    if (!m_document.WriteCameraSettings(error, dialog.m_cameras))
        ShowMessage(error, platform::MB_OK | platform::MB_ICONERROR);
    return true;
}
