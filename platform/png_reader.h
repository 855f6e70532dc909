#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <stop_token>

class QIODevice;

namespace platform {

// The most pixels a PNG may have on a side (libpng's own default limit): a wider row could not
// be held by the row buffers whatever size the picture is shown at.
inline constexpr int kMaxPngSide = 1000000;

// What a PNG's header tells.
struct PngHeaderInfo {
    QSize size;
    bool interlaced = false;
};

// True when the device's next bytes start a PNG file; `header` then holds the picture's size
// and layout from its header. Nothing is taken from the device.
bool PeekPngHeader(QIODevice& device, PngHeaderInfo* header);

// The most memory ReadPngScaled holds for a PNG of the header's size read into `target`: the
// decoder's rows, the sums of the picture being made and the picture itself.
int64_t PngReadBytes(const PngHeaderInfo& header, QSize target);

// Reads a PNG from the device row by row (libpng), each row added into the picture of `target`
// (the picture's own size or less) as it comes: the average of the pixels that fall into each of
// its pixels. The whole picture is never held, so the memory is that of the target (and, for an
// interlaced file, of four sums per target pixel). Ancillary chunks other than transparency are
// skipped unread. RGBA8888 when the file has transparency, RGBX8888 otherwise; a null picture
// when the file cannot be read whole, has a side over kMaxPngSide, or `stop` was asked for (it
// is looked at every row).
QImage ReadPngScaled(QIODevice& device, QSize target, std::stop_token stop = {});

} // namespace platform
