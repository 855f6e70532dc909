// The editor on a display of the test's own under a window manager, with real message boxes and
// keys and clicks typed through the X server as a user gives them: where the focus is after a box
// of the item panel, and what becomes of input given while long work runs.
#include "controls/msk_edit.h"
#include "core/wait_dlg.h"
#include "itempanel/effect_dlg.h"
#include "itempanel/propety_dlg.h"
#include "itempanel/setting_dlg.h"
#include "platform/shared_flag.h"
#include "tests/view/project_flows_fixture.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>
#include <xcb/xcb.h>

namespace {

using ItemRecord = tagTL_FACE_ITEM_DATA;

// Runs xdotool with the arguments (keys and clicks through the X server).
void XdoTool(const QStringList& arguments)
{
    EXPECT_EQ(QProcess::execute(QStringLiteral(KALEIDRA_XDOTOOL_PATH), arguments), 0);
}

// Counts the key and button releases the X server delivers to this program, as the window
// thread reads them (before Qt turns them into events).
class CXInputCounter final : public QAbstractNativeEventFilter {
public:
    CXInputCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~CXInputCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const uint8_t kind = static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f;
        // Qt takes the pointer through the X input extension (its generic events), the keys as
        // core events.
        constexpr uint16_t kXIButtonRelease = 5;
        if (kind == XCB_KEY_RELEASE)
            ++keyReleases;
        else if (kind == XCB_BUTTON_RELEASE
            || (kind == XCB_GE_GENERIC
                && static_cast<xcb_ge_generic_event_t*>(message)->event_type == kXIButtonRelease))
            ++buttonReleases;
        return false;
    }
    std::atomic<int> keyReleases { 0 };
    std::atomic<int> buttonReleases { 0 };
};

// Answers every message box once it holds the focus, as the user does: Enter on its default
// button. Records the texts.
class CBoxAnswerer final : public QObject {
public:
    CBoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, &CBoxAnswerer::Look);
        m_timer.start(20);
    }
    QStringList texts;

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_answered || QApplication::activeWindow() != box)
            return;
        m_answered = box;
        texts << box->text();
        XdoTool({ QStringLiteral("key"), QStringLiteral("Return") });
    }

    QTimer m_timer;
    QPointer<QMessageBox> m_answered;
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

class EditorInputX11 : public ProjectFlows {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("KALEIDRA_TEST_X11") || QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "no X display of the test's own";
        ProjectFlows::SetUp();
    }
    // The delivered effect table: the effects page's times are edited for effects it lists.
    void PrepareSettings() override
    {
        QFile delivered(QStringLiteral(KALEIDRA_BIN_DIR "/Effect.ini"));
        ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
        temp.WriteFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Effect.ini"), delivered.readAll());
    }

    // Types nothing, clicks nothing: waits until the X server has delivered a key release that
    // the test sent after everything else, so that every key before it has been handled.
    void SyncKeys(CXInputCounter& input)
    {
        const int before = input.keyReleases;
        XdoTool({ QStringLiteral("key"), QStringLiteral("shift") });
        EXPECT_TRUE(WaitFor([&] { return input.keyReleases > before; }));
        QCoreApplication::processEvents();
    }

    // A project with three faces: face 1 holds a picture at 0 (500 long, with an entry effect
    // slot) and another item at 1000; face 3 a LINK item mirroring the picture.
    void MakeLinkedProject()
    {
        ASSERT_TRUE(NewProject(QStringLiteral("Show")));
        for (int face = 0; face < 3; ++face)
            TimeLine().OnFaceAdd();
        ASSERT_TRUE(TimeLine().AddItem(1, 0, ItemRecord::MODE_IMAGE));
        ASSERT_TRUE(TimeLine().AddItem(1, 1000, ItemRecord::MODE_IMAGE));
        ASSERT_TRUE(TimeLine().AddItem(3, 0, ItemRecord::MODE_LINK));
        PanelEdit(Item(1, 0), [](ItemRecord& item) {
            item.PlayTime = 500;
            // An entry effect of 0.5 s, whose time the effects page edits.
            item.InPattern = 1;
            item.InStartTime = 0;
            item.InEndTime = 50;
            item.OutStartTime = item.OutEndTime = 500;
        });
        PanelEdit(Item(3, 0), [](ItemRecord& item) {
            item.LinkFaceNo = 1;
            item.PlayTime = 500;
        });
    }
    bool ItemsStand()
    {
        ItemRecord item;
        return TimeLine().GetItemRecord(1, 0, item) && TimeLine().GetItemRecord(3, 0, item);
    }
};

} // namespace

// A box raised by a field of the item panel (the time field's range message while typing, the
// page's check on Tab) is answered with Enter: the panel is the active window again and the
// field has the focus, so the Delete typed next edits the field and deletes no item.
TEST_F(EditorInputX11, AfterABoxOfThePanelTheFieldThatRaisedItHasTheFocus)
{
    MakeLinkedProject();
    CSettingDlg& panel = *view->ItemPanel();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    TimeLine().SelectItemAtTime(1, 0);
    panel.ShowPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    CXInputCounter input;
    CBoxAnswerer boxes;

    const auto property = [&](int id) { return panel.PropertyPage()->ItemAs<CMskEdit>(id); };
    const auto effect = [&](int id) { return panel.EffectPage()->ItemAs<CMskEdit>(id); };
    const struct {
        const char* name;
        int tab;
        CMskEdit* field;
        // Types into the field until a box comes up: while typing, or with Tab.
        std::function<void(CMskEdit&)> raise;
        const char* message;
    } cases[] = {
        { "開始時間, 118 while typing", 0, property(CPropetyDlg::IDC_START),
            [](CMskEdit& field) { QTest::keyClicks(&field, QStringLiteral("2:00:00:")); }, "入力した時間が" },
        { "再生時間, 118 while typing", 0, property(CPropetyDlg::IDC_PLAY),
            [](CMskEdit& field) { QTest::keyClicks(&field, QStringLiteral("2:00:00:")); }, "入力した時間が" },
        { "effects IN time, 118 while typing", 1, effect(CEffectDlg::IDC_IN_TIME),
            [](CMskEdit& field) { QTest::keyClicks(&field, QStringLiteral("2:00:00:")); }, "入力した時間が" },
        { "再生時間, 111 on Tab", 0, property(CPropetyDlg::IDC_PLAY),
            [](CMskEdit& field) {
                field.SetWindowTime(int64_t(1500));
                field.setModified(true);
                XdoTool({ QStringLiteral("key"), QStringLiteral("Tab") });
            },
            "指定した時間は後方ITEMと重複する為" },
        { "effects IN time, 112 on Tab", 1, effect(CEffectDlg::IDC_IN_TIME),
            [](CMskEdit& field) {
                // Longer than any play time the item can have: the next item starts at 10 s.
                field.SetWindowTime(int64_t(1200));
                field.setModified(true);
                XdoTool({ QStringLiteral("key"), QStringLiteral("Tab") });
            },
            "エフェクト時間は、ITEMの再生時間より長い" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.field, nullptr);
        TimeLine().SelectItemAtTime(1, 0);
        panel.SelectTab(c.tab);
        // The user works in the panel's field.
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        c.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == c.field; }))
            << "enabled " << c.field->isEnabled();
        c.field->selectAll();
        boxes.texts.clear();

        c.raise(*c.field);
        ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty() && !QApplication::activeModalWidget(); }))
            << "the box came up and was answered";
        EXPECT_TRUE(boxes.texts.front().startsWith(QString::fromUtf8(c.message)))
            << boxes.texts.front().toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return QApplication::activeWindow() == &panel && QApplication::focusWidget() == c.field;
        })) << "active: "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                             : "none")
            << ", focus: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");

        // The user's next keys: BackSpace and Delete, typed on the keyboard.
        boxes.texts.clear();
        XdoTool({ QStringLiteral("key"), QStringLiteral("BackSpace"), QStringLiteral("Delete") });
        SyncKeys(input);
        EXPECT_TRUE(ItemsStand()) << "no item was deleted";
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
        ASSERT_TRUE(ItemsStand());
        // Nothing of the half-typed text is left for the next case: the panel shows the item
        // again, as the user who corrected the field would leave it (a refused text left in a
        // field of another page would be read with the next case's change).
        c.field->setModified(false);
        ItemRecord shown;
        ASSERT_TRUE(TimeLine().GetItemRecord(1, 0, shown));
        panel.SetItem(shown);
    }
}

// Keys and clicks given while long work runs under the wait window are dropped, as by windows a
// modal window disables: none of them acts after the work.
TEST_F(EditorInputX11, KeysAndClicksDuringLongWorkHaveNoEffectAfterIt)
{
    MakeLinkedProject();
    view->ItemPanel()->hide();
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    TimeLine().SelectItemAtTime(1, 1000);
    view->TimeLine()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == view->TimeLine(); }));
    CXInputCounter input;
    CBoxAnswerer boxes;
    QMenuBar& menuBar = *frame->menuBar();
    ASSERT_GE(menuBar.actions().size(), 2);
    const QPoint editMenu = menuBar.mapToGlobal(menuBar.actionGeometry(menuBar.actions()[1]).center());

    const int faces = TimeLine().FaceCount();
    const struct {
        const char* name;
        QStringList xdotool;
        std::atomic<int>& delivered;
    } cases[] = {
        { "Ctrl+A adds a face", { QStringLiteral("key"), QStringLiteral("ctrl+a") }, input.keyReleases },
        { "Delete asks to delete the selected item", { QStringLiteral("key"), QStringLiteral("Delete") },
            input.keyReleases },
        { "a click on the Edit menu opens it",
            { QStringLiteral("mousemove"), QString::number(editMenu.x()), QString::number(editMenu.y()),
                QStringLiteral("click"), QStringLiteral("1") },
            input.buttonReleases },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        const int before = c.delivered;
        bool deliveredDuringWork = false;
        view->WaitWindow()->RunWork(CWaitDlg::kWaitPicture, [&] {
            XdoTool(c.xdotool);
            // The work lasts until the window thread has read the input (or a while).
            const QDeadlineTimer deadline(5000);
            while (c.delivered == before && !deadline.hasExpired())
                QThread::msleep(5);
            deliveredDuringWork = c.delivered > before;
        });
        EXPECT_TRUE(deliveredDuringWork) << "the window thread took the input while the work ran";
        SyncKeys(input);
        EXPECT_EQ(TimeLine().FaceCount(), faces);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opened";
        EXPECT_TRUE(ItemsStand());
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}

// Keys typed while a project opens, after its unpack, while the viewer loads it (here a viewer
// that is slow on purpose: it takes nothing until the keys are in), are dropped as during the
// unpack: the whole open, to its faces drawn, is one piece of long work. None of them acts once
// the project is open.
TEST_F(EditorInputX11, KeysTypedWhileAProjectOpensHaveNoEffectAfterIt)
{
    MakeLinkedProject();
    ASSERT_TRUE(view->OnSaveProject());
    const int faces = TimeLine().FaceCount();
    ASSERT_TRUE(view->OnCloseProject());
    view->ItemPanel()->hide();
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CXInputCounter input;
    CBoxAnswerer boxes;
    PmParamBlock& block = Block();
    // The user types once the unpack is done and the viewer was started with the project: the
    // viewer takes nothing meanwhile, and takes everything once the keys reached the program.
    viewer->Hang(true);
    std::atomic<bool> typed { false };
    std::thread user([&] {
        // The project flag is raised for the viewer once the project is unpacked and read.
        const QDeadlineTimer deadline(30000);
        while (platform::LoadSharedFlag(block.projectFlag) != 1 && !deadline.hasExpired())
            QThread::msleep(5);
        const int before = input.keyReleases;
        XdoTool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"),
            QStringLiteral("ctrl+a"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+a") });
        typed = true;
        // The viewer goes on once the window thread has read the keys, or after a while (a window
        // thread that reads nothing until the open is done).
        const QDeadlineTimer read(3000);
        while (input.keyReleases < before + 3 && !read.hasExpired())
            QThread::msleep(5);
        viewer->Hang(false);
    });
    const bool opened = Open(shows + QStringLiteral("/Show.kdp"));
    user.join();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(typed);
    SyncKeys(input);
    EXPECT_EQ(TimeLine().FaceCount(), faces) << "a Ctrl+A typed during the open added a face after it";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    EXPECT_TRUE(ItemsStand());
    EXPECT_GE(input.keyReleases, 3) << "the keys reached the program";
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Kaleidra Pro - Show"));
    EXPECT_FALSE(view->WaitWindow()->isVisible());
}

// A menu opened and closed again gives the keys back to where they went before it: after Alt+F (or
// a click on the menu), Escape (the menu closes) and Escape (the menu bar lets go), Ctrl+C and
// Ctrl+V reach the timeline that had the focus, which copies the selected item and pastes it. The
// view's keyboard map must leave Escape to the menu bar, which needs it to let go.
TEST_F(EditorInputX11, AfterAMenuIsClosedTheKeysGoWhereTheyWentBeforeIt)
{
    MakeLinkedProject();
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CXInputCounter input;
    CBoxAnswerer boxes;
    CTimeLine& timeLine = TimeLine();
    QMenuBar& menuBar = *frame->menuBar();
    ASSERT_FALSE(menuBar.actions().isEmpty());
    const QPoint fileMenu = menuBar.mapToGlobal(menuBar.actionGeometry(menuBar.actions()[0]).center());
    const QStringList altF { QStringLiteral("key"), QStringLiteral("alt+f") };
    const QStringList click { QStringLiteral("mousemove"), QString::number(fileMenu.x()),
        QString::number(fileMenu.y()), QStringLiteral("click"), QStringLiteral("1") };
    const QString escape = QStringLiteral("Escape");
    const struct {
        const char* name;
        QStringList opening; // what opens the File menu
        QStringList closing; // the keys that close the menu and let the menu bar go
    } cases[] = {
        { "Alt+F, Escape, Escape", altF, { escape, escape } },
        { "Alt+F, Escape, Escape, Escape", altF, { escape, escape, escape } },
        { "a click on the File menu, Escape, Escape", click, { escape, escape } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As a click on the item leaves it: selected, on the current face.
        timeLine.ClearSelection();
        timeLine.SelectItemAtTime(1, 1000);
        timeLine.SetCurrentFace(1);
        timeLine.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &timeLine; }));
        const size_t items = timeLine.Faces().front().Items.size();

        XdoTool(c.opening);
        ASSERT_TRUE(WaitFor([] {
            return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        })) << "the File menu opened";
        for (const QString& key : c.closing) {
            XdoTool({ QStringLiteral("key"), key });
            SyncKeys(input);
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &timeLine; }))
            << "focus: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");

        // The playhead in the free time behind the items: the copy is pasted there.
        timeLine.SetPlayPosition(5000 + 1000 * int32_t(&c - cases));
        XdoTool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"),
            QStringLiteral("ctrl+c"), QStringLiteral("ctrl+v") });
        SyncKeys(input);
        EXPECT_EQ(timeLine.ItemClipboard().size(), 1u) << "Ctrl+C copied the selected item";
        EXPECT_TRUE(WaitFor([&] { return timeLine.Faces().front().Items.size() == items + 1; }))
            << "Ctrl+V pasted it";
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    }
}
