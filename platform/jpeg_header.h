#pragma once

#include <QSize>
#include <cstdint>

class QIODevice;

namespace platform {

// What the markers before a JPEG's coded data tell of the memory its decoding holds.
struct JpegHeader {
    enum class Kind {
        NotJpeg, // the device does not start a JPEG
        NoPicture, // a JPEG whose frame header or first scan is never found: no decoder reads it
        Picture,
    };
    Kind kind = Kind::NotJpeg;
    QSize size; // as the frame header stores it (before any turn of its orientation)
    // The coefficients of the whole picture (two bytes each, every component at its own
    // sampling), which the decoder holds whatever size it decodes at when the picture comes in
    // several scans: a progressive JPEG, or a sequential one whose first scan holds fewer
    // components than the frame. 0 for a picture coded in one scan, decoded a few rows at a time.
    int64_t coefficientBytes = 0;
};

// Reads the device's markers from its current position as the decoder does (fill bytes and
// stray bytes before a marker skipped), up to the first scan, and goes back to where it was.
// The markers are looked for in the first kMaxJpegHeaderBytes only: a frame header or a first
// scan not found there makes NoPicture.
JpegHeader ReadJpegHeader(QIODevice& device);
inline constexpr int64_t kMaxJpegHeaderBytes = int64_t(16) << 20;

} // namespace platform
