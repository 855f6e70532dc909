/*
 * Finds a runtime folder that only the running user can reach, trying up to three places in order:
 * XDG_RUNTIME_DIR, /run/user/<euid>, and a program folder under the user's state home, which is
 * created when missing. IsPrivateFolder checks each place, and each refusal is collected into one
 * error text. DescribeFileObject turns whatever lies at a path into words for those error texts.
 */
#include "platform/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString DescribeFileObject(const QByteArray& path, int openError)
{
    const auto systemError = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    struct stat info { };
    // lstat describes a link as a link, not its target. When the path itself cannot be looked up,
    // the open's error is preferred over the look-up's.
    if (::lstat(path.constData(), &info) != 0)
        return systemError(openError ? openError : errno);
    const char* kind = S_ISDIR(info.st_mode) ? "a folder"
        : S_ISFIFO(info.st_mode)             ? "a FIFO"
        : S_ISLNK(info.st_mode)              ? "a symbolic link"
        : S_ISSOCK(info.st_mode)             ? "a socket"
        : S_ISREG(info.st_mode)              ? "a file"
                                             : "a device";
    QString text = QStringLiteral("%1 of user %2").arg(QLatin1String(kind)).arg(info.st_uid);
    if (S_ISREG(info.st_mode))
        text += QStringLiteral(" with mode %1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (openError)
        text += QStringLiteral(" (%1)").arg(systemError(openError));
    return text;
}

bool IsPrivateFolder(const QString& path, QString* why)
{
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    };
    // A relative path would resolve against the current folder, so it is refused before any
    // look-up.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("not an absolute path"));
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // lstat does not follow links, so a link to a folder fails this test.
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("owned by another user"));
    // 0750 & 077 gives 050, so that folder is refused. Only modes with no group or other bits
    // pass, such as 0700.
    if (info.st_mode & 077)
        return refuse(QStringLiteral("open to other users"));
    return true;
}

namespace {

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The home of the running user as the system knows it, so that every process of the user finds
// the same folder whatever its HOME says; HOME for a user the system has no account of.
QString HomeOfRunningUser()
{
    // An account with an empty home entry falls back to HOME, as an unknown user does.
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir && *account->pw_dir)
        return QFile::decodeName(account->pw_dir);
    return qEnvironmentVariable("HOME");
}

// Makes the folder and every missing folder above it, each with mode 0700; a folder of the
// user's already there under the last name is closed to others. An error text, or an empty one.
QString MakePrivateFolder(const QString& path)
{
    // "/a//b/" splits into "a" and "b", so "/a" and then "/a/b" are made. Folders that already
    // exist are kept as they are.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder;
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("%1: %2").arg(folder, SystemErrorText(errno));
    }
    // Opened without following a link: only the user's own real folder is closed to others.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1: %2").arg(path, DescribeFileObject(QFile::encodeName(path), errno));
    struct stat info { };
    // Only a folder of the user's own is tightened: 0755 becomes 0700. A folder of another user is
    // left alone, and IsPrivateFolder refuses it afterwards.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700)
        ::fchmod(fd, 0700);
    ::close(fd);
    return QString();
}

} // namespace

RuntimeFolderPlaces UserRuntimeFolderPlaces()
{
    RuntimeFolderPlaces places;
    places.fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    places.system = QStringLiteral("/run/user/") + QString::number(::geteuid());
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString stateFolder
        = state.startsWith(QLatin1Char('/')) ? state : HomeOfRunningUser() + QStringLiteral("/.local/state");
    if (stateFolder.startsWith(QLatin1Char('/')))
        places.inHome = QDir::cleanPath(stateFolder + QStringLiteral("/kaleidra"));
    return places;
}

std::optional<QString> FirstPrivateRuntimeFolder(const RuntimeFolderPlaces& places, QString* error)
{
    QString reasons;
    auto note = [&](const QString& why) {
        if (!reasons.isEmpty())
            reasons += QStringLiteral("; ");
        reasons += why;
    };
    QString why;
    // An unset variable is skipped without a reason being noted.
    if (!places.fromEnvironment.isEmpty()) {
        if (IsPrivateFolder(places.fromEnvironment, &why))
            return places.fromEnvironment;
        note(why);
    }
    if (IsPrivateFolder(places.system, &why))
        return places.system;
    note(why);
    if (places.inHome.isEmpty()) {
        note(QStringLiteral("no home folder"));
    } else if (const QString made = MakePrivateFolder(places.inHome); !made.isEmpty()) {
        note(made);
    } else if (IsPrivateFolder(places.inHome, &why)) {
        return places.inHome;
    } else {
        note(why);
    }
    if (error)
        *error = QStringLiteral("no private runtime folder: ") + reasons;
    return std::nullopt;
}

std::optional<QString> UserRuntimeFolder(QString* error)
{
    return FirstPrivateRuntimeFolder(UserRuntimeFolderPlaces(), error);
}

} // namespace platform
