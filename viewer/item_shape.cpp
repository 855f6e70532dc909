/*
 * Works out which part of an item's picture its face shows and builds a one-channel mask of what
 * that part keeps. The shown area is the bounding box of the mask points, or else the stored
 * rectangle, clipped to the picture. The mask is drawn in ARGB at a size capped by kMaxMaskSide:
 * first a full rectangle or ellipse, then cut by the mask picture's alpha and by the polygon, and
 * only its alpha is kept.
 */
#include "viewer/item_shape.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaskSquare = 0;
constexpr int32_t kMaskCircle = 1;
constexpr int32_t kMaskImage = 2;

QPolygonF MaskPoints(const tagTL_FACE_ITEM_DATA& item)
{
    QPolygonF points;
    const int32_t count = ClampedMaskPoints(item.PNUM);
    for (int32_t i = 0; i < count; ++i)
        points << QPointF(item.X[size_t(i)], item.Y[size_t(i)]);
    // Fewer than three points make no polygon; callers read an empty polygon as "no mask points".
    return points.size() >= 3 ? points : QPolygonF();
}

QSize MaskSizeFor(QSizeF area)
{
    const double longest = std::max(area.width(), area.height());
    // Only areas longer than kMaxMaskSide shrink, keeping their aspect: 2048 x 512 gives scale 0.5
    // and a 1024 x 256 mask; others keep their size rounded up, at least 1 x 1.
    const double scale = longest > kMaxMaskSide ? kMaxMaskSide / longest : 1.0;
    return { std::max(1, int(std::ceil(area.width() * scale))),
        std::max(1, int(std::ceil(area.height() * scale))) };
}

} // namespace

bool UsesMaskPicture(const tagTL_FACE_ITEM_DATA& item)
{
    return item.MaskMode == kMaskImage && item.MaskImageEnable == 1 && !item.MaskImage.isEmpty();
}

QRectF StoredShownArea(const tagTL_FACE_ITEM_DATA& item)
{
    const QPolygonF points = MaskPoints(item);
    return points.isEmpty() ? QRectF(item.MaskX, item.MaskY, item.W, item.H) : points.boundingRect();
}

QRectF ShownAreaIn(const QRectF& storedArea, QSize pictureSize)
{
    const QRectF whole(QPointF(0, 0), QSizeF(pictureSize));
    const QRectF area = storedArea.intersected(whole);
    // An area under one pixel wide or high falls back to the whole picture: stored (-50, 0, 40,
    // 10) on a 100 x 100 picture intersects to nothing and gives (0, 0, 100, 100).
    return area.width() < 1 || area.height() < 1 ? whole : area;
}

ItemShape MakeItemShape(const tagTL_FACE_ITEM_DATA& item, QSize pictureSize, const QImage& maskPicture)
{
    ItemShape shape;
    const QPolygonF points = MaskPoints(item);
    const QRectF area = ShownAreaIn(StoredShownArea(item), pictureSize);
    shape.shownArea = area;

    const bool circle = item.MaskMode == kMaskCircle;
    const bool picture = UsesMaskPicture(item) && !maskPicture.isNull();
    // With no points, no circle and no usable mask picture, the mask stays null and nothing cuts.
    if (points.isEmpty() && !circle && !picture)
        return shape;
    // Reached with a picture of zero size, whose whole area is empty too.
    if (area.isEmpty())
        return shape;

    const QSize size = MaskSizeFor(area.size());
    // Picture pixels to mask pixels: a 2048-wide area on a 1024-wide mask gives sx 0.5.
    const double sx = size.width() / area.width();
    const double sy = size.height() / area.height();
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        if (circle)
            painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
        else
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), Qt::white);
        if (picture) {
            // DestinationIn keeps the drawn coverage only as far as the stretched mask picture's
            // alpha keeps it.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), maskPicture);
        }
        if (!points.isEmpty()) {
            QPolygonF scaled;
            for (const QPointF& p : points)
                scaled << QPointF((p.x() - area.x()) * sx, (p.y() - area.y()) * sy);
            QPainterPath outside;
            outside.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
            QPainterPath inside;
            inside.addPolygon(scaled);
            inside.closeSubpath();
            // Clear erases the rectangle minus the polygon, leaving coverage only inside the
            // polygon.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.drawPath(outside.subtracted(inside));
        }
    }
    // The alpha of the coverage is the mask.
    shape.mask = coverage.convertToFormat(QImage::Format_Alpha8);
    return shape;
}
