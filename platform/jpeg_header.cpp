#include "platform/jpeg_header.h"

#include <QIODevice>
#include <algorithm>

namespace platform {

namespace {

// The frame header of a progressive JPEG: SOF2, SOF6, SOF10 and SOF14.
bool IsProgressiveFrame(int marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

bool IsFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

int64_t CoefficientBytes(const QByteArray& frame)
{
    // Precision, height, width, the count of components, then three bytes each: its id, its
    // sampling across and down (4 bits each) and its table.
    if (frame.size() < 6)
        return 0;
    const auto byte = [&frame](int at) { return int(uint8_t(frame[at])); };
    const int64_t height = (byte(1) << 8) | byte(2);
    const int64_t width = (byte(3) << 8) | byte(4);
    const int count = byte(5);
    if (frame.size() < 6 + 3 * count || count == 0)
        return 0;
    int most[2] = { 1, 1 };
    for (int c = 0; c < count; ++c) {
        most[0] = std::max(most[0], byte(7 + 3 * c) >> 4);
        most[1] = std::max(most[1], byte(7 + 3 * c) & 0x0F);
    }
    int64_t blocks = 0;
    for (int c = 0; c < count; ++c) {
        const int across = std::max(byte(7 + 3 * c) >> 4, 1);
        const int down = std::max(byte(7 + 3 * c) & 0x0F, 1);
        const int64_t columns = (width * across / most[0] + 7) / 8;
        const int64_t rows = (height * down / most[1] + 7) / 8;
        blocks += columns * rows;
    }
    return blocks * 64 * 2;
}

} // namespace

int64_t ProgressiveJpegCoefficientBytes(QIODevice& device)
{
    const qint64 start = device.pos();
    int64_t bytes = 0;
    if (device.read(2) == QByteArray("\xFF\xD8", 2)) {
        // Segment after segment (an Exif block of 64 KB may come first) up to the frame header.
        for (int segment = 0; segment < 256; ++segment) {
            const QByteArray head = device.read(4);
            if (head.size() < 4 || uint8_t(head[0]) != 0xFF)
                break;
            const int marker = uint8_t(head[1]);
            const int length = (uint8_t(head[2]) << 8) | uint8_t(head[3]);
            if (length < 2)
                break;
            if (IsFrame(marker)) {
                if (IsProgressiveFrame(marker))
                    bytes = CoefficientBytes(device.read(length - 2));
                break;
            }
            if (!device.seek(device.pos() + length - 2))
                break;
        }
    }
    device.seek(start);
    return bytes;
}

} // namespace platform
