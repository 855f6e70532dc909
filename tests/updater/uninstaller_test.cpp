/*
 * Tests CUninstaller's Register and Run against an installation that CInstallation lays out in a
 * temporary folder, with every dialog answer queued in advance. Each test builds a fresh
 * CInstallation, whose constructor writes the programs, a library, a data file, the build's
 * desktop files and uninstall.list, then registers them. The tests then change the folders, the
 * hive or the files and check what stays: the files below install/, the uninstall entry, the
 * desktop entry and the last message shown. The table test runs every case on its own new
 * installation.
 */
#include "tests/updater/desktop_fixture.h"
#include "tests/updater/stamped_program.h"
#include "tests/updater/update_fixture.h"
#include "updater/uninstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An installation as the install rules lay it out, in a temporary folder, with its entry in
// the machine hive and its desktop files in the machine's data folder; the uninstaller's
// program file is install/bin/uninstaller.
class CInstallation {
public:
    // m_folder and m_dialogs are declared before m_machine, so both exist when it is built from
    // them.
    CInstallation()
        : m_machine(m_folder, m_dialogs)
    {
        WriteStampedProgram(Path(QStringLiteral("install/bin/Kaleidra")), QStringLiteral("1.6.2.0"));
        WriteUnstampedProgram(Path(QStringLiteral("install/bin/uninstaller")));
        m_folder.WriteFile(QStringLiteral("install/lib/libkaleidra_platform.so"), "library");
        m_folder.WriteFile(QStringLiteral("install/bin/Skin/Skin.ini"), "[SKIN]\n");
        // The returned names get the bin/desktop/ prefix so they match the list's paths, which are
        // relative to install/.
        for (const QString& file : CopyBuildDesktopFiles(Path(QStringLiteral("install"))))
            m_desktopFiles.append(QStringLiteral("bin/desktop/") + file);
        // The list names every file just laid out, itself included; the table's everything set is
        // built from the same names.
        WriteList(QStringList { QStringLiteral("bin/Kaleidra"), QStringLiteral("bin/uninstaller"),
                      QStringLiteral("bin/Skin/Skin.ini"), QStringLiteral("bin/uninstall.list"),
                      QStringLiteral("lib/libkaleidra_platform.so") }
            + m_desktopFiles);
        // Register reads the installation from where this program file lies; the expectation makes
        // a failed registration visible in every test.
        m_machine.updaterProgram = Path(QStringLiteral("install/bin/uninstaller"));
        EXPECT_TRUE(Uninstaller().Register(&m_error)) << m_error.toStdString();
    }

    QString Path(const QString& relative) const { return m_folder.FilePath(relative); }
    void WriteList(const QStringList& files) const
    {
        // One path per line, ending with a newline.
        m_folder.WriteFile(QStringLiteral("install/bin/uninstall.list"), files.join(u'\n').toUtf8() + '\n');
    }
    // Only files are listed, not folders, so a leftover empty folder shows only through the
    // separate check on install/ itself.
    QStringList Files() const
    {
        QStringList files;
        QDirIterator it(Path(QStringLiteral("install")), QDir::Files | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(Path(QStringLiteral("install"))).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
    bool EntryExists() const { return m_machine.registry.KeyExists(CUpdateSandbox::kUninstallKey); }
    QString DesktopEntry() const
    {
        return m_machine.systemData + QStringLiteral("/applications/oxtrel-kaleidra.desktop");
    }
    // A new CUninstaller each call, over the same m_machine, so changes made to the machine
    // between calls take effect.
    CUninstaller Uninstaller() { return CUninstaller(m_machine); }

    CTempFolder m_folder;
    CScriptedDialogService m_dialogs;
    CTestUpdateEnvironment m_machine;
    QStringList m_desktopFiles;
    QString m_error;
};

TEST(UninstallerTest, RegistersTheInstallationItLiesIn)
{
    CInstallation installation;
    const platform::CRegistryStore& hive = installation.m_machine.registry;
    const std::pair<const char*, QString> values[] = {
        { "DisplayIcon", installation.Path(QStringLiteral("install/bin/Kaleidra")) },
        { "UninstallString", installation.Path(QStringLiteral("install/bin/uninstaller")) },
        { "DisplayVersion", QStringLiteral("1.6.2.0") },
        { "PackageVersion", QStringLiteral("1.6") },
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(hive.ReadString(CUpdateSandbox::kUninstallKey, QString::fromUtf8(name)), value) << name;
    // With administrator rights the desktop files go to the machine's data folder, else to the
    // user's own.
    EXPECT_TRUE(QFileInfo::exists(installation.DesktopEntry()));
    // Registering as administrator leaves the user's data folder uncreated.
    EXPECT_FALSE(QFileInfo::exists(installation.m_machine.userData));
    // Restored to true below, so the last Register runs as administrator again.
    installation.m_machine.administrator = false;
    EXPECT_TRUE(installation.Uninstaller().Register(&installation.m_error))
        << installation.m_error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(
        installation.m_machine.userData + QStringLiteral("/applications/oxtrel-kaleidra.desktop")));
    installation.m_machine.administrator = true;

    // Without a stamped program there is nothing to record, and the entry is left alone.
    WriteUnstampedProgram(installation.Path(QStringLiteral("install/bin/Kaleidra")));
    QString error;
    EXPECT_FALSE(installation.Uninstaller().Register(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("carries no version"))) << error.toStdString();
    EXPECT_EQ(hive.ReadString(CUpdateSandbox::kUninstallKey, QStringLiteral("DisplayVersion")), u"1.6.2.0");
}

// An installation whose desktop files cannot be put in place is no installation of the entry:
// the entry of the one registered before stays as it was.
TEST(UninstallerTest, AnInstallationTheDesktopCannotBeGivenTakesNoEntry)
{
    CInstallation installation;
    platform::CRegistryStore& hive = installation.m_machine.registry;
    // Register already ran in the constructor; this replaces its UninstallString to stand for an
    // earlier installation.
    ASSERT_TRUE(hive.WriteString(CUpdateSandbox::kUninstallKey, QStringLiteral("UninstallString"),
        QStringLiteral("/opt/before/bin/uninstaller")));
    // The hive is compared byte for byte below, so any write at all by the failing Register would
    // show.
    const QByteArray before = installation.m_folder.ReadFile(QStringLiteral("hive/registry.ini"));
    // Something in the way of the machine's data folder.
    QDir(installation.m_machine.systemData).removeRecursively();
    // A plain file at the path of the machine's data folder, so it cannot be made as a folder.
    installation.m_folder.WriteFile(QStringLiteral("usr/local/share"), "a file where the data folder goes");

    QString error;
    EXPECT_FALSE(installation.Uninstaller().Register(&error));
    // The error names the blocked folder.
    EXPECT_TRUE(error.contains(installation.m_machine.systemData)) << error.toStdString();
    EXPECT_EQ(installation.m_folder.ReadFile(QStringLiteral("hive/registry.ini")), before);
}

// Through sudo the desktop files go into the machine's data folder, which only root may write,
// and the entry into the hive in the desktop user's home, as theirs.
TEST(UninstallerTest, ThroughSudoTheDesktopFilesAreTheMachinesAndTheEntryTheUsers)
{
    // chown and acting as another user need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting for the desktop user needs root";
    // 4242 and 4343 need not name real accounts; chown takes the raw numbers.
    const platform::FileOwner owner { 4242, 4343 };
    CInstallation installation;
    CTestUpdateEnvironment& machine = installation.m_machine;
    // Removed so Register has to create the data folder itself, and so as root.
    QDir(machine.systemData).removeRecursively();
    // The test's tree as a machine's is: passable by everyone, writable by root only; the home
    // is the user's.
    ASSERT_TRUE(QFile::setPermissions(installation.m_folder.Path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther));
    // The home alone belongs to the desktop user; the tree above it was made passable by others
    // just before.
    const QString home = installation.m_folder.MakeFolder(QStringLiteral("home"));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), owner.uid, owner.gid), 0);
    machine.desktopUser = platform::DesktopUser { owner, home };
    // The hive is in the user's home, so owner.uid on its file shows Register wrote it as that
    // user.
    machine.registry = platform::CRegistryStore(home + QStringLiteral("/.local/share/OXTREL/registry.ini"));

    QString error;
    ASSERT_TRUE(installation.Uninstaller().Register(&error)) << error.toStdString();

    // lstat reports the owner of a link itself instead of its target.
    const auto ownerOf = [](const QString& path) {
        struct stat status { };
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_uid : uid_t(-1);
    };
    EXPECT_EQ(ownerOf(installation.DesktopEntry()), 0u);
    EXPECT_EQ(ownerOf(machine.registry.File()), owner.uid);
    EXPECT_EQ(machine.registry.ReadString(CUpdateSandbox::kUninstallKey, QStringLiteral("UninstallString")),
        installation.Path(QStringLiteral("install/bin/uninstaller")));
    EXPECT_FALSE(QFileInfo::exists(machine.userData + QStringLiteral("/applications")))
        << "the user's own data folder is not the place";
}

TEST(UninstallerTest, RemovesOnlyWhatWasInstalledAndOnlyItsOwnEntry)
{
    // answers are queued in order and each must be used; lastMessageStart is compared as a prefix
    // of the final message.
    struct Case {
        const char* name;
        std::function<void(CInstallation&)> prepare;
        std::vector<int> answers;
        int exitCode;
        QStringList left; // files below install/ afterwards
        bool entryLeft;
        QString lastMessageStart;
        bool desktopFilesLeft = false; // the installation's desktop files in the machine's data folder
    };
    QStringList everything = { QStringLiteral("bin/Kaleidra"), QStringLiteral("bin/Skin/Skin.ini"),
        QStringLiteral("bin/uninstall.list"), QStringLiteral("bin/uninstaller"),
        QStringLiteral("lib/libkaleidra_platform.so") };
    // A throwaway installation supplies the desktop file names, which come from the build and are
    // not fixed here.
    everything += CInstallation().m_desktopFiles;
    everything.sort();
    // For the case that deletes the list: everything else is expected to stay.
    QStringList everythingButTheList = everything;
    everythingButTheList.removeOne(QStringLiteral("bin/uninstall.list"));
    const std::vector<Case> cases = {
        { "removed", [](CInstallation&) {}, { platform::IDYES, platform::IDOK }, 0, {}, false,
            QStringLiteral("Kaleidra のアンインストールが完了しました。") },
        { "declined", [](CInstallation&) {}, { platform::IDNO }, 0, everything, true,
            QStringLiteral("Kaleidra をアンインストールします。"), true },
        { "the desktop files of another installation stay",
            [](CInstallation& i) {
                // Points the desktop entry at /opt/other, so the uninstaller must keep it while
                // removing the rest.
                QFile entry(i.DesktopEntry());
                ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
                const QByteArray others
                    = entry.readAll().replace(i.Path(QStringLiteral("install")).toUtf8(), "/opt/other");
                entry.close();
                ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
                entry.write(others);
            },
            { platform::IDYES, platform::IDOK }, 0, {}, false,
            QStringLiteral("Kaleidra のアンインストールが完了しました。"), true },
        { "a file the user added stays, with its folders",
            [](CInstallation& i) {
                // The user's file keeps bin/Skin and install/ in place, so only the listed files
                // go.
                i.m_folder.WriteFile(QStringLiteral("install/bin/Skin/mine.png"), "mine");
            },
            { platform::IDYES, platform::IDOK }, 0, { QStringLiteral("bin/Skin/mine.png") }, false,
            QStringLiteral("Kaleidra のアンインストールが完了しました。") },
        { "the entry of another installation stays",
            [](CInstallation& i) {
                // The entry now names another uninstaller: the files go but the entry stays.
                i.m_machine.registry.WriteString(CUpdateSandbox::kUninstallKey,
                    QStringLiteral("UninstallString"), QStringLiteral("/opt/other/bin/uninstaller"));
            },
            { platform::IDYES, platform::IDOK }, 0, {}, true,
            QStringLiteral("Kaleidra のアンインストールが完了しました。") },
        { "a listed file already gone",
            [](CInstallation& i) { QFile::remove(i.Path(QStringLiteral("install/bin/Kaleidra"))); },
            { platform::IDYES, platform::IDOK }, 0, {}, false,
            QStringLiteral("Kaleidra のアンインストールが完了しました。") },
        { "a list reaching outside the installation is refused whole",
            [](CInstallation& i) {
                i.m_folder.WriteFile(QStringLiteral("outside"), "not the installation's");
                // One path leaves install/, so nothing is removed, Run returns 1 after a single
                // OK, and outside keeps its text, checked at the end.
                i.WriteList({ QStringLiteral("bin/Kaleidra"), QStringLiteral("../outside") });
            },
            { platform::IDOK }, 1, everything, true,
            QStringLiteral("Kaleidra のアンインストール情報を読めませんでした。"), true },
        { "no list",
            [](CInstallation& i) { QFile::remove(i.Path(QStringLiteral("install/bin/uninstall.list"))); },
            { platform::IDOK }, 1, everythingButTheList, true,
            QStringLiteral("Kaleidra のアンインストール情報を読めませんでした。"), true },
        // A folder on the way swapped for a link: what lies behind the link is not touched.
        { "a folder that became a link is not followed",
            [](CInstallation& i) {
                // The real folder is replaced by a link to elsewhere holding a file of the same
                // name; Run must report that file as not removed and leave elsewhere's copy alone.
                i.m_folder.WriteFile(QStringLiteral("elsewhere/libkaleidra_platform.so"), "not ours");
                QDir(i.Path(QStringLiteral("install/lib"))).removeRecursively();
                // Files lists nothing through the link, since the iterator does not descend into a
                // linked folder without FollowSymlinks, so left is empty though the link remains.
                QFile::link(i.Path(QStringLiteral("elsewhere")), i.Path(QStringLiteral("install/lib")));
            },
            { platform::IDYES, platform::IDOK }, 1, {}, false,
            QStringLiteral(
                "Kaleidra "
                "のアンインストールで、次のものを削除できませんでした。\nlib/libkaleidra_platform.so") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstallation installation;
        c.prepare(installation);
        for (const int answer : c.answers)
            installation.m_dialogs.AnswerMessageBox(answer);

        EXPECT_EQ(installation.Uninstaller().Run(), c.exitCode);

        // Every queued answer was taken, so exactly as many dialogs appeared as answers were
        // queued.
        EXPECT_TRUE(installation.m_dialogs.AllAnswersUsed());
        ASSERT_FALSE(installation.m_dialogs.MessageTexts().empty());
        EXPECT_TRUE(installation.m_dialogs.MessageTexts().back().startsWith(c.lastMessageStart))
            << installation.m_dialogs.MessageTexts().back().toStdString();
        EXPECT_EQ(installation.Files(), c.left);
        EXPECT_EQ(installation.EntryExists(), c.entryLeft);
        EXPECT_EQ(QFileInfo::exists(installation.DesktopEntry()), c.desktopFilesLeft);
        // When the desktop entry went, nothing naming the product may be left in the machine's
        // data folder either.
        if (!c.desktopFilesLeft) {
            EXPECT_EQ(FilesNamingTheProduct(installation.m_machine.systemData), QStringList())
                << "nothing of the desktop files is left";
        }
        // The link case is left out because the link stays inside install/, keeping the folder.
        if (c.left.isEmpty() && !QFileInfo(installation.Path(QStringLiteral("install/lib"))).isSymLink()) {
            EXPECT_FALSE(QFileInfo::exists(installation.Path(QStringLiteral("install"))))
                << "the emptied installation folder goes too";
        }
        // Holds trivially in every case that made no elsewhere folder.
        EXPECT_TRUE(QFileInfo::exists(installation.Path(QStringLiteral("elsewhere/libkaleidra_platform.so")))
            || !QFileInfo::exists(installation.Path(QStringLiteral("elsewhere"))));
        if (QFileInfo::exists(installation.Path(QStringLiteral("outside")))) {
            EXPECT_EQ(installation.m_folder.ReadFile(QStringLiteral("outside")), "not the installation's");
        }
    }
}

} // namespace
