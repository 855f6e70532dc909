/*
 * Path helpers and regular-file checks: joining a folder and a name, taking a path's last part,
 * turning backslashes into slashes, and opening files so that only regular files get through.
 * OpenRegularFile builds on OpenRegularFileForReading, which opens without blocking, checks the
 * opened descriptor with fstat, and then clears the non-blocking flag.
 */
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString JoinPath(QStringView folder, QStringView name)
{
    // Trailing separators are dropped, but a lone "/" keeps its slash: "/data//" becomes "/data",
    // and "/" stays "/".
    while (!folder.isEmpty() && (folder.back() == u'/' || folder.back() == u'\\') && folder.size() > 1)
        folder.chop(1);
    while (!name.isEmpty() && (name.front() == u'/' || name.front() == u'\\'))
        name = name.mid(1);
    if (folder.isEmpty())
        return name.toString();
    // Folder "/" and name "x" give "/x", not "//x".
    if (folder == u"/")
        return QStringLiteral("/") + name.toString();
    if (name.isEmpty())
        return folder.toString();
    return folder.toString() + QLatin1Char('/') + name.toString();
}

QString FileNameOf(QStringView path)
{
    // With no separator at all, lastIndexOf gives -1, so mid(0) returns the whole path; "a\\b/c"
    // gives "c".
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1).toString();
}

QString DataFilePathToLocal(QStringView path)
{
    QString local = path.toString();
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return local;
}

QString DataFilePathToLocal(const QString& path)
{
    // A path without a backslash is shared, not copied: thousands of items name a few files.
    return path.contains(QLatin1Char('\\')) ? DataFilePathToLocal(QStringView(path)) : path;
}

bool IsRegularFile(const QString& path)
{
    // One stat, following links as the file's users do.
    struct stat status { };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

int OpenRegularFileForReading(const QString& path, LinkHandling links)
{
    const int noFollow = links == LinkHandling::Refuse ? O_NOFOLLOW : 0;
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | noFollow | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info { };
    // The check is made on the descriptor already opened, so a name swapped after the open cannot
    // slip a FIFO or a folder past it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never block; the flag only kept the open itself from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool OpenRegularFile(QFile& file, const QString& path)
{
    const int fd = OpenRegularFileForReading(path, LinkHandling::Follow);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool IsDirectory(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool IsSafeComponent(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and fail.
    return name.toUtf8().size() <= 255;
}

} // namespace platform
