#include "platform/file_copy.h"

#include "platform/file_descriptor.h"
#include "platform/temporary_file.h"
#include "platform/write_all.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool CopyBytes(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(to, buffer, size_t(got)))
            return false;
    }
}

constexpr int kOpenSource = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// Opens the source without following a link at its end or, when a root is given, in any of its
// folders below that root, even one that was put there after the tree was listed. The root's
// own path is the program's choice and is followed as it is.
int OpenSource(const QString& source, const QString& root)
{
    if (root.isEmpty())
        return ::open(QFile::encodeName(source).constData(), kOpenSource);
    const QString relative = QDir(root).relativeFilePath(source);
    if (relative.isEmpty() || relative.startsWith(u"..") || QDir::isAbsolutePath(relative))
        return -1;
    const QStringList parts = relative.split(u'/');
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype index = 0; folder >= 0 && index + 1 < parts.size(); ++index) {
        const int next = ::openat(folder, QFile::encodeName(parts[index]).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return -1;
    const int file = ::openat(folder, QFile::encodeName(parts.last()).constData(), kOpenSource);
    ::close(folder);
    return file;
}

bool TargetMayBeReplaced(const QByteArray& target)
{
    struct stat status { };
    if (::lstat(target.constData(), &status) != 0)
        return errno == ENOENT;
    if (S_ISLNK(status.st_mode))
        return true;
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) != 0)
        return true;
    // Why it is refused, for the caller's report.
    errno = S_ISDIR(status.st_mode) ? EISDIR : S_ISREG(status.st_mode) ? EACCES : EINVAL;
    return false;
}

// Says why the copy failed, with the cause of the call that failed (errno as it left it).
bool Failed(const CopyOptions& options, const QString& path, int code)
{
    if (options.failure)
        *options.failure = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

} // namespace

bool MakeFolderTree(const QString& path, const std::optional<FileOwner>& owner)
{
    const CActAsFileOwner actAsOwner(owner);
    if (!actAsOwner.Ok())
        return false;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString prefix;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        prefix += u'/' + part;
        if (::mkdir(QFile::encodeName(prefix).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(absolute).isDir();
}

bool CopyFileReplacing(const QString& source, const QString& target, const CopyOptions& options)
{
    const QByteArray targetPath = QFile::encodeName(target);
    // O_NONBLOCK: opening a pipe must not wait for a writer before it is refused.
    CFileDescriptor input(OpenSource(source, options.sourceRoot));
    struct stat status { };
    if (input.Get() < 0 || ::fstat(input.Get(), &status) != 0)
        return Failed(options, source, errno);
    if (!S_ISREG(status.st_mode))
        return Failed(options, source, EINVAL);
    // The source is read with the program's own rights, the target side is reached as its owner.
    const CActAsFileOwner actAsOwner(options.owner);
    if (!actAsOwner.Ok())
        return Failed(options, target, EPERM);
    if (!TargetMayBeReplaced(targetPath))
        return Failed(options, target, errno);

    CTemporaryFile temporary(target, 0600);
    if (!temporary.IsOpen())
        return Failed(options, target, temporary.Error());
    const int output = temporary.Descriptor();
    mode_t mode = status.st_mode & 0777;
    if (options.makeWritable)
        mode |= S_IWUSR;
    // The copy keeps the source's modification time, as a copied program file does.
    const timespec times[2] = { status.st_atim, status.st_mtim };
    if (!CopyBytes(input.Get(), output) || ::fchmod(output, mode) != 0 || ::futimens(output, times) != 0
        || ::fsync(output) != 0 || !temporary.RenameOverTarget())
        return Failed(options, target, errno);
    return true;
}

} // namespace platform
