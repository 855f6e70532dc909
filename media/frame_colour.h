#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// How a decoded frame's Y'CbCr becomes RGB: the matrix, the range and the chroma siting the file
// gives, and for what it does not give, what files of its kind hold: BT.601 for full range (JPEG's)
// and otherwise BT.709 from 1280 pixels wide and BT.601 below, limited range, and left-sited
// chroma for the codecs that store it so (H.264, HEVC, VP9, AV1, MPEG-4 and MPEG-2) and for 4:2:2
// but JPEG's (co-sited, as BT.601 and BT.709 sample it), centre-sited for the others.
struct FrameColour {
    enum class Matrix { Bt601, Bt709, Bt2020 };

    Matrix matrix = Matrix::Bt709;
    bool fullRange = false;
    // Where the first chroma sample lies from the first luma sample, in 1/256 of a luma pixel
    // (as swscale counts): 0 co-sited, 128 halfway to the second for chroma of half the width.
    int chromaX = 0;
    int chromaY = 0;

    bool operator==(const FrameColour&) const = default;
};

FrameColour ColourOf(const AVFrame& frame, AVCodecID codec);

// Bits per sample when the frame's layout is planar Y'CbCr with one plane per component, no
// alpha, samples of 8 bits or of 9 to 16 bits in little-endian 16-bit words (the layouts a
// shader reads as textures); 0 for any other layout.
int PlanarYuvBitDepth(AVPixelFormat format);

// Turns decoded frames of any layout into packed RGB of a given size, with the frame's own
// colour (chroma interpolated where the siting puts it, not point-sampled). Keeps its converter
// for the next frame of the same kind.
class CFrameToRgb {
public:
    CFrameToRgb() = default;
    ~CFrameToRgb();
    CFrameToRgb(const CFrameToRgb&) = delete;
    CFrameToRgb& operator=(const CFrameToRgb&) = delete;

    // Writes `width` x `height` pixels of the target layout (a packed RGB one) at `data`, rows
    // `stride` bytes apart; false when the frame could not be converted.
    bool Convert(const AVFrame& frame,
        const FrameColour& colour,
        AVPixelFormat target,
        int width,
        int height,
        uint8_t* data,
        int stride);

private:
    struct Key {
        int sourceFormat = -1;
        int sourceWidth = 0;
        int sourceHeight = 0;
        int target = -1;
        int width = 0;
        int height = 0;
        FrameColour colour;

        bool operator==(const Key&) const = default;
    };

    SwsContext* m_context = nullptr;
    Key m_key;
};
