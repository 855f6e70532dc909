#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>

// An OpenGL 3.3 core context on an off-screen surface, for renderers drawn in the test's own
// process (which runs in a virtual display: the offscreen platform has no OpenGL).
class COffscreenGl {
public:
    // Makes the context (the first time) and makes it current; false when there is none.
    bool MakeCurrent()
    {
        if (!m_context.isValid()) {
            QSurfaceFormat format;
            format.setVersion(3, 3);
            format.setProfile(QSurfaceFormat::CoreProfile);
            m_context.setFormat(format);
            if (!m_context.create())
                return false;
            m_surface.setFormat(m_context.format());
            m_surface.create();
        }
        return m_context.makeCurrent(&m_surface);
    }
    void DoneCurrent() { m_context.doneCurrent(); }

private:
    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
};
