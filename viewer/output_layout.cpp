/*
 * Maps a display's pixel size and resolution mode to a canvas size, then fits that canvas into a
 * window with uniform scaling and centring, and converts points between window and canvas
 * coordinates through that same viewport. The rest is window placement: it tells full-screen
 * geometry from a preview's, brings a preview that can no longer be reached back onto the
 * operator's work area, and decides whether a window's new place is one a window manager pushed it
 * to.
 */
#include "viewer/output_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QSize AspectOf(ResolutionMode mode)
{
    switch (mode) {
    case ResolutionMode::Wide16x9:
        return { 16, 9 };
    case ResolutionMode::Standard4x3:
        return { 4, 3 };
    case ResolutionMode::Portrait9x16:
        return { 9, 16 };
    case ResolutionMode::Portrait3x4:
        return { 3, 4 };
    // Free has no aspect: the default QSize returned below is empty, so CanvasSize keeps the whole
    // display.
    case ResolutionMode::Free:
        break;
    }
    return {};
}

} // namespace

ResolutionMode ResolutionModeOf(int value)
{
    // Zero and every value outside 1..4 fall to Free.
    return value >= 1 && value <= 4 ? ResolutionMode(value) : ResolutionMode::Free;
}

QSize CanvasSize(QSize display, ResolutionMode mode)
{
    if (display.width() <= 0 || display.height() <= 0)
        return { 0, 0 };
    const QSize aspect = AspectOf(mode);
    if (aspect.isEmpty())
        return display;
    // The largest whole-pixel area of the aspect that fits.
    const int64_t byWidth = int64_t(display.width()) * aspect.height() / aspect.width();
    if (byWidth <= display.height())
        return { display.width(), int(std::max<int64_t>(byWidth, 1)) };
    const int64_t byHeight = int64_t(display.height()) * aspect.width() / aspect.height();
    return { int(std::max<int64_t>(byHeight, 1)), display.height() };
}

QRectF CanvasViewport(QSize canvas, QSize window)
{
    if (canvas.isEmpty() || window.isEmpty())
        return {};
    // The smaller ratio fits both sides. A 1920x1080 canvas in an 800x600 window uses 800/1920 ≈
    // 0.417 and is shown as 800x450 at (0, 75).
    const double scale
        = std::min(double(window.width()) / canvas.width(), double(window.height()) / canvas.height());
    const QSizeF shown(canvas.width() * scale, canvas.height() * scale);
    return { QPointF((window.width() - shown.width()) / 2, (window.height() - shown.height()) / 2), shown };
}

QPointF WindowToCanvas(QPointF point, QSize canvas, QSize window)
{
    const QRectF viewport = CanvasViewport(canvas, window);
    if (viewport.isEmpty())
        return {};
    // The scale is the same on both axes, so the width alone gives it. An empty viewport maps
    // every point to the origin.
    const double scale = viewport.width() / canvas.width();
    return (point - viewport.topLeft()) / scale;
}

QPointF CanvasToWindow(QPointF point, QSize canvas, QSize window)
{
    const QRectF viewport = CanvasViewport(canvas, window);
    if (viewport.isEmpty())
        return {};
    const double scale = viewport.width() / canvas.width();
    return viewport.topLeft() + point * scale;
}

QRect CanvasPixels(const QRectF& viewport)
{
    // Each edge is rounded on its own, so the edges of neighbouring areas land on the same pixel.
    // A size that would come out negative is held at zero.
    const int left = int(std::lround(viewport.left()));
    const int top = int(std::lround(viewport.top()));
    const int right = int(std::lround(viewport.right()));
    const int bottom = int(std::lround(viewport.bottom()));
    return QRect(QPoint(left, top), QSize(std::max(right - left, 0), std::max(bottom - top, 0)));
}

bool CoversADisplay(const QRect& rect, const std::vector<QRect>& displays)
{
    return std::any_of(displays.begin(), displays.end(),
        [&rect](const QRect& display) { return !display.isEmpty() && rect.contains(display); });
}

QRect PreviewOnDisplays(
    const QRect& rect, const std::vector<QRect>& displays, const QRect& area, const QMargins& frame)
{
    // Without a frame this point is the rectangle's top edge itself. With one, it lies in the
    // middle of the top margin, one pixel higher.
    const QPoint titleBar(rect.center().x(), rect.top() - frame.top() / 2 - (frame.top() > 0 ? 1 : 0));
    const auto onADisplay = [&displays](const QPoint& point) {
        return std::any_of(displays.begin(), displays.end(),
            [&point](const QRect& display) { return display.contains(point); });
    };
    if (area.isEmpty() || (onADisplay(rect.center()) && onADisplay(titleBar)))
        return rect;
    const QRect framed = rect.marginsAdded(frame);
    // Bounding the size by the area keeps each clamp's low limit at or below its high one, as
    // std::clamp requires.
    const QSize size = framed.size().boundedTo(area.size());
    const int x = std::clamp(framed.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(framed.y(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size).marginsRemoved(frame);
}

namespace {

// The rectangle moved as little as takes to lie wholly on the display; nothing when it does not
// fit there.
std::optional<QRect> PushedOnto(const QRect& rect, const QRect& display)
{
    if (rect.width() > display.width() || rect.height() > display.height())
        return std::nullopt;
    const int x = std::clamp(rect.x(), display.left(), display.left() + display.width() - rect.width());
    const int y = std::clamp(rect.y(), display.top(), display.top() + display.height() - rect.height());
    return QRect(QPoint(x, y), rect.size());
}

} // namespace

bool IsPlacePutBack(
    const QRect& shown, const QRect& earlier, const std::vector<QRect>& displays, const QMargins& frame)
{
    if (shown.size() != earlier.size())
        return false;
    if (shown == earlier)
        return true;
    // A place wholly on a display is put back as it was; only one that is not is pushed.
    const QRect framed = earlier.marginsAdded(frame);
    // Either the framed or the bare place lying wholly on one display is enough to count as on a
    // display.
    const auto holds
        = [&](const QRect& display) { return display.contains(framed) || display.contains(earlier); };
    if (std::any_of(displays.begin(), displays.end(), holds))
        return false;
    for (const QRect& display : displays) {
        const std::optional<QRect> pushed = PushedOnto(earlier, display);
        const std::optional<QRect> pushedFramed = PushedOnto(framed, display);
        // A window manager may push the window with its frame or without it, so both results are
        // compared against the shown place.
        if ((pushed && *pushed == shown) || (pushedFramed && pushedFramed->marginsRemoved(frame) == shown))
            return true;
    }
    return false;
}
