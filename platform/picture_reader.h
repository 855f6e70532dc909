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
        Unreadable, // not a picture, or a file or device that cannot be read
        TooLarge, // would not fit in memory even read at its smallest (a decompression bomb)
    };
    Result result = Result::Unreadable;
    // Turned upright as the file says, at most the size asked for.
    QImage picture;
    // The picture's own size, turned upright: what its pixels are counted in.
    QSize fullSize;

    bool IsRead() const { return result == Result::Read; }
};

// The most pixels a picture may have: a JPEG of more could not be held at an eighth of its size
// (the decoder's smallest) within Qt's limit of one decoded picture (128 MB).
inline constexpr int64_t kMaxPicturePixels = int64_t(1) << 31;

// The size a picture of `fullSize` is read at for a place of `bound` pixels: scaled down to fit
// inside or to cover the bound, keeping its shape; never larger than the picture. An empty bound
// asks for the picture's own size.
QSize ScaledPictureSize(QSize fullSize, QSize bound, PictureFit fit);

// Reads the picture of a regular file (a link is followed; a pipe or a device is unreadable) at
// the size it is shown at, the format decided by the content (the name's suffix is only the first
// guess). The picture is never held whole when it is larger: a JPEG is decoded reduced by the
// decoder's own scaling and a PNG row by row into the smaller picture, so a photo of hundreds of
// megapixels costs about the memory of what is shown. Other formats are read whole within Qt's
// limit and then scaled.
ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit = PictureFit::Inside);
// The same for a reader that may be told to give up (a picture no longer wanted): once `stop` is
// asked for, the file's reads fail, so the decoder ends at its next read instead of going through
// the rest of a large picture, and the result is Unreadable.
ScaledPicture ReadScaledPicture(const QString& path, QSize bound, PictureFit fit, std::stop_token stop);
// The same from an open device (read from its current position); `nameForFormat` gives the
// suffix tried first.
ScaledPicture ReadScaledPicture(
    QIODevice& device, const QString& nameForFormat, QSize bound, PictureFit fit = PictureFit::Inside);

// The same with the size shown worked out from the picture's own size (turned upright), once the
// file's header has told it.
using PictureBoundFor = std::function<QSize(QSize fullSize)>;
ScaledPicture ReadScaledPicture(
    QIODevice& device, const QString& nameForFormat, const PictureBoundFor& boundFor, PictureFit fit);

// For tests: called on the reading thread at the start of every reading of a file by its path,
// with the path and the reading's stop token (one never asked to stop where the caller gave
// none): a slow disk. An empty hook (the default) removes it.
using PictureReadHook = std::function<void(const QString& path, std::stop_token stop)>;
void SetPictureReadHookForTests(PictureReadHook hook);

} // namespace platform
