#include "platform/mem_mapped.h"

#include "platform/runtime_folder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Windows keeps a named mapping alive while any process holds a handle to it and drops it when
// the last one goes, even when that one crashed. POSIX shared memory outlives its users, so the
// lifetime is kept with record locks on the block itself (open-file-description locks, which
// the kernel drops when their holder dies and which change from write to read atomically):
//  - every holder keeps a read lock on byte 0 while it maps the block. A write lock that is
//    granted proves that nobody holds the block: a block found then is new or stale and is
//    (re)initialised under that lock, which then becomes the holder's read lock; a holder
//    that gets it when it lets go is the last one and removes the name;
//  - a name can be removed and made anew between another process's open and its lock, so
//    after locking each process checks that the name still names the object it locked and
//    starts again when it does not;
//  - blocks are created exclusively; an existing one is used only when it is a regular object
//    that belongs to the user and is closed to group and others. No lock file is needed, so
//    none can be planted, and every wait has a deadline.
// The shared-memory folder is shared by every user, who may leave anything under the block's
// name. The block then lives in a file of the user's private runtime folder, under the same
// rules; a live block there is joined before the usual name is looked at, so that every
// holder meets in one place even when the name has been freed in the meantime.
// Byte 1 carries the short exclusive sections of EnterSection.

namespace {

constexpr off_t kHolderByte = 0;
constexpr off_t kSectionByte = 1;
// How long opening waits for a creator or a last holder that is at work on the block.
constexpr int kBusyWaitMs = 3000;

QString SafeName(const QString& name)
{
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') && c.unicode() < 0x80
            ? c
            : QChar(u'_');
    return safe.left(200);
}

// Where a block lives: a name of the system's shared memory, or a file.
struct BlockPlace {
    bool isFile = false;
    QByteArray path; // "/NAME.uid" for shared memory, the file's absolute path otherwise

    int Open(int flags, mode_t mode) const
    {
        // A link is never followed, and a FIFO never blocks the open.
        flags |= O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        return isFile ? ::open(path.constData(), flags, mode) : ::shm_open(path.constData(), flags, mode);
    }
    void Unlink() const
    {
        if (isFile)
            ::unlink(path.constData());
        else
            ::shm_unlink(path.constData());
    }
    // The path as the file system shows it.
    QByteArray Visible() const { return isFile ? path : QByteArrayLiteral("/dev/shm") + path; }
};

bool SetLock(int fd, short type, off_t byte)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool LockIsBusy()
{
    return errno == EAGAIN || errno == EACCES;
}

void Pause()
{
    const timespec pause { 0, 2'000'000 };
    ::nanosleep(&pause, nullptr);
}

// Waits until the lock is granted or the deadline passes.
bool WaitForLock(int fd, short type, off_t byte, const QDeadlineTimer& deadline)
{
    while (!SetLock(fd, type, byte)) {
        if (!LockIsBusy() || deadline.hasExpired())
            return false;
        Pause();
    }
    return true;
}

// Whether the place still names the object behind fd.
bool PlaceStillNames(const BlockPlace& place, int fd)
{
    const int other = place.Open(O_RDONLY, 0);
    if (other < 0)
        return false;
    struct stat mine {
    }, named {};
    const bool same = ::fstat(fd, &mine) == 0 && ::fstat(other, &named) == 0 && mine.st_dev == named.st_dev
        && mine.st_ino == named.st_ino;
    ::close(other);
    return same;
}

// A block of the user's own: a regular object, owned by the user, closed to group and others.
bool IsOwnBlock(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

enum class MapOutcome {
    Mapped,
    Absent, // no live block there (and none was to be made)
    NotOwn, // something that is not the user's own block lies there
    Failed,
};

struct Mapping {
    MapOutcome outcome = MapOutcome::Failed;
    int fd = -1;
    void* view = nullptr;
    bool joined = false;
    QString problem; // NotOwn: what lies there
};

Mapping NotOwnAt(const BlockPlace& place, int openError)
{
    return { MapOutcome::NotOwn, -1, nullptr, false,
        QString::fromLocal8Bit(place.Visible()) + QStringLiteral(": ")
            + platform::DescribeFileObject(place.Visible(), openError) };
}

// An open refused with the error: something that is not the user's own block lies there (put
// there since it was looked at), or the open failed for a reason of its own.
Mapping Refused(const BlockPlace& place, int openError)
{
    struct stat info { };
    if (::lstat(place.Visible().constData(), &info) == 0 && !IsOwnBlock(info))
        return NotOwnAt(place, openError);
    return {};
}

// Maps the block at the place: joins a live one, or (when mayCreate) makes it or recreates a
// stale one zero-filled.
Mapping MapAt(const BlockPlace& place, uint32_t size, bool mayCreate, const QDeadlineTimer& deadline)
{
    for (;;) {
        // Nothing that is not the user's own block is opened at all.
        struct stat info { };
        if (::lstat(place.Visible().constData(), &info) == 0 && !IsOwnBlock(info))
            return NotOwnAt(place, 0);
        int fd = -1;
        bool created = false;
        if (mayCreate) {
            fd = place.Open(O_RDWR | O_CREAT | O_EXCL, 0600);
            created = fd >= 0;
            if (fd < 0 && errno != EEXIST)
                return Refused(place, errno);
        }
        if (fd < 0) {
            fd = place.Open(O_RDWR, 0);
            if (fd < 0) {
                const int error = errno;
                if (error != ENOENT)
                    return Refused(place, error);
                // Removed by its last holder since the exclusive create failed: try again.
                if (mayCreate && !deadline.hasExpired())
                    continue;
                return Mapping { MapOutcome::Absent, -1, nullptr, false, QString() };
            }
        }
        auto fail = [&](Mapping result = {}) {
            if (created)
                place.Unlink();
            ::close(fd);
            return result;
        };
        // What root may open anyway is still not the user's own.
        if (::fstat(fd, &info) != 0)
            return fail();
        if (!IsOwnBlock(info))
            return fail(NotOwnAt(place, 0));

        bool joined = false;
        if (SetLock(fd, F_WRLCK, kHolderByte)) {
            // Nobody holds the object: it is new, or was left by a process that died.
            if (!PlaceStillNames(place, fd)) {
                ::close(fd);
                if (deadline.hasExpired())
                    return {};
                continue;
            }
            if (!mayCreate) {
                ::close(fd); // a stale block is not the live one asked for
                return Mapping { MapOutcome::Absent, -1, nullptr, false, QString() };
            }
            // Either way the block starts zero-filled at the asked size.
            if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(size)) != 0
                || !SetLock(fd, F_RDLCK, kHolderByte))
                return fail();
        } else if (LockIsBusy()) {
            // A live holder, or a creator or last holder at work: join once it is done.
            if (!WaitForLock(fd, F_RDLCK, kHolderByte, deadline)) {
                ::close(fd);
                return {};
            }
            if (!PlaceStillNames(place, fd)) {
                ::close(fd);
                if (deadline.hasExpired())
                    return {};
                continue;
            }
            joined = true;
        } else {
            return fail();
        }

        // An existing block keeps its own size; mapping past its end would fault on first touch.
        if (::fstat(fd, &info) != 0 || info.st_size < off_t(size)) {
            ::close(fd);
            return {};
        }
        void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            ::close(fd);
            return {};
        }
        return { MapOutcome::Mapped, fd, view, joined, QString() };
    }
}

} // namespace

CMemMapped::~CMemMapped()
{
    Release();
}

void CMemMapped::Release()
{
    if (m_view) {
        ::munmap(m_view, m_size);
        m_view = nullptr;
    }
    if (m_mappingHandle >= 0) {
        LeaveSection();
        // Granted only when no other holder is left: the block goes with us. Two holders letting
        // go at once each see the other's hold at first; each then drops its own hold and asks
        // again, so the one that asks last finds no other and removes the block.
        const BlockPlace place { m_inFile, m_placePath };
        bool last = SetLock(m_mappingHandle, F_WRLCK, kHolderByte);
        if (!last && SetLock(m_mappingHandle, F_UNLCK, kHolderByte))
            last = SetLock(m_mappingHandle, F_WRLCK, kHolderByte);
        if (last && PlaceStillNames(place, m_mappingHandle))
            place.Unlink();
        ::close(m_mappingHandle); // closing drops the locks
        m_mappingHandle = -1;
    }
    m_size = 0;
    m_inFile = false;
    m_placePath.clear();
}

QString CMemMapped::BlockFile() const
{
    return m_view && m_inFile ? QFile::decodeName(m_placePath) : QString();
}

void* CMemMapped::Create(uint32_t size, const QString& name)
{
    return Map(size, name, true);
}

void* CMemMapped::Open(uint32_t size, const QString& name)
{
    return Map(size, name, false);
}

void* CMemMapped::OpenFile(uint32_t size, const QString& path)
{
    Release();
    existed = false;
    m_obstacle.clear();
    if (size == 0 || !path.startsWith(QLatin1Char('/')))
        return nullptr;
    const BlockPlace place { true, QFile::encodeName(path) };
    const Mapping mapping = MapAt(place, size, false, QDeadlineTimer(kBusyWaitMs));
    if (mapping.outcome == MapOutcome::NotOwn)
        m_obstacle = mapping.problem;
    if (mapping.outcome != MapOutcome::Mapped)
        return nullptr;
    m_mappingHandle = mapping.fd;
    m_view = mapping.view;
    m_size = size;
    m_inFile = true;
    m_placePath = place.path;
    existed = mapping.joined;
    return m_view;
}

void* CMemMapped::Map(uint32_t size, const QString& name, bool mayCreate)
{
    Release();
    existed = false;
    m_obstacle.clear();
    if (size == 0 || name.isEmpty())
        return nullptr;

    const QString safeName = SafeName(name);
    const BlockPlace usual { false,
        QFile::encodeName(QLatin1Char('/') + safeName + QLatin1Char('.') + QString::number(::getuid())) };
    QString runtimeError;
    std::optional<BlockPlace> fallback;
    if (const std::optional<QString> folder = platform::UserRuntimeFolder(&runtimeError))
        fallback = BlockPlace { true,
            QFile::encodeName(*folder + QLatin1Char('/') + safeName + QStringLiteral(".shm")) };
    const QDeadlineTimer deadline(kBusyWaitMs);

    auto adopt = [&](const Mapping& mapping, const BlockPlace& place) -> void* {
        if (mapping.outcome != MapOutcome::Mapped)
            return nullptr;
        m_mappingHandle = mapping.fd;
        m_view = mapping.view;
        m_size = size;
        m_inFile = place.isFile;
        m_placePath = place.path;
        existed = mapping.joined;
        return m_view;
    };
    // A block that had to go to the runtime folder stays there for every holder.
    if (fallback) {
        if (void* view = adopt(MapAt(*fallback, size, false, deadline), *fallback))
            return view;
    }
    const Mapping usualMapping = MapAt(usual, size, mayCreate, deadline);
    if (usualMapping.outcome != MapOutcome::NotOwn)
        return adopt(usualMapping, usual);
    m_obstacle = usualMapping.problem;
    if (!fallback) {
        m_obstacle += QStringLiteral("; and ") + runtimeError;
        return nullptr;
    }
    // Open has looked there already.
    if (!mayCreate)
        return nullptr;
    return adopt(MapAt(*fallback, size, true, deadline), *fallback);
}

bool CMemMapped::EnterSection(int timeoutMs)
{
    if (m_mappingHandle < 0)
        return false;
    if (m_inSection)
        return true;
    m_inSection = WaitForLock(m_mappingHandle, F_WRLCK, kSectionByte, QDeadlineTimer(timeoutMs));
    return m_inSection;
}

void CMemMapped::LeaveSection()
{
    if (!m_inSection)
        return;
    SetLock(m_mappingHandle, F_UNLCK, kSectionByte);
    m_inSection = false;
}
