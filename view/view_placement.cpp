/*
 * Works out where the editor's main frame, item panel and viewer go, and keeps saved rectangles
 * usable. Default places come from the work area and the frame measures. A saved rectangle that is
 * not empty is used as it stands, and one lying off every monitor is pulled back to the work
 * area's edge. The functions share no state; DesktopMonitors gives the monitor list that the
 * fitting and the full-screen check take.
 */
#include "view/view_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

DefaultPlacement ComputeDefaultPlacement(
    const tagWINDOW_RECT& workArea, int frameHeight, const FrameMetrics& metrics)
{
    // A work area at least kTallWorkAreaHeight high puts the panel above the frame; a lower one
    // puts it beside the frame, and the frame then ends where the panel starts.
    const bool tall = workArea.bottom - workArea.top >= kTallWorkAreaHeight;
    DefaultPlacement placement;
    placement.mainFrame = { workArea.left, workArea.bottom - frameHeight,
        tall ? workArea.right : workArea.right - kItemPanelWidth, workArea.bottom };
    placement.itemPanel = { workArea.right - kItemPanelWidth, workArea.top, workArea.right,
        tall ? workArea.bottom - frameHeight : workArea.bottom };
    tagWINDOW_RECT& viewer = placement.viewer;
    // The viewer starts a caption and two sizing borders below the top and stops one sizing border
    // above the frame.
    viewer.top = 2 * metrics.sizingFrameHeight + metrics.captionHeight;
    viewer.bottom = placement.mainFrame.top - metrics.sizingFrameHeight;
    viewer.right = placement.itemPanel.left - 2 * metrics.sizingFrameWidth;
    // The width follows the height at 16:9, measured back from the right edge: a height of 900
    // gives a width of 1600, so left is right minus 1600.
    viewer.left = viewer.right - int((viewer.bottom - viewer.top) / 9.0 * 16.0);
    return placement;
}

namespace {

bool Touches(const tagWINDOW_RECT& rect, const QRect& monitor)
{
    // The tests are strict on both axes, so a rectangle that only shares an edge with a monitor
    // does not touch it.
    return rect.left < monitor.x() + monitor.width() && rect.right > monitor.x()
        && rect.top < monitor.y() + monitor.height() && rect.bottom > monitor.y();
}

} // namespace

tagWINDOW_RECT FitRectToMonitor(
    const tagWINDOW_RECT& rect, const std::vector<QRect>& monitors, const tagWINDOW_RECT& workArea)
{
    // With no monitors known nothing touches, so the work area alone decides.
    for (const QRect& monitor : monitors)
        if (Touches(rect, monitor))
            return rect;
    if (workArea.IsEmpty())
        return rect;
    const tagWINDOW_RECT& m = workArea;
    tagWINDOW_RECT fitted = rect;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // An axis moves only when the rectangle lies wholly beyond that side: a top of 1200 with a
    // height of 300, against a bottom of 1080, gives top 780 and bottom 1080.
    if (fitted.top >= m.bottom) {
        fitted.bottom = m.bottom;
        fitted.top = m.bottom - height;
    } else if (fitted.bottom <= m.top) {
        fitted.top = m.top;
        fitted.bottom = m.top + height;
    }
    if (fitted.left >= m.right) {
        fitted.right = m.right;
        fitted.left = m.right - width;
    } else if (fitted.right <= m.left) {
        fitted.left = m.left;
        fitted.right = m.left + width;
    }
    return fitted;
}

bool CoversAMonitor(const tagWINDOW_RECT& rect, const std::vector<QRect>& monitors)
{
    // An empty monitor geometry is skipped, so a zero-size screen never counts as covered.
    const QRect area = rect.ToQRect();
    return std::any_of(monitors.begin(), monitors.end(),
        [&area](const QRect& monitor) { return !monitor.isEmpty() && area.contains(monitor); });
}

std::vector<QRect> DesktopMonitors()
{
    std::vector<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(screen->geometry());
    return monitors;
}

tagWINDOW_RECT PlaceItemPanel(
    const tagWINDOW_RECT& saved, const tagWINDOW_RECT& frame, QSize panelSize, int screenWidth)
{
    if (!saved.IsEmpty())
        return saved;
    const int width = panelSize.width();
    const int height = panelSize.height();
    tagWINDOW_RECT panel;
    panel.top = frame.bottom - height;
    panel.bottom = frame.bottom;
    // A panel taller than the room above the frame's bottom goes to the screen's top instead, with
    // its bottom at its height.
    if (panel.top < 0) {
        panel.top = 0;
        panel.bottom = height;
    }
    panel.left = frame.right;
    panel.right = frame.right + width;
    // A panel that would pass the screen's right edge is pushed left until its right side lies on
    // screenWidth.
    if (frame.right + width > screenWidth) {
        panel.left = screenWidth - width;
        panel.right = screenWidth;
    }
    return panel;
}

QRect ViewerOutputRect(
    const tagWINDOW_RECT& saved, const QRect& viewOnScreen, int itemPanelTop, const FrameMetrics& metrics)
{
    if (!saved.IsEmpty())
        return saved.ToQRect();
    // The viewer spans the view plus one sizing border on each side. Its height runs from the
    // panel's top down to the caption, menu and border above the view.
    const int x = viewOnScreen.x() - metrics.sizingFrameWidth;
    const int y = itemPanelTop;
    const int width = viewOnScreen.width() + 2 * metrics.sizingFrameWidth;
    const int height
        = (viewOnScreen.y() - metrics.captionHeight - metrics.menuHeight - metrics.sizingFrameHeight) - y;
    // A view too high on the screen leaves no room above it: the viewer still gets a window.
    if (width <= 0 || height <= 0)
        return QRect(x, y, kFallbackViewerSize.width(), kFallbackViewerSize.height());
    return QRect(x, y, width, height);
}
