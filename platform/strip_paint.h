#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>

// Qt's raster engine shares a fill, or a draw of a picture through a clip of several rectangles,
// that spans about 96 rows or more out to a thread pool of its own and waits until those threads
// have painted their rows. On a busy machine they wait for a processor, and the window thread that
// paints waits with them, for as long as the machine keeps them waiting. Painted in strips of
// fewer rows, the window thread paints everything itself.
namespace platform {

// The most device rows painted at once.
inline constexpr int kStripDeviceRows = 64;

// Fills the rectangle with the brush (a gradient's coordinates are the painter's, as in
// QPainter::fillRect), strip by strip.
void FillInStrips(QPainter& painter, const QRect& rect, const QBrush& brush);

// Draws the part `source` of the image into `target` (as QPainter::drawImage), strip by strip.
void DrawImageInStrips(QPainter& painter, const QRect& target, const QImage& image, const QRectF& source);

} // namespace platform
