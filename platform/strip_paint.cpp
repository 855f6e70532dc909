#include "platform/strip_paint.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The painter's rows of one strip: as many as fit in kStripDeviceRows device rows at its scale.
int StripRows(const QPainter& painter)
{
    const QTransform& transform = painter.deviceTransform();
    // The device height of one painter row, also when the transform turns the painting.
    const qreal scale = std::max<qreal>(std::hypot(transform.m12(), transform.m22()), 1.0);
    return std::max(1, int(std::floor(kStripDeviceRows / std::ceil(scale))));
}

} // namespace

void FillInStrips(QPainter& painter, const QRect& rect, const QBrush& brush)
{
    const int rows = StripRows(painter);
    for (int top = rect.top(); top <= rect.bottom(); top += rows)
        painter.fillRect(
            QRect(rect.left(), top, rect.width(), std::min(rows, rect.bottom() + 1 - top)), brush);
}

void DrawImageInStrips(QPainter& painter, const QRect& target, const QImage& image, const QRectF& source)
{
    if (target.isEmpty())
        return;
    const int rows = StripRows(painter);
    // Source rows per target row.
    const qreal ratio = source.height() / qreal(target.height());
    for (int top = target.top(); top <= target.bottom(); top += rows) {
        const int height = std::min(rows, target.bottom() + 1 - top);
        const QRectF part(source.left(), source.top() + qreal(top - target.top()) * ratio, source.width(),
            qreal(height) * ratio);
        painter.drawImage(QRect(target.left(), top, target.width(), height), image, part);
    }
}

} // namespace platform
