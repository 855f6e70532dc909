/*
 * Takes copies out of a work folder without making the caller wait. SetAside renames the chosen
 * entries into a new hidden folder under the work folder and locks it. Remove queues that folder
 * for a background thread, which empties and deletes it at low priority. Start launches the thread
 * and adds work folders to sweep for aside folders that nobody holds any more. Finish does the
 * queued and swept work on the calling thread, then waits until the thread is no longer busy. The
 * mutex guards the queue, the sweep list, the busy flag and the path being removed, and m_changed
 * wakes either side.
 */
#include "view/work_copy_removal.h"

#include "view/folder_tree.h"
#include "view/work_folder.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder is opened without following a final link, so a link put where a folder was is never
// entered.
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
// An aside name is kPrefix followed by exactly this many letters or digits.
constexpr qsizetype kRandomLength = 6;

// errno must still hold the failed call's value when this runs.
QString Failure(const QString& path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Matches only names that SetAside could make, so a sweep never touches other entries that merely
// start with the prefix.
bool IsAsideName(const QByteArray& name)
{
    const QByteArray prefix(CWorkCopyRemoval::kPrefix);
    if (name.size() != prefix.size() + kRandomLength || !name.startsWith(prefix))
        return false;
    for (qsizetype at = prefix.size(); at < name.size(); ++at) {
        const char c = name[at];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Deletes what the open folder holds, entry by entry: a subfolder is opened from its parent
// without following a link, and a link is removed as the link. False when stopped before the end
// or when an entry could not be removed; what another deletion removed first counts as done.
bool RemoveContents(int folder, const std::stop_token& stop)
{
    std::vector<QByteArray> names;
    if (!ListFolderNames(folder, names))
        return false;
    for (const QByteArray& name : names) {
        if (stop.stop_requested())
            return false;
        struct stat status { };
        // An entry that has gone since the listing counts as removed.
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return false;
        }
        int flags = 0;
        if (S_ISDIR(status.st_mode)) {
            // If a link was put in place after fstatat, opening it fails here rather than
            // following it.
            const int subfolder = ::openat(folder, name.constData(), kOpenFolder);
            if (subfolder < 0 && errno == ENOENT)
                continue;
            // A subfolder that could not be opened for any reason other than being gone stops the
            // whole removal.
            const bool emptied = subfolder >= 0 && RemoveContents(subfolder, stop);
            if (subfolder >= 0)
                ::close(subfolder);
            if (!emptied)
                return false;
            // The emptied subfolder is then removed as a folder.
            flags = AT_REMOVEDIR;
        }
        if (::unlinkat(folder, name.constData(), flags) != 0 && errno != ENOENT)
            return false;
    }
    return true;
}

// The calling thread below the program's other work for the processor and, where the disk's
// scheduler has classes, at the lowest priority for the disk: a deletion yields to a show's work.
void LowerThreadPriority()
{
    // The kernel thread id makes both priority calls apply to this thread alone rather than to the
    // whole process.
    const auto thread = id_t(::syscall(SYS_gettid));
    constexpr int kNice = 10;
    ::setpriority(PRIO_PROCESS, thread, kNice);
    constexpr int kWhoProcess = 1;
    constexpr int kIdleClass = 3;
    constexpr int kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, int(thread), kIdleClass << kClassShift);
}

} // namespace

CWorkCopyRemoval::CAside::~CAside()
{
    // Closing the descriptor also lets go of the lock taken on it.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<CWorkCopyRemoval::CAside> CWorkCopyRemoval::SetAside(
    const QString& workFolder, const QStringList& names, QString* failure)
{
    // Stores the reason when the caller asked for one and returns no aside.
    const auto fail = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return nullptr;
    };
    // A work folder that is not accepted gives its own path as the reason.
    if (!IsAcceptableWorkFolder(workFolder))
        return fail(workFolder);
    // The work folder itself is opened without following a link, as its emptying does.
    const int work = ::open(QFile::encodeName(workFolder).constData(), kOpenFolder);
    if (work < 0)
        return fail(Failure(workFolder));
    std::vector<QByteArray> present;
    for (const QString& name : names) {
        struct stat status { };
        const QByteArray native = QFile::encodeName(name);
        // Only plain names, each taken once and present in the work folder, are moved; an empty
        // name, a name with a slash, "." and ".." are skipped.
        if (!name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".."
            && std::find(present.begin(), present.end(), native) == present.end()
            && ::fstatat(work, native.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            present.push_back(native);
    }
    // When nothing is there to move, the result is nullptr and failure is left untouched, so a
    // caller can tell this from a failure.
    if (present.empty()) {
        ::close(work);
        return nullptr;
    }
    auto aside = std::unique_ptr<CAside>(new CAside);
    aside->m_workFolder = workFolder;
    // A new hidden folder, locked before anything goes into it; a name a sweep took between the
    // creation and the lock (found unlinked then) is given up for another.
    for (int attempt = 0; attempt < 100 && aside->m_fd < 0; ++attempt) {
        QByteArray name(kPrefix);
        for (qsizetype at = 0; at < kRandomLength; ++at)
            name
                += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[QRandomGenerator::global()
                                                                                        ->bounded(62)];
        // A name already taken is tried again with new letters; any other mkdir failure ends the
        // attempts.
        if (::mkdirat(work, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        const int fd = ::openat(work, name.constData(), kOpenFolder);
        struct stat status { };
        // The lock makes a sweep's non-blocking lock fail on this folder. A link count of 0 means
        // a sweep removed the folder before the lock was taken.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &status) == 0
            && status.st_nlink > 0) {
            aside->m_fd = fd;
            aside->m_path = workFolder + u'/' + QFile::decodeName(name);
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // When no folder was made and locked, the work folder is reported with the last errno.
    if (aside->m_fd < 0) {
        const QString why = Failure(workFolder);
        ::close(work);
        return fail(why);
    }
    for (const QByteArray& name : present) {
        // Each entry moves by rename into the aside folder under the same name.
        if (::renameat(work, name.constData(), aside->m_fd, name.constData()) == 0) {
            aside->m_names << QFile::decodeName(name);
            continue;
        }
        // One failed move brings back the entries moved before it, then the aside folder is
        // removed if that left it empty.
        const QString why = Failure(workFolder + u'/' + QFile::decodeName(name));
        ::close(work);
        PutBack(*aside);
        ::rmdir(QFile::encodeName(aside->m_path).constData());
        return fail(why);
    }
    ::close(work);
    return aside;
}

std::unique_ptr<CWorkCopyRemoval::CAside> CWorkCopyRemoval::SetAsideAll(
    const QString& workFolder, QString* failure)
{
    std::vector<QByteArray> names;
    const int work = ::open(QFile::encodeName(workFolder).constData(), kOpenFolder);
    // Every entry is taken except folders that are already set aside.
    const bool listed = work >= 0 && ListFolderNames(work, names);
    if (!listed) {
        if (failure)
            *failure = Failure(workFolder);
        if (work >= 0)
            ::close(work);
        return nullptr;
    }
    ::close(work);
    QStringList entries;
    for (const QByteArray& name : names) {
        if (!IsAsideName(name))
            entries << QFile::decodeName(name);
    }
    return SetAside(workFolder, entries, failure);
}

bool CWorkCopyRemoval::PutBack(CAside& aside)
{
    const int work = ::open(QFile::encodeName(aside.m_workFolder).constData(), kOpenFolder);
    if (work < 0)
        return false;
    // Names that could not come back stay in m_names, so they are still known to a later PutBack
    // or to the removal.
    bool all = true;
    QStringList left;
    for (const QString& name : aside.m_names) {
        const QByteArray native = QFile::encodeName(name);
        // Never over an entry made under the name meanwhile.
        if (::renameat2(aside.m_fd, native.constData(), work, native.constData(), RENAME_NOREPLACE) == 0)
            continue;
        all = false;
        left << name;
    }
    ::close(work);
    aside.m_names = left;
    return all;
}

CWorkCopyRemoval::~CWorkCopyRemoval()
{
    // The stop wakes Run from its wait. A removal under way sees the stop between entries and
    // leaves its folder for a later sweep.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_changed.notify_all();
        m_thread.join();
    }
}

// A null aside is ignored.
void CWorkCopyRemoval::Remove(std::unique_ptr<CAside> aside)
{
    if (!aside)
        return;
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(aside));
    m_changed.notify_all();
}

void CWorkCopyRemoval::Start(const QString& workFolder)
{
    const std::lock_guard lock(m_mutex);
    // A work folder is listed for sweeping only once at a time; an empty name only starts the
    // thread.
    if (!workFolder.isEmpty() && !m_sweeps.contains(workFolder))
        m_sweeps << workFolder;
    m_started = true;
    // The thread is made once and lives until destruction.
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    m_changed.notify_all();
}

void CWorkCopyRemoval::Finish()
{
    std::deque<std::unique_ptr<CAside>> queued;
    QStringList sweeps;
    QString removing;
    {
        const std::lock_guard lock(m_mutex);
        // The queue and the sweep list are taken whole under the lock and then worked here without
        // it, so the thread can carry on meanwhile.
        queued = std::exchange(m_queue, {});
        sweeps = std::exchange(m_sweeps, {});
        removing = m_removing;
    }
    // A default stop_token can never be stopped, so this work runs to its end.
    const std::stop_token never;
    for (const QString& folder : sweeps)
        RemoveAbandoned(folder, never);
    for (std::unique_ptr<CAside>& aside : queued) {
        // A queued folder is emptied through its locked descriptor and is removed only once
        // emptied.
        if (RemoveContents(aside->m_fd, never))
            ::rmdir(QFile::encodeName(aside->m_path).constData());
    }
    // The folder the removal's thread works on is emptied beside it (each takes what the other has
    // not); that thread removes the folder itself.
    if (!removing.isEmpty()) {
        const int fd = ::open(QFile::encodeName(removing).constData(), kOpenFolder);
        if (fd >= 0) {
            RemoveContents(fd, never);
            ::close(fd);
        }
    }
    std::unique_lock lock(m_mutex);
    // Waits for the thread's current job to end.
    m_changed.wait(lock, [this] { return !m_busy; });
}

bool CWorkCopyRemoval::IsPending()
{
    const std::lock_guard lock(m_mutex);
    // A job the thread has taken off the queue counts as pending until it ends.
    return !m_queue.empty() || !m_sweeps.isEmpty() || m_busy;
}

void CWorkCopyRemoval::Run(std::stop_token stop)
{
    LowerThreadPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The wait with the stop_token wakes on a stop as well as on new work.
        m_changed.wait(lock, stop, [this] { return !m_queue.empty() || !m_sweeps.isEmpty(); });
        if (stop.stop_requested())
            return;
        m_busy = true;
        // Sweeps are done before queued folders.
        if (!m_sweeps.isEmpty()) {
            const QStringList folders = std::exchange(m_sweeps, {});
            lock.unlock();
            for (const QString& folder : folders)
                RemoveAbandoned(folder, stop, [this](const QString& path) {
                    const std::lock_guard guard(m_mutex);
                    m_removing = path;
                });
        } else {
            std::unique_ptr<CAside> aside = std::move(m_queue.front());
            m_queue.pop_front();
            // m_removing is set under the lock, so that Finish sees which folder to help with.
            m_removing = aside->m_path;
            lock.unlock();
            // The folder goes while it is still locked; stopped half way, it stays for a later sweep.
            if (RemoveContents(aside->m_fd, stop))
                ::rmdir(QFile::encodeName(aside->m_path).constData());
            // Dropping the aside closes its descriptor and so lets go of its lock.
            aside.reset();
        }
        lock.lock();
        // These are cleared and announced under the lock, since that is what Finish's wait checks.
        m_busy = false;
        m_removing.clear();
        m_changed.notify_all();
    }
}

void CWorkCopyRemoval::RemoveAbandoned(const QString& workFolder,
    const std::stop_token& stop,
    const std::function<void(const QString&)>& working)
{
    if (!IsAcceptableWorkFolder(workFolder))
        return;
    const int work = ::open(QFile::encodeName(workFolder).constData(), kOpenFolder);
    std::vector<QByteArray> names;
    if (work < 0 || !ListFolderNames(work, names)) {
        if (work >= 0)
            ::close(work);
        return;
    }
    for (const QByteArray& name : names) {
        if (stop.stop_requested())
            break;
        if (!IsAsideName(name))
            continue;
        // The user's own folder, locked by nobody else, and still the one of that name.
        const int fd = ::openat(work, name.constData(), kOpenFolder);
        struct stat opened { };
        struct stat named { };
        // Only a folder owned by this user, whose lock is free and that the name still points to,
        // is removed; a folder another holder keeps locked fails the lock and is left.
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(work, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            if (working)
                working(workFolder + u'/' + QFile::decodeName(name));
            // A folder that was stopped on or failed stays for the next sweep.
            if (RemoveContents(fd, stop))
                ::unlinkat(work, name.constData(), AT_REMOVEDIR);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ::close(work);
}
