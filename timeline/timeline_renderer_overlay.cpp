/*
 * Paints the timeline's overlay: the in and out markers with the area outside the play range
 * dimmed, the playhead, and drag feedback such as item ghosts, the effect band, trim frames and
 * the rubber band. Each drawer reads a Context. Its viewport turns times into x positions, its
 * model gives the stored positions and items, and its drag state supplies the marker time or plan
 * to draw while a drag is under way. The drag drawers return at once unless mouseState is one of
 * their own states. X positions are 64-bit until ClampedX narrows them to a quarter of the int
 * range, leaving room for the offsets added afterwards.
 */
#include "platform/strip_paint.h"
#include "timeline/timeline_messages.h"
#include "timeline/timeline_renderer.h"
#include "timeline/timeline_renderer_context.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>

using namespace timeline;
using namespace timeline::paint;

namespace {

// The opacity of ghosts drawn where a valid plan puts the items.
constexpr double kGhostOpacity = 192.0 / 255.0;
// A ghost that the release would not drop anywhere is drawn fainter, where the pointer has it.
constexpr double kRefusedGhostOpacity = 96.0 / 255.0;

int ClampedX(int64_t x)
{
    return int(std::clamp<int64_t>(x, INT32_MIN / 4, INT32_MAX / 4));
}

void DrawMarkerLines(QPainter& painter, int x, int top, int bottom, const QColor& line, const QColor& shadow)
{
    // The two shadow lines go first and the line is drawn over them, between them.
    VLine(painter, x - 1, top, bottom, shadow);
    VLine(painter, x + 1, top, bottom, shadow);
    VLine(painter, x, top, bottom, line);
}

void DrawTriangle(QPainter& painter, const QPolygon& triangle, const QColor& edge, const QColor& fill)
{
    painter.setPen(edge);
    painter.setBrush(fill);
    painter.drawPolygon(triangle);
}

// The height of an item's bar: its kind image's.
int BarHeight(const CTimeLineAppearance& appearance, const tagTL_FACE_ITEM_DATA& item)
{
    // An item with no kind slot uses the kSlotNone image, and a null image gives
    // kDefaultBarHeight.
    const int slot = KindSlot(item);
    const QImage& image = appearance.Image(slot < 0 ? kSlotNone : slot);
    return image.isNull() ? kDefaultBarHeight : image.height();
}

} // namespace

QRect CTimeLineRenderer::PlayheadStrip(const CTimeLineViewport& viewport, int64_t time)
{
    const int x = ClampedX(viewport.TimeToX(time));
    // 29 pixels centred on x (x-14 to x+14) cover the triangle's arms, which reach 13 pixels out
    // with its shadow, over the full client height.
    return QRect(x - 14, viewport.client.top, 29, viewport.client.Height());
}

void CTimeLineRenderer::DrawInOutMarkers(const Context& c) const
{
    QPainter& painter = c.painter;
    const int top = c.firstTrack.top;
    const int right = c.firstTrack.right;
    const int trackLeft = c.client.left + kHeaderWidth;
    // The dimmed height is one row more than visibleRows.
    const int dimHeight = (c.viewport.visibleRows + 1) * kRowHeight;
    QColor dim = c.Colour(COLOR_PLAYRANGE_MASK);
    dim.setAlpha(128);
    const QColor line = c.Colour(COLOR_INOUT_LINE);
    const QColor shadow = c.Colour(COLOR_INOUT_LINE_SD);
    const QColor arrow = c.Colour(COLOR_INOUT_ARROW);
    const int state = c.drag.mouseState;
    // Empty or reversed spans are skipped.
    const auto dimSpan = [&](int from, int to) {
        if (to > from)
            platform::FillInStrips(painter, QRect(from, top + 1, to - from, dimHeight), dim);
    };
    painter.save();

    const bool inDragged = state == TL_MOUSE_IN_DRAG;
    const int inX = ClampedX(c.viewport.TimeToX(inDragged ? c.drag.markerTime : c.model.InPosition()));
    // An in marker right of the track dims the whole visible track. One left of trackLeft draws
    // and dims nothing.
    if (inX > right) {
        dimSpan(trackLeft + 1, right);
    } else if (inX >= trackLeft) {
        DrawMarkerLines(painter, inX, top, c.client.bottom, line, shadow);
        // The flag points right from the line and sits 12 pixels above the first track.
        DrawTriangle(painter,
            QPolygon({ QPoint(inX, top), QPoint(inX, top - 12), QPoint(inX + 18, top - 12) }), line, arrow);
        dimSpan(trackLeft + 1, inX);
    }

    const bool outDragged = state == TL_MOUSE_OUT_DRAG;
    const int outX = ClampedX(c.viewport.TimeToX(outDragged ? c.drag.markerTime : c.model.OutPosition()));
    // The same as for the in marker, mirrored: an out marker left of the track dims everything,
    // and its flag points left.
    if (outX < trackLeft) {
        dimSpan(trackLeft + 1, right);
    } else if (outX <= right) {
        DrawMarkerLines(painter, outX, top, c.client.bottom, line, shadow);
        DrawTriangle(painter,
            QPolygon({ QPoint(outX, top), QPoint(outX - 18, top - 12), QPoint(outX, top - 12) }), line,
            arrow);
        dimSpan(outX + 1, right);
    }
    painter.restore();
}

void CTimeLineRenderer::DrawPlayhead(const Context& c) const
{
    const bool dragged = c.drag.mouseState == TL_MOUSE_PLAYPOS_DRAG;
    const int x = ClampedX(c.viewport.TimeToX(dragged ? c.drag.markerTime : c.model.PlayPosition()));
    // Only the left edge is tested; the painter clips a playhead past the right edge.
    if (x < c.client.left + kHeaderWidth)
        return;
    QPainter& painter = c.painter;
    const int top = c.firstTrack.top;
    const QColor line = c.Colour(COLOR_NOWTIME_LINE);
    const QColor shadow = c.Colour(COLOR_NOWTIME_LINE_SD);
    DrawMarkerLines(painter, x, top, c.client.bottom, line, shadow);
    painter.save();
    DrawTriangle(painter, QPolygon({ QPoint(x, top), QPoint(x - 12, top - 15), QPoint(x + 12, top - 15) }),
        line, c.Colour(COLOR_NOWTIME_ARROW));
    // Its shadow edge, a pixel outside.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(shadow);
    // Outlines the triangle one pixel outside: the corners are at ±13 and top-16 against ±12 and
    // top-15, and the tip is at top+1.
    painter.drawPolyline(QPolygon({ QPoint(x - 13, top - 16), QPoint(x + 13, top - 16), QPoint(x, top + 1),
        QPoint(x - 13, top - 16) }));
    painter.restore();
}

// ---- Drag feedback ----------------------------------------------------------------------------

void CTimeLineRenderer::DrawDraggedItems(const Context& c) const
{
    const int state = c.drag.mouseState;
    if (state != TL_MOUSE_ITEM_MOVE && state != TL_MOUSE_ITEM_COPY && state != TL_MOUSE_ITEM_LINK)
        return;
    const timeline::FaceList& faces = c.model.Faces();
    const TlItemDragPlan& plan = c.drag.itemPlan;
    // The item is found in the selection by its original key (placement.item). Items on rows not
    // shown, or no longer selected, are skipped.
    if (plan.valid) {
        // Where the release puts each item: on its row, at its start.
        for (const TlItemPlacement& placement : plan.placements) {
            const int row = FaceRow(faces, placement.faceNo);
            if (row < 0)
                continue;
            const tagTL_FACE_ITEM_DATA* item
                = c.model.SelectedItem(placement.item.faceNo, placement.item.start);
            if (!item)
                continue;
            // The +1 matches the one-pixel inset of item bars elsewhere (bar.left + 1).
            const int x = ClampedX(c.viewport.TimeToX(placement.start)) + 1;
            DrawGhost(c, *item, x, c.RowTopOfIndex(row) + 2, kGhostOpacity);
        }
        return;
    }
    // Refused where it is: the ghosts follow the pointer as they were grabbed.
    const int64_t perPixel = c.viewport.UnitsPerPixel();
    const int currentRow = FaceRow(faces, c.drag.held.faceNo);
    // A link drag does not move horizontally, and only the held item is drawn.
    const int dx = state == TL_MOUSE_ITEM_LINK ? 0 : c.drag.pointerX - c.drag.pressX;
    for (const tagTL_FACE_ITEM_DATA& item : c.model.Selection()) {
        if (state == TL_MOUSE_ITEM_LINK && TlItemRef { item.FaceNo, item.Start } != c.drag.held)
            continue;
        // The x where the item stood at press time, using the scroll column of the press, shifted
        // by the pointer's movement. A pointer moved 25 pixels right draws every ghost 25 pixels
        // right of its position then.
        const int64_t x = int64_t(item.Start) / perPixel - int64_t(c.drag.firstColumnAtPress) * kColumnWidth
            + c.client.left + kHeaderWidth + dx;
        const int y
            = c.drag.pointerY - kRulerHeight + kRowHeight * (FaceRow(faces, item.FaceNo) - currentRow);
        DrawGhost(c, item, ClampedX(x), y, kRefusedGhostOpacity);
    }
}

void CTimeLineRenderer::DrawGhost(
    const Context& c, const tagTL_FACE_ITEM_DATA& item, int x, int y, double opacity) const
{
    const int kindSlot = KindSlot(item);
    // Ghosts use the pressed kind image; a kind without one draws no ghost.
    if (kindSlot < 0 || c.Image(kindSlot + kSlotPress).isNull())
        return;
    const int height = c.Image(kindSlot + kSlotPress).height();
    // At least 2 pixels wide: a PlayTime of 5 at 10 units per pixel gives 0, which becomes 2.
    const int64_t width = std::max<int64_t>(item.PlayTime / c.viewport.UnitsPerPixel(), 2);
    // Only the part on screen is composed, then blended in one piece.
    const int64_t from = std::max<int64_t>(c.exposed.left(), x);
    const int64_t to = std::min<int64_t>(int64_t(c.exposed.right()) + 1, int64_t(x) + width);
    if (to <= from || y > c.exposed.bottom() || y + height <= c.exposed.top())
        return;
    QImage ghost(
        QSize(int(std::ceil((to - from) * c.devicePixelRatio)), int(std::ceil(height * c.devicePixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    ghost.setDevicePixelRatio(c.devicePixelRatio);
    ghost.fill(Qt::transparent);
    {
        QPainter painter(&ghost);
        // DrawItemBar draws in the bar's own coordinates and is given the visible span from-x to
        // to-x.
        painter.translate(qreal(x) - qreal(from), 0);
        ItemLook look { kSlotPress, kSlotEffectPress, COLOR_ITEMTEXT_FOCUS, kSlotLinkNormal, false, true };
        DrawItemBar(c, painter, item, look, width, from - x, to - x);
    }
    c.painter.save();
    // The opacity applies to the composed image in a single draw, so overlapping parts of the bar
    // are not blended twice.
    c.painter.setOpacity(opacity);
    c.painter.drawImage(QPoint(int(from), y), ghost);
    c.painter.restore();
}

void CTimeLineRenderer::DrawEffectDrag(const Context& c) const
{
    const TlEffectEdgePlan& plan = c.drag.effectPlan;
    if (c.drag.mouseState != TL_MOUSE_EFFECT_DRAG || !plan.valid)
        return;
    tagTL_FACE_ITEM_DATA item;
    const int row = FaceRow(c.model.Faces(), plan.faceNo);
    if (row < 0 || !c.model.GetItemRecord(plan.faceNo, plan.start, item))
        return;
    // The band the release sets: the entry effect from the start, the exit effect up to the end.
    const int64_t perPixel = c.viewport.UnitsPerPixel();
    const int64_t barLeft = c.viewport.TimeToX(item.Start) + 1;
    const int64_t barWidth = std::max<int64_t>(item.PlayTime / perPixel, 2);
    const int trackLeft = c.client.left + kHeaderWidth;
    int64_t left = 0;
    int64_t right = 0;
    int64_t edge = 0;
    // Entry: barLeft 101, entryLength 300 and 10 units per pixel give a band from 101 to 130, with
    // the edge line at 131. Exit: the band ends at the bar's right and reaches exitLength pixels
    // back.
    if (plan.side == TL_EFFECT_ENTRY) {
        left = barLeft;
        right = barLeft + plan.entryLength / perPixel - 1;
        edge = right + 1;
    } else {
        right = barLeft + barWidth;
        left = right - plan.exitLength / perPixel;
        edge = left + 1;
    }
    const int top = c.RowTopOfIndex(row);
    // The band is clamped horizontally to the track and inset vertically from 10 pixels below the
    // row top to 6 pixels above the bar's bottom.
    const TlRect band { ClampedX(std::max<int64_t>(left, trackLeft)), top + 10,
        ClampedX(std::min<int64_t>(right, c.client.right)), top + BarHeight(c.appearance, item) - 6 };
    QPainter& painter = c.painter;
    DrawDragRect(painter, band, 1);
    painter.save();
    QPen dotted(c.Colour(COLOR_EFFECT_LINE_SD), 1, Qt::DotLine);
    // The shadow-coloured dotted line is drawn at the edge, and the line-coloured one a pixel to
    // its left.
    painter.setPen(dotted);
    const int x = ClampedX(edge);
    painter.drawLine(x, c.firstTrack.top, x, c.client.bottom);
    dotted.setColor(c.Colour(COLOR_EFFECT_LINE));
    painter.setPen(dotted);
    painter.drawLine(x - 1, c.firstTrack.top, x - 1, c.client.bottom);
    painter.restore();
}

void CTimeLineRenderer::DrawTrimFrame(const Context& c) const
{
    const int state = c.drag.mouseState;
    // Trim states are taken as the range of mouse states from TL_MOUSE_LEFT_DOWN to
    // TL_MOUSE_RIGHT_DRAG.
    if (state < TL_MOUSE_LEFT_DOWN || state > TL_MOUSE_RIGHT_DRAG)
        return;
    const timeline::FaceList& faces = c.model.Faces();
    for (const TlTrimChange& change : c.drag.trimPlan.changes) {
        const int row = FaceRow(faces, change.faceNo);
        tagTL_FACE_ITEM_DATA item;
        if (row < 0 || !c.model.GetItemRecord(change.faceNo, change.start, item))
            continue;
        const int top = c.RowTopOfIndex(row);
        TlRect track = c.firstTrack;
        track.top = top;
        track.bottom = top + kRowHeight;
        const TlBarExtent bar
            = BarExtent(c.viewport, track, change.newStart, change.newEnd - change.newStart);
        if (!bar.visible)
            continue;
        DrawDragRect(c.painter,
            TlRect { bar.left + 1, top + 2, bar.right, top + 2 + BarHeight(c.appearance, item) }, 4);
    }
}

void CTimeLineRenderer::DrawRubberBand(const Context& c) const
{
    if (c.drag.mouseState != TL_MOUSE_RANGE_DRAG)
        return;
    // Drawn from the press point to the current pointer point, through RubberBand with the client
    // area.
    DrawDragRect(
        c.painter, RubberBand(c.drag.pressX, c.drag.pressY, c.drag.pointerX, c.drag.pointerY, c.client), 1);
}
