/*
 * Gives libzip custom sources for writing an archive: CDeviceZipSink is a writable source that
 * puts the archive's bytes on a QIODevice, and CFileSource feeds one file's bytes as an entry,
 * either raw or already deflated through zlib. IsWorthDeflating picks the method per file from its
 * size, its suffix and a trial deflate of a few slices. A CDeflater holds one zlib stream and
 * input buffer; each Restart discards whatever stream it held, so one state serves one stream at a
 * time. Failed device or file calls record a path and cause in the shared CWriteFailure, while
 * libzip receives its own zip_error through ZIP_SOURCE_ERROR.
 */
#include "project/zip_sources.h"

#include "platform/paths.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace zip_sources {

namespace {

// zlib's fastest level: packing must cost little more than storing (see IsWorthDeflating).
constexpr int kDeflateLevel = 1;
// Bytes read from the file per step of a deflated entry (64 KiB).
constexpr size_t kInputBytes = 1 << 16;
// Files up to this size are deflated without a sample: the sample would be the file.
constexpr qint64 kSmallFileBytes = 64 * 1024;
// The sample: slices spread over the file, from its start to its end.
constexpr int kSampleSlices = 4;
// Four slices of 16 KiB sample 64 KiB, as much as kSmallFileBytes: for a file of 65,537 bytes the
// slices start at 0, 16,384, 32,768 and 49,153 and nearly cover it.
constexpr size_t kSliceBytes = 16 * 1024;

// Media that are already compressed gain nothing from deflating.
bool IsCompressedMedia(const QString& suffix)
{
    // Built once on first use; matched without case, so "JPG" is stored too.
    static const QStringList kStoredSuffixes = { QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("png"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mp3") };
    return kStoredSuffixes.contains(suffix, Qt::CaseInsensitive);
}

// Retries a read interrupted by a signal; returns 0 at end of file, -1 with errno on failure, and
// may return fewer bytes than asked.
ssize_t ReadSome(int fd, void* data, size_t length)
{
    ssize_t got = 0;
    do
        got = ::read(fd, data, length);
    while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

// ready records whether deflateInit2 succeeded, so Restart knows to reset instead of initialise
// and the destructor knows to call deflateEnd.
struct CDeflater::State {
    z_stream stream {};
    bool ready = false;
    std::vector<unsigned char> input = std::vector<unsigned char>(kInputBytes);

    // A raw deflate stream (the zip entry's own format) at the start of its data.
    bool Restart()
    {
        if (ready)
            return deflateReset(&stream) == Z_OK;
        // Negative window bits give raw deflate with no zlib header or trailer; if initialisation
        // fails, ready stays false and the next Restart tries again.
        ready = deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
};

CDeflater::CDeflater()
    : m_state(std::make_unique<State>())
{
}

CDeflater::~CDeflater()
{
    if (m_state->ready)
        deflateEnd(&m_state->stream);
}

// ---- The sink ----------------------------------------------------------------------------------

CDeviceZipSink::CDeviceZipSink(QIODevice& device, const QString& path, CWriteFailure& failure)
    : m_device(device)
    , m_path(path)
    , m_failure(failure)
{
    zip_error_init(&m_error);
}

CDeviceZipSink::~CDeviceZipSink()
{
    zip_error_fini(&m_error);
}

// Passes each libzip command to the sink given as state; unlike CFileSource the sink does not
// delete itself on ZIP_SOURCE_FREE, so its owner keeps it alive for the archive's whole life.
zip_int64_t CDeviceZipSink::Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<CDeviceZipSink*>(state)->Handle(data, length, command);
}

zip_int64_t CDeviceZipSink::Fail(int code, int systemCode)
{
    zip_error_set(&m_error, code, systemCode);
    return -1;
}

zip_int64_t CDeviceZipSink::DeviceFailed(int code)
{
    // The device keeps the cause of its failed call ("No space left on device").
    m_failure.Set(QStringLiteral("%1: %2").arg(m_path, m_device.errorString()));
    return Fail(code);
}

zip_int64_t CDeviceZipSink::Handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        // The write commands in this bitmap make this a source libzip can write a new archive
        // into.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT:
        // There is no archive yet (libzip takes a read error "no such file" as that): a new one
        // is written.
        return Fail(ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    // These need no work here: the device is opened and closed by its owner, commit and rollback
    // leave it untouched, and a read returns 0, meaning no data.
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_WRITE:
        // A short write counts as a failure: libzip hears back the full length only when every
        // byte reached the device.
        return m_device.write(static_cast<const char*>(data), qint64(length)) == qint64(length)
            ? zip_int64_t(length)
            : DeviceFailed(ZIP_ER_WRITE);
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &m_error);
        if (!seek)
            return -1;
        // The target is taken from the whence: a seek of -22 from SEEK_END on a 1,000-byte device
        // lands at 978; SEEK_SET counts from 0.
        const qint64 base = seek->whence == SEEK_CUR ? m_device.pos()
            : seek->whence == SEEK_END               ? m_device.size()
                                                     : 0;
        const qint64 offset = base + seek->offset;
        // A target before the start is refused without touching the device.
        if (offset < 0)
            return Fail(ZIP_ER_SEEK, EINVAL);
        return m_device.seek(offset) ? 0 : DeviceFailed(ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL_WRITE:
        return m_device.pos();
    default:
        return Fail(ZIP_ER_OPNOTSUPP);
    }
}

// ---- Choosing the method -----------------------------------------------------------------------

bool IsWorthDeflating(const QFileInfo& file, CDeflater& deflater)
{
    const qint64 size = file.size();
    const QString suffix = file.suffix();
    // Empty files and already compressed media are stored; sampling them would gain nothing.
    if (size == 0 || IsCompressedMedia(suffix))
        return false;
    // Small files and XML are deflated without a trial.
    if (size <= kSmallFileBytes || suffix.compare(QStringLiteral("xml"), Qt::CaseInsensitive) == 0)
        return true;
    const int fd = platform::OpenRegularFileForReading(file.absoluteFilePath());
    CDeflater::State& state = deflater.Get();
    // A file that cannot be opened, or a stream that cannot start, falls back to storing rather
    // than failing here.
    if (fd < 0 || !state.Restart()) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    z_stream& stream = state.stream;
    unsigned char output[kSliceBytes];
    uLong sampled = 0;
    bool complete = true;
    for (int slice = 0; slice < kSampleSlices && complete; ++slice) {
        // Slices are spread evenly so the last one ends at the file's end: for 1,000,000 bytes
        // they start at 0, 327,872, 655,744 and 983,616. Because size exceeds 64 KiB, size minus a
        // slice stays positive.
        const off_t offset = off_t((size - qint64(kSliceBytes)) * slice / (kSampleSlices - 1));
        const ssize_t got = ::pread(fd, state.input.data(), kSliceBytes, offset);
        // A slice that reads nothing, or fails, ends the trial with the file stored; a short read
        // still counts what it got.
        complete = got > 0;
        if (!complete)
            break;
        sampled += uLong(got);
        stream.next_in = state.input.data();
        stream.avail_in = uInt(got);
        // Only the last slice finishes the stream, so total_out covers all sampled bytes once
        // flushed.
        const int flush = slice + 1 == kSampleSlices ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        // Output lands in a scratch buffer and is thrown away: only the counts matter. Under
        // Z_FINISH the loop runs until Z_STREAM_END ends it.
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            result = deflate(&stream, flush);
        } while (result == Z_OK && (stream.avail_in > 0 || flush == Z_FINISH));
        // Z_BUF_ERROR only means no progress was possible and is not a fault.
        complete = result == Z_OK || result == Z_BUF_ERROR || result == Z_STREAM_END;
    }
    ::close(fd);
    // Deflating pays when the sample shrinks to at most half: 65,536 sampled bytes must deflate to
    // 32,768 or fewer.
    return complete && stream.total_out * 2 <= sampled;
}

// ---- The sources --------------------------------------------------------------------------------

class CFileSource {
public:
    // Size and modification time are taken now, when the source is made; a null deflater means the
    // file's bytes are handed over as they are.
    CFileSource(const QFileInfo& file, CDeflater* deflater, CWriteFailure& failure)
        : m_path(file.absoluteFilePath())
        , m_failure(failure)
        , m_size(zip_uint64_t(file.size()))
        , m_modified(time_t(file.lastModified().toSecsSinceEpoch()))
        , m_deflater(deflater ? &deflater->Get() : nullptr)
    {
        zip_error_init(&m_error);
    }
    ~CFileSource()
    {
        Close();
        zip_error_fini(&m_error);
    }
    CFileSource(const CFileSource&) = delete;
    CFileSource& operator=(const CFileSource&) = delete;

    // The source deletes itself after handling ZIP_SOURCE_FREE, so it must live on the heap, as
    // CreateFileSource makes it.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<CFileSource*>(state);
        const zip_int64_t result = self->Handle(data, length, command);
        if (command == ZIP_SOURCE_FREE)
            delete self;
        return result;
    }

private:
    zip_int64_t Fail(int code, int systemCode = 0)
    {
        zip_error_set(&m_error, code, systemCode);
        return -1;
    }
    // A failed call on the file: its path and the call's cause are kept for the report.
    zip_int64_t FileFailed(int code)
    {
        const int systemCode = errno;
        m_failure.Set(
            QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(systemCode))));
        return Fail(code, systemCode);
    }

    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Each open reads the file again from its start and clears the checksum, count and end flag,
    // so libzip may read an entry more than once.
    zip_int64_t Open()
    {
        Close();
        m_fd = platform::OpenRegularFileForReading(m_path);
        if (m_fd < 0)
            return FileFailed(ZIP_ER_OPEN);
        m_read = 0;
        m_crc = crc32(0, nullptr, 0);
        m_finished = false;
        if (m_deflater) {
            if (!m_deflater->Restart())
                return Fail(ZIP_ER_ZLIB);
            // Drops any input left from an earlier use of the shared state, so the first read
            // fetches from this file.
            m_deflater->stream.avail_in = 0;
        }
        return 0;
    }

    // The next bytes of the deflated file; its checksum and size are counted on the way.
    zip_int64_t ReadDeflated(unsigned char* data, zip_uint64_t length)
    {
        z_stream& stream = m_deflater->stream;
        stream.next_out = data;
        // z_stream counts are 32-bit, so a larger request is served in part.
        stream.avail_out = uInt(std::min<zip_uint64_t>(length, UINT32_MAX));
        const uInt asked = stream.avail_out;
        // Fills the caller's buffer until it is full or the stream has ended; once ended, reads
        // return 0, which libzip takes as end of data.
        while (stream.avail_out > 0 && !m_finished) {
            if (stream.avail_in == 0 && !m_endOfFile) {
                const ssize_t got = ReadSome(m_fd, m_deflater->input.data(), m_deflater->input.size());
                if (got < 0)
                    return FileFailed(ZIP_ER_READ);
                // A read of zero bytes marks the end, switching deflate to Z_FINISH to flush what
                // it holds; the checksum and count are unchanged by it.
                m_endOfFile = got == 0;
                m_crc = crc32(m_crc, m_deflater->input.data(), uInt(got));
                m_read += zip_uint64_t(got);
                stream.next_in = m_deflater->input.data();
                stream.avail_in = uInt(got);
            }
            const int result = deflate(&stream, m_endOfFile ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                m_finished = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                return Fail(ZIP_ER_ZLIB);
        }
        return zip_int64_t(asked - stream.avail_out);
    }

    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            // Reset here rather than in Open, so every open starts before the file's end.
            m_endOfFile = false;
            return Open();
        case ZIP_SOURCE_READ: {
            if (m_deflater)
                return ReadDeflated(static_cast<unsigned char*>(data), length);
            // Raw reads are clamped to what read can report in a ssize_t.
            const ssize_t got = ReadSome(m_fd, data, size_t(std::min<zip_uint64_t>(length, SSIZE_MAX)));
            return got < 0 ? FileFailed(ZIP_ER_READ) : zip_int64_t(got);
        }
        case ZIP_SOURCE_CLOSE:
            Close();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            if (!stat)
                return -1;
            zip_stat_init(stat);
            stat->size = m_size;
            stat->mtime = m_modified;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            if (m_deflater) {
                // Deflated data, copied by libzip as it is; once read whole, with its checksum
                // and its size as read.
                stat->comp_method = ZIP_CM_DEFLATE;
                stat->valid |= ZIP_STAT_COMP_METHOD;
                if (m_finished) {
                    stat->size = m_read;
                    stat->crc = m_crc;
                    stat->valid |= ZIP_STAT_CRC;
                }
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    QString m_path;
    CWriteFailure& m_failure;
    zip_uint64_t m_size;
    time_t m_modified;
    CDeflater::State* m_deflater;
    int m_fd = -1;
    bool m_endOfFile = false;
    bool m_finished = false;
    zip_uint64_t m_read = 0;
    uLong m_crc = 0;
    zip_error_t m_error;
};

// On success the libzip source owns the state and frees it through ZIP_SOURCE_FREE; if creation
// fails the state is deleted here and null is returned.
zip_source_t* CreateFileSource(
    zip_t* archive, const QFileInfo& file, CDeflater* deflater, CWriteFailure& failure)
{
    auto* state = new CFileSource(file, deflater, failure);
    zip_source_t* source = zip_source_function(archive, &CFileSource::Callback, state);
    if (!source)
        delete state;
    return source;
}

} // namespace zip_sources
