/*
 * Removes files and the folders they leave empty below a root, acting on each name only through a
 * folder descriptor. OpenParentFolder walks the relative path with openat and O_NOFOLLOW. The
 * removal then checks and unlinks the last component inside that descriptor. FoldersAbove turns a
 * file list into the folders to try afterwards, each child before its parent.
 */
#include "updater/file_removal.h"

#include "platform/file_descriptor.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the folder that holds the last component of `relative`, below `root`, following no
// link on the way; -1 with errno set when it cannot.
int OpenParentFolder(const QString& root, const QString& relative)
{
    const QStringList parts = relative.split(u'/');
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The loop stops before the last part, the name to act on: for "a/b/c" it opens "a", then "b".
    // A failed openat leaves -1, which ends the loop.
    for (qsizetype index = 0; folder >= 0 && index + 1 < parts.size(); ++index) {
        const int next = ::openat(folder, QFile::encodeName(parts[index]).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        // errno is saved across close so the caller sees why openat failed, not what close may
        // have set.
        const int error = errno;
        ::close(folder);
        errno = error;
        folder = next;
    }
    return folder;
}

} // namespace

int RemoveFileBelow(const QString& root, const QString& relative)
{
    const platform::CFileDescriptor folder(OpenParentFolder(root, relative));
    if (folder.Get() < 0)
        return errno == ENOENT ? 0 : errno; // a folder already gone has taken its files with it
    const QByteArray name = QFile::encodeName(relative.section(u'/', -1));
    struct stat status { };
    // AT_SYMLINK_NOFOLLOW reports a link under the name as a link, not as a folder, so the link
    // itself is unlinked rather than what it points to.
    if (::fstatat(folder.Get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    // ENOENT here means the file vanished after the check; it counts as removed.
    if (::unlinkat(folder.Get(), name.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

void RemoveFolderBelowIfEmpty(const QString& root, const QString& relative)
{
    const platform::CFileDescriptor parent(OpenParentFolder(root, relative));
    if (parent.Get() >= 0)
        ::unlinkat(parent.Get(), QFile::encodeName(relative.section(u'/', -1)).constData(), AT_REMOVEDIR);
}

QStringList FoldersAbove(const QStringList& files)
{
    std::set<QString> folders;
    for (const QString& file : files) {
        // For "a/b/c.txt" this inserts "a/b", then "a".
        for (qsizetype slash = file.lastIndexOf(u'/'); slash > 0; slash = file.lastIndexOf(u'/', slash - 1))
            folders.insert(file.left(slash));
    }
    QStringList deepestFirst(folders.begin(), folders.end());
    // The set yields sorted paths, and the stable sort by slash count keeps that order among
    // equals: "a/b" (one slash) comes before "a" (none).
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(),
        [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    return deepestFirst;
}
