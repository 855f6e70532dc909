/*
 * Runs the viewer without a window: each line read from standard input either asks for a PNG of
 * the current frame or for a one-line state report, and each answer is one line on standard
 * output. Render requests queue up and are served on every tick of the viewer, once its frame is
 * ready or the request has waited kRenderWaitMs. COffscreenFrame keeps a GL context, an offscreen
 * surface and a face renderer between renders, making them on first use; each render draws into a
 * fresh framebuffer of the canvas's size and reads it back.
 */
#include "viewer/headless_output.h"

#include "viewer/lux_viewer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QSocketNotifier>
#include <QTextStream>

COffscreenFrame::COffscreenFrame() = default;

COffscreenFrame::~COffscreenFrame()
{
    // The context is made current first, so the renderer is torn down while its own context is
    // current.
    if (m_context && m_surface)
        m_context->makeCurrent(m_surface.get());
    m_renderer.reset();
}

bool COffscreenFrame::MakeCurrent(QString* error)
{
    // Context and surface are made on the first call; a failed create leaves both unset, so the
    // next render tries again.
    if (!m_context) {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!context->create()) {
            *error = QStringLiteral("no OpenGL context");
            return false;
        }
        auto surface = std::make_unique<QOffscreenSurface>();
        // The surface takes the format the context actually got, which may differ from the 3.3
        // core profile asked for.
        surface->setFormat(context->format());
        surface->create();
        m_context = std::move(context);
        m_surface = std::move(surface);
    }
    if (!m_context->makeCurrent(m_surface.get())) {
        *error = QStringLiteral("the OpenGL context cannot be made current");
        return false;
    }
    // The renderer is made only once the context is current, and is kept only if Initialize
    // succeeds, so a failed one is retried at the next render.
    if (!m_renderer) {
        auto renderer = std::make_unique<CFaceRenderer>();
        if (!renderer->Initialize()) {
            *error = renderer->LastError();
            return false;
        }
        m_renderer = std::move(renderer);
    }
    return true;
}

QImage COffscreenFrame::Render(CLuxViewer& viewer, QString* error)
{
    const QSize canvas = viewer.Canvas();
    if (canvas.isEmpty()) {
        *error = QStringLiteral("no canvas");
        return {};
    }
    if (!MakeCurrent(error))
        return {};
    // The target lives for this call only, so a canvas of a new size always gets a buffer that
    // matches it.
    QOpenGLFramebufferObject target(canvas, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!target.isValid() || !target.bind()) {
        *error = QStringLiteral("no frame buffer of %1 x %2").arg(canvas.width()).arg(canvas.height());
        return {};
    }
    const QRectF whole(QPointF(0, 0), QSizeF(canvas));
    viewer.Draw(*m_renderer, canvas, whole);
    // The guide is painted with QPainter over the GL-drawn faces, into the same bound framebuffer.
    if (viewer.IsGuideOn()) {
        QOpenGLPaintDevice device(canvas);
        QPainter painter(&device);
        PaintGuide(painter, viewer.GuideFaces(), canvas, whole);
    }
    // Read back while still bound; RGB32 drops the alpha channel.
    QImage image = target.toImage().convertToFormat(QImage::Format_RGB32);
    target.release();
    return image;
}

CHeadlessOutput::CHeadlessOutput(CLuxViewer& viewer, const QRect& rect)
    : m_viewer(viewer)
    , m_rect(rect)
{
    // Descriptor 0 is standard input; if it cannot be opened, no notifier is made and no command
    // is ever read.
    if (m_input.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_inputNotifier = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        connect(m_inputNotifier.get(), &QSocketNotifier::activated, this, &CHeadlessOutput::ReadInput);
    }
    connect(&m_viewer, &CLuxViewer::Ticked, this, &CHeadlessOutput::ServeRenders);
}

CHeadlessOutput::~CHeadlessOutput() = default;

void CHeadlessOutput::SetScreen(bool on, int viewerMode)
{
    m_screenOn = on;
    m_viewerMode = viewerMode;
}

void CHeadlessOutput::ReadInput()
{
    // One byte per notice: a read of more would wait for the rest of a line not yet written.
    char byte = 0;
    // A read of zero or less (end of input or an error) switches the notifier off, so a closed
    // input does not fire again.
    const qint64 got = m_input.read(&byte, 1);
    if (got <= 0) {
        m_inputNotifier->setEnabled(false);
        return;
    }
    if (byte != '\n') {
        // Bytes past 4096 are dropped, but the line still ends and runs at its newline.
        if (m_partLine.size() < 4096)
            m_partLine.append(byte);
        return;
    }
    const QByteArray line = std::exchange(m_partLine, {});
    RunLine(line.trimmed());
}

void CHeadlessOutput::RunLine(const QByteArray& line)
{
    // "render " is seven bytes, so "render /tmp/a.png" queues "/tmp/a.png"; the wait is timed from
    // this moment.
    if (line.startsWith("render ")) {
        RenderRequest request { QString::fromUtf8(line.mid(7)).trimmed(), {} };
        request.waiting.start();
        m_renders.push_back(std::move(request));
        return;
    }
    if (line == "state") {
        const CPlayClock& clock = m_viewer.Clock();
        // The last guide face marked selected wins; 0 when none is.
        int32_t selected = 0;
        for (const GuideFace& face : m_viewer.GuideFaces()) {
            if (face.selected)
                selected = face.faceNo;
        }
        Answer(
            QStringLiteral("state screen=%1 mode=%2 guide=%3 loop=%4 playing=%5 time=%6 faces=%7 selected=%8 "
                           "ready=%9 ahead=%10")
                .arg(m_screenOn ? 1 : 0)
                .arg(m_viewerMode)
                .arg(m_viewer.IsGuideOn() ? 1 : 0)
                .arg(clock.Loop() ? 1 : 0)
                .arg(clock.IsPlaying() ? 1 : 0)
                .arg(clock.Time())
                .arg(m_viewer.Scene().Faces().size())
                .arg(selected)
                .arg(m_viewer.IsFrameReady() ? 1 : 0)
                .arg(m_viewer.ArePicturesReadAhead() ? 1 : 0));
        return;
    }
    // A blank line gets no answer.
    if (!line.isEmpty())
        Answer(QStringLiteral("unknown %1").arg(QString::fromUtf8(line)));
}

void CHeadlessOutput::ServeRenders()
{
    // Requests are served in order; the first one not yet due stops the loop, so the ones behind
    // it wait too.
    while (!m_renders.empty()) {
        RenderRequest& request = m_renders.front();
        // A request renders once the frame is ready, or after kRenderWaitMs with whatever the
        // viewer shows then.
        if (!m_viewer.IsFrameReady() && request.waiting.elapsed() < kRenderWaitMs)
            return;
        QString error;
        const QImage image = m_frame.Render(m_viewer, &error);
        if (image.isNull())
            Answer(QStringLiteral("failed %1: %2").arg(request.path, error));
        else if (!image.save(request.path, "PNG"))
            Answer(QStringLiteral("failed %1: the file cannot be written").arg(request.path));
        else
            Answer(QStringLiteral("rendered %1").arg(request.path));
        // Popped once answered, failed or not, so a failing path is answered once and not retried.
        m_renders.pop_front();
    }
}

void CHeadlessOutput::Answer(const QString& line)
{
    QTextStream out(stdout);
    // endl flushes, so the reader sees each answer at once.
    out << line << Qt::endl;
}
