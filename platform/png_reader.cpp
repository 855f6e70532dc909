#include "platform/png_reader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <stop_token>
#include <vector>

#include <png.h>

namespace platform {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kChannels = 4;
// The most source pixels one target pixel may sum, so that its 8-bit channels fit 32-bit sums.
constexpr int64_t kMaxPixelsPerSum = int64_t(1) << 24;

void ReadBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < length) {
        const qint64 got = device->read(reinterpret_cast<char*>(data) + done, qint64(length - done));
        if (got <= 0)
            png_error(png, "the file ends before its picture");
        done += size_t(got);
    }
}

[[noreturn]] void GiveUp(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) { }

// Where the rows of a PNG go as they are read.
class CRowSink {
public:
    virtual ~CRowSink() = default;
    // A whole source row of a plain file; rows come in order.
    virtual void AddRow(int y, const uint8_t* pixels) = 0;
    // `count` pixels of source row y at x = first, first + step, ... (a pass of an interlaced file).
    virtual void AddPixels(int y, const uint8_t* pixels, int first, int step, int count) = 0;
};

// Adds source pixels into the target picture: each source pixel counts in the one target pixel
// it falls into, and each target pixel is the average of its pixels. Rows come in order for a
// plain file, so only the target row being filled is summed; an interlaced file brings its
// pixels in seven passes over the whole picture, so every target pixel is summed at once, in
// 16 bits where its pixels' sum fits.
template <typename Sum> class CBoxReducer final : public CRowSink {
public:
    CBoxReducer(QSize source, QSize target, bool wholeTarget, bool alpha)
        : m_source(source)
        , m_target(target)
        , m_wholeTarget(wholeTarget)
        , m_picture(target, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888)
    {
        m_columnOf.resize(size_t(source.width()));
        m_columnStart.assign(size_t(target.width()) + 1, source.width());
        for (int x = source.width() - 1; x >= 0; --x) {
            const int column = int(int64_t(x) * target.width() / source.width());
            m_columnOf[size_t(x)] = column;
            m_columnStart[size_t(column)] = x;
        }
        m_rowStart.assign(size_t(target.height()) + 1, source.height());
        for (int y = source.height() - 1; y >= 0; --y)
            m_rowStart[size_t(RowOf(y))] = y;
        m_sums.assign(size_t(target.width()) * (wholeTarget ? size_t(target.height()) : 1) * kChannels, 0);
    }

    bool IsValid() const { return !m_picture.isNull(); }

    void AddRow(int y, const uint8_t* pixels) override
    {
        const int row = RowOf(y);
        if (row != m_row) {
            if (m_row >= 0)
                WriteRow(m_row, m_sums.data());
            std::fill(m_sums.begin(), m_sums.end(), 0);
            m_row = row;
        }
        Sum* sums = m_sums.data();
        for (int column = 0; column < m_target.width(); ++column, sums += kChannels) {
            const uint8_t* pixel = pixels + size_t(m_columnStart[size_t(column)]) * kChannels;
            const uint8_t* end = pixels + size_t(m_columnStart[size_t(column) + 1]) * kChannels;
            uint32_t r = 0, g = 0, b = 0, a = 0;
            for (; pixel < end; pixel += kChannels) {
                r += pixel[0];
                g += pixel[1];
                b += pixel[2];
                a += pixel[3];
            }
            sums[0] = Sum(sums[0] + r);
            sums[1] = Sum(sums[1] + g);
            sums[2] = Sum(sums[2] + b);
            sums[3] = Sum(sums[3] + a);
        }
    }

    void AddPixels(int y, const uint8_t* pixels, int first, int step, int count) override
    {
        Sum* rowSums = m_sums.data() + size_t(RowOf(y)) * size_t(m_target.width()) * kChannels;
        for (int i = 0, x = first; i < count; ++i, x += step, pixels += kChannels) {
            Sum* sums = rowSums + size_t(m_columnOf[size_t(x)]) * kChannels;
            for (int channel = 0; channel < kChannels; ++channel)
                sums[channel] = Sum(sums[channel] + pixels[channel]);
        }
    }

    QImage Finish()
    {
        if (m_wholeTarget) {
            for (int row = 0; row < m_target.height(); ++row)
                WriteRow(row, m_sums.data() + size_t(row) * size_t(m_target.width()) * kChannels);
        } else if (m_row >= 0) {
            WriteRow(m_row, m_sums.data());
        }
        return m_picture;
    }

private:
    int RowOf(int y) const { return int(int64_t(y) * m_target.height() / m_source.height()); }

    void WriteRow(int row, const Sum* sums)
    {
        const uint32_t rows = uint32_t(m_rowStart[size_t(row) + 1] - m_rowStart[size_t(row)]);
        uint8_t* out = m_picture.scanLine(row);
        for (int column = 0; column < m_target.width(); ++column, sums += kChannels, out += kChannels) {
            const uint32_t count
                = rows * uint32_t(m_columnStart[size_t(column) + 1] - m_columnStart[size_t(column)]);
            for (int channel = 0; channel < kChannels; ++channel)
                out[channel] = uint8_t(count ? (uint32_t(sums[channel]) + count / 2) / count : 0);
        }
    }

    QSize m_source;
    QSize m_target;
    bool m_wholeTarget;
    QImage m_picture;
    std::vector<int> m_columnOf; // by source column
    std::vector<int> m_columnStart; // first source column of each target column, and the end
    std::vector<int> m_rowStart; // first source row of each target row, and the end
    std::vector<Sum> m_sums;
    int m_row = -1;
};

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
    bool alpha = false;
};

// A tiny target of a huge picture is summed at a size whose sums cannot overflow, then scaled
// the rest of the way.
QSize SummedSize(QSize source, QSize size)
{
    QSize summed = size;
    while (int64_t(source.width()) * source.height() / (int64_t(summed.width()) * summed.height())
        >= kMaxPixelsPerSum)
        summed = (summed * 2).boundedTo(source);
    return summed;
}

// These two hold nothing that needs destroying: libpng leaves them by longjmp when it gives up.
bool ReadHeader(png_structp png, png_infop info, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    header->alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Every layout becomes 8-bit RGBA: palettes and grey expanded, 16 bits rounded to 8,
    // transparency by colour key turned into alpha, an opaque filler where there is none.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(header->width) * kChannels;
}

bool ReadRows(
    png_structp png, const PngHeader* header, uint8_t* row, CRowSink* reducer, const std::stop_token* stop)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // A picture no longer wanted is given up between two rows: a small file may hold millions of
    // rows that take no reading of the file.
    const auto checkStop = [png, stop] {
        if (stop->stop_requested())
            png_error(png, "the picture is no longer wanted");
    };
    if (!header->interlaced) {
        for (uint32_t y = 0; y < header->height; ++y) {
            checkStop();
            png_read_row(png, row, nullptr);
            reducer->AddRow(int(y), row);
        }
        return true;
    }
    // Without libpng's own interlace handling each pass comes as a small picture of its own,
    // whose pixels lie on the pass's grid.
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        const uint32_t rows = PNG_PASS_ROWS(header->height, pass);
        const uint32_t columns = PNG_PASS_COLS(header->width, pass);
        if (rows == 0 || columns == 0)
            continue;
        for (uint32_t passRow = 0; passRow < rows; ++passRow) {
            checkStop();
            png_read_row(png, row, nullptr);
            reducer->AddPixels(int(PNG_ROW_FROM_PASS_ROW(passRow, pass)), row, int(PNG_PASS_START_COL(pass)),
                1 << PNG_PASS_COL_SHIFT(pass), int(columns));
        }
    }
    return true;
}

// The read structures of libpng, destroyed however the reading ends.
class CPngRead {
public:
    CPngRead()
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, GiveUp, IgnoreWarning))
        , m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
    }
    ~CPngRead() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    CPngRead(const CPngRead&) = delete;
    CPngRead& operator=(const CPngRead&) = delete;

    bool IsValid() const { return m_info != nullptr; }
    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

template <typename Sum>
QImage ReduceRows(png_structp png,
    const PngHeader& header,
    QSize summed,
    std::vector<uint8_t>& row,
    const std::stop_token& stop)
{
    CBoxReducer<Sum> reducer(
        QSize(int(header.width), int(header.height)), summed, header.interlaced, header.alpha);
    if (reducer.IsValid() && ReadRows(png, &header, row.data(), &reducer, &stop))
        return reducer.Finish();
    return {};
}

} // namespace

bool PeekPngHeader(QIODevice& device, PngHeaderInfo* header)
{
    // The signature, then IHDR: its length and name, width, height, bit depth, colour type,
    // compression, filter and interlace.
    const QByteArray start = device.peek(29);
    if (start.size() < 29 || !start.startsWith(QByteArray(kSignature, 8)) || start.mid(12, 4) != "IHDR")
        return false;
    const uint32_t width = qFromBigEndian<uint32_t>(start.constData() + 16);
    const uint32_t height = qFromBigEndian<uint32_t>(start.constData() + 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    header->size = QSize(int(width), int(height));
    header->interlaced = start[28] != 0;
    return true;
}

int64_t PngReadBytes(const PngHeaderInfo& header, QSize target)
{
    const QSize source = header.size;
    const QSize size = target.isEmpty() ? source : target.boundedTo(source);
    const QSize summed = SummedSize(source, size);
    // libpng's row and the row before (at most 8 bytes a pixel before its transformations), the
    // row it hands over and the column map; the picture being made and its sums (a row of them,
    // or all of them for an interlaced file, 32 bits a channel at most) and, when it was summed
    // larger, the picture scaled from it; libpng's and zlib's own state.
    const int64_t rows = int64_t(source.width()) * (8 + 8 + kChannels + 4);
    const int64_t summedBytes = int64_t(summed.width()) * summed.height() * kChannels;
    const int64_t sums = int64_t(summed.width()) * (header.interlaced ? summed.height() : 1) * kChannels * 4;
    const int64_t scaled = summed == size ? 0 : int64_t(size.width()) * size.height() * kChannels;
    return rows + summedBytes + sums + scaled + (int64_t(1) << 20);
}

QImage ReadPngScaled(QIODevice& device, QSize target, std::stop_token stop)
{
    CPngRead read;
    if (!read.IsValid())
        return {};
    png_structp png = read.Png();
    png_set_read_fn(png, &device, ReadBytes);
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    // Ancillary chunks other than transparency are skipped unread: a compressed text or profile
    // chunk could otherwise make libpng hold megabytes for each of a thousand chunks.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    PngHeader header;
    if (!ReadHeader(png, read.Info(), &header))
        return {};
    const QSize source(int(header.width), int(header.height));
    const QSize size = target.isEmpty() ? source : target.boundedTo(source);
    const QSize summed = SummedSize(source, size);
    std::vector<uint8_t> row(size_t(header.width) * kChannels);
    // A target pixel sums at most this many source pixels (a column or row more than the even
    // share where the sizes do not divide).
    const int64_t mostPixels
        = (source.width() / summed.width() + 1) * (source.height() / summed.height() + 1);
    QImage picture = mostPixels * 255 <= 0xFFFF ? ReduceRows<uint16_t>(png, header, summed, row, stop)
                                                : ReduceRows<uint32_t>(png, header, summed, row, stop);
    if (!picture.isNull() && picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

} // namespace platform
