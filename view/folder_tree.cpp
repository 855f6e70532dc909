/*
 * Walks folder trees through open descriptors rather than through paths: a folder is opened
 * without following a link, its names are read and sorted by ReadNames, and each entry is examined
 * with fstatat without following links, so DeleteContents and CopyContents recurse from one open
 * folder into the next. Removing an entry and renaming a file are retried 100 ms apart for errors
 * that may pass, and an entry already gone counts as removed. Where a cause is reported, Failed
 * takes errno right after the failing call. The path-taking routines strip trailing slashes first.
 */
#include "view/folder_tree.h"

#include "platform/file_copy.h"
#include "platform/file_descriptor.h"
#include "view/work_folder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDeleteTries = 5;
constexpr int kRenameTries = 10;
constexpr auto kRetryDelay = std::chrono::milliseconds(100);

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// A lone "/" is kept (size 1), so the root never turns into an empty path; "a//" becomes "a", and
// backslashes are stripped the same way.
QString WithoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

// Errors a later try may not meet again (a file still in use elsewhere, an interrupted call).
bool MayPass(int error)
{
    return error == EBUSY || error == ETXTBSY || error == EINTR || error == EAGAIN;
}

// Runs the step until it succeeds or fails for good; an entry that is already gone counts as
// done.
bool Retry(int tries, const std::function<int()>& step)
{
    // The step must return 0 on success and leave errno set on failure. Example: with 5 tries and
    // EBUSY every time, the step runs 5 times with 4 waits of 100 ms, then false; with EACCES it
    // stops after the first call.
    for (int attempt = 1;; ++attempt) {
        if (step() == 0 || errno == ENOENT)
            return true;
        if (attempt >= tries || !MayPass(errno))
            return false;
        std::this_thread::sleep_for(kRetryDelay);
    }
}

// The names in an open folder, without "." and "..", sorted.
bool ReadNames(int folder, std::vector<QByteArray>& names)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate keeps
    // the caller's descriptor open. The duplicate shares its read position, so rewinddir starts
    // the listing at the beginning even when that descriptor was read before.
    const int copy = ::dup(folder);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on an error; errno is reset before each call so
    // that the two can be told apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    // The names read so far are sorted even when the listing stopped early; the caller gets false
    // in that case.
    std::sort(names.begin(), names.end());
    return complete;
}

// O_NOFOLLOW makes opening a link fail instead of reaching its target; O_CLOEXEC keeps the
// descriptor out of started processes.
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Deletes what the open folder holds; a subfolder is opened from its parent without following
// a link, so nothing outside the tree is reached even when an entry is swapped meanwhile.
bool DeleteContents(int folder)
{
    std::vector<QByteArray> names;
    if (!ReadNames(folder, names))
        return false;
    for (const QByteArray& name : names) {
        struct stat status { };
        // An entry that vanished between the listing and this call is skipped.
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            // A folder swapped for a link after fstatat makes openat fail, so the deletion stops.
            // The subfolder is emptied first because unlinkat with AT_REMOVEDIR removes only an
            // empty folder.
            const platform::CFileDescriptor subfolder(::openat(folder, name.constData(), kOpenFolder));
            if (subfolder.Get() < 0 || !DeleteContents(subfolder.Get()))
                return false;
            if (!Retry(kDeleteTries, [&] { return ::unlinkat(folder, name.constData(), AT_REMOVEDIR); }))
                return false;
        } else if (!Retry(kDeleteTries, [&] { return ::unlinkat(folder, name.constData(), 0); })) {
            return false;
        }
    }
    return true;
}

// Says why with the path and the cause errno holds after the failed call.
bool Failed(QString* failure, const QString& path)
{
    // errno is copied before any string is built, since building the text could change it.
    const int code = errno;
    if (failure)
        *failure = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// root is handed down unchanged through the recursion as the copy's source root. Entries that are
// neither folders nor regular files are passed over without a failure.
bool CopyContents(
    const QString& source, const QString& root, int sourceFolder, const QString& target, QString* failure)
{
    std::vector<QByteArray> names;
    if (!ReadNames(sourceFolder, names))
        return Failed(failure, source);
    for (const QByteArray& name : names) {
        struct stat status { };
        const QString entry = QFile::decodeName(name);
        const QString from = source + u'/' + entry;
        const QString to = target + u'/' + entry;
        if (::fstatat(sourceFolder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Failed(failure, from);
        if (S_ISDIR(status.st_mode)) {
            const platform::CFileDescriptor subfolder(::openat(sourceFolder, name.constData(), kOpenFolder));
            if (subfolder.Get() < 0)
                return Failed(failure, from);
            if (!MakeFolderPath(to))
                return Failed(failure, to);
            if (!CopyContents(from, root, subfolder.Get(), to, failure))
                return false;
        } else if (S_ISREG(status.st_mode)) {
            platform::CopyOptions options;
            options.sourceRoot = root;
            options.failure = failure;
            if (!platform::CopyFileReplacing(from, to, options))
                return false;
        }
    }
    return true;
}

bool IsFolder(const QString& path)
{
    struct stat status { };
    // lstat: a link to a folder does not count as a folder.
    return ::lstat(Native(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool MakeFolderPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A link where a folder of the path should be is not made into one by following it.
    struct stat status { };
    const QString folder = WithoutTrailingSlashes(path);
    // An existing entry decides at once: true for a folder, false for a file or a link, and
    // nothing is made.
    if (::lstat(Native(folder).constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    return platform::MakeFolderTree(folder) && IsFolder(folder);
}

bool DeleteFolderTree(const QString& folder)
{
    const QString path = WithoutTrailingSlashes(folder);
    if (path.isEmpty())
        return false;
    const QByteArray native = Native(path);
    struct stat status { };
    if (::lstat(native.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return Retry(kDeleteTries, [&] { return ::unlink(native.constData()); });
    {
        const platform::CFileDescriptor opened(::open(native.constData(), kOpenFolder));
        if (opened.Get() < 0 || !DeleteContents(opened.Get()))
            return false;
    }
    return Retry(kDeleteTries, [&] { return ::rmdir(native.constData()); });
}

bool MakeFolder(const QString& path, QString* failure)
{
    const QString folder = WithoutTrailingSlashes(path);
    if (folder.isEmpty())
        return false;
    // EEXIST is accepted only when the existing entry is a real folder, not a link or file.
    if (::mkdir(Native(folder).constData(), 0777) == 0 || (errno == EEXIST && IsFolder(folder)))
        return true;
    return Failed(failure, folder);
}

bool CopyFolderTree(const QString& source, const QString& target, QString* failure)
{
    const QString from = WithoutTrailingSlashes(source);
    const QString to = WithoutTrailingSlashes(target);
    if (from.isEmpty() || to.isEmpty())
        return false;
    // Opening the source first means a source that is no folder, or is a link, fails before the
    // target is made.
    const platform::CFileDescriptor opened(::open(Native(from).constData(), kOpenFolder));
    if (opened.Get() < 0)
        return Failed(failure, from);
    if (!MakeFolderPath(to))
        return Failed(failure, to);
    return CopyContents(from, from, opened.Get(), to, failure);
}

bool MoveFolderTree(const QString& source, const QString& target)
{
    const QString from = WithoutTrailingSlashes(source);
    const QString to = WithoutTrailingSlashes(target);
    struct stat status { };
    if (::lstat(Native(from).constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return false;
    // Renaming is tried only when the target is missing. When the rename fails (across file
    // systems with EXDEV, for example) or the target exists, the tree is copied, and the source is
    // deleted only after a full copy.
    if (::lstat(Native(to).constData(), &status) != 0 && errno == ENOENT) {
        if (::rename(Native(from).constData(), Native(to).constData()) == 0)
            return true;
    }
    return CopyFolderTree(from, to) && DeleteFolderTree(from);
}

bool RenameFileRetry(const QString& from, const QString& to)
{
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    // Unlike Retry, a missing source is not counted as done: ENOENT ends the loop with false.
    for (int attempt = 1;; ++attempt) {
        if (::rename(source.constData(), target.constData()) == 0)
            return true;
        if (attempt >= kRenameTries || !MayPass(errno))
            return false;
        std::this_thread::sleep_for(kRetryDelay);
    }
}

bool ClearWorkFolder(const QString& workFolder)
{
    // The folder is checked before anything is opened; only its contents go, the folder itself
    // stays.
    if (!IsAcceptableWorkFolder(workFolder))
        return false;
    const platform::CFileDescriptor opened(::open(Native(workFolder).constData(), kOpenFolder));
    return opened.Get() >= 0 && DeleteContents(opened.Get());
}

bool ListFolderNames(int folder, std::vector<QByteArray>& names)
{
    return ReadNames(folder, names);
}

int ListFolderFiles(const QString& folder, QStringList& files)
{
    files.clear();
    const QString path = WithoutTrailingSlashes(folder);
    // An empty path gives -1 and so the same 0 as a missing folder.
    const platform::CFileDescriptor opened(
        path.isEmpty() ? -1 : ::open(Native(path).constData(), kOpenFolder));
    std::vector<QByteArray> names;
    if (opened.Get() < 0 || !ReadNames(opened.Get(), names))
        return 0;
    for (const QByteArray& name : names) {
        struct stat status { };
        // Only entries that are regular files themselves are listed; a link to a file is left out.
        if (::fstatat(opened.Get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode))
            files << path + u'/' + QFile::decodeName(name);
    }
    return int(files.size());
}

QString MakeTemporaryFolder(const QString& parent, QString* failure)
{
    const QString folder = WithoutTrailingSlashes(parent);
    // mkdtemp replaces the six X in the buffer with the name it created, so the buffer decoded
    // afterwards is the new folder's path.
    QByteArray pattern = Native(folder + QStringLiteral("/tmpXXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        Failed(failure, folder);
        return QString();
    }
    return QFile::decodeName(pattern);
}
