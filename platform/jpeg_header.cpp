#include "platform/jpeg_header.h"

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <array>

namespace platform {

namespace {

// The markers the decoder knows.
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;

bool IsSupportedFrame(int marker)
{
    // Sequential and progressive, Huffman or arithmetic coded.
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool IsProgressiveFrame(int marker)
{
    return marker == 0xC2 || marker == 0xCA;
}

bool IsUnsupportedFrame(int marker)
{
    // Lossless, hierarchical and the reserved JPG: the decoder refuses them.
    return marker >= 0xC3 && marker <= 0xCF && !IsSupportedFrame(marker) && marker != 0xC4 && marker != 0xCC;
}

// Markers followed by a length and a body the decoder reads or skips: tables, restart interval,
// DNL, application segments and comments.
bool HasBody(int marker)
{
    return marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDC || marker == 0xDD
        || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Markers that stand alone: restarts and TEM.
bool StandsAlone(int marker)
{
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The device's bytes from where it stood, read a block at a time, no further than the limit.
class CHeaderBytes {
public:
    CHeaderBytes(QIODevice& device, qint64 limit)
        : m_device(device)
        , m_start(device.pos())
        , m_limit(limit)
    {
    }

    bool Next(uint8_t* byte)
    {
        if (m_at >= m_buffer.size() && !Fill())
            return false;
        *byte = uint8_t(m_buffer[m_at++]);
        return true;
    }
    bool Take(int count, QByteArray* bytes)
    {
        bytes->clear();
        for (uint8_t byte = 0; bytes->size() < count;) {
            if (!Next(&byte))
                return false;
            bytes->append(char(byte));
        }
        return true;
    }
    bool Skip(qint64 count)
    {
        const qint64 inBuffer = std::min<qint64>(count, m_buffer.size() - m_at);
        m_at += inBuffer;
        count -= inBuffer;
        if (count == 0)
            return true;
        // Past what was read: the device goes there, and the next block is read from there.
        const qint64 target = Position() + count;
        if (target > m_limit || !m_device.seek(m_start + target))
            return false;
        m_bufferStart = target;
        m_buffer.clear();
        m_at = 0;
        return true;
    }

private:
    qint64 Position() const { return m_bufferStart + m_at; }
    bool Fill()
    {
        const qint64 position = Position();
        const qint64 left = m_limit - position;
        if (left <= 0)
            return false;
        m_buffer = m_device.read(std::min<qint64>(left, 64 * 1024));
        m_bufferStart = position;
        m_at = 0;
        return !m_buffer.isEmpty();
    }

    QIODevice& m_device;
    const qint64 m_start;
    const qint64 m_limit;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0; // from the start
    qsizetype m_at = 0;
};

// The next marker as the decoder finds it: bytes before a 0xFF are skipped, so are fill bytes
// (0xFF repeated), and 0xFF 0x00 (a coded 0xFF) is no marker.
bool NextMarker(CHeaderBytes& bytes, int* marker)
{
    uint8_t byte = 0;
    for (;;) {
        do {
            if (!bytes.Next(&byte))
                return false;
        } while (byte != 0xFF);
        do {
            if (!bytes.Next(&byte))
                return false;
        } while (byte == 0xFF);
        if (byte != 0) {
            *marker = byte;
            return true;
        }
    }
}

bool ReadLength(CHeaderBytes& bytes, int* length)
{
    uint8_t high = 0;
    uint8_t low = 0;
    if (!bytes.Next(&high) || !bytes.Next(&low))
        return false;
    *length = (high << 8) | low;
    return true;
}

struct Frame {
    QSize size;
    int components = 0;
    std::array<int, 10> across {};
    std::array<int, 10> down {};
    bool progressive = false;
};

// The frame header's body after its length, held to what the decoder accepts.
bool ReadFrame(CHeaderBytes& bytes, int length, Frame* frame)
{
    QByteArray body;
    if (length < 8 || !bytes.Take(length - 2, &body))
        return false;
    const auto byte = [&body](int at) { return int(uint8_t(body[at])); };
    const int height = (byte(1) << 8) | byte(2);
    const int width = (byte(3) << 8) | byte(4);
    const int count = byte(5);
    if (width == 0 || height == 0 || count == 0 || count > int(frame->across.size())
        || length != 8 + 3 * count)
        return false;
    frame->size = QSize(width, height);
    frame->components = count;
    for (int c = 0; c < count; ++c) {
        const int sampling = byte(7 + 3 * c);
        frame->across[size_t(c)] = sampling >> 4;
        frame->down[size_t(c)] = sampling & 0x0F;
        if (frame->across[size_t(c)] < 1 || frame->across[size_t(c)] > 4 || frame->down[size_t(c)] < 1
            || frame->down[size_t(c)] > 4)
            return false;
    }
    return true;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

// The decoder's coefficient arrays: for each component its blocks of 8 x 8, two bytes each,
// rounded up to whole units of its sampling.
int64_t CoefficientBytes(const Frame& frame)
{
    int mostAcross = 1;
    int mostDown = 1;
    for (int c = 0; c < frame.components; ++c) {
        mostAcross = std::max(mostAcross, frame.across[size_t(c)]);
        mostDown = std::max(mostDown, frame.down[size_t(c)]);
    }
    int64_t blocks = 0;
    for (int c = 0; c < frame.components; ++c) {
        const int across = frame.across[size_t(c)];
        const int down = frame.down[size_t(c)];
        const int64_t columns
            = CeilDiv(CeilDiv(int64_t(frame.size.width()) * across, mostAcross * 8), across) * across;
        const int64_t rows = CeilDiv(CeilDiv(int64_t(frame.size.height()) * down, mostDown * 8), down) * down;
        blocks += columns * rows;
    }
    return blocks * 64 * 2;
}

JpegHeader ReadMarkers(CHeaderBytes& bytes)
{
    JpegHeader header;
    uint8_t first = 0;
    uint8_t second = 0;
    if (!bytes.Next(&first) || !bytes.Next(&second) || first != 0xFF || second != kSoi)
        return header;
    header.kind = JpegHeader::Kind::NoPicture;
    Frame frame;
    bool frameFound = false;
    for (int marker = 0; NextMarker(bytes, &marker);) {
        if (StandsAlone(marker))
            continue;
        if (marker == kSoi || marker == kEoi || IsUnsupportedFrame(marker))
            return header;
        int length = 0;
        if (!ReadLength(bytes, &length))
            return header;
        if (IsSupportedFrame(marker)) {
            if (frameFound || !ReadFrame(bytes, length, &frame))
                return header;
            frameFound = true;
            frame.progressive = IsProgressiveFrame(marker);
            continue;
        }
        if (marker == kSos) {
            uint8_t inScan = 0;
            if (!frameFound || !bytes.Next(&inScan) || inScan < 1 || inScan > 4 || length != 6 + 2 * inScan)
                return header;
            header.kind = JpegHeader::Kind::Picture;
            header.size = frame.size;
            if (frame.progressive || inScan < frame.components)
                header.coefficientBytes = CoefficientBytes(frame);
            return header;
        }
        // Anything else the decoder does not know ends its reading.
        if (!HasBody(marker) || !bytes.Skip(std::max(length - 2, 0)))
            return header;
    }
    return header;
}

} // namespace

JpegHeader ReadJpegHeader(QIODevice& device)
{
    const qint64 start = device.pos();
    CHeaderBytes bytes(device, kMaxJpegHeaderBytes);
    const JpegHeader header = ReadMarkers(bytes);
    device.seek(start);
    return header;
}

} // namespace platform
