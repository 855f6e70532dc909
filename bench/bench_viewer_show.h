#pragma once

#include "project/face_data.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

// What the viewer's benchmarks share: the four faces of a 1920 x 1080 show, each about a quarter
// of it, in perspective.
inline tagTL_FACE_DATA ShowFace(int32_t no)
{
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = no;
    face.Status = 1;
    const int x = (no - 1) % 2 * 960;
    const int y = (no - 1) / 2 * 540;
    face.X = { x + 10, x + 950, x + 930, x + 30 };
    face.Y = { y + 20, y + 5, y + 530, y + 520 };
    return face;
}

// An OpenGL 3.3 core context made current on the off-screen surface; false without one.
inline bool MakeContextCurrent(QOpenGLContext& context, QOffscreenSurface& surface)
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    context.setFormat(format);
    surface.setFormat(format);
    surface.create();
    return context.create() && context.makeCurrent(&surface);
}
