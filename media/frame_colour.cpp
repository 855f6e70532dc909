#include "media/frame_colour.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

bool IsFullRange(const AVFrame& frame);

FrameColour::Matrix MatrixOf(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_SMPTE240M:
        return FrameColour::Matrix::Bt709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return FrameColour::Matrix::Bt601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return FrameColour::Matrix::Bt2020;
    default:
        // Unmarked: full range (JPEG's) is BT.601 whatever the size, as JFIF has it and ffmpeg
        // reads it; otherwise high definition is taken as BT.709, anything smaller as BT.601.
        if (IsFullRange(frame))
            return FrameColour::Matrix::Bt601;
        return frame.width >= 1280 ? FrameColour::Matrix::Bt709 : FrameColour::Matrix::Bt601;
    }
}

bool IsFullRange(const AVFrame& frame)
{
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

// Whether chroma the file gives no siting for lies on the even luma columns: for the codecs
// that store it so (H.264, HEVC, VP9, AV1, MPEG-4, MPEG-2), and for 4:2:2 of every codec but
// JPEG's (ProRes, DNxHD and DNxHR, v210, 2vuy), whose chroma is co-sited with the left luma
// sample as BT.601 and BT.709 sample it. JPEG's own is centred (JFIF), and so is 4:2:0 of the
// other codecs.
bool StoresChromaLeft(AVCodecID codec, int shiftX, int shiftY)
{
    if (shiftX == 1 && shiftY == 0 && codec != AV_CODEC_ID_MJPEG)
        return true;
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG2VIDEO:
        return true;
    default:
        return false;
    }
}

int SwsMatrix(FrameColour::Matrix matrix)
{
    switch (matrix) {
    case FrameColour::Matrix::Bt601:
        return SWS_CS_ITU601;
    case FrameColour::Matrix::Bt2020:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU709;
    }
}

} // namespace

FrameColour ColourOf(const AVFrame& frame, AVCodecID codec)
{
    FrameColour colour;
    colour.matrix = MatrixOf(frame);
    colour.fullRange = IsFullRange(frame);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const int shiftX = description ? description->log2_chroma_w : 0;
    const int shiftY = description ? description->log2_chroma_h : 0;
    AVChromaLocation location = frame.chroma_location;
    if (location == AVCHROMA_LOC_UNSPECIFIED)
        location = StoresChromaLeft(codec, shiftX, shiftY) ? AVCHROMA_LOC_LEFT : AVCHROMA_LOC_CENTER;
    const bool left = location == AVCHROMA_LOC_LEFT || location == AVCHROMA_LOC_TOPLEFT
        || location == AVCHROMA_LOC_BOTTOMLEFT;
    colour.chromaX = left ? 0 : (128 << shiftX) - 128;
    if (location == AVCHROMA_LOC_TOPLEFT || location == AVCHROMA_LOC_TOP)
        colour.chromaY = 0;
    else if (location == AVCHROMA_LOC_BOTTOMLEFT || location == AVCHROMA_LOC_BOTTOM)
        colour.chromaY = (256 << shiftY) - 256;
    else
        colour.chromaY = (128 << shiftY) - 128;
    return colour;
}

int PlanarYuvBitDepth(AVPixelFormat format)
{
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    if (!description || description->nb_components != 3)
        return 0;
    const uint64_t refused = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL
        | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT;
    if (!(description->flags & AV_PIX_FMT_FLAG_PLANAR) || (description->flags & refused))
        return 0;
    const int depth = description->comp[0].depth;
    if (depth < 8 || depth > 16)
        return 0;
    const int bytes = depth > 8 ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& component = description->comp[i];
        if (component.plane != i || component.step != bytes || component.offset != 0 || component.shift != 0
            || component.depth != depth)
            return 0;
    }
    return depth;
}

CFrameToRgb::~CFrameToRgb()
{
    sws_freeContext(m_context);
}

bool CFrameToRgb::Convert(const AVFrame& frame,
    const FrameColour& colour,
    AVPixelFormat target,
    int width,
    int height,
    uint8_t* data,
    int stride)
{
    const Key key { frame.format, frame.width, frame.height, int(target), width, height, colour };
    if (!m_context || !(key == m_key)) {
        sws_freeContext(m_context);
        m_context = sws_alloc_context();
        if (!m_context)
            return false;
        // Bilinear chroma over the whole width (the plain conversion repeats each chroma sample),
        // from where the siting puts the samples, rounded accurately.
        const int64_t flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
        av_opt_set_int(m_context, "srcw", frame.width, 0);
        av_opt_set_int(m_context, "srch", frame.height, 0);
        av_opt_set_int(m_context, "src_format", frame.format, 0);
        av_opt_set_int(m_context, "dstw", width, 0);
        av_opt_set_int(m_context, "dsth", height, 0);
        av_opt_set_int(m_context, "dst_format", target, 0);
        av_opt_set_int(m_context, "sws_flags", flags, 0);
        av_opt_set_int(m_context, "src_range", colour.fullRange ? 1 : 0, 0);
        av_opt_set_int(m_context, "dst_range", 1, 0);
        av_opt_set_int(m_context, "src_h_chr_pos", colour.chromaX, 0);
        av_opt_set_int(m_context, "src_v_chr_pos", colour.chromaY, 0);
        if (sws_init_context(m_context, nullptr, nullptr) < 0) {
            sws_freeContext(m_context);
            m_context = nullptr;
            return false;
        }
        // The matrix (a layout without one, RGB, takes none and refuses it harmlessly).
        const int* coefficients = sws_getCoefficients(SwsMatrix(colour.matrix));
        sws_setColorspaceDetails(m_context, coefficients, colour.fullRange ? 1 : 0,
            sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        m_key = key;
    }
    uint8_t* planes[4] = { data, nullptr, nullptr, nullptr };
    const int strides[4] = { stride, 0, 0, 0 };
    return sws_scale(m_context, frame.data, frame.linesize, 0, frame.height, planes, strides) == height;
}
