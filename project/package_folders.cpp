/*
 * Does the folder and file work of the package flows through POSIX calls: making private temporary
 * folders, deleting, moving and copying trees without entering symbolic links, staging media files
 * by hard link or copy, and placing files into the user's folders with a record that can undo
 * them. WalkFiles drives CopyFolderTree, and MoveFolder falls back to CopyFolderTree and
 * DeleteFolderTree when a rename crosses file systems. CPlacedFiles records each folder it makes,
 * each file it creates and each file it replaces, which it keeps aside under a temporary name.
 * Keep drops the kept-aside files; otherwise the destructor's TakeBack undoes the records.
 */
#include "project/package_folders.h"

#include "platform/file_copy.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace package_folders {
namespace {

// Paths reach the POSIX calls in the file-name encoding Qt uses for the local file system.
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// lstat rather than stat, so a link counts as present even when what it leads to does not exist.
bool Exists(const QString& path)
{
    struct stat info { };
    return ::lstat(Native(path).constData(), &info) == 0;
}

// Every entry, hidden and system ones included, without '.' and '..', sorted by name so that walks
// run in a fixed order.
QFileInfoList Children(const QString& folder)
{
    return QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Walks the tree below `from`: folders are made below `to`, and each regular file is handed to
// `take` with its target path. Special files are left out; a link fails the walk, naming it: what
// it leads to is not followed, and would be missing from the copy.
bool WalkFiles(const QString& from,
    const QString& to,
    QString* failedPath,
    const std::function<bool(const QString&, const QString&)>& take)
{
    // The target folder is made before the children are read, so an empty source folder still
    // gives an empty target folder.
    if (!platform::MakeFolderTree(to)) {
        if (failedPath)
            *failedPath = to;
        return false;
    }
    for (const QFileInfo& child : Children(from)) {
        // isDir and isFile follow links, so the link test must come first; otherwise a link to a
        // folder would be entered.
        if (child.isSymLink()) {
            if (failedPath)
                *failedPath = child.absoluteFilePath();
            return false;
        }
        const QString target = platform::JoinPath(to, child.fileName());
        if (child.isDir()) {
            if (!WalkFiles(child.absoluteFilePath(), target, failedPath, take))
                return false;
        } else if (child.isFile() && !take(child.absoluteFilePath(), target)) {
            // The copy names the file it could not write and why; else the source is named.
            if (failedPath && failedPath->isEmpty())
                *failedPath = child.absoluteFilePath();
            return false;
        }
    }
    return true;
}

// Hands the source root and the failure text slot to platform::CopyFileReplacing.
bool CopyReplacing(
    const QString& source, const QString& target, const QString& root, QString* failure = nullptr)
{
    platform::CopyOptions options;
    options.sourceRoot = root;
    options.failure = failure;
    return platform::CopyFileReplacing(source, target, options);
}

} // namespace

std::optional<QString> MakeTemporaryFolder(const QString& parent, const QString& prefix)
{
    // An empty parent or a prefix that is not one safe component gives nothing, so the pattern
    // cannot point outside the parent.
    if (parent.isEmpty() || !platform::IsSafeComponent(prefix))
        return std::nullopt;
    QByteArray pattern = Native(platform::JoinPath(parent, prefix + QStringLiteral("XXXXXX")));
    // mkdtemp replaces the six trailing X's with a unique suffix, creates the folder with mode
    // 0700 and writes the chosen name back into the buffer, which is then decoded.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return QFile::decodeName(pattern);
}

bool DeleteFolderTree(const QString& folder)
{
    // An empty path deletes nothing and fails.
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // QFileInfo::exists follows links, so a dangling link would read as absent; isSymLink is
    // tested first so that such a link is still removed.
    if (!info.isSymLink() && !info.exists())
        return true;
    // A link, even one to a folder, is unlinked itself and never entered; ENOENT means it is
    // already gone, which counts as success.
    if (info.isSymLink() || !info.isDir())
        return ::unlink(Native(folder).constData()) == 0 || errno == ENOENT;
    bool removed = true;
    // The recursive call comes before &&, so every child is tried even after one fails; rmdir then
    // runs only when all of them went.
    for (const QFileInfo& child : Children(folder))
        removed = DeleteFolderTree(child.absoluteFilePath()) && removed;
    return removed && (::rmdir(Native(folder).constData()) == 0 || errno == ENOENT);
}

bool MoveFolder(const QString& from, const QString& to)
{
    // The target must not exist, link or not, so nothing already there is overwritten by the
    // rename.
    if (from.isEmpty() || to.isEmpty() || !Exists(from) || Exists(to))
        return false;
    if (::rename(Native(from).constData(), Native(to).constData()) == 0)
        return true;
    // Only a move across file systems (EXDEV) is retried as a copy; any other rename error fails.
    if (errno != EXDEV)
        return false;
    // Anything but a real folder goes through CopyReplacing and then unlink; a real folder is
    // copied as a tree and its source is deleted only when the whole copy succeeded.
    if (!QFileInfo(from).isDir() || QFileInfo(from).isSymLink())
        return CopyReplacing(from, to, QString()) && ::unlink(Native(from).constData()) == 0;
    if (CopyFolderTree(from, to))
        return DeleteFolderTree(from);
    // A partial copy is deleted so that the target path is absent again, as before the call; the
    // source is untouched.
    DeleteFolderTree(to);
    return false;
}

bool RenameFile(const QString& from, const QString& to)
{
    // POSIX rename replaces an existing target in one step, so readers see either the old file or
    // the new one; across file systems it fails instead of copying.
    return !from.isEmpty() && !to.isEmpty()
        && ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

bool StageFile(const QString& source, const QString& target)
{
    // canonicalFilePath resolves every link and is empty when the file does not exist, so a
    // missing or dangling source fails here.
    const QString resolved = QFileInfo(source).canonicalFilePath();
    if (resolved.isEmpty() || !platform::IsRegularFile(resolved))
        return false;
    // link fails on an existing target, so whatever is there is removed first; if it cannot be
    // removed, the call fails.
    if (Exists(target) && ::unlink(Native(target).constData()) != 0)
        return false;
    // A hard link copies no data; whenever linking fails, the resolved file is copied instead.
    if (::link(Native(resolved).constData(), Native(target).constData()) == 0)
        return true;
    return CopyReplacing(resolved, target, QString());
}

bool CopyFolderTree(const QString& from, const QString& to, QString* failedPath)
{
    // Cleared first, because WalkFiles fills in the source path only when the copy left it empty.
    if (failedPath)
        failedPath->clear();
    return WalkFiles(from, to, failedPath, [&from, failedPath](const QString& source, const QString& target) {
        return CopyReplacing(source, target, from, failedPath);
    });
}

namespace {

QString Cause(const QString& path, int code)
{
    // Failure text in the form "<path>: <system text for the errno code>".
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
}

bool Failed(QString* failure, const QString& path, int code)
{
    // Always returns false, so callers can return its result directly.
    if (failure)
        *failure = Cause(path, code);
    return false;
}

} // namespace

CPlacedFiles::~CPlacedFiles()
{
    // Without Keep, destruction undoes everything recorded, so any early return from an operation
    // restores the user's folders.
    if (!m_kept)
        TakeBack();
}

bool CPlacedFiles::MakeFolderTree(const QString& folder, QString* failure)
{
    // The missing levels, from the outermost, each made and recorded.
    QStringList missing;
    // Made absolute and cleaned so that climbing by QFileInfo::path ends at the root; e.g. for
    // /u/out/a/b where only /u exists, missing becomes /u/out, /u/out/a, /u/out/a/b.
    QString level = QDir::cleanPath(QDir(folder).absolutePath());
    while (!Exists(level)) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        // At the root the parent equals the path itself, which ends the climb.
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& path : missing) {
        // Each level is recorded as soon as it is made, so after a later failure TakeBack still
        // removes the levels already created.
        if (::mkdir(Native(path).constData(), 0777) != 0)
            return Failed(failure, path, errno);
        m_madeFolders.push_back(path);
    }
    // The deepest level may already exist as a file, which the loop does not check; that case
    // fails with ENOTDIR.
    if (!platform::IsDirectory(folder))
        return Failed(failure, folder, ENOTDIR);
    return true;
}

bool CPlacedFiles::MoveFile(
    const QString& source, const QString& target, const QString& root, QString* failure)
{
    QString keptAside;
    struct stat info { };
    // lstat, so a link at the target is not followed; anything there but a regular file (a folder,
    // a link) is refused with EEXIST.
    if (::lstat(Native(target).constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return Failed(failure, target, EEXIST);
        // The old file waits beside it under a name of its own until the operation ends (not
        // one of a writer's temporary files, which the next writer of the target removes).
        const QString folder = QFileInfo(target).path();
        QByteArray pattern = Native(
            platform::JoinPath(folder, QStringLiteral(".%1.kept-XXXXXX").arg(platform::FileNameOf(target))));
        // mkstemp claims the aside name exclusively; rename then replaces the empty file it
        // created.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return Failed(failure, target, errno);
        ::close(fd);
        // When the target cannot be moved aside, the empty placeholder is removed and the rename's
        // error is reported.
        if (::rename(Native(target).constData(), pattern.constData()) != 0) {
            const int code = errno;
            ::unlink(pattern.constData());
            return Failed(failure, target, code);
        }
        keptAside = QFile::decodeName(pattern);
        m_replaced.emplace_back(target, keptAside);
    }
    // Across file systems the file is copied instead, and the source then stays where it was.
    bool moved = ::rename(Native(source).constData(), Native(target).constData()) == 0;
    if (!moved && errno == EXDEV) {
        QString copyFailure;
        platform::CopyOptions options;
        options.sourceRoot = root;
        options.failure = &copyFailure;
        moved = platform::CopyFileReplacing(source, target, options);
        if (!moved && failure)
            *failure = copyFailure;
    } else if (!moved) {
        Failed(failure, target, errno);
    }
    // A file that replaced an old one is recorded only in m_replaced, because TakeBack's rename of
    // the old file over it undoes it; only a new file is recorded for unlinking.
    if (moved && keptAside.isEmpty())
        m_madeFiles.push_back(target);
    return moved;
}

bool CPlacedFiles::MoveFilesInto(const QString& from, const QString& to, QString* failure)
{
    if (!MakeFolderTree(to, failure))
        return false;
    for (const QFileInfo& child : Children(from)) {
        const QString target = platform::JoinPath(to, child.fileName());
        // A link is refused with ELOOP rather than moved, as in the copies.
        if (child.isSymLink())
            return Failed(failure, child.absoluteFilePath(), ELOOP);
        if (child.isDir()) {
            if (!MoveFilesInto(child.absoluteFilePath(), target, failure))
                return false;
        } else if (child.isFile() && !MoveFile(child.absoluteFilePath(), target, from, failure)) {
            return false;
        }
    }
    return true;
}

void CPlacedFiles::Keep()
{
    // Only the kept-aside old files are deleted; the made files and folders stay recorded, but
    // m_kept stops the destructor from removing them.
    m_kept = true;
    for (const auto& [target, keptAside] : m_replaced)
        ::unlink(Native(keptAside).constData());
}

void CPlacedFiles::TakeBack()
{
    // New files go first, then the old files come back over the targets they left, and the folders
    // last, so that each rmdir finds its folder as empty as it can be.
    for (const QString& file : m_madeFiles)
        ::unlink(Native(file).constData());
    for (const auto& [target, keptAside] : m_replaced)
        ::rename(Native(keptAside).constData(), Native(target).constData());
    // Innermost first; a folder that holds anything else than what was placed stays.
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        ::rmdir(Native(*folder).constData());
    // Cleared so that a second call does nothing.
    m_madeFiles.clear();
    m_replaced.clear();
    m_madeFolders.clear();
}

} // namespace package_folders
