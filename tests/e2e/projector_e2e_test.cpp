// Show day on a laptop with a projector beside it: the editor's view in this process drives the
// real Luxviewer on a virtual display of two RandR monitors under a window manager. The projector
// is connected after the editor started, a viewer setting is changed while the show is full
// screen, and the projector's cable is pulled and plugged again.
#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "core/pm_param_block.h"
#include "platform/x11_windows.h"
#include "tests/e2e/show_fixture.h"
#include "tests/fixtures/randr_monitors.h"
#include "tests/fixtures/x_test_client.h"
#include "view/ini_setting_dlg.h"

#include <QTest>

namespace {

using randr_monitors::RemoveMonitor;
using randr_monitors::SetMonitor;
using randr_monitors::WaitUntilSettled;

const QRect kLaptop(0, 0, 1920, 1080);
const QRect kProjector(1920, 0, 1280, 800);

class ShowOnProjector : public ShowEndToEnd {
protected:
    ShowOnProjector() { viewerSettings = QStringLiteral("ViewerMode=0\nResoMode=1\nProjectorDisplayNo=2\n"); }

    void SetUp() override
    {
        ASSERT_TRUE(randr_monitors::LaptopAlone(kLaptop));
        ShowEndToEnd::SetUp();
    }

    // The viewer's window as the window manager shows it: where, and whether full screen.
    bool ViewerShows(const QRect& place, bool fullScreen)
    {
        const platform::NativeWindowId window
            = platform::FindTopLevelWindowOfProcess(view->ViewerProcessId());
        if (!window)
            return false;
        const std::optional<QRect> shown = x.RootGeometry(window);
        return shown && *shown == place && x.IsFullScreen(window) == fullScreen;
    }

    QString NamedDisplay() { return ReadPmText(Block().displayName); }

    CXTestClient x;
};

TEST_F(ShowOnProjector, TheShowFollowsTheProjectorThroughASettingsChangeAndAPulledCable)
{
    ASSERT_TRUE(x.IsConnected());
    // The editor started with the laptop alone: display 2 names nothing. The projector comes:
    // the editor names it for the viewer.
    EXPECT_EQ(NamedDisplay(), QString());
    ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
    EXPECT_TRUE(QTest::qWaitFor([this] { return NamedDisplay() == QStringLiteral("PROJ"); }, 5000));

    ASSERT_TRUE(view->OnNewProject());
    ASSERT_TRUE(view->IsViewerRunning());
    const QRect preview = view->ViewerRect().ToQRect();
    ASSERT_TRUE(WaitUntilSettled([&] { return ViewerShows(preview, false); }));
    SetScreen(true);
    ASSERT_TRUE(WaitUntilSettled([this] { return ViewerShows(kProjector, true); }));

    // The aspect changed in the settings while the show is full screen: the viewer starts again
    // and comes back full screen on the projector; the place kept is the preview's own.
    view->SetModalRunner([](QDialog& dialog) {
        auto* settings = qobject_cast<CIniSettingDlg*>(&dialog);
        if (!settings)
            return int(QDialog::Rejected);
        settings->show();
        settings->ItemAs<CGdiComboBox>(CIniSettingDlg::IDC_RESO_MODE)->setCurrentIndex(2);
        QTest::mouseClick(settings->Item(CIniSettingDlg::IDC_OK), Qt::LeftButton);
        settings->hide();
        return settings->result();
    });
    const pid_t before = view->ViewerProcessId();
    ASSERT_TRUE(view->OnSettings());
    ASSERT_EQ(document->ResoMode, 2);
    EXPECT_NE(view->ViewerProcessId(), before);
    EXPECT_EQ(view->ScreenButton()->GetCheckState(), 1);
    EXPECT_TRUE(WaitUntilSettled([this] { return ViewerShows(kProjector, true); }));
    EXPECT_EQ(view->ViewerRect().ToQRect(), preview);

    // The cable pulled: the show goes back to its preview on the laptop, SCREEN stays on; plugged
    // again, the show is full screen on the projector.
    ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
    EXPECT_TRUE(QTest::qWaitFor([this] { return NamedDisplay().isEmpty(); }, 5000));
    EXPECT_TRUE(WaitUntilSettled([&] { return ViewerShows(preview, false); }));
    EXPECT_EQ(view->ScreenButton()->GetCheckState(), 1);
    ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
    EXPECT_TRUE(WaitUntilSettled([this] { return ViewerShows(kProjector, true); }));

    // SCREEN off and the viewer closed: the place kept is still the preview's.
    SetScreen(false);
    EXPECT_TRUE(WaitUntilSettled([&] { return ViewerShows(preview, false); }));
    view->CloseViewer();
    EXPECT_EQ(view->ViewerRect().ToQRect(), preview);
}

} // namespace
