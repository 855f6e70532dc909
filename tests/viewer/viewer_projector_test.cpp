// The output window on a desktop of a laptop and a projector side by side, in this process, on a
// virtual display of its own with a window manager: the projector's display (a RandR monitor) is
// added and removed as a cable is plugged and pulled, and the window, its full-screen state, its
// pointer and the pixels it shows are checked.
#include "platform/shared_flag.h"
#include "tests/fixtures/randr_monitors.h"
#include "tests/fixtures/x_test_client.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"
#include "viewer/lux_viewer.h"
#include "viewer/viewer_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using platform::LoadSharedFlag;
using platform::StoreSharedFlag;
using randr_monitors::RemoveMonitor;
using randr_monitors::SetMonitor;
using randr_monitors::WaitUntilSettled;

const QRect kLaptop(0, 0, 1920, 1080);
const QRect kProjector(1920, 0, 1280, 800);

// Runs the event loop (the viewer lives in this process) until the condition holds.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

class ViewerOnProjector : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(editor.IsValid());
        ASSERT_TRUE(randr_monitors::LaptopAlone(kLaptop));
        ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
        WritePmText(editor.Block().displayName, u"PROJ");
        editor.Block().resoMode = 0;
    }

    void TearDown() override { viewer.reset(); }

    // The viewer with its window at the preview place, in the start mode.
    void Start(int viewerMode, const QRect& preview = QRect(100, 120, 640, 360))
    {
        options.rect = preview;
        viewer = std::make_unique<CLuxViewer>(options, editor.Block());
        window = new CViewerWindow(*viewer, options.rect, viewerMode);
        viewer->Start(std::unique_ptr<CViewerOutput>(window));
        if (viewerMode == 0) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }

    void Raise(int32_t& flag, int32_t value, const std::function<void()>& fill = {})
    {
        if (fill)
            fill();
        StoreSharedFlag(flag, value);
        ASSERT_TRUE(WaitFor([&flag] { return LoadSharedFlag(flag) == 0; }));
    }

    void Screen(bool on, int viewerMode)
    {
        Raise(editor.Block().commandFlag, 1, [&] {
            editor.Block().commandKind = kPmCommandScreen;
            WritePmText(editor.Block().commandCells[0], on ? u"1" : u"0");
            WritePmText(editor.Block().commandCells[1], viewerMode == 1 ? u"1" : u"0");
        });
    }

    // The window's place as query 3 answers it.
    QRect AnsweredRect()
    {
        Raise(editor.Block().queryFlag, 1, [this] { editor.Block().queryKind = kPmQueryWindowRect; });
        const auto cell = [this](int k) { return ReadPmText(editor.Block().queryCells[k]).toInt(); };
        return QRect(cell(5), cell(6), cell(7), cell(8));
    }

    bool FullScreenOn(const QRect& display) const
    {
        return window->isVisible() && window->windowStates().testFlag(Qt::WindowFullScreen)
            && window->geometry() == display && window->FullScreenOn()
            && window->FullScreenOn()->geometry() == display;
    }

    // Another client's configure request for the window, as the manager's own moves or the
    // user's drag or resize come to it.
    static void Configure(CXTestClient& x, xcb_window_t id, const QRect& rect)
    {
        const uint32_t values[]
            = { uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(rect.width()), uint32_t(rect.height()) };
        xcb_configure_window(x.connection(), id,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
        x.Sync();
    }

    // The preview whole on the laptop's work area, its title bar there too.
    bool PreviewWholeOnTheLaptop() const
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        return window->isVisible() && window->windowState() == Qt::WindowNoState && !window->FullScreenOn()
            && available.contains(window->frameGeometry()) && available.contains(window->geometry());
    }

    bool PreviewAt(const QRect& place) const
    {
        return window->isVisible() && window->windowState() == Qt::WindowNoState
            && window->geometry() == place && !window->FullScreenOn();
    }

    CEditorSide editor;
    CTempFolder temp;
    CShowProject project { temp };
    ViewerOptions options;
    std::unique_ptr<CLuxViewer> viewer;
    CViewerWindow* window = nullptr;
};

// The projector goes while the show is full screen on it (a cable pulled): the window goes back
// to the preview on the laptop (or hides in the projection-only mode) with the pointer shown,
// and full screen again on the projector when a display of its name comes back.
TEST_F(ViewerOnProjector, LosingTheProjectorBringsThePreviewBackAndItsReturnTheShow)
{
    for (int viewerMode : { 0, 1 }) {
        SCOPED_TRACE(viewerMode == 0 ? "dual" : "single");
        const QRect preview(100, 120, 640, 360);
        ASSERT_NO_FATAL_FAILURE(Start(viewerMode, preview));
        Screen(true, viewerMode);
        ASSERT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
        EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor) << "no pointer in the show";

        ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
        if (viewerMode == 0) {
            EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(preview); }))
                << "at " << window->geometry().x() << "," << window->geometry().y() << " "
                << window->geometry().width() << "x" << window->geometry().height()
                << (window->windowStates().testFlag(Qt::WindowFullScreen) ? " full screen" : "");
            EXPECT_NE(window->cursor().shape(), Qt::BlankCursor) << "the operator's pointer shows";
        } else {
            EXPECT_TRUE(WaitUntilSettled([&] { return !window->isVisible(); }));
        }
        EXPECT_EQ(AnsweredRect(), preview);

        ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
        EXPECT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
        EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
        viewer.reset();
    }
}

// A projector connected after the editor started: the editor names it once it is there, and a
// show that went full screen on the laptop for want of it moves onto it. Pulled again, the show
// comes back to the preview, not over the laptop.
TEST_F(ViewerOnProjector, TheShowFollowsTheDisplayTheEditorNames)
{
    ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
    WritePmText(editor.Block().displayName, u"");
    const QRect preview(200, 150, 480, 270);
    ASSERT_NO_FATAL_FAILURE(Start(0, preview));
    Screen(true, 0);
    ASSERT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kLaptop); }))
        << "no projector: the primary display";

    ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
    WritePmText(editor.Block().displayName, u"PROJ");
    EXPECT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
    EXPECT_EQ(viewer->Canvas(), kProjector.size());

    ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
    WritePmText(editor.Block().displayName, u"");
    EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(preview); }));
    EXPECT_EQ(viewer->Canvas(), kProjector.size())
        << "the show keeps its picture while the projector is away";
}

// The place the viewer answers is the preview's own: where the user moved it, also when asked
// straight after SCREEN off, never a full-screen geometry, and on a display that is there.
TEST_F(ViewerOnProjector, TheAnsweredPlaceIsThePreviewsOwnOnADisplayThatIsThere)
{
    ASSERT_NO_FATAL_FAILURE(Start(0));
    const QRect moved(300, 200, 800, 450);
    window->setGeometry(moved);
    ASSERT_TRUE(WaitUntilSettled([&] { return window->geometry() == moved; }));
    Screen(true, 0);
    ASSERT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
    EXPECT_EQ(AnsweredRect(), moved) << "while full screen";
    Screen(false, 0);
    EXPECT_EQ(AnsweredRect(), moved) << "asked at once after SCREEN off";
    EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(moved); }));

    // A preview the user put on the projector comes back onto the laptop when it goes.
    const QRect onProjector(2100, 100, 640, 360);
    window->setGeometry(onProjector);
    ASSERT_TRUE(WaitUntilSettled([&] { return window->geometry() == onProjector; }));
    Screen(true, 0);
    ASSERT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
    ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(WaitUntilSettled([&] {
        return window->windowState() == Qt::WindowNoState && window->isVisible()
            && window->geometry().size() == onProjector.size() && available.contains(window->geometry());
    }));
    const QRect answered = AnsweredRect();
    EXPECT_EQ(answered.size(), onProjector.size());
    EXPECT_TRUE(available.contains(answered));
}

// A window manager that, taking the window out of full screen, puts it back at the place it had
// before full screen (the projector's rectangle, pushed onto the laptop) later than the place
// the viewer asked for: before that place was shown or after. The window goes back to the
// preview's place and the place answered is the preview's; a move the user makes right after is
// not undone.
TEST_F(ViewerOnProjector, ThePreviewTakesItsPlaceBackFromALateRestoreAndThenStaysWhereMoved)
{
    CXTestClient x;
    ASSERT_TRUE(x.IsConnected());
    const auto configure = [&x](xcb_window_t id, const QRect& rect) { Configure(x, id, rect); };
    const QRect preview(100, 120, 640, 360);
    const QRect restored(640, 0, 1280, 800);
    for (const bool afterPlaceShown : { false, true }) {
        SCOPED_TRACE(afterPlaceShown ? "restored after the place was shown" : "restored at once");
        ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
        ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
        ASSERT_NO_FATAL_FAILURE(Start(0, preview));
        Screen(true, 0);
        ASSERT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
        const xcb_window_t id = xcb_window_t(window->winId());

        ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
        ASSERT_TRUE(WaitFor([this] { return !window->windowStates().testFlag(Qt::WindowFullScreen); }));
        if (afterPlaceShown) {
            ASSERT_TRUE(WaitFor([&] { return x.RootGeometry(id) == preview; }));
        }
        configure(id, restored);
        EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(preview) && x.RootGeometry(id) == preview; }))
            << "at " << window->geometry().x() << "," << window->geometry().y() << " "
            << window->geometry().width() << "x" << window->geometry().height();
        EXPECT_EQ(AnsweredRect(), preview);

        const QRect moved(300, 200, 800, 450);
        configure(id, moved);
        EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(moved); })) << "the user's move stays";
        EXPECT_EQ(AnsweredRect(), moved);
        viewer.reset();
    }
}

// SCREEN off, the preview left on the projector: the projector goes, and the window manager moves
// the window so that a strip of it stays on the laptop (before the viewer hears of the change, or
// after it placed the preview). The preview comes back whole onto the laptop's work area, title
// bar included; that place is the one answered, and a start there shows it there.
TEST_F(ViewerOnProjector, APreviewLeftOnAProjectorThatGoesComesBackWholeOntoTheLaptop)
{
    CXTestClient x;
    ASSERT_TRUE(x.IsConnected());
    const QRect onProjector(2000, 100, 1004, 565);
    const QRect strip(1821, 100, 1004, 565); // 99 of its 1004 pixels on the laptop
    for (const bool afterPlaced : { false, true }) {
        SCOPED_TRACE(afterPlaced ? "moved after the viewer placed it" : "moved at once");
        ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
        ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), kProjector, QStringLiteral("none")));
        ASSERT_NO_FATAL_FAILURE(Start(0, onProjector));
        ASSERT_TRUE(WaitUntilSettled([&] { return PreviewAt(onProjector); }));
        const xcb_window_t id = xcb_window_t(window->winId());

        ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
        if (afterPlaced) {
            const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
            ASSERT_TRUE(WaitFor([&] {
                const std::optional<QRect> shown = x.RootGeometry(id);
                return shown && available.contains(*shown);
            }));
        }
        Configure(x, id, strip);
        EXPECT_TRUE(WaitUntilSettled([&] { return PreviewWholeOnTheLaptop(); }, 1000))
            << "at " << window->geometry().x() << "," << window->geometry().y() << " "
            << window->geometry().width() << "x" << window->geometry().height();
        EXPECT_EQ(window->geometry().size(), onProjector.size());
        const QRect answered = AnsweredRect();
        EXPECT_EQ(answered, window->geometry());

        // The next start, at the place kept.
        viewer.reset();
        ASSERT_NO_FATAL_FAILURE(Start(0, answered));
        EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(answered) && PreviewWholeOnTheLaptop(); }));
        viewer.reset();
    }
}

// Back from full screen, the user resizes the preview to exactly the projector's size while the
// viewer still holds the preview's place against the window manager's restore: the resize stands.
TEST_F(ViewerOnProjector, AResizeToTheProjectorsSizeAfterFullScreenStands)
{
    CXTestClient x;
    ASSERT_TRUE(x.IsConnected());
    const QRect preview(100, 120, 640, 360);
    ASSERT_NO_FATAL_FAILURE(Start(0, preview));
    Screen(true, 0);
    ASSERT_TRUE(WaitUntilSettled([this] { return FullScreenOn(kProjector); }));
    Screen(false, 0);
    const xcb_window_t id = xcb_window_t(window->winId());
    ASSERT_TRUE(WaitFor([&] { return PreviewAt(preview) && x.RootGeometry(id) == preview; }));
    const QRect resized(preview.topLeft(), kProjector.size());
    Configure(x, id, resized);
    EXPECT_TRUE(WaitUntilSettled([&] { return PreviewAt(resized); }, 2000))
        << "at " << window->geometry().x() << "," << window->geometry().y() << " "
        << window->geometry().width() << "x" << window->geometry().height();
    EXPECT_EQ(AnsweredRect(), resized);
}

// Nothing is drawn outside the canvas: a face reaching far past it leaves the bands black, on
// the projector in full screen as in the preview.
TEST_F(ViewerOnProjector, FacesReachingPastTheCanvasLeaveTheBandsBlack)
{
    struct Case {
        const char* name;
        QRect projector;
        int resoMode;
        bool fullScreen;
        QSize window; // the frame buffer's size
        QRect canvas; // where the canvas lies in it
    };
    const Case cases[] = {
        { "16:9 on 1280x800", kProjector, 1, true, { 1280, 800 }, { 0, 40, 1280, 720 } },
        { "4:3 on 1280x800", kProjector, 2, true, { 1280, 800 }, { 107, 0, 1066, 800 } },
        { "16:9 on 1024x768", { 1920, 0, 1024, 768 }, 1, true, { 1024, 768 }, { 0, 96, 1024, 576 } },
        { "16:9 of 1280x800 in the preview", kProjector, 1, false, { 640, 480 }, { 0, 60, 640, 360 } },
    };
    const QString white = WriteSolidPicture(temp, QStringLiteral("white.png"), Qt::white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RemoveMonitor(QStringLiteral("PROJ")));
        ASSERT_TRUE(SetMonitor(QStringLiteral("PROJ"), c.projector, QStringLiteral("none")));
        editor.Block().resoMode = c.resoMode;
        CTempFolder showFolder;
        CShowProject show(showFolder);
        // Corners well outside the canvas of any of the cases.
        ASSERT_TRUE(show.AddFace(
            1, QPolygon({ { -400, -300 }, { 1700, -300 }, { 1700, 1200 }, { -400, 1200 } }), Qt::cyan));
        ASSERT_TRUE(show.SetItem(CShowProject::Item(1, 0, 1000, Item::MODE_IMAGE, white)));
        ASSERT_NO_FATAL_FAILURE(Start(0, QRect(QPoint(100, 100), c.window)));
        Raise(editor.Block().projectFlag, kPmProjectLoad, [&] {
            WritePmText(editor.Block().projectPath, show.ProjectXmlPath());
            WritePmText(editor.Block().workFolder, show.WorkFolder());
        });
        if (c.fullScreen) {
            Screen(true, 0);
            ASSERT_TRUE(WaitUntilSettled([&] { return FullScreenOn(c.projector); }));
        }
        ASSERT_TRUE(WaitFor([this] { return viewer->IsFrameReady(); }));
        QImage frame;
        ASSERT_TRUE(WaitFor([&] {
            window->update();
            frame = window->grabFramebuffer();
            return frame.size() == c.window && frame.pixelColor(c.canvas.center()) == QColor(Qt::white);
        })) << "the frame is "
            << frame.width() << "x" << frame.height();
        int drawnInBands = 0;
        int blackInCanvas = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const bool black = (frame.pixel(x, y) & 0xFFFFFF) == 0;
                if (c.canvas.contains(x, y))
                    blackInCanvas += black ? 1 : 0;
                else
                    drawnInBands += black ? 0 : 1;
            }
        }
        EXPECT_EQ(drawnInBands, 0) << "pixels drawn in the bands";
        EXPECT_EQ(blackInCanvas, 0) << "pixels of the canvas left black";
        viewer.reset();
    }
}

} // namespace
