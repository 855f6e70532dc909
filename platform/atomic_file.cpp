#include "platform/atomic_file.h"

#include "platform/temporary_file.h"
#include "platform/write_all.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_flushHookMutex;
FileFlushHook g_flushHook;

void RunFlushHook(const QString& path)
{
    FileFlushHook hook;
    {
        const std::lock_guard lock(g_flushHookMutex);
        hook = g_flushHook;
    }
    if (hook)
        hook(path);
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file a write must replace: the target of a symbolic link, so that the link stays.
QString ResolveTarget(const QString& path)
{
    QString target = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 32; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

// The temporary file as a device for the writers: its bytes are gathered into large writes, and
// a failed call keeps its own cause (errno as the call left it), which the file classes of Qt
// lose for a write that stopped part way ("Unknown error").
class CDescriptorDevice final : public QIODevice {
public:
    explicit CDescriptorDevice(int fd)
        : m_fd(fd)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        struct stat status { };
        const qint64 onDisk = ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : 0;
        return std::max(onDisk, m_bufferStart + qint64(m_buffer.size()));
    }
    bool seek(qint64 position) override
    {
        if (!Flush())
            return false;
        if (::lseek(m_fd, off_t(position), SEEK_SET) < 0)
            return Failed(errno);
        m_bufferStart = position;
        return QIODevice::seek(position);
    }
    // Writes what is gathered; false (with the cause) when the system refuses it.
    bool Flush()
    {
        const char* bytes = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, bytes, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return Failed(written < 0 ? errno : ENOSPC);
            bytes += written;
            left -= written;
            m_bufferStart += written;
        }
        m_buffer.clear();
        return true;
    }
    bool Failed(int code)
    {
        setErrorString(ErrnoText(code));
        m_failed = true;
        return false;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (m_failed)
            return -1;
        m_buffer.append(data, length);
        if (m_buffer.size() >= kGathered && !Flush())
            return -1;
        return length;
    }

private:
    static constexpr qsizetype kGathered = 256 * 1024;
    int m_fd;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0; // where the gathered bytes go in the file
    bool m_failed = false;
};

} // namespace

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& writer, QString* error)
{
    const QString target = ResolveTarget(path);
    const QFileInfo targetInfo(target);

    struct stat existing { };
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        SetError(error, QStringLiteral("%1 is not a regular file").arg(target));
        return false;
    }

    // Removed on every way out unless it has become the target.
    CTemporaryFile temporary(target, 0666);
    if (!temporary.IsOpen()) {
        SetError(error,
            QStringLiteral("cannot create a temporary file in %1: %2")
                .arg(targetInfo.absolutePath(), ErrnoText(temporary.Error())));
        return false;
    }
    const int fd = temporary.Descriptor();
    CDescriptorDevice file(fd);
    const bool written = writer(file);
    const bool flushed = written && file.Flush();
    const QString writeError = file.errorString();
    if (flushed)
        RunFlushHook(target);
    const bool synced = flushed && ::fsync(fd) == 0;
    const int syncErrno = errno;
    // A new file keeps the mode it was created with; a replaced one keeps its own.
    const bool modeSet = synced && (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0);
    const int modeErrno = errno;
    file.close();
    if (!written || !flushed) {
        SetError(error, QStringLiteral("cannot write %1: %2").arg(target, writeError));
        return false;
    }
    if (!synced) {
        SetError(error, QStringLiteral("cannot write %1: %2").arg(target, ErrnoText(syncErrno)));
        return false;
    }
    if (!modeSet) {
        SetError(
            error, QStringLiteral("cannot set the permissions of %1: %2").arg(target, ErrnoText(modeErrno)));
        return false;
    }
    if (!temporary.RenameOverTarget()) {
        SetError(error, QStringLiteral("cannot replace %1: %2").arg(target, ErrnoText(errno)));
        return false;
    }
    return true;
}

namespace {

// Files of a batch open at once: each holds a descriptor until it is renamed.
constexpr size_t kBatchGroup = 128;

void SyncFolderPath(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void WriteFilesAtomically(std::vector<AtomicFileWrite>& files)
{
    // The folders whose entries the renames changed. Each file's bytes are on disk before its
    // rename, so a rename that survives a crash names a whole file; the renames themselves are
    // made durable once per folder at the end, not once per group (a batch whose files lie in
    // many folders would flush each folder again for every group).
    QSet<QByteArray> folders;
    for (size_t first = 0; first < files.size(); first += kBatchGroup) {
        const size_t end = std::min(files.size(), first + kBatchGroup);
        std::vector<std::pair<AtomicFileWrite*, std::unique_ptr<CTemporaryFile>>> group;
        QHash<dev_t, int> devices; // a descriptor of the group's on each file system
        bool synced = true;
        for (size_t index = first; index < end; ++index) {
            AtomicFileWrite& file = files[index];
            file.written = false;
            const QString target = ResolveTarget(file.path);
            struct stat existing { };
            const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
            if (exists && !S_ISREG(existing.st_mode))
                continue;
            auto temporary = std::make_unique<CTemporaryFile>(target, 0666);
            const int fd = temporary->Descriptor();
            if (!temporary->IsOpen() || !WriteAll(fd, file.bytes.constData(), size_t(file.bytes.size()))
                || (exists && ::fchmod(fd, existing.st_mode & 07777) != 0))
                continue;
            struct stat written { };
            if (::fstat(fd, &written) != 0)
                continue;
            if (!devices.contains(written.st_dev))
                devices.insert(written.st_dev, fd);
            group.emplace_back(&file, std::move(temporary));
        }
        // One flush per file system, once every file of the group is written, brings them all to
        // disk.
        for (const int fd : std::as_const(devices))
            synced = ::syncfs(fd) == 0 && synced;
        // A file system that could not be flushed gets each file flushed on its own.
        for (auto& [file, temporary] : group) {
            if (!synced && ::fsync(temporary->Descriptor()) != 0)
                continue;
            if (!temporary->RenameOverTarget(false))
                continue;
            file->written = true;
            folders.insert(temporary->Folder());
        }
    }
    for (const QByteArray& folder : std::as_const(folders))
        SyncFolderPath(folder);
}

void SetFileFlushHookForTests(FileFlushHook hook)
{
    const std::lock_guard lock(g_flushHookMutex);
    g_flushHook = std::move(hook);
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return WriteFileAtomically(
        path, [&](QIODevice& device) { return device.write(bytes) == bytes.size(); }, error);
}

} // namespace platform
