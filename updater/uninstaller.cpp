/*
 * Implements the uninstaller around the list in "bin/uninstall.list". Run reads the list and asks
 * the user. It checks that every listed file's folder is writable before touching anything. It
 * then removes the desktop files registered for this installation, the listed files, the folders
 * left empty, and the uninstall entry if it names this uninstaller. Each failure goes into one
 * list for the closing message. Register works the other way for a new installation: it gives the
 * desktop its files and only then writes the entry. Every path derives from InstallationFolder.
 */
#include "updater/uninstaller.h"

#include "platform/file_version.h"
#include "platform/user_account.h"
#include "updater/desktop_files.h"
#include "updater/file_removal.h"
#include "updater/product_names.h"
#include "updater/version_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shown at most in the closing message; the rest is counted.
constexpr int kNamedFailures = 10;

// A path of the list stays inside the installation: relative, without empty, "." or ".."
// components.
bool IsInsideInstallation(const QString& relative)
{
    // A NUL would end the path early once it is encoded for the system calls.
    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(u'\0'))
        return false;
    // "bin/../x" and "a//b" are rejected for their ".." and empty parts.
    const QStringList parts = relative.split(u'/');
    return std::none_of(parts.begin(), parts.end(),
        [](const QString& part) { return part.isEmpty() || part == u"." || part == u".."; });
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CUninstaller::CUninstaller(CUpdateEnvironment& environment)
    : m_environment(environment)
    , m_title(QStringLiteral("%1 アンインストール").arg(product::kDisplayName))
{
}

QString CUninstaller::InstallationFolder() const
{
    const QString binFolder = QFileInfo(m_environment.UpdaterProgramFile()).absolutePath();
    // "/opt/k/bin/uninstaller" gives "/opt/k".
    return QDir::cleanPath(binFolder + QStringLiteral("/.."));
}

int CUninstaller::Message(const QString& text, unsigned type)
{
    return m_environment.Dialogs().MessageBox(text, m_title, type);
}

std::optional<QStringList> CUninstaller::ReadList(QString* error) const
{
    const QString listFile = product::BinFile(InstallationFolder(), product::kUninstallList);
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("[%1]\n%2").arg(listFile, file.errorString());
        return std::nullopt;
    }
    QStringList files;
    // Blank lines are skipped, including the one after a final newline. A single path outside the
    // installation rejects the whole list, so nothing is removed from a list that could reach
    // elsewhere.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString relative = QFile::decodeName(line);
        if (relative.isEmpty())
            continue;
        if (!IsInsideInstallation(relative)) {
            *error = QStringLiteral("[%1]\n%2").arg(listFile, relative);
            return std::nullopt;
        }
        files.append(relative);
    }
    return files;
}

QStringList CUninstaller::UnwritableFolders(const QStringList& files) const
{
    QStringList unwritable;
    std::set<QString> checked;
    for (const QString& file : files) {
        const QString folder = QFileInfo(InstallationFolder() + u'/' + file).absolutePath();
        // Each folder is checked once. A missing folder is skipped, matching RemoveFileBelow,
        // which counts files in a missing folder as removed.
        if (!checked.insert(folder).second || !QFileInfo(folder).isDir())
            continue;
        // Unlinking a name needs write and search rights on its folder. access checks them with
        // the process's real ids.
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            unwritable.append(folder);
    }
    return unwritable;
}

CUninstaller::Removal CUninstaller::RemoveFiles(const QStringList& files) const
{
    Removal removal;
    for (const QString& file : files) {
        // A nonzero errno becomes "relative path (reason)".
        if (const int error = RemoveFileBelow(InstallationFolder(), file))
            removal.failed.append(QStringLiteral("%1 (%2)").arg(file, ErrorText(error)));
    }
    return removal;
}

void CUninstaller::RemoveEmptyFolders(const QStringList& files) const
{
    // A folder that still holds something (files the user added) stays, and so do its parents.
    for (const QString& folder : FoldersAbove(files))
        RemoveFolderBelowIfEmpty(InstallationFolder(), folder);
    ::rmdir(QFile::encodeName(InstallationFolder()).constData());
}

QStringList CUninstaller::RemoveDesktopFiles() const
{
    QStringList failed;
    const CDesktopFiles desktopFiles(InstallationFolder());
    for (const QString& folder : DesktopDataFolders(m_environment)) {
        // Files another installation registered after this one are that installation's.
        if (desktopFiles.IsRegisteredIn(folder))
            failed += desktopFiles.Unregister(folder, DesktopOwnerOf(m_environment, folder));
    }
    return failed;
}

bool CUninstaller::RemoveEntry()
{
    platform::CRegistryStore& hive = m_environment.MachineRegistry();
    // As in WriteEntry, the hive is changed as the owner of its file. When that cannot be taken
    // up, the entry is reported as not removed.
    const platform::CActAsFileOwner actAsOwner(DesktopOwnerOf(m_environment, hive.File()));
    if (!actAsOwner.Ok())
        return false;
    const QString uninstaller
        = hive.ReadString(product::kUninstallKey, QStringLiteral("UninstallString")).value_or(QString());
    // An entry of another installation stays that installation's.
    if (uninstaller.isEmpty()
        || QDir::cleanPath(uninstaller) != QDir::cleanPath(m_environment.UpdaterProgramFile()))
        return true;
    return hive.DeleteKey(product::kUninstallKey);
}

int CUninstaller::Run()
{
    QString error;
    const std::optional<QStringList> files = ReadList(&error);
    if (!files) {
        Message(QStringLiteral("%1 のアンインストール情報を読めませんでした。\n%2")
                    .arg(product::kDisplayName, error),
            platform::MB_ICONWARNING);
        // Nothing has been removed yet.
        return 1;
    }
    const int answer = Message(QStringLiteral("%1 をアンインストールします。\n[%2]\nよろしいですか？")
                                   .arg(product::kDisplayName, InstallationFolder()),
        platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
    if (answer != platform::IDYES)
        return 0;

    const QStringList unwritable = UnwritableFolders(*files);
    if (!unwritable.isEmpty()) {
        Message(QStringLiteral(
                    "%1 をアンインストールできませんでした。次のフォルダに書き込む権限がありません。\n%2")
                    .arg(product::kDisplayName, unwritable.mid(0, kNamedFailures).join(u'\n')),
            platform::MB_ICONWARNING);
        // Nothing has been removed at this point, so the check leaves the installation whole.
        return 1;
    }
    // The desktop files first: which they are, the installation's own copies say.
    Removal removal;
    removal.failed = RemoveDesktopFiles();
    removal.failed += RemoveFiles(*files).failed;
    // Runs even after failed removals; folders still holding a file stay.
    RemoveEmptyFolders(*files);
    if (!RemoveEntry())
        removal.failed.append(
            QStringLiteral("%1 (%2)").arg(product::kUninstallKey, m_environment.MachineRegistry().File()));
    if (removal.failed.isEmpty()) {
        Message(QStringLiteral("%1 のアンインストールが完了しました。").arg(product::kDisplayName),
            platform::MB_ICONINFORMATION);
        return 0;
    }
    QString named = removal.failed.mid(0, kNamedFailures).join(u'\n');
    if (removal.failed.size() > kNamedFailures)
        named += QStringLiteral("\n(ほか %1 件)").arg(removal.failed.size() - kNamedFailures);
    Message(QStringLiteral("%1 のアンインストールで、次のものを削除できませんでした。\n%2")
                .arg(product::kDisplayName, named),
        platform::MB_ICONWARNING);
    return 1;
}

bool CUninstaller::Register(QString* error)
{
    const QString programFile = product::BinFile(InstallationFolder(), product::kMainProgram);
    const std::optional<platform::FileVersion> version = platform::ReadFileVersion(programFile);
    // Without the installed editor's version, no desktop files or entry are written.
    if (!version) {
        *error = QStringLiteral("%1 carries no version").arg(programFile);
        return false;
    }
    // The desktop files first: an installation the desktop cannot be given is no installation
    // of the entry, which keeps naming the one made before. They are written with this
    // program's rights (a machine's data folder through sudo), as the desktop user only in
    // that user's own folders.
    const QString dataFolder = DesktopDataFolderToRegister(m_environment);
    QString reason;
    // The entry is written only after the desktop files succeed.
    if (!CDesktopFiles(InstallationFolder())
             .Register(dataFolder, DesktopOwnerOf(m_environment, dataFolder), &reason)) {
        *error = QStringLiteral("cannot give the desktop its files in %1: %2").arg(dataFolder, reason);
        return false;
    }
    if (!WriteEntry(programFile, *version)) {
        *error = QStringLiteral("cannot write the registry store %1")
                     .arg(m_environment.MachineRegistry().File());
        return false;
    }
    return true;
}

bool CUninstaller::WriteEntry(const QString& programFile, const platform::FileVersion& version)
{
    platform::CRegistryStore& hive = m_environment.MachineRegistry();
    // A hive in the desktop user's home is written as theirs, and only while it is written.
    const platform::CActAsFileOwner actAsOwner(DesktopOwnerOf(m_environment, hive.File()));
    // Ok() short-circuits, so without the owner's rights nothing is written. DisplayVersion and
    // PackageVersion are the same file version formatted with four and with two parts.
    return actAsOwner.Ok()
        && hive.WriteStrings(product::kUninstallKey,
            {
                { QStringLiteral("DisplayIcon"), programFile },
                { QStringLiteral("UninstallString"), m_environment.UpdaterProgramFile() },
                { QStringLiteral("DisplayVersion"), FormatFileVersion(version, 4) },
                { QStringLiteral("PackageVersion"), FormatFileVersion(version, 2) },
            });
}
