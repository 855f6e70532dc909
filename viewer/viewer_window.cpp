#include "viewer/viewer_window.h"

#include "viewer/lux_viewer.h"
#include "viewer/output_layout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTextStream>
#include <algorithm>

namespace {

std::vector<QRect> DisplayGeometries()
{
    std::vector<QRect> displays;
    for (const QScreen* screen : QGuiApplication::screens())
        displays.push_back(screen->geometry());
    return displays;
}

// The operator's display: the primary one, where the editor is.
QRect OperatorArea()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

QSize PixelSize(const QScreen& screen)
{
    return screen.geometry().size() * screen.devicePixelRatio();
}

// How often the preview's place is asked again when the window manager puts the window back;
// a manager that keeps it there after that has the last word.
constexpr int kPlacingRetries = 4;
// How long the window stands at the preview's place before the place counts as taken: leaving
// full screen, a window manager may put the window back where it stood before full screen after
// it first showed it at the place asked, seconds later on a loaded machine. Only sizes the window
// had before are put back meanwhile, so the user's moves are not held up.
constexpr int kPlaceTakenAfterMs = 5000;
// How long the window manager is given to answer a request for the place; a manager that says
// nothing leaves the window where it is.
constexpr int kPlaceAnswerWithinMs = 5000;

} // namespace

CViewerWindow::CViewerWindow(CLuxViewer& viewer, const QRect& previewRect, int startViewerMode)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate)
    , m_viewer(viewer)
    , m_previewRect(PreviewOnDisplays(previewRect, DisplayGeometries(), OperatorArea()))
    , m_viewerMode(startViewerMode == 1 ? 1 : 0)
{
    setTitle(QStringLiteral("Luxviewer"));
    setGeometry(m_previewRect);
    m_reportedGeometry = m_previewRect;
    connect(this, &QWindow::windowStateChanged, this, &CViewerWindow::OnStateChanged);
    m_placingTimer.setSingleShot(true);
    connect(&m_placingTimer, &QTimer::timeout, this, &CViewerWindow::OnPlacingTimeout);
    if (const QScreen* screen = NamedScreen())
        m_projectorSize = PixelSize(*screen);
    if (m_viewerMode != 1)
        show();
}

CViewerWindow::~CViewerWindow()
{
    // The renderer's textures belong to this window's context.
    makeCurrent();
}

bool CViewerWindow::CanDraw(QString* reason)
{
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface)) {
        *reason = QStringLiteral("no OpenGL context can be made on this display");
        return false;
    }
    const QSurfaceFormat format = context.format();
    context.doneCurrent();
    if (std::make_pair(format.majorVersion(), format.minorVersion()) < std::make_pair(3, 3)) {
        *reason = QStringLiteral("OpenGL 3.3 is needed, %1.%2 is there")
                      .arg(format.majorVersion())
                      .arg(format.minorVersion());
        return false;
    }
    return true;
}

QScreen* CViewerWindow::NamedScreen() const
{
    const QString name = m_viewer.Channel().DisplayName();
    if (name.isEmpty())
        return nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

QSize CViewerWindow::DisplaySize() const
{
    if (const QScreen* screen = NamedScreen())
        return PixelSize(*screen);
    if (!m_projectorSize.isEmpty())
        return m_projectorSize;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return PixelSize(*primary);
    return m_previewRect.size();
}

void CViewerWindow::SetScreen(bool on, int viewerMode)
{
    if (std::optional<QRect> preview = PreviewGeometry())
        m_previewRect = *preview;
    m_screenOn = on;
    m_viewerMode = viewerMode == 1 ? 1 : 0;
    // An absent display is stood in for by the primary one only when the user asks for SCREEN.
    m_onPrimaryInstead = on && !NamedScreen();
    Place(true);
}

void CViewerWindow::FollowDisplays()
{
    if (std::optional<QRect> preview = PreviewGeometry())
        m_previewRect = *preview;
    if (const QScreen* screen = NamedScreen()) {
        m_projectorSize = PixelSize(*screen);
        m_onPrimaryInstead = false;
    }
    Place(false);
}

void CViewerWindow::Place(bool activate)
{
    QScreen* target = nullptr;
    if (m_screenOn) {
        target = NamedScreen();
        if (!target && m_onPrimaryInstead)
            target = QGuiApplication::primaryScreen();
    }
    if (target)
        ShowFullScreenOn(target, activate);
    else
        ShowPreview();
    UpdateCursor();
    update();
}

void CViewerWindow::ShowFullScreenOn(QScreen* screen, bool activate)
{
    EndPlacing();
    NoteEarlierPlace(geometry());
    NoteEarlierPlace(screen->geometry());
    const bool there = m_fullScreenOn == screen && isVisible()
        && windowStates().testFlag(Qt::WindowFullScreen) && geometry() == screen->geometry();
    m_fullScreenOn = screen;
    if (!there) {
        // A window manager keeps a full-screen window on its display: it leaves full screen,
        // moves, and goes full screen on the other one. Without a window manager a full-screen
        // window keeps the size it had: it is given the display's first.
        if (windowStates().testFlag(Qt::WindowFullScreen) && geometry() != screen->geometry())
            showNormal();
        setScreen(screen);
        setGeometry(screen->geometry());
        showFullScreen();
    }
    // Asked for by the user, the show takes the keyboard; coming back by itself, it only rises.
    if (activate)
        requestActivate();
    else
        raise();
}

void CViewerWindow::ShowPreview()
{
    m_fullScreenOn = nullptr;
    m_previewRect = PreviewOnDisplays(m_previewRect, DisplayGeometries(), OperatorArea(), m_frame);
    if (m_viewerMode == 1) {
        EndPlacing();
        hide();
        return;
    }
    PlacePreview();
}

void CViewerWindow::PlacePreview()
{
    const bool shown = isVisible();
    const bool leavingFullScreen = windowStates().testFlag(Qt::WindowFullScreen) || m_reportedFullScreen;
    const QRect from = geometry();
    showNormal();
    // A window that comes back from full screen or moves is shown at its new place once the
    // window manager has put it there; until then the place is held. (A window that was hidden
    // is simply mapped there.)
    if (shown && (leavingFullScreen || from != m_previewRect)) {
        if (m_placing != m_previewRect)
            m_placingRetries = 0;
        NoteEarlierPlace(from);
        m_placing = m_previewRect;
        m_answerAwaited = true;
        m_placingTimer.start(kPlaceAnswerWithinMs);
    }
    setGeometry(m_previewRect);
}

void CViewerWindow::QueuePlaceCheck()
{
    if (!m_placing || m_placeCheckQueued)
        return;
    m_placeCheckQueued = true;
    QMetaObject::invokeMethod(this, &CViewerWindow::HoldPreviewPlace, Qt::QueuedConnection);
}

void CViewerWindow::HoldPreviewPlace()
{
    m_placeCheckQueued = false;
    // Until the window manager says the window left full screen, what it shows is its full
    // screen's, and the place it restores on leaving is still to come.
    if (!m_placing || m_reportedFullScreen)
        return;
    if (m_reportedGeometry == *m_placing) {
        // There: it counts as taken once the manager has left it there a while.
        m_answerAwaited = false;
        m_placingTimer.start(kPlaceTakenAfterMs);
        return;
    }
    if (IsManagersPlace(m_reportedGeometry)) {
        AskForPlaceAgain();
        return;
    }
    // Half way to the place asked, before the manager first showed it there (moved there at the
    // size a place before had, a resize still to come, as a manager moves first): the rest of its
    // answer is awaited.
    const bool halfWay = m_answerAwaited && m_reportedGeometry.topLeft() == m_placing->topLeft()
        && std::any_of(m_earlierPlaces.begin(), m_earlierPlaces.end(),
            [this](const QRect& earlier) { return earlier.size() == m_reportedGeometry.size(); });
    // Any other place is the user's, who moved or resized the preview: it stands at once.
    if (!halfWay)
        EndPlacing();
}

void CViewerWindow::AskForPlaceAgain()
{
    if (m_placingRetries == kPlacingRetries) {
        EndPlacing();
        return;
    }
    ++m_placingRetries;
    m_answerAwaited = true;
    setGeometry(*m_placing);
    m_placingTimer.start(kPlaceAnswerWithinMs);
}

void CViewerWindow::OnPlacingTimeout()
{
    // Left at the place a while, or no answer: the hold ends, unless the manager's last word
    // left the preview off the displays (its move crossed the request), which is asked again.
    if (m_placing && !m_reportedFullScreen && m_reportedGeometry != *m_placing
        && PreviewOnDisplays(m_reportedGeometry, DisplayGeometries(), OperatorArea(), m_frame)
            != m_reportedGeometry) {
        AskForPlaceAgain();
        return;
    }
    EndPlacing();
}

bool CViewerWindow::IsManagersPlace(const QRect& shown) const
{
    // A place that leaves the preview off the displays: the manager kept a strip of the window on
    // one when the display it stood on went. The user's own place is on a display.
    const std::vector<QRect> displays = DisplayGeometries();
    if (PreviewOnDisplays(shown, displays, OperatorArea(), m_frame) != shown)
        return true;
    // The manager's restore: a place the window had on its way out of the preview (before full
    // screen, full screen's on a display), where it was or pushed onto a display that is there.
    // Any other place is the user's, who moved or resized the preview, and it stands, whatever
    // its size.
    return std::any_of(m_earlierPlaces.begin(), m_earlierPlaces.end(),
        [&](const QRect& earlier) { return IsPlacePutBack(shown, earlier, displays, m_frame); });
}

void CViewerWindow::EndPlacing()
{
    m_placing.reset();
    m_placingTimer.stop();
    m_earlierPlaces.clear();
}

void CViewerWindow::NoteEarlierPlace(const QRect& place)
{
    if (std::find(m_earlierPlaces.begin(), m_earlierPlaces.end(), place) == m_earlierPlaces.end())
        m_earlierPlaces.push_back(place);
}

std::optional<QRect> CViewerWindow::PreviewGeometry() const
{
    if (m_fullScreenOn || m_placing || !isVisible() || windowState() != Qt::WindowNoState)
        return std::nullopt;
    // A window manager may still report the full-screen geometry just after the window left it.
    const QRect shown = geometry();
    if (CoversADisplay(shown, DisplayGeometries()))
        return std::nullopt;
    return shown;
}

QRect CViewerWindow::WindowRect() const
{
    return PreviewOnDisplays(
        PreviewGeometry().value_or(m_previewRect), DisplayGeometries(), OperatorArea(), m_frame);
}

void CViewerWindow::UpdateCursor()
{
    // On the projector the pointer would show in the show; with GUIDE it is needed.
    if (m_fullScreenOn && !m_viewer.IsGuideOn())
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
}

void CViewerWindow::initializeGL()
{
    m_rendererReady = m_renderer.Initialize();
    if (!m_rendererReady)
        QTextStream(stderr) << "Luxviewer: OpenGL: " << m_renderer.LastError() << Qt::endl;
}

void CViewerWindow::paintGL()
{
    if (!m_rendererReady)
        return;
    const QSize framebuffer = size() * devicePixelRatio();
    const QSize canvas = m_viewer.Canvas();
    m_viewer.Draw(m_renderer, framebuffer, CanvasViewport(canvas, framebuffer));
    if (m_viewer.IsGuideOn()) {
        QPainter painter(this);
        PaintGuide(painter, m_viewer.GuideFaces(), canvas, CanvasViewport(canvas, size()));
    }
    UpdateCursor();
}

QPointF CViewerWindow::ToCanvas(QPointF windowPoint) const
{
    return WindowToCanvas(windowPoint, m_viewer.Canvas(), size());
}

void CViewerWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QSize canvas = m_viewer.Canvas();
    m_viewer.PressOnCanvas(
        ToCanvas(event->position()), GuideHandleRadius(canvas, CanvasViewport(canvas, size())));
}

void CViewerWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        m_viewer.MoveOnCanvas(ToCanvas(event->position()));
}

void CViewerWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_viewer.ReleaseOnCanvas(ToCanvas(event->position()));
}

void CViewerWindow::keyPressEvent(QKeyEvent* event)
{
    m_viewer.KeyPressed(event->key(), event->modifiers().testFlag(Qt::ControlModifier),
        event->modifiers().testFlag(Qt::ShiftModifier));
}

bool CViewerWindow::event(QEvent* event)
{
    // The frame the window manager gives the preview (none in full screen), as it shows the
    // window: the title bar above the preview must stay where it can be reached.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)
        && windowState() == Qt::WindowNoState && !frameMargins().isNull())
        m_frame = frameMargins();
    switch (type) {
    case QEvent::Close:
        // The window is the editor's to close: closing it from the desktop is not taken.
        event->ignore();
        return true;
    // The window system's reports (the manager's answers) come as spontaneous events; the
    // window's own state and geometry already show what was asked before it answers.
    case QEvent::Move:
        if (event->spontaneous()) {
            m_reportedGeometry.moveTopLeft(static_cast<QMoveEvent*>(event)->pos());
            QueuePlaceCheck();
        }
        break;
    case QEvent::Resize:
        if (event->spontaneous()) {
            m_reportedGeometry.setSize(static_cast<QResizeEvent*>(event)->size());
            // The whole place as reported, its move told after the resize. (The display the
            // window was full screen on may be gone already.)
            if (m_reportedFullScreen || windowStates().testFlag(Qt::WindowFullScreen))
                NoteEarlierPlace(geometry());
            QueuePlaceCheck();
        }
        break;
    case QEvent::WindowStateChange:
        if (event->spontaneous()) {
            m_reportedFullScreen = windowStates().testFlag(Qt::WindowFullScreen);
            QueuePlaceCheck();
        }
        break;
    default:
        break;
    }
    return QOpenGLWindow::event(event);
}

void CViewerWindow::OnStateChanged(Qt::WindowState state)
{
    const bool minimised = state == Qt::WindowMinimized;
    if (minimised == m_minimised)
        return;
    m_minimised = minimised;
    m_viewer.WindowMinimised(minimised);
}
