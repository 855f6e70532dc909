/*
 * Reads a GIF's logical screen and first picture's rectangle without decoding any pixels.
 * ReadGifHeader saves the device position, lets ReadBlocks walk the signature, screen descriptor,
 * global colour table and any extensions up to the first image descriptor, then seeks back
 * whatever the outcome. A short read, a failed seek or an unknown block stops the walk, leaving
 * whatever fields were already filled.
 */
#include "platform/gif_header.h"

#include <QByteArray>
#include <QIODevice>
#include <algorithm>

namespace platform {

namespace {

int LittleEndian16(const QByteArray& bytes, int at)
{
    // Low byte first: bytes 0x34 then 0x12 give 0x1234.
    return uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8);
}

// Skips the sub-blocks of an extension: each a length byte and that many bytes, up to a 0.
bool SkipSubBlocks(QIODevice& device, qint64 end)
{
    for (;;) {
        char length = 0;
        if (device.pos() >= end || !device.getChar(&length))
            return false;
        if (length == 0)
            return true;
        // The length goes through uint8_t so that a byte of 200 skips 200 bytes instead of going
        // backwards.
        if (!device.seek(device.pos() + uint8_t(length)))
            return false;
    }
}

// A colour table of the flags' size when their top bit says there is one.
bool SkipColourTable(QIODevice& device, int flags)
{
    // The low three bits give 2 << n entries of three bytes: n = 7 gives 256 entries, 768 bytes.
    return (flags & 0x80) == 0 || device.seek(device.pos() + 3 * (2 << (flags & 0x07)));
}

void ReadBlocks(QIODevice& device, GifHeader* header)
{
    const QByteArray start = device.read(13);
    if (start.size() < 13 || !(start.startsWith("GIF87a") || start.startsWith("GIF89a")))
        return;
    header->isGif = true;
    header->screen = QSize(LittleEndian16(start, 6), LittleEndian16(start, 8));
    if (!SkipColourTable(device, uint8_t(start[10])))
        return;
    const qint64 end = device.pos() + kMaxGifHeaderBytes;
    for (char introducer = 0; device.pos() < end && device.getChar(&introducer);) {
        if (introducer == ',') {
            const QByteArray descriptor = device.read(9);
            if (descriptor.size() == 9)
                header->firstFrame = QRect(LittleEndian16(descriptor, 0), LittleEndian16(descriptor, 2),
                    LittleEndian16(descriptor, 4), LittleEndian16(descriptor, 6));
            return;
        }
        char label = 0;
        // Any other introducer, including the trailer, ends the walk with no picture found.
        if (introducer != '!' || !device.getChar(&label) || !SkipSubBlocks(device, end))
            return;
    }
}

} // namespace

QSize GifHeader::DecodedSize() const
{
    if (firstFrame.isEmpty())
        return {};
    return QSize(std::max(screen.width(), firstFrame.x() + firstFrame.width()),
        std::max(screen.height(), firstFrame.y() + firstFrame.height()));
}

GifHeader ReadGifHeader(QIODevice& device)
{
    const qint64 start = device.pos();
    GifHeader header;
    ReadBlocks(device, &header);
    device.seek(start);
    return header;
}

} // namespace platform
