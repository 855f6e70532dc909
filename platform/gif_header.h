#pragma once

#include <QRect>
#include <QSize>

class QIODevice;

namespace platform {

// What the blocks of a GIF before its first picture tell.
struct GifHeader {
    bool isGif = false;
    QSize screen; // the logical screen (0 on a side the file leaves to its pictures)
    QRect firstFrame; // the first picture's place on the screen; empty when none was found
    // The most pixels a decoder that draws the first picture onto its screen holds: the screen,
    // grown to the first picture where the picture reaches past it or the screen says nothing.
    QSize DecodedSize() const;
};

// Reads the device's GIF header and blocks from its current position up to the first picture's
// descriptor (within kMaxGifHeaderBytes), and goes back to where it was.
GifHeader ReadGifHeader(QIODevice& device);
inline constexpr qint64 kMaxGifHeaderBytes = qint64(16) << 20;

} // namespace platform
