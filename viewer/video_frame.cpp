#include "viewer/video_frame.h"

#include <algorithm>
#include <atomic>

uint64_t CVideoFrame::NextSerial()
{
    static std::atomic<uint64_t> serial { 0 };
    return ++serial;
}

VideoFramePtr CVideoFrame::FromImage(QImage image, bool still)
{
    if (image.isNull())
        return nullptr;
    if (image.format() != QImage::Format_RGBA8888)
        image = image.convertToFormat(QImage::Format_RGBA8888);
    auto frame = std::make_shared<CVideoFrame>();
    auto held = std::make_shared<const QImage>(std::move(image));
    frame->format = Format::Rgba;
    frame->width = held->width();
    frame->height = held->height();
    frame->planes[0] = { held->constBits(), int(held->bytesPerLine()), held->width(), held->height() };
    frame->serial = NextSerial();
    frame->still = still;
    frame->owner = held;
    return frame;
}

std::array<float, 9> YuvMatrix(const CVideoFrame& frame, std::array<float, 3>& offset)
{
    double kr = 0.2126;
    double kb = 0.0722;
    if (frame.matrix == CVideoFrame::Matrix::Bt601) {
        kr = 0.299;
        kb = 0.114;
    } else if (frame.matrix == CVideoFrame::Matrix::Bt2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1.0 - kr - kb;
    // Codes of `depth` bits as the texture reads them (over `unit`): black at 16, grey at 128
    // and the limited range's 219 and 224 steps scaled up from 8 bits.
    const int depth = std::clamp(frame.bitDepth, 8, 16);
    const double unit = depth > 8 ? 65535.0 : 255.0;
    const double step = double(1 << (depth - 8));
    const double full = double((1 << depth) - 1);
    const double yScale = unit / (frame.fullRange ? full : 219.0 * step);
    const double cScale = unit / (frame.fullRange ? full : 224.0 * step);
    const double grey = 128.0 * step / unit;
    offset = { frame.fullRange ? 0.0f : float(16.0 * step / unit), float(grey), float(grey) };
    const double crToR = 2.0 * (1.0 - kr);
    const double cbToB = 2.0 * (1.0 - kb);
    const double cbToG = -cbToB * kb / kg;
    const double crToG = -crToR * kr / kg;
    // Column-major: the columns are what Y, Cb and Cr add to R, G and B.
    return { float(yScale), float(yScale), float(yScale), 0.0f, float(cbToG * cScale), float(cbToB * cScale),
        float(crToR * cScale), float(crToG * cScale), 0.0f };
}

std::array<float, 4> ChromaPlacement(const CVideoFrame& frame)
{
    // With 2^shift luma samples to a chroma sample, chroma sample i lies at luma position
    // i * 2^shift + position / 256 (luma sample j at j). A luma point u (0..1, sample centres at
    // (j + 0.5) / width) is then chroma sample (u * width - 0.5 - position / 256) / 2^shift,
    // whose texture point adds half a sample.
    const auto along = [](int lumaSize, int chromaSize, int position, float& scale, float& offset) {
        scale = 1.0f;
        offset = 0.0f;
        if (lumaSize <= 0 || chromaSize <= 0)
            return;
        int shift = 0;
        while (shift < 4 && ((lumaSize + (1 << shift) - 1) >> shift) > chromaSize)
            ++shift;
        const double factor = double(1 << shift);
        if (position < 0)
            position = (128 << shift) - 128;
        scale = float(double(lumaSize) / (factor * chromaSize));
        offset = float((0.5 - (0.5 + position / 256.0) / factor) / chromaSize);
    };
    std::array<float, 4> placement {};
    along(frame.planes[0].width, frame.planes[1].width, frame.chromaX, placement[0], placement[2]);
    along(frame.planes[0].height, frame.planes[1].height, frame.chromaY, placement[1], placement[3]);
    return placement;
}
