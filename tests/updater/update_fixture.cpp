/*
 * Builds a disposable update scenario in a temporary folder and runs the updater's controller on
 * it. The environment answers every folder, the machine registry (an ini file) and the dialogs
 * from fields that point into that folder. The sandbox constructor lays out a package, its
 * updater, an installed copy and the uninstall values. A test then adjusts fields or queues dialog
 * answers and calls Run. The updater_text functions hold the exact message texts that tests
 * compare with what the dialogs showed.
 */
#include "tests/updater/update_fixture.h"

#include "tests/updater/desktop_fixture.h"
#include "tests/updater/stamped_program.h"
#include "updater/update_ctrl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

// The key the constructor writes into the file-backed hive; it is public and static so tests can
// read or overwrite the same values.
const QString CUpdateSandbox::kUninstallKey
    = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kaleidra");

// Only computes paths under the temporary folder and creates nothing. The sandbox makes common and
// home/Documents itself, while the user and system data folders stay absent.
CTestUpdateEnvironment::CTestUpdateEnvironment(const CTempFolder& folder, CScriptedDialogService& dialogs)
    : updaterProgram(folder.FilePath(QStringLiteral("package/updater")))
    , documents(folder.FilePath(QStringLiteral("home/Documents")))
    , commonAppData(folder.FilePath(QStringLiteral("common")))
    , userData(folder.FilePath(QStringLiteral("home/.local/share")))
    , systemData(folder.FilePath(QStringLiteral("usr/local/share")))
    , registry(folder.FilePath(QStringLiteral("hive/registry.ini")))
    , m_dialogs(dialogs)
{
}

CUpdateSandbox::CUpdateSandbox(
    const QString& updaterVersion, const QString& newVersion, const QString& installedVersion)
    : m_environment(m_folder, m_dialogs)
{
    WriteStampedProgram(m_environment.updaterProgram, updaterVersion);
    // Package() prefixes package/Data/, so the new program lands below package/Data/ProgramFiles
    // stamped with newVersion, while the updater carries updaterVersion.
    WriteStampedProgram(Package(QStringLiteral("ProgramFiles/Kaleidra/bin/Kaleidra")), newVersion);
    WriteUnstampedProgram(Package(QStringLiteral("ProgramFiles/Kaleidra/bin/uninstaller")));
    Write(QStringLiteral("package/Data/ProgramFiles/Kaleidra/Skin/button.png"), "new button");
    Write(QStringLiteral("package/Data/ProgramData/OXTREL/Kaleidra/SETTING/Effect.ini"), "[EFFECT]\n");
    Write(QStringLiteral("package/Data/Document/Kaleidra/Sample/show.kdp"), "show");

    WriteStampedProgram(Install(QStringLiteral("bin/Kaleidra")), installedVersion);
    WriteUnstampedProgram(Install(QStringLiteral("bin/uninstaller")));
    m_folder.MakeFolder(QStringLiteral("common"));
    m_folder.MakeFolder(QStringLiteral("home/Documents"));
    WriteEntry(QStringLiteral("DisplayIcon"), Install(QStringLiteral("bin/Kaleidra")));
    WriteEntry(QStringLiteral("UninstallString"), Install(QStringLiteral("bin/uninstaller")));
}

QString CUpdateSandbox::Package(const QString& relative) const
{
    return Path(QStringLiteral("package/Data/") + relative);
}

void CUpdateSandbox::WriteEntry(const QString& valueName, const QString& value)
{
    // ASSERT_TRUE here returns only from this helper: a failed write marks the test failed, but
    // the caller, such as the constructor, keeps going.
    ASSERT_TRUE(m_environment.registry.WriteString(kUninstallKey, valueName, value));
}

void CUpdateSandbox::ActForDesktopUser(const platform::FileOwner& owner)
{
    m_environment.desktopUser = platform::DesktopUser { owner, Path(QStringLiteral("home")) };
    const auto open = [](const QString& path, QFile::Permissions permissions) {
        ASSERT_TRUE(QFile::setPermissions(path, permissions)) << path.toStdString();
    };
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    // The temporary root stays readable and traversable by everyone but writable only by its
    // owner, while home and its Documents get mode 0777.
    open(m_folder.Path(), everyone & ~(QFile::WriteGroup | QFile::WriteOther));
    open(Path(QStringLiteral("home")), everyone);
    open(Path(QStringLiteral("home/Documents")), everyone);
}

QByteArray CUpdateSandbox::HiveBytes() const
{
    QFile hive(m_environment.registry.File());
    // A hive that cannot be opened yields a marker text instead of empty bytes, so a missing file
    // is never mistaken for an empty one.
    return hive.open(QIODevice::ReadOnly) ? hive.readAll() : QByteArray("(no hive)");
}

QMap<QString, QByteArray> CUpdateSandbox::Tree(const QString& relative) const
{
    return FilesWithContents(Path(relative));
}

bool CUpdateSandbox::Run()
{
    CUpdateCtrl control(m_environment);
    // A fresh controller is built per call over the same environment. The answer check is an
    // EXPECT, so the run's result is still returned when answers were left over.
    const bool result = control.Run();
    EXPECT_TRUE(m_dialogs.AllAnswersUsed());
    return result;
}

namespace updater_text {
QString NoFiles()
{
    return QStringLiteral("インストールファイルが見つかりませんでした");
}
QString NeedsRights()
{
    return QStringLiteral("Kaleidra のアップデート処理を行うには管理者権限が必要です。");
}
QString NotInstalled()
{
    return QStringLiteral("Kaleidra のインストールを確認できませんでした。");
}
QString PackageMismatch(const QString& installed, const QString& package)
{
    // The multi-argument arg fills %1 with installed and %2 with package in one pass, so a version
    // text that contains a percent marker is not substituted again.
    return QStringLiteral("Kaleidra "
                          "のパッケージバージョン（%1）が一致しませんでした。更新プログラムのバージョン（%"
                          "2）をご確認ください。")
        .arg(installed, package);
}
QString AlreadyApplied(const QString& installed)
{
    return QStringLiteral("既にバージョン %1 が適用されています。以前のバージョンに戻すには、Kaleidra "
                          "の再インストールが必要です。")
        .arg(installed);
}
QString Confirm(const QString& installed, const QString& newer)
{
    return QStringLiteral("Kaleidra のアップデート処理を行います（Ver %1 → Ver %2）\nよろしいですか？")
        .arg(installed, newer);
}
QString Success()
{
    return QStringLiteral("アップデート処理が正常に完了しました。");
}
} // namespace updater_text
