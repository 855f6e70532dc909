// A picture is uploaded ahead of the face that will show it, a piece per output frame, so that
// the frame of its start uploads nothing. Drawn in this process with OpenGL (run in a virtual
// display).
#include "tests/fixtures/large_pictures.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/offscreen_gl.h"
#include "tests/viewer/show_project.h"
#include "viewer/face_renderer.h"
#include "viewer/play_clock.h"
#include "viewer/show_media.h"
#include "viewer/viewer_scene.h"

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
    return CVideoFrame::FromImage(image, true);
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

TEST(PreparedPictures, APictureOnSeveralFacesIsUploadedOnceBeforeItsStart)
{
    // A photo of 48 megapixels on face 1, LINK items of it on faces 2 to 4, and the same photo as
    // an item of its own on face 5, all starting at 2 s; the faces of one size.
    using Item = tagTL_FACE_ITEM_DATA;
    CTempFolder temp;
    CShowProject project(temp);
    const QString photo = temp.FilePath(QStringLiteral("48mp.jpg"));
    ASSERT_TRUE(large_pictures::WriteJpeg(photo, QSize(8000, 6000)));
    for (int32_t faceNo = 1; faceNo <= 5; ++faceNo) {
        const int x = (faceNo - 1) % 3 * 600;
        const int y = (faceNo - 1) / 3 * 500;
        ASSERT_TRUE(project.AddFace(
            faceNo, QPolygon({ { x, y }, { x + 600, y }, { x + 600, y + 450 }, { x, y + 450 } })));
        Item item = CShowProject::Item(faceNo, 200, 300,
            faceNo == 1 || faceNo == 5 ? Item::MODE_IMAGE : Item::MODE_LINK,
            faceNo == 1 || faceNo == 5 ? photo : QString());
        item.LinkFaceNo = item.Mode == Item::MODE_LINK ? 1 : 0;
        ASSERT_TRUE(project.SetItem(item));
    }
    CViewerScene scene;
    ASSERT_TRUE(scene.Load(project.ProjectXmlPath(), project.WorkFolder()));
    COffscreenGl gl;
    ASSERT_TRUE(gl.MakeCurrent());
    {
        const QSize canvas(1800, 1000);
        QOpenGLFramebufferObject target(canvas);
        ASSERT_TRUE(target.bind());
        CFaceRenderer renderer;
        ASSERT_TRUE(renderer.Initialize());
        const QRectF whole(QPointF(0, 0), QSizeF(canvas));
        CShowMedia media;
        CPlayClock clock;
        clock.SetRange(0, 6000);
        clock.SeekUs(1'000'000);
        // A second before the start: read, then uploaded a piece a frame.
        std::vector<CShowMedia::PictureAhead> ahead;
        ASSERT_TRUE(CEditorSide::WaitUntil(
            [&] {
                media.Update(scene, clock);
                ahead = media.PicturesAhead(scene, clock);
                return ahead.size() == 5;
            },
            20000));
        for (const CShowMedia::PictureAhead& picture : ahead)
            EXPECT_EQ(picture.frame->serial, ahead.front().frame->serial)
                << "face " << picture.faceNo << ": the same frame";
        const VideoFramePtr frame = ahead.front().frame;
        int64_t uploaded = 0;
        for (int frames = 0; frames < 200 && !renderer.HasUploaded(frame->serial); ++frames) {
            std::vector<VideoFramePtr> pictures;
            for (const CShowMedia::PictureAhead& picture : ahead)
                pictures.push_back(picture.frame);
            renderer.PrepareAhead(pictures);
            uploaded += renderer.UploadedAhead();
        }
        ASSERT_TRUE(renderer.HasUploaded(frame->serial));
        EXPECT_EQ(uploaded, int64_t(frame->width) * frame->height * 4) << "uploaded once";
        // Its start: every face takes the one texture.
        const int64_t startUs = 2'000'000;
        media.Update(scene, startUs, false);
        const std::vector<FaceLayer> layers = media.Layers(scene, startUs);
        ASSERT_EQ(layers.size(), 5u);
        renderer.Render(layers, canvas, canvas, whole);
        EXPECT_EQ(renderer.UploadedInRender(), 0);
        EXPECT_EQ(renderer.PictureTextureCount(), 1u);
        const QImage shown = target.toImage();
        for (const FaceLayer& layer : layers)
            EXPECT_TRUE(large_pictures::ShowsQuadrants(shown.copy(layer.quad.boundingRect().toRect())))
                << "face " << layer.faceNo;
        // The faces let go of it one by one; the texture goes with the last.
        renderer.ReleaseUnused({ layers[0] });
        EXPECT_EQ(renderer.PictureTextureCount(), 1u);
        renderer.ReleaseUnused({});
        renderer.PrepareAhead({});
        EXPECT_EQ(renderer.PictureTextureCount(), 0u);
        target.release();
    }
    gl.DoneCurrent();
}

} // namespace
