#pragma once

#include "viewer/face_renderer.h"
#include "viewer/viewer_output.h"

#include <QMargins>
#include <QOpenGLWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <optional>
#include <vector>

class CLuxViewer;

// The output window. SCREEN on shows it full screen on the projector's display (the display
// the editor names; the primary one when SCREEN is switched on while no display has that name);
// SCREEN off, in the dual start mode, brings it back as a preview window at its own place on the
// desktop, and in the single mode hides it. The show goes on in the background either way. When
// the projector's display goes while the show is full screen on it, the window goes back to the
// preview (or hides) on a display that is still there, and it goes full screen again when a
// display of that name comes back. While GUIDE is on, the mouse moves face corners and picks
// faces; keys go to the editor.
class CViewerWindow : public QOpenGLWindow, public CViewerOutput {
    Q_OBJECT
public:
    // The preview rectangle is where the window stands when it is not full screen; the start
    // mode says whether it shows at start (dual) or waits for SCREEN on (single).
    CViewerWindow(CLuxViewer& viewer, const QRect& previewRect, int startViewerMode);
    ~CViewerWindow() override;

    // True when this machine gives the window the OpenGL it draws with; otherwise the reason.
    // (A window without a context cannot even be painted, so the program asks first.)
    static bool CanDraw(QString* reason);

    void SetScreen(bool on, int viewerMode) override;
    // The preview's own place, on a display that is there (never a full-screen geometry).
    QRect WindowRect() const override;
    QSize DisplaySize() const override;
    void Refresh() override { update(); }
    void FollowDisplays() override;

    // The display the window is full screen on; null while it is a preview or hidden.
    QScreen* FullScreenOn() const { return m_fullScreenOn; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The display of the name the editor gives, or null when none has it.
    QScreen* NamedScreen() const;
    // Puts the window where SCREEN and the displays say: full screen, preview or hidden.
    void Place(bool activate);
    void ShowFullScreenOn(QScreen* screen, bool activate);
    void ShowPreview();
    // The window's geometry when it stands as a preview the user may have moved; nothing while
    // it is (or is on its way to or from) full screen, and nothing while the preview's place is
    // still being asked of the window manager.
    std::optional<QRect> PreviewGeometry() const;
    // Asks for the preview's place and holds it until the window manager has left the window
    // there a while: a place the window had before (or one pushed onto a display), or one that
    // leaves it off the displays, is the manager putting it back and is asked again, a few times
    // at most; another place is the user's move or resize and ends the hold, as does a manager
    // that does not answer.
    void PlacePreview();
    // Run once the window system's reports of a batch have arrived: the window manager may have
    // put the window elsewhere after it was asked for the preview's place (leaving full screen,
    // it restores the place the window had before, the projector's), so the place is asked again.
    void HoldPreviewPlace();
    void QueuePlaceCheck();
    void AskForPlaceAgain();
    void OnPlacingTimeout();
    void EndPlacing();
    void NoteEarlierPlace(const QRect& place);
    // Whether the window system's report of a place is the window manager's own step rather
    // than the user's move or resize.
    bool IsManagersPlace(const QRect& shown) const;
    QPointF ToCanvas(QPointF windowPoint) const;
    void OnStateChanged(Qt::WindowState state);
    void UpdateCursor();

    CLuxViewer& m_viewer;
    CFaceRenderer m_renderer;
    QRect m_previewRect;
    int m_viewerMode = 0;
    bool m_screenOn = false; // SCREEN as the editor set it last
    // SCREEN came on while no display had the name: the primary display stands in until one has.
    bool m_onPrimaryInstead = false;
    QPointer<QScreen> m_fullScreenOn;
    // The projector's size when its display was last there: the show keeps its canvas while the
    // display is away.
    QSize m_projectorSize;
    // The preview's place as asked of the window manager and not yet shown by it: until it is,
    // the geometries the window system reports are the manager's steps on the way (the full
    // screen's, the place before full screen) and never the preview's own.
    std::optional<QRect> m_placing;
    int m_placingRetries = 0;
    // The place was asked for and the manager has not shown the window there yet.
    bool m_answerAwaited = false;
    // The places the window had since it last stood as a preview (before full screen, full
    // screen's on each display, the preview elsewhere): a window manager putting the window
    // back puts it at one of them, or pushes one onto a display.
    std::vector<QRect> m_earlierPlaces;
    // The frame the window manager last gave the preview.
    QMargins m_frame;
    // Ends the hold: the manager left the window at the place a while, or did not answer.
    QTimer m_placingTimer;
    // What the window system last reported: its state (the manager's full screen, left only once
    // it says so) and the window's geometry.
    bool m_reportedFullScreen = false;
    QRect m_reportedGeometry;
    bool m_placeCheckQueued = false;
    bool m_minimised = false;
    bool m_rendererReady = false;
};
