/*
 * Implements a self-drawn scroll bar over a minimum that is always 0, a maximum, a page, a
 * committed position and a separate track position for the dragged thumb. Each press, timer tick,
 * move and paint recomputes the layout from the widget size and that state, then hit-tests or
 * draws against it. Presses on arrows or the track notify once at once and then repeatedly through
 * the timer; a thumb drag notifies SCROLL_THUMB_TRACK while the track position changes and
 * SCROLL_THUMB_END on release. Notify sends each action to a target owner, to the parent owner, or
 * back into DoScroll when neither route applies.
 */
#include "controls/gdi_scroll_bar.h"

#include "controls/control_messages.h"
#include "platform/strip_paint.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>
#include <algorithm>

using namespace controls;

namespace {

// Colour numbers as the drawing names them (1-based).
enum ColourNo {
    // Each number is one more than its index in m_colors, and the constructor lists the 16 colours
    // in this order.
    ARROW_TRIANGLE = 1,
    ARROW_PICTURE_BACK = 2,
    TRACK_FROM = 3,
    TRACK_TO = 4,
    ARROW_FROM = 5,
    ARROW_TO = 6,
    ARROW_PRESSED_FROM = 7,
    ARROW_PRESSED_TO = 8,
    ARROW_FRAME = 9,
    TRACK_FRAME = 10,
    TRACK_INNER_FRAME = 11,
    THUMB_FRAME = 12,
    THUMB_FROM = 13,
    THUMB_TO = 14,
    THUMB_DRAGGED_FROM = 15,
    THUMB_DRAGGED_TO = 16,
};

// The triangle sits in the centred square of the shorter side, shrunk by DeflateRectByRatio.
// Forward points down or right, back points up or left. For a 17 x 20 rect the square is 17 wide
// and starts 1 pixel down. Right and bottom are moved in by 1 to get the last pixels inside the
// rect.
QPolygon ArrowTriangle(const WinRect& rect, bool vertical, bool forward)
{
    const int side = std::min(rect.Width(), rect.Height());
    const int squareLeft = rect.left + (rect.Width() - side) / 2;
    const int squareTop = rect.top + (rect.Height() - side) / 2;
    const WinRect inner = CGdiScrollBar::DeflateRectByRatio(
        { squareLeft, squareTop, squareLeft + side, squareTop + side }, 0.5);
    const int l = inner.left, t = inner.top, r = inner.right - 1, b = inner.bottom - 1;
    const int midX = (l + r) / 2, midY = (t + b) / 2;
    if (vertical)
        return forward ? QPolygon({ QPoint(midX, b), QPoint(l, t), QPoint(r, t) })
                       : QPolygon({ QPoint(midX, t), QPoint(l, b), QPoint(r, b) });
    return forward ? QPolygon({ QPoint(r, midY), QPoint(l, t), QPoint(l, b) })
                   : QPolygon({ QPoint(l, midY), QPoint(r, t), QPoint(r, b) });
}

} // namespace

CGdiScrollBar::CGdiScrollBar(QWidget* parent)
    : QWidget(parent)
    , m_colors { Rgb(246, 246, 246), Rgb(240, 240, 240), Rgb(204, 204, 204), Rgb(255, 255, 255),
        Rgb(71, 71, 71), Rgb(43, 43, 43), Rgb(192, 64, 80), Rgb(160, 8, 16), Rgb(121, 121, 121),
        Rgb(102, 102, 102), Rgb(153, 153, 153), Rgb(136, 136, 136), Rgb(238, 238, 238), Rgb(153, 153, 153),
        Rgb(204, 238, 255), Rgb(119, 153, 187) }
{
    // paintEvent fills the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a held button must arrive too: they end a press whose release went
    // elsewhere (to a window the receiver opened, say), which would otherwise repeat forever.
    setMouseTracking(true);
    m_elapsed.start();
    // Press times and the repeat delay are measured on this clock, which counts from construction.
    m_clock = [this] { return m_elapsed.elapsed(); };
    m_repeatTimer.setInterval(SCROLLBAR_REPEAT_INTERVAL_MS);
    // The timer ticks at the repeat interval from the press on, but OnTimer ignores ticks until
    // the repeat delay has passed.
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] { OnTimer(SCROLLBAR_REPEAT_TIMER_ID); });
}

// The given minimum is ignored. Comparing as unsigned also treats a negative page as too large, so
// it is cut to the maximum as well. A page of 0 becomes 1; with a maximum of 0, the page is first
// cut to 0 and then raised to 1.
void CGdiScrollBar::SetScrollRange(int, int maximum)
{
    m_scrollInfo.minimum = 0;
    m_scrollInfo.maximum = std::max(0, maximum);
    if (unsigned(m_scrollInfo.page) > unsigned(m_scrollInfo.maximum))
        m_scrollInfo.page = m_scrollInfo.maximum;
    if (m_scrollInfo.page == 0)
        m_scrollInfo.page = 1;
    // A position past the new end would draw the thumb outside the track.
    m_scrollInfo.position = std::clamp(m_scrollInfo.position, 0, m_scrollInfo.maximum);
    m_scrollInfo.trackPosition = std::clamp(m_scrollInfo.trackPosition, 0, m_scrollInfo.maximum);
    update();
}

int CGdiScrollBar::SetScrollPos(int position)
{
    // The upper bound is never below the minimum, which std::clamp requires.
    const int clamped
        = std::clamp(position, m_scrollInfo.minimum, std::max(m_scrollInfo.minimum, m_scrollInfo.maximum));
    m_scrollInfo.position = clamped;
    m_scrollInfo.trackPosition = clamped;
    update();
    return 0;
}

void CGdiScrollBar::DoScroll(int action, int amount)
{
    ScrollInfo& si = m_scrollInfo;
    // A 64-bit target keeps position plus page from overflowing int before the clamp. For example,
    // position 95, page 10 and maximum 100 give 105 for a page forward, clamped to 100.
    int64_t target = si.position;
    switch (action) {
    case SCROLL_LINE_BACK:
    case SCROLL_PAGE_BACK:
        // Back actions do nothing at the start and forward actions do nothing at the end; unknown
        // actions are ignored.
        if (si.position <= si.minimum)
            return;
        target -= action == SCROLL_LINE_BACK ? amount : si.page;
        break;
    case SCROLL_LINE_FORWARD:
    case SCROLL_PAGE_FORWARD:
        if (si.position >= si.maximum)
            return;
        target += action == SCROLL_LINE_FORWARD ? amount : si.page;
        break;
    case SCROLL_THUMB_END:
    case SCROLL_THUMB_TRACK:
        target = si.trackPosition;
        break;
    default:
        return;
    }
    const int clamped = int(std::clamp<int64_t>(target, si.minimum, std::max(si.minimum, si.maximum)));
    // No repaint happens when the clamped target equals the current position.
    if (clamped == si.position)
        return;
    si.position = clamped;
    si.trackPosition = clamped;
    repaint();
}

void CGdiScrollBar::CalcLayout()
{
    ScrollBarMetrics metrics;
    metrics.width = width();
    metrics.height = height();
    metrics.vertical = m_vertical;
    metrics.arrowSize = m_arrowSize;
    metrics.minimum = m_scrollInfo.minimum;
    metrics.maximum = m_scrollInfo.maximum;
    metrics.page = m_scrollInfo.page;
    // While the thumb is held the layout follows the track position, so the thumb moves under the
    // pointer before the owner commits a position.
    metrics.position = m_part == PART_THUMB ? m_scrollInfo.trackPosition : m_scrollInfo.position;
    m_layout = CalcScrollBarLayout(metrics);
}

void CGdiScrollBar::FillGradientV(QPainter& painter, COLORREF top, COLORREF bottom, const WinRect& rect)
{
    if (rect.IsEmpty())
        return;
    // The gradient runs between the centres of the first and last rows, so those rows get exactly
    // the end colours.
    QLinearGradient gradient(0, rect.top + 0.5, 0, rect.bottom - 0.5);
    gradient.setColorAt(0, ToQColor(top));
    gradient.setColorAt(1, ToQColor(bottom));
    platform::FillInStrips(painter, rect.ToQRect(), gradient);
}

void CGdiScrollBar::FillGradientH(QPainter& painter, COLORREF left, COLORREF right, const WinRect& rect)
{
    if (rect.IsEmpty())
        return;
    QLinearGradient gradient(rect.left + 0.5, 0, rect.right - 0.5, 0);
    gradient.setColorAt(0, ToQColor(left));
    gradient.setColorAt(1, ToQColor(right));
    platform::FillInStrips(painter, rect.ToQRect(), gradient);
}

// The pen is cosmetic and antialiasing is off, and right and bottom are moved in by 1, so the
// one-pixel frame lies on the rect's outermost pixels inside it.
void CGdiScrollBar::DrawFrameRect(QPainter& painter, COLORREF colour, const WinRect& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ToQColor(colour), 0));
    painter.setBrush(Qt::NoBrush);
    const QPoint corners[5] = { QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.top),
        QPoint(rect.right - 1, rect.bottom - 1), QPoint(rect.left, rect.bottom - 1),
        QPoint(rect.left, rect.top) };
    painter.drawPolyline(corners, 5);
    painter.restore();
}

WinRect CGdiScrollBar::DeflateRectByRatio(const WinRect& rect, double ratio)
{
    return DeflateByRatio(rect, ratio);
}

// There are three routes. A target that get() still yields receives the target message. With no
// target ever set and message 0, the parent receives UM_SCROLLBAR_NOTIFY if it is an owner, and
// nothing happens otherwise. In every other case, such as a target set but gone or a message
// without a target, the bar scrolls itself by m_lineStep.
void CGdiScrollBar::Notify(int action, int position, int trackPosition)
{
    const ScrollNotifyRecord record { action, position, trackPosition };
    if (CScrollBarOwner* target = m_targetWindow.get()) {
        target->OnScrollBarNotify(m_targetMessage, record, *this);
    } else if (!m_targetWindow.IsSet() && m_targetMessage == 0) {
        if (auto* parentOwner = dynamic_cast<CScrollBarOwner*>(parentWidget()))
            parentOwner->OnScrollBarNotify(UM_SCROLLBAR_NOTIFY, record, *this);
    } else {
        DoScroll(action, m_lineStep);
    }
}

void CGdiScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // The layout is recomputed before the hit test so it matches the current size and position.
    CalcLayout();
    const ScrollBarPart part = HitTestScrollBar(m_layout, m_vertical, point);
    if (part == PART_NONE)
        return;
    m_part = part;
    m_lastMousePoint = point;
    if (part == PART_THUMB) {
        // The offset keeps the point where the thumb was grabbed under the pointer while it is
        // dragged.
        m_dragOffset = QPoint(point.x() - m_layout.thumb.left, point.y() - m_layout.thumb.top);
    } else {
        m_pressTime = m_clock();
        m_repeatTimer.start();
        // The pressed part's number is passed on as the scroll action, once right away; later
        // repeats come from OnTimer.
        Notify(part, m_scrollInfo.position, 0);
    }
    update();
}

void CGdiScrollBar::OnTimer(int timerId)
{
    if (timerId != SCROLLBAR_REPEAT_TIMER_ID || m_part == PART_NONE || m_part == PART_THUMB)
        return;
    if (m_clock() - m_pressTime < SCROLLBAR_REPEAT_DELAY_MS)
        return;
    CalcLayout();
    // A repeat is sent only while the last pointer position lies in the pressed part's repeat
    // area, so holding the button outside it pauses the repeats and moving back resumes them.
    if (RepeatArea(m_layout, m_vertical, ScrollBarPart(m_part)).Contains(m_lastMousePoint))
        Notify(m_part, m_scrollInfo.position, 0);
}

void CGdiScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button held means the release was lost; ending the press stops the
    // repeat timer.
    if (!(event->buttons() & Qt::LeftButton)) {
        if (m_part != PART_NONE)
            EndPress();
        return;
    }
    // The point is recorded even for arrow and track presses because OnTimer tests it.
    m_lastMousePoint = event->position().toPoint();
    if (m_part != PART_THUMB)
        return;
    CalcLayout();
    const int track = DragTrackPosition(
        m_layout, m_vertical, m_scrollInfo.minimum, m_scrollInfo.maximum, m_lastMousePoint, m_dragOffset);
    // Only a change is reported, and the committed position is left alone; when the bar scrolls
    // itself, DoScroll moves it to the track position.
    if (track != m_scrollInfo.trackPosition) {
        m_scrollInfo.trackPosition = track;
        Notify(SCROLL_THUMB_TRACK, m_scrollInfo.position, track);
    }
    update();
}

void CGdiScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // This has to be read before EndPress clears m_part.
    const bool draggedThumb = m_part == PART_THUMB;
    EndPress();
    if (draggedThumb) {
        // The track position goes back to the committed one, so the thumb is drawn at the position
        // that was actually taken.
        m_scrollInfo.trackPosition = m_scrollInfo.position;
        Notify(SCROLL_THUMB_END, m_scrollInfo.position, m_scrollInfo.position);
    }
}

void CGdiScrollBar::EndPress()
{
    m_repeatTimer.stop();
    m_part = PART_NONE;
    update();
}

void CGdiScrollBar::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // The vertical delta is used first and the horizontal one only when there is no vertical
    // delta.
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    event->accept();
    // Touchpads open and close a scroll with events that turn nothing.
    if (steps == 0)
        return;
    // Each event scrolls one line whatever its size: a y delta of 120 scrolls back and -240
    // scrolls forward by one line.
    Notify(steps <= 0 ? SCROLL_LINE_FORWARD : SCROLL_LINE_BACK, m_scrollInfo.position, 0);
}

void CGdiScrollBar::PaintArrow(QPainter& painter, const WinRect& rect, int arrow) const
{
    const bool pressed = m_part == arrow;
    const QImage& image = arrow == PART_ARROW1 ? m_arrow1Image : m_arrow2Image;
    const QImage& pressedImage = arrow == PART_ARROW1 ? m_arrow1PressedImage : m_arrow2PressedImage;
    const auto colour = [this](int number) { return m_colors[size_t(number - 1)]; };
    // The picture path is used when a normal picture exists, or when the arrow is pressed and has
    // a pressed picture; otherwise the arrow is drawn as a gradient with a triangle.
    if (!image.isNull() || (pressed && !pressedImage.isNull())) {
        painter.fillRect(rect.ToQRect(), ToQColor(colour(ARROW_PICTURE_BACK)));
        const QImage& source = pressed && !pressedImage.isNull() ? pressedImage : image;
        painter.drawImage(rect.ToQRect(),
            m_shownArrows[size_t(arrow)].At(source, rect.ToQRect().size(), devicePixelRatioF()));
    } else {
        FillGradientV(painter, colour(pressed ? ARROW_PRESSED_FROM : ARROW_FROM),
            colour(pressed ? ARROW_PRESSED_TO : ARROW_TO), rect);
        painter.setPen(ToQColor(colour(ARROW_TRIANGLE)));
        painter.setBrush(ToQColor(colour(ARROW_TRIANGLE)));
        painter.drawPolygon(ArrowTriangle(rect, m_vertical, arrow == PART_ARROW2));
        painter.setBrush(Qt::NoBrush);
        DrawFrameRect(painter, colour(ARROW_FRAME), rect);
    }
    const bool active = arrow == PART_ARROW1 ? m_arrow1Active : m_arrow2Active;
    // Only an enabled bar veils an inactive arrow; a disabled bar gets one veil over everything at
    // the end, so no arrow is veiled twice.
    if (isEnabled() && !active)
        platform::FillInStrips(painter, rect.ToQRect(), m_veilColor);
}

void CGdiScrollBar::paintEvent(QPaintEvent*)
{
    CalcLayout();
    QPainter painter(this);
    const auto colour = [this](int number) { return m_colors[size_t(number - 1)]; };
    // This fill stands in for the background erase that the opaque-paint attribute turns off.
    painter.fillRect(rect(), ToQColor(colour(ARROW_PICTURE_BACK)));
    PaintArrow(painter, m_layout.arrow1, PART_ARROW1);
    PaintArrow(painter, m_layout.arrow2, PART_ARROW2);

    const WinRect& track = m_layout.track;
    if (!track.IsEmpty()) {
        // The track's gradient runs along the bar, while the thumb's below runs across it.
        if (m_vertical)
            FillGradientV(painter, colour(TRACK_FROM), colour(TRACK_TO), track);
        else
            FillGradientH(painter, colour(TRACK_FROM), colour(TRACK_TO), track);
        DrawFrameRect(painter, colour(TRACK_FRAME), track);
        // The inner frame is inset by one pixel on the two sides that run along the bar.
        const WinRect inner = m_vertical
            ? WinRect { track.left + 1, track.top, track.right - 1, track.bottom }
            : WinRect { track.left, track.top + 1, track.right, track.bottom - 1 };
        DrawFrameRect(painter, colour(TRACK_INNER_FRAME), inner);
    }
    const WinRect& thumb = m_layout.thumb;
    if (!thumb.IsEmpty()) {
        const bool dragged = m_part == PART_THUMB;
        const COLORREF from = colour(dragged ? THUMB_DRAGGED_FROM : THUMB_FROM);
        const COLORREF to = colour(dragged ? THUMB_DRAGGED_TO : THUMB_TO);
        if (m_vertical)
            FillGradientH(painter, from, to, thumb);
        else
            FillGradientV(painter, from, to, thumb);
        DrawFrameRect(painter, colour(THUMB_FRAME), thumb);
    }
    if (!isEnabled())
        platform::FillInStrips(painter, rect(), m_veilColor);
}
