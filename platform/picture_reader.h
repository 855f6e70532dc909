#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <stop_token>

class QIODevice;

namespace platform {

// How a picture is fitted to the size a caller shows it at: inside it (the whole picture seen),
// or over it (a picture stretched onto a box of another shape, such as a thumbnail).
enum class PictureFit { Inside, Covering };

// A picture read at the size it is shown at, never larger than the picture itself.
struct ScaledPicture {
    enum class Result {
        Read,
        Unreadable, // not a picture of a format read here, or a file or device that cannot be read
        TooLarge, // would not fit in memory even read at its smallest (a decompression bomb)
        NotAdmitted, // the caller's admission refused what the reading would cost
    };
    Result result = Result::Unreadable;
    // Turned upright as the file says, at most the size asked for.
    QImage picture;
    // The picture's own size, turned upright: what its pixels are counted in.
    QSize fullSize;

    bool IsRead() const { return result == Result::Read; }
};

// The most pixels a picture may have: a JPEG of more could not be held at an eighth of its size
// (the decoder's smallest) within what a reading may hold of it (128 MB).
inline constexpr int64_t kMaxPicturePixels = int64_t(1) << 31;
// The most pixels on either side of a picture (a strip of a small file would otherwise hold its
// decoder's rows of gigabytes).
inline constexpr int kMaxPictureSide = 1000000;
// The most memory one reading may hold at once: the coefficients of a large progressive JPEG
// (1 GB at most) with its reduced picture, or a picture of a format read whole (200 megapixels
// and more) with the picture scaled from it. A reading that would need more is refused before
// anything is allocated; readings in the process together hold no more than this either (one
// waits for another), unless one alone needs it.
inline constexpr int64_t kMaxPictureReadBytes = int64_t(5) << 28;

// What reading a picture costs, worked out from its header before anything is allocated.
struct PictureReadCost {
    QSize fullSize; // the picture's own, turned upright
    QSize readSize; // of the picture the reading gives, turned upright
    int64_t peakBytes = 0; // the most the reading holds at once, the picture it gives included
    int64_t keptBytes = 0; // the picture it gives (4 bytes a pixel)
};

// The size a picture of `fullSize` is read at for a place of `bound` pixels: scaled down to fit
// inside or to cover the bound, keeping its shape; never larger than the picture, never less
// than a pixel on a side (a strip is scaled by its long side). An empty bound asks for the
// picture's own size.
QSize ScaledPictureSize(QSize fullSize, QSize bound, PictureFit fit);

// The size shown worked out from the picture's own size (turned upright), once the file's header
// has told it.
using PictureBoundFor = std::function<QSize(QSize fullSize)>;

// How a reading goes beyond the size it is read at.
struct PictureReadOptions {
    PictureFit fit = PictureFit::Inside;
    // Once asked for, the file's reads fail (and a PNG stops at its next row), so the reading
    // ends soon instead of going through the rest of a large picture; the result is Unreadable.
    std::stop_token stop;
    // Called on the reading thread once the header has told what the reading costs, before
    // anything of that is allocated: false gives the reading up (NotAdmitted).
    std::function<bool(const PictureReadCost&)> admit;
};

// Reads the picture of a regular file (a link is followed; a pipe or a device is unreadable) at
// the size it is shown at. The format is decided by the content, whatever the name says; JPEG,
// PNG, BMP and GIF are read, anything else is unreadable. The picture is
// never held whole when it is larger: a JPEG is decoded reduced by the decoder's own scaling
// and a PNG row by row into the smaller picture, so a photo of hundreds of megapixels costs
// about the memory of what is shown. BMP and GIF are read whole and then scaled. Every reading
// is held to kMaxPictureReadBytes, decided from the header; a reading that cannot get its
// memory is that file's failure (Unreadable), never the program's.
ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit = PictureFit::Inside);
ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit, std::stop_token stop);
ScaledPicture ReadScaledPicture(
    const QString& path, const PictureBoundFor& boundFor, const PictureReadOptions& options);
// The same from an open device (read from its current position).
ScaledPicture ReadScaledPicture(QIODevice& device, QSize bound, PictureFit fit = PictureFit::Inside);
ScaledPicture ReadScaledPicture(
    QIODevice& device, const PictureBoundFor& boundFor, const PictureReadOptions& options);

// For tests: called on the reading thread at the start of every reading of a file by its path,
// with the path and the reading's stop token (one never asked to stop where the caller gave
// none): a slow disk. An empty hook (the default) removes it.
using PictureReadHook = std::function<void(const QString& path, std::stop_token stop)>;
void SetPictureReadHookForTests(PictureReadHook hook);

} // namespace platform
