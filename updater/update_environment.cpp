/*
 * Answers the updater's questions about the machine it runs on, and under sudo or pkexec it
 * answers them for the desktop user who started it rather than for root. The constructor first
 * looks up that elevating desktop user and then opens the machine hive inside that user's common
 * application data folder. Each folder query chooses between the desktop user's home and the
 * running process's own environment. The free functions build on these queries to pick the folder
 * desktop files are registered in, to list every such folder once, and to decide who owns a given
 * path.
 */
#include "updater/update_environment.h"

#include "platform/known_folders.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Under sudo or pkexec the variables of the desktop session are gone: the folders are those
// the desktop user's own programs use by default, unless the overrides are set.
QString CommonAppDataOf(const std::optional<platform::DesktopUser>& user)
{
    // With no desktop user the process's own session is the right one, so the platform's folder is
    // used as it is.
    if (!user)
        return platform::CommonAppDataFolder();
    // The override is only read when elevated; an empty or unset value falls back to the user's
    // home, e.g. "/home/a" gives "/home/a/.local/share".
    const QString overridden = qEnvironmentVariable("KALEIDRA_COMMON_APPDATA");
    return overridden.isEmpty() ? platform::JoinPath(user->home, u".local/share") : overridden;
}

platform::CRegistryStore MachineHiveOf(const std::optional<platform::DesktopUser>& user)
{
    return platform::CRegistryStore(platform::CRegistryStore::MachineHiveFileIn(CommonAppDataOf(user)));
}

} // namespace

// m_registry is built from m_desktopUser, so m_desktopUser must stay declared before it in the
// class; members are initialized in declaration order.
CSystemUpdateEnvironment::CSystemUpdateEnvironment()
    : m_desktopUser(platform::ElevatingDesktopUser())
    , m_registry(MachineHiveOf(m_desktopUser))
{
}

QString CSystemUpdateEnvironment::UpdaterProgramFile() const
{
    return QCoreApplication::applicationFilePath();
}

bool CSystemUpdateEnvironment::HasAdministratorRights() const
{
    return platform::HasAdministratorRights();
}

QDate CSystemUpdateEnvironment::Today() const
{
    return QDate::currentDate();
}

QString CSystemUpdateEnvironment::DocumentsFolder() const
{
    return m_desktopUser ? platform::DocumentsFolderOfHome(m_desktopUser->home) : platform::DocumentsFolder();
}

QString CSystemUpdateEnvironment::CommonAppDataFolder() const
{
    return CommonAppDataOf(m_desktopUser);
}

QString CSystemUpdateEnvironment::UserDataFolder() const
{
    // Under elevation XDG_DATA_HOME is not read, since the environment belongs to the elevated
    // process and not to the desktop user.
    if (m_desktopUser)
        return platform::JoinPath(m_desktopUser->home, u".local/share");
    const QString overridden = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME is ignored, and the folder becomes ~/.local/share
    // of the running user.
    return QDir::isAbsolutePath(overridden) ? overridden
                                            : platform::JoinPath(QDir::homePath(), u".local/share");
}

QString CSystemUpdateEnvironment::SystemDataFolder() const
{
    const QString overridden = qEnvironmentVariable("KALEIDRA_SYSTEM_DATA_DIR");
    // An empty override counts as unset.
    return overridden.isEmpty() ? QStringLiteral("/usr/local/share") : overridden;
}

QString DesktopDataFolderToRegister(const CUpdateEnvironment& environment)
{
    return environment.HasAdministratorRights() ? environment.SystemDataFolder()
                                                : environment.UserDataFolder();
}

QStringList DesktopDataFolders(const CUpdateEnvironment& environment)
{
    QStringList folders { environment.UserDataFolder(), environment.SystemDataFolder() };
    // When both folders resolve to the same string, for example because the system override names
    // the user's folder, it is listed only once.
    folders.removeDuplicates();
    return folders;
}

std::optional<platform::FileOwner> DesktopOwnerOf(const CUpdateEnvironment& environment, const QString& path)
{
    const auto user = environment.DesktopUser();
    // Both sides are cleaned and a '/' is added to the home, so "/home/a/./x" matches home
    // "/home/a", while "/home/ab/x" and the home folder itself do not.
    if (user && QDir::cleanPath(path).startsWith(QDir::cleanPath(user->home) + u'/'))
        return user->owner;
    return std::nullopt;
}
