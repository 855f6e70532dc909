/*
 * Implements the picture view: a picture comes in through LoadImageFile, SetReadPicture, SetImage
 * or a direct write to m_picture, and RefitPicture turns it into a fit inside the frame plus a
 * scaled copy for painting. EnsureFitted repeats that lazily whenever m_picture's cacheKey differs
 * from the one last fitted. A left press starts a corner or move drag, each move changes m_corners
 * through DragTo and reports UM_IMAGE_SELECTION_DRAG, and a release or a move without the button
 * runs EndDrag, which reports UM_IMAGE_SELECTION_END. Painting draws the background, the frame,
 * the filtered and masked picture, then the outline, the handles and, in mask mode 1, an ellipse.
 */
#include "controls/gdi_image.h"

#include "controls/control_messages.h"
#include "platform/picture_reader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

using namespace controls;

namespace {

const QColor kHandleColour(255, 223, 125);
const QColor kHandleBorderColour(255, 255, 255);
const QColor kOutlineWhite(255, 255, 255);
const QColor kOutlineAmber(247, 187, 4);

// Returns the first URL that is a local file and skips any other kind; an empty result means
// nothing usable, and both dragEnterEvent and dropEvent take that as a refusal.
QString FirstDroppedFile(const QMimeData* data)
{
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

} // namespace

CGdiImage::CGdiImage(QWidget* parent)
    : QWidget(parent)
{
    // Without this Qt never calls dragEnterEvent or dropEvent.
    setAcceptDrops(true);
    // Moves without a held button must arrive too: they end a drag whose release went elsewhere.
    setMouseTracking(true);
    // The frame is computed from the initial size so that the view has a frame before Create or a
    // first resize.
    m_frame = CalcImageFrame(width(), height());
}

// The order matters: the geometry is set before the frame is computed from it, and the picture is
// refitted before show so the first paint uses the new frame.
void CGdiImage::Create(const QRect& rect, QWidget* parent)
{
    setParent(parent);
    setGeometry(rect);
    m_frame = CalcImageFrame(rect.width(), rect.height());
    RefitPicture();
    show();
}

// The key is stored first so EnsureFitted does not refit again. The fit uses PictureSize, the
// file's size for a picture read scaled, so selections are counted in file pixels while the scaled
// copy is made from m_picture. The copy is ARGB32 because ShownPicture edits it as QRgb words. The
// cached mask is dropped because the fit area it was cut for may have moved.
void CGdiImage::RefitPicture() const
{
    m_fittedKey = m_picture.cacheKey();
    const QSize size = PictureSize();
    m_fit = size.isEmpty() ? PictureFit {} : CalcPictureFit(m_frame, size.width(), size.height());
    m_scaledPicture = m_fit.HasPicture()
        ? m_picture
              .scaled(m_fit.shownWidth, m_fit.shownHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32)
        : QImage();
    m_scaledMask = QImage();
}

// m_fileSize applies only while m_picture is still the image SetReadPicture stored, which the
// matching cacheKey shows. For example, a 4000 x 3000 file read at 800 x 600 gives 4000 x 3000;
// any other picture gives its own size.
QSize CGdiImage::PictureSize() const
{
    if (m_picture.isNull())
        return {};
    return m_picture.cacheKey() == m_fileSizeKey ? m_fileSize : m_picture.size();
}

void CGdiImage::LoadImageFile(const QString& path)
{
    SetReadPicture(platform::ReadScaledPicture(path, ReadSize(), platform::PictureFit::Inside));
}

QSize CGdiImage::ReadSize() const
{
    // The 1-pixel floor keeps the bound from being zero for an empty frame. Scaling by the device
    // pixel ratio reads at physical pixels: a 320 x 180 frame at ratio 1.5 gives 480 x 270.
    return (QSizeF(std::max(m_frame.Width(), 1), std::max(m_frame.Height(), 1)) * devicePixelRatioF())
        .toSize();
}

void CGdiImage::SetReadPicture(const platform::ScaledPicture& read)
{
    m_picture = read.picture;
    m_fileSize = read.fullSize;
    // This key lets PictureSize tell that m_fileSize still belongs to the current picture.
    m_fileSizeKey = m_picture.cacheKey();
    RefitPicture();
    update();
}

void CGdiImage::SetImage(const QImage& image)
{
    // The deep copy gets a new cacheKey, so an earlier file size stops applying, and later changes
    // to the caller's image do not reach the view.
    m_picture = image.copy();
    RefitPicture();
    update();
}

void CGdiImage::LoadMaskImage(const QString& path)
{
    m_maskImage = platform::ReadScaledPicture(path, ReadSize(), platform::PictureFit::Inside).picture;
    // Clearing the scaled mask makes the next ShownPicture scale the new mask.
    m_scaledMask = QImage();
}

void CGdiImage::ResetSelection()
{
    if (!HasPicture())
        return;
    const WinRect& area = m_fit.area;
    // Corners run clockwise from the top left; the press test and the painting take corners 0 and
    // 2 as the opposite ends of the selection.
    m_corners = { QPoint(area.left, area.top), QPoint(area.right, area.top), QPoint(area.right, area.bottom),
        QPoint(area.left, area.bottom) };
    update();
}

void CGdiImage::SetSelection(int x, int y, int width, int height)
{
    if (!HasPicture())
        return;
    m_corners = SelectionFromImage(m_fit, m_frame, x, y, width, height);
    update();
}

void CGdiImage::SetSelectionSize(int width, int height)
{
    if (!HasPicture())
        return;
    m_corners = SizedSelection(m_corners[0], QSize(width, height), m_fit.area);
    update();
}

QPoint CGdiImage::GetSelectionPos() const
{
    return HasPicture() ? SelectionPosInImage(m_fit, m_frame, m_corners) : QPoint(0, 0);
}

QSize CGdiImage::GetSelectionSize() const
{
    return HasPicture() ? SelectionSizeInImage(m_fit, m_corners) : QSize(0, 0);
}

void CGdiImage::resizeEvent(QResizeEvent*)
{
    m_frame = CalcImageFrame(width(), height());
    RefitPicture();
}

void CGdiImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !HasPicture())
        return;
    // A drag still open here lost its release: it ends where it was, and this press counts.
    if (m_dragMode != DragNone)
        EndDrag();
    const QPoint point = event->position().toPoint();
    // Handles are tested before the selection body, so a press on a handle that lies inside the
    // selection resizes it. Where handles overlap, the lowest corner number wins.
    for (int corner = 0; corner < 4; ++corner) {
        if (HandleRect(m_corners[corner]).Contains(point)) {
            m_dragMode = DragCorner;
            m_dragCorner = corner;
            return;
        }
    }
    const WinRect selection { m_corners[0].x(), m_corners[0].y(), m_corners[2].x(), m_corners[2].y() };
    if (selection.Contains(point)) {
        m_dragMode = DragMove;
        // A move is computed from the press point and the saved corners, not step by step, so a
        // selection stopped at the picture's edge follows the pointer again as soon as the pointer
        // comes back.
        m_dragStart = point;
        m_savedCorners = m_corners;
    }
}

void CGdiImage::DragTo(QPoint point)
{
    if (m_dragMode == DragCorner) {
        m_corners[m_dragCorner] = LimitCorner(m_corners, m_dragCorner, point);
        FitCorner(m_corners, m_dragCorner, m_fit.area);
    } else if (m_dragMode == DragMove) {
        m_corners = MoveSelection(m_savedCorners, point - m_dragStart, m_fit.area);
    }
}

void CGdiImage::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragMode == DragNone)
        return;
    // The release went elsewhere (a window opened meanwhile, say): the drag ends where it was.
    if (!(event->buttons() & Qt::LeftButton)) {
        EndDrag();
        return;
    }
    // Comparing with the old corners avoids a repaint and a report when the move changed nothing.
    // The repaint is immediate so the selection is drawn before the owner handles the report.
    const SelectionCorners before = m_corners;
    DragTo(event->position().toPoint());
    if (m_corners == before)
        return;
    repaint();
    Report(UM_IMAGE_SELECTION_DRAG);
}

void CGdiImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragMode == DragNone)
        return;
    // The release point is applied first so the final selection includes the last movement.
    DragTo(event->position().toPoint());
    EndDrag();
}

void CGdiImage::EndDrag()
{
    m_dragMode = DragNone;
    m_dragCorner = -1;
    repaint();
    Report(UM_IMAGE_SELECTION_END);
}

CImageSelectionOwner* CGdiImage::Owner() const
{
    // An explicit owner wins; otherwise the parent is used if it is an owner, and with neither,
    // Report does nothing.
    return m_owner ? m_owner : dynamic_cast<CImageSelectionOwner*>(parentWidget());
}

void CGdiImage::Report(unsigned message)
{
    CImageSelectionOwner* owner = Owner();
    if (owner)
        owner->OnImageSelection(message, GDI_IMAGE_CONTROL_ID, GetSelectionSize());
}

void CGdiImage::dragEnterEvent(QDragEnterEvent* event)
{
    if (!FirstDroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CGdiImage::dropEvent(QDropEvent* event)
{
    const QString path = FirstDroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    CImageSelectionOwner* owner = Owner();
    // The owner decides first; when there is no owner or it declines, the view reads the file
    // itself on this thread.
    if (!owner || !owner->OnImageFileDropped(path))
        LoadImageFile(path);
    event->acceptProposedAction();
}

QImage CGdiImage::ShownPicture() const
{
    // Writing through scanLine detaches this shared copy, so m_scaledPicture itself stays
    // unfiltered and the filter is applied again on each call.
    QImage shown = m_scaledPicture;
    if (m_filterOn && m_filterMode > 0) {
        for (int y = 0; y < shown.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                line[x] = FilterPixel(m_filterMode, line[x]);
        }
    }
    if (m_maskMode == 2 && m_showMask && !m_maskImage.isNull()) {
        // The mask's alpha cuts the picture inside the selection; the part of the selection
        // that lies outside the picture is dropped.
        const QRect selection(m_corners[0] - QPoint(m_fit.area.left, m_fit.area.top),
            QSize(m_corners[2].x() - m_corners[0].x(), m_corners[2].y() - m_corners[0].y()));
        const QRect target = selection.intersected(shown.rect());
        if (!selection.isEmpty() && !target.isEmpty()) {
            // The mask is scaled again only when the selection's size or the mask image has
            // changed.
            if (m_scaledMask.size() != selection.size() || m_scaledMaskKey != m_maskImage.cacheKey()) {
                m_scaledMaskKey = m_maskImage.cacheKey();
                m_scaledMask
                    = m_maskImage.scaled(selection.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
            }
            // QRect's right and bottom are inclusive, hence the <= loops. The mask is indexed from
            // the selection's origin, so the columns cut off by the intersection are skipped while
            // the rest stays aligned.
            for (int y = target.top(); y <= target.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
                const auto* mask
                    = reinterpret_cast<const QRgb*>(m_scaledMask.constScanLine(y - selection.top()));
                for (int x = target.left(); x <= target.right(); ++x) {
                    const QRgb pixel = line[x];
                    // Only the alpha is replaced; the picture's colour channels are kept.
                    line[x]
                        = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(mask[x - selection.left()]));
                }
            }
        }
    }
    return shown;
}

void CGdiImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_backColor));
    painter.fillRect(m_frame.ToQRect(), ToQColor(m_frameColor));
    // An empty view has nothing to select: no outline and no handles.
    if (!HasPicture())
        return;
    painter.save();
    // The clip keeps the picture inside the fit area.
    painter.setClipRect(m_fit.area.ToQRect());
    painter.drawImage(QPoint(m_fit.area.left, m_fit.area.top), ShownPicture());
    painter.restore();
    // QRect built from two points includes both of them, so subtracting 1 treats corner 2 as an
    // exclusive edge: corners (10, 10) and (110, 60) give an outline 100 x 50.
    const QRect selection(m_corners[0], m_corners[2] - QPoint(1, 1));
    for (const QColor& colour : { kOutlineWhite, kOutlineAmber }) {
        painter.setPen(QPen(colour, 3));
        painter.drawRect(selection);
    }
    for (const QPoint& corner : m_corners) {
        const WinRect handle = HandleRect(corner);
        // The border is filled one pixel larger on each side first, so the handle colour is left
        // framed by it.
        painter.fillRect(handle.ToQRect().adjusted(-1, -1, 1, 1), kHandleBorderColour);
        painter.fillRect(handle.ToQRect(), kHandleColour);
    }
    if (m_maskMode == 1) {
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QColor& colour : { kOutlineWhite, kOutlineAmber }) {
            painter.setPen(QPen(colour, 3));
            painter.drawEllipse(selection);
        }
    }
}
