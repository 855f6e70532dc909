// A picture is uploaded ahead of the face that will show it, a piece per output frame, so that
// the frame of its start uploads nothing. Drawn in this process with OpenGL (run in a virtual
// display).
#include "tests/fixtures/large_pictures.h"
#include "tests/viewer/offscreen_gl.h"
#include "viewer/face_renderer.h"

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr QSize kCanvas(256, 128);

VideoFramePtr QuadrantPicture(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QRect part((quadrant % 2) * size.width() / 2, (quadrant / 2) * size.height() / 2,
            size.width() / 2, size.height() / 2);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x)
                image.setPixelColor(x, y, large_pictures::kQuadrants[size_t(quadrant)]);
        }
    }
    return CVideoFrame::FromImage(image);
}

FaceLayer WholeCanvas(VideoFramePtr picture)
{
    FaceLayer layer;
    layer.faceNo = 1;
    layer.quad = QPolygonF({ QPointF(0, 0), QPointF(kCanvas.width(), 0),
        QPointF(kCanvas.width(), kCanvas.height()), QPointF(0, kCanvas.height()) });
    layer.frame = std::move(picture);
    layer.aspect = 2.0;
    return layer;
}

TEST(PreparedPictures, APictureUploadedAheadIsShownWithoutAnUploadAtItsStart)
{
    COffscreenGl gl;
    ASSERT_TRUE(gl.MakeCurrent());
    {
        QOpenGLFramebufferObject target(kCanvas);
        ASSERT_TRUE(target.bind());
        CFaceRenderer renderer;
        ASSERT_TRUE(renderer.Initialize());
        const QRectF whole(QPointF(0, 0), QSizeF(kCanvas));

        // A face shows one picture while the next (4096 x 3072, 48 MB) is uploaded ahead, no
        // more than a piece a frame.
        const VideoFramePtr now = QuadrantPicture(QSize(64, 32));
        const VideoFramePtr next = QuadrantPicture(QSize(4096, 3072));
        const int64_t nextBytes = int64_t(4096) * 3072 * 4;
        int64_t ahead = 0;
        int frames = 0;
        while (ahead < nextBytes && frames < 100) {
            renderer.Render({ WholeCanvas(now) }, kCanvas, kCanvas, whole);
            renderer.PrepareAhead({ next });
            EXPECT_LE(renderer.UploadedAhead(), CFaceRenderer::kPrepareBytesPerCall);
            ahead += renderer.UploadedAhead();
            ++frames;
        }
        EXPECT_EQ(ahead, nextBytes);
        EXPECT_GT(frames, 1) << "in pieces";
        // Its start: the face takes the texture as it stands.
        renderer.Render({ WholeCanvas(next) }, kCanvas, kCanvas, whole);
        EXPECT_EQ(renderer.UploadedInRender(), 0);
        EXPECT_TRUE(large_pictures::ShowsQuadrants(target.toImage()));
        // Not prepared, the picture is uploaded by the frame that shows it.
        const VideoFramePtr unprepared = QuadrantPicture(QSize(1024, 768));
        renderer.Render({ WholeCanvas(unprepared) }, kCanvas, kCanvas, whole);
        EXPECT_EQ(renderer.UploadedInRender(), int64_t(1024) * 768 * 4);
        EXPECT_TRUE(large_pictures::ShowsQuadrants(target.toImage()));
        target.release();
    }
    gl.DoneCurrent();
}

} // namespace
