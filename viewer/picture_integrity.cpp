#include "viewer/picture_integrity.h"

#include <QBuffer>
#include <QIODevice>
#include <cstdint>

namespace {

// Reads a device forward a piece at a time.
class CByteStream {
public:
    explicit CByteStream(QIODevice& device)
        : m_device(device)
        , m_size(device.size())
    {
    }
    qint64 Position() const { return m_position; }
    // The next byte, or -1 at the end.
    int Next()
    {
        if (m_at == m_buffer.size()) {
            m_buffer = m_device.read(kPiece);
            m_at = 0;
            if (m_buffer.isEmpty())
                return -1;
        }
        ++m_position;
        return uint8_t(m_buffer[m_at++]);
    }
    // Passes over `count` bytes; false when the device ends before.
    bool Skip(qint64 count)
    {
        if (m_position + count > m_size)
            return false;
        const qint64 buffered = std::min<qint64>(count, m_buffer.size() - m_at);
        m_at += buffered;
        m_position += count;
        if (count > buffered) {
            m_buffer.clear();
            m_at = 0;
            return m_device.seek(m_position);
        }
        return true;
    }

private:
    static constexpr qint64 kPiece = 64 * 1024;
    QIODevice& m_device;
    qint64 m_size = 0;
    qint64 m_position = 0;
    QByteArray m_buffer;
    qsizetype m_at = 0;
};

// A JPEG is whole when its markers lead to the end-of-image marker: each segment within the
// file, and the coded data after each start of scan ending at a marker.
bool JpegIsWhole(CByteStream& bytes)
{
    if (!bytes.Skip(2))
        return false;
    int previous = -1;
    while (true) {
        // Past anything that is not a marker (coded data) and the fill bytes before one.
        const int byte = bytes.Next();
        if (byte < 0)
            return false;
        if (previous != 0xFF || byte == 0xFF) {
            previous = byte;
            continue;
        }
        previous = -1;
        const int marker = byte;
        if (marker == 0xD9) // end of image
            return true;
        // Markers without a segment: a byte 0xFF in coded data, restarts, TEM.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const int high = bytes.Next();
        const int low = bytes.Next();
        if (high < 0 || low < 0)
            return false;
        const int length = (high << 8) | low;
        if (length < 2 || !bytes.Skip(length - 2))
            return false;
    }
}

// A PNG is whole when its chunks, each within the file, lead to IEND.
bool PngIsWhole(QIODevice& device)
{
    const qint64 size = device.size();
    qint64 at = 8;
    while (at + 8 <= size) {
        if (!device.seek(at))
            return false;
        const QByteArray head = device.read(8);
        if (head.size() < 8)
            return false;
        const qint64 length = (qint64(uint8_t(head[0])) << 24) | (qint64(uint8_t(head[1])) << 16)
            | (qint64(uint8_t(head[2])) << 8) | uint8_t(head[3]);
        if (head.mid(4, 4) == "IEND")
            return true;
        at += 12 + length;
    }
    return false;
}

} // namespace

bool EndsBeforeThePicture(QIODevice& device)
{
    if (!device.seek(0))
        return false;
    const QByteArray start = device.peek(8);
    if (start.size() >= 3 && uint8_t(start[0]) == 0xFF && uint8_t(start[1]) == 0xD8
        && uint8_t(start[2]) == 0xFF) {
        CByteStream bytes(device);
        return !JpegIsWhole(bytes);
    }
    if (start.startsWith("\x89PNG\r\n\x1a\n"))
        return !PngIsWhole(device);
    return false;
}

bool EndsBeforeThePicture(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return EndsBeforeThePicture(buffer);
}
