/*
 * Wraps a decoded AVFrame as a CVideoFrame to draw. A format that PlanarYuvBitDepth gives a depth
 * for keeps its own planes: luma at full size, both chroma planes at the size the pixel format's
 * chroma shifts give. The AVFrame stays alive until the last holder of the picture lets it go. Any
 * other format is converted into a new RGBA QImage, which then owns the texels.
 */
#include "viewer/decoded_frame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <QImage>

namespace {

// Deleter for the unique_ptr that holds the frame until it is handed on or dropped.
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// Of the file's matrices only BT.601 and BT.2020 keep their own; any other is drawn as BT.709.
CVideoFrame::Matrix ShaderMatrix(FrameColour::Matrix matrix)
{
    switch (matrix) {
    case FrameColour::Matrix::Bt601:
        return CVideoFrame::Matrix::Bt601;
    case FrameColour::Matrix::Bt2020:
        return CVideoFrame::Matrix::Bt2020;
    default:
        return CVideoFrame::Matrix::Bt709;
    }
}

} // namespace

std::shared_ptr<CVideoFrame> WrapDecodedFrame(AVFrame* decoded, AVCodecID codec, CFrameToRgb& converter)
{
    // Taken over before the checks, so a rejected frame, or one converted to RGBA below, is freed
    // when this returns; a null pointer is simply held and not freed.
    std::unique_ptr<AVFrame, FrameDeleter> owned(decoded);
    if (!decoded || decoded->width <= 0 || decoded->height <= 0)
        return nullptr;
    auto frame = std::make_shared<CVideoFrame>();
    const FrameColour colour = ColourOf(*decoded, codec);
    const AVPixelFormat format = AVPixelFormat(decoded->format);
    // A non-zero depth sends the frame down the planar path; zero means it is converted.
    if (const int depth = PlanarYuvBitDepth(format)) {
        const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
        frame->format = CVideoFrame::Format::Yuv;
        frame->matrix = ShaderMatrix(colour.matrix);
        frame->fullRange = colour.fullRange;
        frame->bitDepth = depth;
        frame->chromaX = colour.chromaX;
        frame->chromaY = colour.chromaY;
        // Chroma sizes round up: a 1921-wide frame with a chroma shift of 1 has chroma planes
        // (1921 + 1) >> 1 = 961 wide, so the last odd column keeps its sample.
        const int chromaWidth = AV_CEIL_RSHIFT(decoded->width, description->log2_chroma_w);
        const int chromaHeight = AV_CEIL_RSHIFT(decoded->height, description->log2_chroma_h);
        frame->planes[0] = { decoded->data[0], decoded->linesize[0], decoded->width, decoded->height };
        frame->planes[1] = { decoded->data[1], decoded->linesize[1], chromaWidth, chromaHeight };
        frame->planes[2] = { decoded->data[2], decoded->linesize[2], chromaWidth, chromaHeight };
        // The planes point into the AVFrame's buffers, so owner keeps it alive as long as any copy
        // of the picture exists, and frees it with av_frame_free.
        frame->owner = std::shared_ptr<const void>(owned.release(), [](const void* held) {
            AVFrame* freed = static_cast<AVFrame*>(const_cast<void*>(held));
            av_frame_free(&freed);
        });
        return frame;
    }
    // A null image (allocation failed) or a failed conversion gives nothing.
    auto image = std::make_shared<QImage>(decoded->width, decoded->height, QImage::Format_RGBA8888);
    if (image->isNull()
        || !converter.Convert(*decoded, colour, AV_PIX_FMT_RGBA, decoded->width, decoded->height,
            image->bits(), int(image->bytesPerLine())))
        return nullptr;
    frame->format = CVideoFrame::Format::Rgba;
    frame->planes[0] = { image->constBits(), int(image->bytesPerLine()), image->width(), image->height() };
    // The image owns the texels plane 0 points at, so the AVFrame itself is freed on return.
    frame->owner = image;
    return frame;
}
