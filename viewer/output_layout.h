#pragma once

#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <vector>

// Resolution modes (offset 28 of the block, "ResoMode" of the settings).
enum class ResolutionMode : int {
    Free = 0,
    Wide16x9 = 1,
    Standard4x3 = 2,
    Portrait9x16 = 3,
    Portrait3x4 = 4,
};
// Values outside 0..4 count as FREE.
ResolutionMode ResolutionModeOf(int value);

// The output picture ("canvas") of a display of the given pixel size: the whole display in FREE,
// otherwise the largest centred area of the mode's aspect ratio. Face corners are canvas pixels,
// so a show keeps its place whatever window previews it.
QSize CanvasSize(QSize display, ResolutionMode mode);

// Where the canvas is drawn in a window (or frame buffer) of the given size: scaled to fit and
// centred, with black bars on the sides that remain.
QRectF CanvasViewport(QSize canvas, QSize window);

// Canvas pixels of a window point, and back.
QPointF WindowToCanvas(QPointF point, QSize canvas, QSize window);
QPointF CanvasToWindow(QPointF point, QSize canvas, QSize window);

// The pixels of a frame buffer (top-left origin) that show the canvas placed in the viewport:
// what is drawn is kept within them, so the bands beside the canvas stay black.
QRect CanvasPixels(const QRectF& viewport);

// True when the rectangle covers a whole display: the geometry of a full-screen window, never a
// preview's.
bool CoversADisplay(const QRect& rect, const std::vector<QRect>& displays);

// A preview rectangle on the displays there are: unchanged when its middle lies on a display and
// its title bar (the `frame`'s top margin above it; the rectangle's top edge without a frame) can
// be reached on one; otherwise moved whole onto `area`, the work area of the operator's display,
// frame included, as near to where it was as fits (and no larger than the area). A preview left
// on a display that went, or pushed by a window manager so that only a strip of it stays on one,
// so comes back where it can be seen and taken. Unchanged when there is no area.
QRect PreviewOnDisplays(
    const QRect& rect, const std::vector<QRect>& displays, const QRect& area, const QMargins& frame = {});

// Whether `shown` is where a window manager puts back a window that stood at `earlier`: that
// place, or that place pushed (frame included, or without it) onto a display it fits when it is
// not wholly on one any more. Another place of the same size is the user's.
bool IsPlacePutBack(
    const QRect& shown, const QRect& earlier, const std::vector<QRect>& displays, const QMargins& frame);
