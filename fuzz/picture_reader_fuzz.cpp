// The picture reader: any bytes are read or refused, a reading is told its memory from the
// header before it allocates and never goes past the most one reading may hold, and a picture
// read is never larger than asked nor than the picture.
#include "fuzz/fuzz_support.h"
#include "platform/picture_reader.h"

#include <QBuffer>

using fuzz_support::Check;
using platform::PictureFit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // fromRawData wraps the fuzzer's bytes without copying. They stay valid for the whole call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The viewer's place, and a thumbnail's (covered).
    const struct {
        QSize bound;
        PictureFit fit;
    } places[] = {
        { { 4096, 4096 }, PictureFit::Inside },
        { { 48, 27 }, PictureFit::Covering },
    };
    // Each place reads the same bytes through a fresh buffer, so one place's reading never starts
    // from the position the other left.
    for (const auto& place : places) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        platform::PictureReadCost told;
        bool admitted = false;
        platform::PictureReadOptions options;
        options.fit = place.fit;
        // The admit callback checks the cost the reader reports, accepts it, and keeps it in
        // `told` for the checks after the read. A second call fails the first check.
        options.admit = [&](const platform::PictureReadCost& cost) {
            Check(!admitted, "a reading is admitted once");
            Check(cost.peakBytes > 0 && cost.peakBytes <= platform::kMaxPictureReadBytes,
                "a reading asks for no more than one may hold");
            Check(cost.keptBytes <= cost.peakBytes, "the picture kept is part of what the reading holds");
            Check(cost.readSize.width() <= cost.fullSize.width()
                    && cost.readSize.height() <= cost.fullSize.height(),
                "a picture is never read larger than it is");
            told = cost;
            admitted = true;
            return true;
        };
        // The size callback ignores the picture's full size and always asks for the place's bound.
        const platform::ScaledPicture read = platform::ReadScaledPicture(
            buffer, [&place](QSize) { return place.bound; }, options);
        // A refused reading may come with or without admit having been called, but it must leave
        // the picture null.
        if (!read.IsRead()) {
            Check(read.picture.isNull(), "a picture refused gives nothing");
            continue;
        }
        const QSize shown = read.picture.size();
        Check(admitted, "nothing is read before its memory was told");
        Check(!shown.isEmpty(), "a picture read is not empty");
        Check(read.fullSize.width() <= platform::kMaxPictureSide
                && read.fullSize.height() <= platform::kMaxPictureSide,
            "a picture read is within the sides allowed");
        Check(shown.width() <= read.fullSize.width() && shown.height() <= read.fullSize.height(),
            "a picture is never enlarged");
        // Four bytes a pixel: a 48 by 27 thumbnail needs 5184 kept bytes.
        Check(int64_t(shown.width()) * shown.height() * 4 <= told.keptBytes,
            "the picture given is no larger than the reading said");
        // Only the Inside fit is held to its bound. The Covering thumbnail is not checked against
        // it.
        if (place.fit == PictureFit::Inside)
            Check(shown.width() <= place.bound.width() && shown.height() <= place.bound.height(),
                "a picture fits the place it is read for");
    }
    return 0;
}
