#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace platform {

// True when the device's next bytes start a PNG file; `size` is then the picture's size from its
// header. Nothing is taken from the device.
bool PeekPngSize(QIODevice& device, QSize* size);

// Reads a PNG from the device row by row (libpng), each row added into the picture of `target`
// (the picture's own size or less) as it comes: the average of the pixels that fall into each of
// its pixels. The whole picture is never held, so the memory is that of the target (and, for an
// interlaced file, of four sums per target pixel). RGBA8888 when the file has transparency,
// RGBX8888 otherwise; a null picture when the file cannot be read whole.
QImage ReadPngScaled(QIODevice& device, QSize target);

} // namespace platform
