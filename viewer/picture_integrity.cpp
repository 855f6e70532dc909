#include "viewer/picture_integrity.h"

#include <cstdint>

namespace {

uint8_t ByteAt(const QByteArray& bytes, qsizetype at)
{
    return uint8_t(bytes[at]);
}

// A JPEG is whole when its markers lead to the end-of-image marker: each segment within the
// file, and the coded data after each start of scan ending at a marker.
bool JpegIsWhole(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    qsizetype at = 2;
    while (true) {
        // Past anything that is not a marker (coded data) and the fill bytes before one.
        while (at + 1 < size && (ByteAt(bytes, at) != 0xFF || ByteAt(bytes, at + 1) == 0xFF))
            ++at;
        if (at + 1 >= size)
            return false;
        const uint8_t marker = ByteAt(bytes, at + 1);
        at += 2;
        if (marker == 0xD9) // end of image
            return true;
        // Markers without a segment: a byte 0xFF in coded data, restarts, TEM.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > size)
            return false;
        const qsizetype length = (qsizetype(ByteAt(bytes, at)) << 8) | ByteAt(bytes, at + 1);
        if (length < 2 || at + length > size)
            return false;
        at += length;
    }
}

// A PNG is whole when its chunks, each within the file, lead to IEND.
bool PngIsWhole(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    qsizetype at = 8;
    while (at + 8 <= size) {
        const qint64 length = (qint64(ByteAt(bytes, at)) << 24) | (qint64(ByteAt(bytes, at + 1)) << 16)
            | (qint64(ByteAt(bytes, at + 2)) << 8) | ByteAt(bytes, at + 3);
        if (bytes.mid(at + 4, 4) == "IEND")
            return true;
        at += 12 + length;
    }
    return false;
}

} // namespace

bool EndsBeforeThePicture(const QByteArray& bytes)
{
    if (bytes.size() >= 3 && ByteAt(bytes, 0) == 0xFF && ByteAt(bytes, 1) == 0xD8 && ByteAt(bytes, 2) == 0xFF)
        return !JpegIsWhole(bytes);
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return !PngIsWhole(bytes);
    return false;
}
