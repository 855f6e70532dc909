// The view's settings and camera settings commands on a set-up view: the dialogs are the real
// ones, filled in and closed as a user would; the settings file is the fixture's.

#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "controls/msk_edit.h"
#include "core/pm_param_block.h"
#include "itempanel/camera_dlg.h"
#include "itempanel/effect_dlg.h"
#include "itempanel/propety_dlg.h"
#include "itempanel/setting_dlg.h"
#include "platform/dialog_service.h"
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/view/view_fixture.h"
#include "timeline/time_line.h"
#include "view/doc_ini_settings.h"
#include "view/ini_setting_dlg.h"
#include "view/main_menu.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {

// The settings dialog is told there are three displays, so projector list indexes 0 to 2 exist;
// the display cases below pick 0 and 2.
constexpr int kDisplays = 3;

// What the user does in the settings dialog; the changes left unset are not made.
struct SettingsInput {
    bool ok = true;
    std::optional<QString> address = QStringLiteral("192.168.0.20");
    std::optional<int64_t> imageTime;
    std::optional<int64_t> effectTime;
    std::optional<int> viewerMode;
    std::optional<int> resoMode;
    std::optional<int> projectorIndex;
};

} // namespace

// Each view in these tests runs its dialogs through Answer instead of a real modal loop. Display n
// is named DISPLAY-n, so the name written to the block can be checked.
class ViewSettings : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ASSERT_TRUE(MakeView());
        view->SetDisplayNameSource([](int n) { return QStringLiteral("DISPLAY-%1").arg(n); });
        // The runner hands back Answer's result code as the dialog's outcome, so OnSettings and
        // OnCameraSettings go on as if the user had closed the dialog.
        view->SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
    }

    // Plays the user for whichever dialog the view opens. It first records that a dialog ran and
    // what the dialog was given, then applies the input and returns the result code. Any other
    // dialog type fails the test and counts as a cancel.
    int Answer(QDialog& dialog)
    {
        ++dialogsRun;
        busyWhileOpen = view->IsBusy();
        if (auto* settings = qobject_cast<CIniSettingDlg*>(&dialog)) {
            settingsBusy = view->IsBusy(CKaleidraView::kBusySettings);
            // The values are copied before any input is applied, so tests see what the dialog
            // opened with, not what was typed over it.
            shownValues = settings->m_values;
            // The display count is set before show so that the projector list is built for three
            // displays.
            settings->m_displayCount = kDisplays;
            settings->show();
            const auto list = [&](int id) { return settings->ItemAs<CGdiComboBox>(id); };
            if (input.address)
                settings->ItemAs<CMskEdit>(CIniSettingDlg::IDC_ADDRESS)->setText(*input.address);
            if (input.imageTime)
                settings->ItemAs<CMskEdit>(CIniSettingDlg::IDC_IMAGE_TIME)->SetWindowTime(*input.imageTime);
            if (input.effectTime)
                settings->ItemAs<CMskEdit>(CIniSettingDlg::IDC_EFFECT_TIME)->SetWindowTime(*input.effectTime);
            if (input.viewerMode)
                list(CIniSettingDlg::IDC_VIEWER_MODE)->setCurrentIndex(*input.viewerMode);
            if (input.resoMode)
                list(CIniSettingDlg::IDC_RESO_MODE)->setCurrentIndex(*input.resoMode);
            if (input.projectorIndex)
                list(CIniSettingDlg::IDC_PROJECTOR)->setCurrentIndex(*input.projectorIndex);
            // accept or reject sets the result that is returned below: Accepted on OK, Rejected on
            // cancel.
            if (input.ok)
                settings->accept();
            else
                settings->reject();
            settings->hide();
            return settings->result();
        }
        if (auto* cameras = qobject_cast<CCameraDlg*>(&dialog)) {
            // The camera dialog's widgets are never touched. On OK its list is replaced outright
            // with newCameras, so the view takes whatever the test put there.
            cameraBusy = view->IsBusy(CKaleidraView::kBusyCameraSettings);
            shownCameras = cameras->m_cameras;
            // Only the width list is counted. A test that gives the document width and height
            // lists of different lengths expects zero here.
            shownSizes = cameras->m_imageWidths.size();
            if (!input.ok)
                return int(QDialog::Rejected);
            cameras->m_cameras = newCameras;
            return int(QDialog::Accepted);
        }
        ADD_FAILURE() << "an unexpected dialog";
        return int(QDialog::Rejected);
    }

    // Returns the settings file's raw bytes, so a test can check byte for byte that a cancelled or
    // failed change left the file alone.
    QByteArray SettingsFile() const
    {
        return temp.ReadFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"));
    }

    SettingsInput input;
    int dialogsRun = 0;
    bool busyWhileOpen = false;
    bool settingsBusy = false;
    bool cameraBusy = false;
    // shownValues, shownCameras and shownSizes are the last values a dialog was opened with;
    // newCameras is what an accepted camera dialog returns.
    IniSettingValues shownValues;
    std::vector<tagCAMERA_SETTING_DATA> shownCameras;
    size_t shownSizes = 0;
    std::vector<tagCAMERA_SETTING_DATA> newCameras;
};

TEST_F(ViewSettings, CancelChangesNothingAndClearsTheBusyFlag)
{
    document->SrvIPAdd = QStringLiteral("10.0.0.7");
    const QByteArray file = SettingsFile();
    input.ok = false;
    input.address = QStringLiteral("10.0.0.8");
    EXPECT_TRUE(view->OnSettings());
    EXPECT_EQ(dialogsRun, 1);
    EXPECT_TRUE(settingsBusy) << "busy while the dialog is up";
    EXPECT_EQ(shownValues.remoteAddress, QStringLiteral("10.0.0.7"))
        << "the dialog shows the document's values";
    EXPECT_FALSE(view->IsBusy());
    EXPECT_EQ(document->SrvIPAdd, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(SettingsFile(), file);
}

TEST_F(ViewSettings, NewDefaultTimesReachTheTimelineAndThePanelPages)
{
    input.imageTime = 1234;
    input.effectTime = 250;
    ASSERT_TRUE(view->OnSettings());
    EXPECT_FALSE(view->IsBusy());
    EXPECT_EQ(document->ImageDefaultTime, 1234);
    EXPECT_EQ(document->EffectDefaultTime, 250);
    EXPECT_EQ(view->TimeLine()->ImageDefaultTime(), 1234);
    EXPECT_EQ(view->ItemPanel()->PropertyPage()->m_defaultImageTime, 1234);
    EXPECT_EQ(view->ItemPanel()->EffectPage()->m_defaultEffectTime, 250);
    // And the settings file holds them.
    CKaleidraDoc reread;
    QString error;
    ASSERT_TRUE(reread.ReadIniSettings(error)) << error.toStdString();
    EXPECT_EQ(reread.ImageDefaultTime, 1234);
    EXPECT_EQ(reread.EffectDefaultTime, 250);
}

TEST_F(ViewSettings, AFailedWriteShowsMessage72WithItsReasonAndGoesNoFurther)
{
    const int32_t imageTime = document->ImageDefaultTime;
    // With the settings file removed, the write fails. The scripted service answers the error box
    // with OK.
    ASSERT_TRUE(QFile::remove(temp.FilePath(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"))));
    CScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(platform::IDOK);
    input.imageTime = imageTime + 100;
    // Adding one mod 5 always gives a mode other than the current one within 0 to 4; for example 4
    // becomes 0. The resolution change would therefore be written to the block if the flow went on
    // past the failed write.
    input.resoMode = (document->ResoMode + 1) % 5;
    // -1 marks the block as untouched; it is still -1 afterwards only if nothing was pushed to the
    // viewer.
    Block().resoMode = -1;
    ASSERT_TRUE(view->OnSettings());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(QStringLiteral("設定の更新に失敗しました。")))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_GT(dialogs.MessageTexts()[0].size(), QStringLiteral("設定の更新に失敗しました。").size())
        << "the reason follows";
    EXPECT_EQ(document->ImageDefaultTime, imageTime) << "the document keeps the values in force";
    EXPECT_EQ(view->TimeLine()->ImageDefaultTime(), imageTime) << "nothing goes on from there";
    EXPECT_EQ(Block().resoMode, -1);
    EXPECT_FALSE(view->IsBusy());
}

// A settings file that cannot be written: the box names the field that was changed and could
// not be written, with the cause, and the dialog opened again shows what is in force, as the file
// and everything fed from it hold it.
TEST_F(ViewSettings, ARefusedChangeNamesItsFieldAndTheDialogShowsWhatIsInForce)
{
    // Each case changes one field and gives the field name that the error text must carry in
    // brackets right after the failure message.
    struct Case {
        const char* name;
        std::function<void(SettingsInput&)> change;
        QString field;
    };
    const Case cases[] = {
        { "the effect time", [](SettingsInput& in) { in.effectTime = 4321; },
            QStringLiteral("(エフェクトデフォルト表示時間)") },
        { "the address", [](SettingsInput& in) { in.address = QStringLiteral("10.9.8.7"); },
            QStringLiteral("(接続先IPアドレス)") },
        { "the resolution mode", [](SettingsInput& in) { in.resoMode = 4; },
            QStringLiteral("(プレビュー解像度モード)") },
    };
    // Every value the dialog edits is in the file but the effect time, which is in force by its
    // default.
    WriteSettings(
        QStringLiteral("[REMOTE]\nSrvIPAdd=192.168.0.20\n[VIEWER]\nResoMode=2\nProjectorDisplayNo=1"));
    QString error;
    ASSERT_TRUE(document->ReadIniSettings(error)) << error.toStdString();
    const QString path = temp.FilePath(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"));
    // Removing owner write makes every write to the file fail, and the message must then carry the
    // text of EACCES.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray file = SettingsFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What is in force is read anew on each pass, and it must not move, because each refused
        // change is expected to leave the file as it was.
        const IniSettingValues inForce = CDocIniSettingStore(*document).ReadIniSettings();
        input = SettingsInput();
        // The address is set to the one in force so that only the case's own field differs; the
        // default address would be a second change.
        input.address = inForce.remoteAddress;
        c.change(input);
        CScriptedDialogService dialogs;
        dialogs.AnswerMessageBox(platform::IDOK);
        ASSERT_TRUE(view->OnSettings());
        ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
        const QString told = dialogs.MessageTexts()[0];
        EXPECT_TRUE(told.contains(QStringLiteral("設定ファイルの書込みに失敗しました。") + c.field))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << told.toStdString();
        EXPECT_EQ(SettingsFile(), file);
        // Opened again, the dialog shows the values the file holds.
        input = SettingsInput();
        input.ok = false;
        input.address.reset();
        ASSERT_TRUE(view->OnSettings());
        EXPECT_EQ(shownValues, inForce);
    }
    // Owner write is given back once the cases are done.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(ViewSettings, DisplayChangesGoIntoTheBlockAndRestartOnlyARunningShowsViewer)
{
    // blockWritten and restarted are the outcomes each case expects. Only aspect, display or
    // viewer mode changes write to the block, and only with a project open is the viewer
    // restarted.
    struct Case {
        const char* name;
        bool projectOpen;
        std::function<void(SettingsInput&)> change;
        bool blockWritten;
        bool restarted;
    };
    const Case cases[] = {
        { "the remote address only, project open", true,
            [](SettingsInput& in) { in.address = QStringLiteral("10.1.2.3"); }, false, false },
        { "the aspect, no project", false, [](SettingsInput& in) { in.resoMode = 2; }, true, false },
        { "the display, no project", false, [](SettingsInput& in) { in.projectorIndex = 0; }, true, false },
        { "the viewer mode, project open", true, [](SettingsInput& in) { in.viewerMode = 1; }, true, true },
        { "the display, project open", true, [](SettingsInput& in) { in.projectorIndex = 2; }, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new view, so the display name source and modal runner are set again,
        // and the document values start from known ones so every change is a real change.
        ASSERT_TRUE(MakeView());
        view->SetDisplayNameSource([](int n) { return QStringLiteral("DISPLAY-%1").arg(n); });
        view->SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
        document->ViewerMode = 0;
        document->ResoMode = 0;
        document->ProjectorDisplayNo = 2;
        if (c.projectOpen) {
            ASSERT_TRUE(QDir(temp.FilePath(QStringLiteral("work/Show"))).removeRecursively());
            StartFakeViewer();
            OpenTestProject();
            viewer->EndOnQuit(view->ViewerProcessId());
        }
        const pid_t viewerBefore = view->ViewerProcessId();
        // The -1 resolution and the unchanged display name are markers; they survive only if the
        // settings never wrote to the block.
        Block().resoMode = -1;
        WritePmText(Block().displayName, QStringLiteral("unchanged"));
        input = SettingsInput();
        c.change(input);
        ASSERT_TRUE(view->OnSettings());
        if (c.blockWritten) {
            EXPECT_EQ(Block().resoMode, document->ResoMode);
            EXPECT_EQ(ReadPmText(Block().displayName),
                QStringLiteral("DISPLAY-%1").arg(document->ProjectorDisplayNo));
        } else {
            EXPECT_EQ(Block().resoMode, -1);
            EXPECT_EQ(ReadPmText(Block().displayName), QStringLiteral("unchanged"));
        }
        if (c.restarted) {
            EXPECT_NE(view->ViewerProcessId(), viewerBefore);
            EXPECT_NE(view->ViewerProcessId(), 0);
            EXPECT_TRUE(view->Viewer().IsViewerRunning());
        } else {
            EXPECT_EQ(view->ViewerProcessId(), viewerBefore);
        }
        // The viewer left at the end of a case is handed to EndOnQuit before the next case builds
        // its view.
        if (view->ViewerProcessId())
            viewer->EndOnQuit(view->ViewerProcessId());
    }
}

// A viewer restarted by a display setting comes back as the show stood: with GUIDE, at the
// playhead, and with SCREEN on again when it was on; with SCREEN off it stays off.
TEST_F(ViewSettings, ARestartedViewerComesBackAsTheShowStood)
{
    // Runs once with SCREEN on and once with it off. Only the on case expects a SCREEN command
    // after the restart.
    for (const bool screenOn : { true, false }) {
        SCOPED_TRACE(screenOn ? "SCREEN on" : "SCREEN off");
        ASSERT_TRUE(MakeView());
        view->SetDisplayNameSource([](int n) { return QStringLiteral("DISPLAY-%1").arg(n); });
        view->SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
        document->ResoMode = 0;
        ASSERT_TRUE(QDir(temp.FilePath(QStringLiteral("work/Show"))).removeRecursively());
        StartFakeViewer();
        OpenTestProject();
        viewer->EndOnQuit(view->ViewerProcessId());
        AddFace(1, { 0, 0, 100, 0, 100, 100, 0, 100 }, 100, 500);
        // The playhead at 300 is the value the restarted viewer must be sent as its seek.
        view->TimeLine()->SetPlayPosition(300);
        view->GuideButton()->SetCheckState(1);
        view->ScreenButton()->SetCheckState(screenOn ? 1 : 0);

        input = SettingsInput();
        input.resoMode = 2;
        ASSERT_TRUE(view->OnSettings());
        ASSERT_TRUE(view->Viewer().IsViewerRunning());
        EXPECT_EQ(view->ScreenButton()->GetCheckState(), screenOn ? 1 : 0);
        EXPECT_EQ(view->GuideButton()->GetCheckState(), 1);
        // What the new viewer was told after it loaded the project.
        std::vector<std::pair<int32_t, QString>> told;
        // The list is rebuilt on every poll, since commands keep arriving. Everything after the
        // first quit is kept and any later quit is skipped; for example guide, quit, guide 1, seek
        // 300, screen 1 gives guide 1, seek 300, screen 1. The wait ends once the last command is
        // the one expected to come last.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            told.clear();
            bool restarted = false;
            for (const CFakeViewer::Command& command : viewer->Commands()) {
                if (command.kind == kPmCommandQuit)
                    restarted = true;
                else if (restarted)
                    told.emplace_back(command.kind, command.cell0);
            }
            return !told.empty() && told.back().first == (screenOn ? kPmCommandScreen : kPmCommandSeek);
        }));
        std::vector<std::pair<int32_t, QString>> expected
            = { { kPmCommandGuide, QStringLiteral("1") }, { kPmCommandSeek, QStringLiteral("300") } };
        if (screenOn)
            expected.emplace_back(kPmCommandScreen, QStringLiteral("1"));
        EXPECT_EQ(told, expected);
        viewer->EndOnQuit(view->ViewerProcessId());
    }
}

TEST_F(ViewSettings, SettingsAreRefusedWhilePlayingAndAHandOverWaitsForThem)
{
    // While the timeline plays, OnSettings is refused before any dialog runs, and the menu item is
    // greyed until play stops.
    view->TimeLine()->SetPlaying(true);
    EXPECT_FALSE(view->OnSettings());
    EXPECT_EQ(dialogsRun, 0);
    view->UpdateMenuStates();
    EXPECT_FALSE(FindMenuCommand(*frame->menuBar(), menu_command::kSettings)->isEnabled());
    view->TimeLine()->SetPlaying(false);
    view->UpdateMenuStates();
    EXPECT_TRUE(FindMenuCommand(*frame->menuBar(), menu_command::kSettings)->isEnabled());

    // A second start's path that comes while the dialog is up is opened after it.
    handlers.calls.clear();
    // The handed-over path arrives while the dialog is up. Its handler must not run until the
    // dialog has closed, and is then expected to run from the event loop.
    view->SetModalRunner([this](QDialog& dialog) {
        view->OpenHandedOverProject(QStringLiteral("/shows/next.kdp"));
        EXPECT_TRUE(handlers.calls.isEmpty()) << "not while the settings are busy";
        return Answer(dialog);
    });
    input.ok = false;
    FindMenuCommand(*frame->menuBar(), menu_command::kSettings)->trigger();
    EXPECT_EQ(dialogsRun, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !handlers.calls.isEmpty(); }));
    EXPECT_EQ(handlers.calls, QStringList { QStringLiteral("handover /shows/next.kdp") });
}

TEST_F(ViewSettings, CameraSettingsRunOnlyWithoutAProjectAndWriteTheCameras)
{
    document->CameraList = { tagCAMERA_SETTING_DATA { 0, QStringLiteral("Stage"), 640, 480 } };
    // Two widths with two heights give two sizes to offer, as shownSizes shows below.
    document->CameraImageWidths = { 640, 1280 };
    document->CameraImageHeights = { 480, 720 };
    newCameras = { tagCAMERA_SETTING_DATA { 0, QStringLiteral("Stage left"), 1280, 720 },
        tagCAMERA_SETTING_DATA { 1, QStringLiteral("Balcony"), 640, 480 } };

    input.ok = false;
    ASSERT_TRUE(view->OnCameraSettings());
    EXPECT_TRUE(cameraBusy);
    EXPECT_FALSE(view->IsBusy());
    ASSERT_EQ(shownCameras.size(), 1u);
    EXPECT_EQ(shownCameras[0].CameraName, QStringLiteral("Stage"));
    EXPECT_EQ(shownSizes, 2u);
    EXPECT_EQ(document->CameraList.size(), 1u) << "cancel keeps the list";

    // Sizes whose two lists differ in length are not offered.
    document->CameraImageHeights = { 480 };
    input.ok = true;
    ASSERT_TRUE(view->OnCameraSettings());
    EXPECT_EQ(shownSizes, 0u);
    ASSERT_EQ(document->CameraList.size(), 2u);
    EXPECT_EQ(document->CameraList[1].CameraName, QStringLiteral("Balcony"));
    CKaleidraDoc reread;
    QString error;
    ASSERT_TRUE(reread.ReadIniSettings(error)) << error.toStdString();
    ASSERT_EQ(reread.CameraList.size(), 2u);
    EXPECT_EQ(reread.CameraList[0].CameraName, QStringLiteral("Stage left"));
    EXPECT_EQ(reread.CameraList[0].ImageWidth, 1280);

    // A failed write shows the writer's text.
    ASSERT_TRUE(QFile::remove(temp.FilePath(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"))));
    CScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(platform::IDOK);
    ASSERT_TRUE(view->OnCameraSettings());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("Kaleidra.ini")))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_FALSE(view->IsBusy());

    // Greyed and refused as soon as a project is open.
    view->UpdateMenuStates();
    EXPECT_TRUE(FindMenuCommand(*frame->menuBar(), menu_command::kCameraSettings)->isEnabled());
    OpenTestProject();
    view->UpdateMenuStates();
    EXPECT_FALSE(FindMenuCommand(*frame->menuBar(), menu_command::kCameraSettings)->isEnabled());
    // The run count is kept so the refused call can be shown to have opened no dialog.
    const int runs = dialogsRun;
    EXPECT_FALSE(view->OnCameraSettings());
    EXPECT_EQ(dialogsRun, runs);
}
