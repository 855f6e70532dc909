#include "platform/temporary_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr qsizetype kRandomLength = 6;
// What names a file as a writer's temporary of this program, between the target's name and the
// random part. A user's file that merely looks like a temporary (".photo.jpg.Ab12Cd" beside
// "photo.jpg") never holds it, so it is never removed nor left out of an archive.
constexpr char kMarker[] = ".kaleidra-tmp-";
constexpr qsizetype kMarkerLength = sizeof kMarker - 1;
// Folders are descended this deep at most when a tree is removed: deeper ones are no project's.
constexpr int kMaxCleanDepth = 64;

// "." + the target's name cut (never inside a UTF-8 sequence) so that the whole temporary name,
// with its marker and random part, fits a file name of NAME_MAX bytes + the marker.
QByteArray TemporaryPrefix(const QByteArray& targetName)
{
    constexpr qsizetype kRoom = NAME_MAX - 1 - kMarkerLength - kRandomLength;
    qsizetype keep = std::min(targetName.size(), kRoom);
    while (keep > 0 && keep < targetName.size() && (uchar(targetName[keep]) & 0xC0) == 0x80)
        --keep;
    return '.' + targetName.left(keep) + kMarker;
}

QByteArray TemporaryName(const QByteArray& prefix)
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    quint32 random[kRandomLength];
    QRandomGenerator::global()->fillRange(random);
    QByteArray name = prefix;
    for (const quint32 value : random)
        name += kAlphabet[value % (sizeof kAlphabet - 1)];
    return name;
}

bool IsRandomPart(const char* text)
{
    for (qsizetype i = 0; i < kRandomLength; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// "." + at least one character + the marker + the random part.
bool IsTemporaryName(const QByteArray& name)
{
    const qsizetype size = name.size();
    const qsizetype marker = size - kRandomLength - kMarkerLength;
    return marker >= 2 && name[0] == '.'
        && std::string_view(name.constData() + marker, size_t(kMarkerLength)) == kMarker
        && IsRandomPart(name.constData() + size - kRandomLength);
}

bool IsTemporaryNameOf(const QByteArray& name, const QByteArray& prefix)
{
    return name.size() == prefix.size() + kRandomLength && name.startsWith(prefix)
        && IsRandomPart(name.constData() + prefix.size());
}

// The names among a folder's regular files that are writers' temporaries: those of a
// temporary's form, marker included. Nothing else is taken for one.
std::vector<QByteArray> TemporariesAmong(const std::vector<QByteArray>& regularFiles)
{
    std::vector<QByteArray> temporaries;
    for (const QByteArray& name : regularFiles) {
        if (IsTemporaryName(name))
            temporaries.push_back(name);
    }
    return temporaries;
}

// The user the thread creates and removes files as (see CActAsFileOwner): setfsuid with an id
// that is no user's changes nothing and tells the current one.
uid_t FileSystemUser()
{
    return uid_t(::setfsuid(uid_t(-1)));
}

// Removes the file when it is a regular file of the running user that no writer has locked.
// The lock is taken first and the name checked to be that file still, so neither a write in
// progress nor a file put in its place meanwhile is removed.
void RemoveIfAbandoned(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened { };
    struct stat named { };
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == FileSystemUser()
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_nlink > 0
        && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
        && named.st_ino == opened.st_ino)
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

// The names in the open folder, read through a descriptor of its own.
std::vector<QByteArray> NamesIn(int folder)
{
    std::vector<QByteArray> names;
    const int copy = ::dup(folder);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// The folder a caller names, followed as given: a link there is the caller's choice.
int OpenFolder(const QByteArray& path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Calls `visit` with the name and status of every entry of the open folder but "." and "..",
// links not followed.
template <typename Visit> void ForEachEntry(int folder, Visit visit)
{
    for (const QByteArray& name : NamesIn(folder)) {
        struct stat status { };
        if (name != "." && name != ".."
            && ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            visit(name, status);
    }
}

// A folder in the open folder, opened through its descriptor and never through a link, so that
// no name swapped for a link meanwhile leads elsewhere.
int OpenSubfolder(int folder, const QByteArray& name)
{
    return ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything in the open folder, never following a link.
void RemoveContents(int folder, int depth)
{
    ForEachEntry(folder, [&](const QByteArray& name, const struct stat& status) {
        if (!S_ISDIR(status.st_mode)) {
            ::unlinkat(folder, name.constData(), 0);
            return;
        }
        const int subfolder = OpenSubfolder(folder, name);
        if (subfolder < 0)
            return;
        if (depth < kMaxCleanDepth)
            RemoveContents(subfolder, depth + 1);
        ::close(subfolder);
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    });
}

// The temporaries found in each folder the first time the process wrote into it, not yet looked
// at. A folder is read once: a write of many files into one folder (the thumbnails of a face)
// would otherwise read it once per file.
class CAbandonedTemporaries {
public:
    // Removes the temporaries of the target in the folder that nobody holds.
    void RemoveOf(const QByteArray& folder, const QByteArray& targetName)
    {
        const QByteArray prefix = TemporaryPrefix(targetName);
        std::vector<QByteArray> candidates;
        {
            const std::lock_guard lock(m_mutex);
            auto found = m_candidates.find(folder);
            if (found == m_candidates.end()) {
                // The list is a cache: it is started again rather than grown without bound.
                if (m_candidates.size() >= kMaxFolders)
                    m_candidates.clear();
                found = m_candidates.insert(folder, TemporariesIn(folder));
            }
            auto& names = found.value();
            const auto ofTarget = std::stable_partition(names.begin(), names.end(),
                [&prefix](const QByteArray& name) { return !IsTemporaryNameOf(name, prefix); });
            candidates.assign(ofTarget, names.end());
            names.erase(ofTarget, names.end());
        }
        if (candidates.empty())
            return;
        const int fd = OpenFolder(folder);
        if (fd < 0)
            return;
        for (const QByteArray& name : candidates)
            RemoveIfAbandoned(fd, name.constData());
        ::close(fd);
    }

private:
    static constexpr qsizetype kMaxFolders = 4096;

    static std::vector<QByteArray> TemporariesIn(const QByteArray& folder)
    {
        std::vector<QByteArray> temporaries;
        const int fd = OpenFolder(folder);
        if (fd < 0)
            return temporaries;
        for (QByteArray& name : NamesIn(fd)) {
            if (IsTemporaryName(name))
                temporaries.push_back(std::move(name));
        }
        ::close(fd);
        return temporaries;
    }

    std::mutex m_mutex;
    QHash<QByteArray, std::vector<QByteArray>> m_candidates;
};

CAbandonedTemporaries& AbandonedTemporaries()
{
    static CAbandonedTemporaries temporaries;
    return temporaries;
}

} // namespace

CTemporaryFile::CTemporaryFile(const QString& target, mode_t mode)
{
    const QFileInfo info(target);
    m_target = QFile::encodeName(info.absoluteFilePath());
    m_folder = QFile::encodeName(info.absolutePath());
    const QByteArray targetName = QFile::encodeName(info.fileName());
    const QByteArray prefix = TemporaryPrefix(targetName);
    // The temporaries a crashed writer of the same target left in the folder.
    AbandonedTemporaries().RemoveOf(m_folder, targetName);
    // The folder is held open: the file is made, removed and renamed through it, so that a failed
    // write removes its temporary wherever the folder was moved meanwhile.
    m_folderFd = OpenFolder(m_folder);
    if (m_folderFd < 0) {
        m_error = errno;
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_name = TemporaryName(prefix);
        const int fd = ::openat(
            m_folderFd, m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // Between the creation and the lock a cleaner may have taken the file for abandoned: it
        // then holds the lock or has removed the file, and another name is tried. A file system
        // without locks leaves the file unlocked, and no cleaner can take it either.
        struct stat status { };
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(fd, &status) == 0 && status.st_nlink > 0) {
            m_fd = fd;
            m_path = m_folder + '/' + m_name;
            return;
        }
        ::unlinkat(m_folderFd, m_name.constData(), 0);
        ::close(fd);
    }
    m_error = errno;
    m_name.clear();
}

CTemporaryFile::~CTemporaryFile()
{
    // Removed while still locked, so no cleaner ever meets it unlocked.
    if (m_fd >= 0) {
        if (!m_renamed)
            ::unlinkat(m_folderFd, m_name.constData(), 0);
        ::close(m_fd);
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool CTemporaryFile::RenameOverTarget(bool syncFolder)
{
    return Rename(true, syncFolder);
}

bool CTemporaryFile::RenameToNewTarget()
{
    return Rename(false, true);
}

bool CTemporaryFile::Rename(bool replace, bool syncFolder)
{
    if (m_fd < 0 || m_renamed) {
        errno = EBADF;
        return false;
    }
    // The target is named by its path: a folder moved away meanwhile no longer holds the file
    // the caller means, and the write fails rather than land there.
    const char* name = m_name.constData();
    const char* target = m_target.constData();
    if (replace) {
        if (::renameat(m_folderFd, name, AT_FDCWD, target) != 0)
            return false;
    } else if (::renameat2(m_folderFd, name, AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
        // A file system without that rename: a link, which never replaces, then the temporary's
        // name removed.
        if (errno != EINVAL || ::linkat(m_folderFd, name, AT_FDCWD, target, 0) != 0)
            return false;
        ::unlinkat(m_folderFd, name, 0);
    }
    m_renamed = true;
    // Without this a crash may leave the old file, or none, once the write was reported done.
    if (syncFolder)
        ::fsync(m_folderFd);
    return true;
}

QSet<QString> HeldTemporaryFileNamesAmong(const QString& folder, const QStringList& regularFiles)
{
    std::vector<QByteArray> names;
    names.reserve(size_t(regularFiles.size()));
    for (const QString& name : regularFiles)
        names.push_back(QFile::encodeName(name));
    QSet<QString> held;
    const std::vector<QByteArray> temporaries = TemporariesAmong(names);
    if (temporaries.empty())
        return held;
    const int fd = OpenFolder(QFile::encodeName(folder));
    if (fd < 0)
        return held;
    for (const QByteArray& name : temporaries) {
        const int file
            = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0)
            continue;
        // A shared lock is refused only while a writer holds its exclusive one.
        if (::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            held.insert(QFile::decodeName(name));
        ::close(file);
    }
    ::close(fd);
    return held;
}

void RemoveAbandonedTemporaries(const QString& target)
{
    // The temporaries lie beside the file a link leads to, where its writers write.
    const QString resolved = QFileInfo(target).canonicalFilePath();
    const QFileInfo info(resolved.isEmpty() ? target : resolved);
    const QByteArray targetName = QFile::encodeName(info.fileName());
    const QByteArray prefix = TemporaryPrefix(targetName);
    const int folder = OpenFolder(QFile::encodeName(info.absolutePath()));
    if (folder < 0)
        return;
    for (const QByteArray& name : NamesIn(folder)) {
        if (IsTemporaryNameOf(name, prefix))
            RemoveIfAbandoned(folder, name.constData());
    }
    ::close(folder);
}

CTemporaryFolder::CTemporaryFolder(const QString& parent, const QByteArray& prefix)
{
    const QByteArray folder = QFile::encodeName(parent);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray path = folder + '/' + prefix + "XXXXXX";
        if (!::mkdtemp(path.data()))
            return;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Between the creation and the lock a sweep may have taken the empty folder for abandoned:
        // it then holds the lock or has removed the folder, and another name is tried.
        struct stat status { };
        const bool taken = fd < 0 || (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
        if (!taken && ::fstat(fd, &status) == 0 && status.st_nlink > 0) {
            m_fd = fd;
            m_path = QFile::decodeName(path);
            return;
        }
        if (fd >= 0)
            ::close(fd);
    }
}

CTemporaryFolder::~CTemporaryFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CTemporaryFolder::RemoveTree()
{
    if (m_fd < 0)
        return;
    RemoveContents(m_fd, 0);
    ::rmdir(QFile::encodeName(m_path).constData());
}

void RemoveAbandonedTemporaryFolders(
    const QString& parent, const QByteArray& prefix, const QByteArray& marker)
{
    const int folder = OpenFolder(QFile::encodeName(parent));
    if (folder < 0)
        return;
    for (const QByteArray& name : NamesIn(folder)) {
        if (!IsTemporaryNameOf(name, prefix))
            continue;
        const int fd = OpenSubfolder(folder, name);
        if (fd < 0)
            continue;
        // Locked first, then the name checked to be that folder still, as for files.
        struct stat opened { };
        struct stat named { };
        struct stat markerStatus { };
        if (::fstat(fd, &opened) == 0 && opened.st_uid == FileSystemUser()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_nlink > 0
            && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            if (::fstatat(fd, marker.constData(), &markerStatus, AT_SYMLINK_NOFOLLOW) == 0)
                RemoveContents(fd, 0);
            // A folder that held neither the marker nor nothing is not removed: it is not empty.
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        }
        ::close(fd);
    }
    ::close(folder);
}

} // namespace platform
