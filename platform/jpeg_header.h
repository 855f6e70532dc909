#pragma once

#include <cstdint>

class QIODevice;

namespace platform {

// The memory libjpeg holds while it decodes a progressive JPEG: the coefficients of the whole
// picture (two bytes each, every component at its own sampling), whatever size it is decoded
// at. 0 for a JPEG coded in one pass (decoded a few rows at a time) and for anything that is not
// a JPEG. Reads the file's markers up to its frame header and goes back to where it was.
int64_t ProgressiveJpegCoefficientBytes(QIODevice& device);

} // namespace platform
