/*
 * Checks how the default settings files are installed. InstallDefaultSettingFiles takes a program
 * folder and a settings folder and returns one problem line per file it could not install, or an
 * empty list when every file is in place. The tests compare each installed file byte for byte with
 * the delivered one. They check that whatever the user already has under a file's name is kept.
 * They also check that a missing source, a blocked or read-only folder and a full disk each
 * produce one line per file, in the order of DefaultSettingFileNames.
 */
#include "app/kaleidra/default_settings.h"
#include "platform/paths.h"
#include "tests/app/delivered_files.h"
#include "tests/core/qstring_printer.h"

#include "tests/fixtures/small_disk.h"
#include "tests/fixtures/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// An empty array stands both for a file that cannot be opened and for an empty file, so callers
// that need to tell them apart first assert that the delivered bytes are not empty.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and System make dotted names and dangling links show up too, so a listing catches any
// leftover temporary or link. A folder that does not exist lists as empty.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(DefaultSettingFiles, AFirstStartInstallsTheSettingsAndBothTablesIntoANewSettingsFolder)
{
    CTempFolder folder;
    // Neither this folder nor its parents exist yet, so the install has to make the whole chain.
    const QString settings = folder.FilePath(QStringLiteral("share/Oxtrel/Kaleidra/SETTING"));
    EXPECT_EQ(InstallDefaultSettingFiles(ProgramFolderOfBuild(), settings), QStringList());
    EXPECT_EQ(Entries(settings),
        (QStringList {
            QStringLiteral("Effect.ini"), QStringLiteral("Filter.ini"), QStringLiteral("Kaleidra.ini") }));
    for (const QString& name : DefaultSettingFileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray delivered = Bytes(DeliveredFile(name));
        ASSERT_FALSE(delivered.isEmpty());
        EXPECT_EQ(Bytes(QDir(settings).filePath(name)), delivered);
        // Besides the bytes, each installed file must be readable by others.
        EXPECT_TRUE(QFileInfo(QDir(settings).filePath(name)).permissions().testFlag(QFile::ReadOther));
    }
    // A second start finds them and changes nothing.
    EXPECT_EQ(InstallDefaultSettingFiles(ProgramFolderOfBuild(), settings), QStringList());
    // Still exactly three entries: the second call neither duplicates a file nor leaves a
    // temporary beside one.
    EXPECT_EQ(Entries(settings).size(), 3);
}

// Whatever the settings folder holds under a file's name, in any letter case, is the user's and
// stays as it is; only the missing files are installed.
TEST(DefaultSettingFiles, AUsersOwnFileIsNeverReplaced)
{
    struct Case {
        const char* name;
        const char* entry;
        bool link;
    };
    // The link case points into a folder "elsewhere" that is never made, so the link dangles.
    const Case cases[] = {
        { "own table", "Effect.ini", false },
        { "other letter case", "effect.INI", false },
        { "link to nowhere", "Effect.ini", true },
        { "own settings", "Kaleidra.ini", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder settings;
        const QString entry = settings.FilePath(QString::fromLatin1(c.entry));
        if (c.link)
            ASSERT_TRUE(QFile::link(settings.FilePath(QStringLiteral("elsewhere/Effect.ini")), entry));
        else
            settings.WriteFile(QString::fromLatin1(c.entry), "[EFFECT]\nNo001=0\nName001=mine\n");

        EXPECT_EQ(InstallDefaultSettingFiles(ProgramFolderOfBuild(), settings.Path()), QStringList());
        QStringList expected = DefaultSettingFileNames();
        // The expected listing swaps a default name for the case's own entry when they match
        // ignoring case. For "effect.INI" the listing must hold that name and no separate
        // Effect.ini.
        for (const QString& name : DefaultSettingFileNames()) {
            if (name.compare(QString::fromLatin1(c.entry), Qt::CaseInsensitive) == 0)
                expected.replace(expected.indexOf(name), QString::fromLatin1(c.entry));
        }
        expected.sort();
        EXPECT_EQ(Entries(settings.Path()), expected);
        if (c.link) {
            EXPECT_TRUE(QFileInfo(entry).isSymLink());
            // The install did not write through the dangling link, which would have made its
            // target.
            EXPECT_FALSE(QFile::exists(settings.FilePath(QStringLiteral("elsewhere"))));
        } else {
            EXPECT_EQ(Bytes(entry), QByteArray("[EFFECT]\nNo001=0\nName001=mine\n"));
        }
        // The file no case occupies is still installed from the program folder.
        EXPECT_EQ(Bytes(settings.FilePath(QStringLiteral("Filter.ini"))),
            Bytes(DeliveredFile(QStringLiteral("Filter.ini"))));
    }
}

TEST(DefaultSettingFiles, AMissingFileOrSettingsFolderIsReported)
{
    CTempFolder program;
    // The program folder holds only Filter.ini, so the other two files have no source.
    program.WriteFile(QStringLiteral("Filter.ini"), "[FILTER]\nNo001=0\nName001=none\nParamCount001=0\n");
    CTempFolder settings;
    const QStringList problems = InstallDefaultSettingFiles(program.Path(), settings.Path());
    // The two problem lines come in the order of DefaultSettingFileNames, with Kaleidra.ini before
    // Effect.ini.
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Kaleidra.ini: not in the program folder")))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("Effect.ini: not in the program folder")))
        << problems[1].toStdString();
    EXPECT_EQ(Entries(settings.Path()), QStringList { QStringLiteral("Filter.ini") });

    // A file where the settings folder should be.
    settings.WriteFile(QStringLiteral("blocked"), "x");
    // The settings path runs through a regular file, so the folder cannot be made and every file
    // gets a problem line.
    EXPECT_EQ(InstallDefaultSettingFiles(
                  ProgramFolderOfBuild(), settings.FilePath(QStringLiteral("blocked/SETTING")))
                  .size(),
        DefaultSettingFileNames().size());
}

TEST(DefaultSettingFiles, ASettingsFolderTheUserCannotWriteToIsReported)
{
    CTempFolder settings;
    const QString readOnly = settings.MakeFolder(QStringLiteral("read-only"));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    // An owner with rights that bypass folder permissions could write anyway, which would leave
    // nothing to test.
    if (QFileInfo(readOnly).isWritable())
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    const QStringList refused = InstallDefaultSettingFiles(ProgramFolderOfBuild(), readOnly);
    // Write permission comes back right after the call, so the temporary folder can still be
    // removed at its end.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(refused.size(), DefaultSettingFileNames().size());
    EXPECT_TRUE(Entries(readOnly).isEmpty());
}

// A first start with an empty settings folder on a full disk or on a file system mounted
// read-only: each file's line names the file (or its folder) and the failing call's cause ("No
// space left on device", "Read-only file system"), which the editor shows in its box, never the
// temporary it was being written to; nothing half written stays.
TEST(DefaultSettingFiles, AFullOrReadOnlySettingsFolderIsReportedWithTheCause)
{
    // namesTheFolder picks which of the two line formats is expected; error is the errno whose
    // text must appear; left is the folder's listing afterwards.
    const struct {
        const char* name;
        std::function<bool(CSmallDisk&)> fail;
        bool namesTheFolder; // else the file's path
        int error;
        QStringList left;
    } cases[] = {
        { "full", [](CSmallDisk& disk) { return disk.Fill(); }, false, ENOSPC, { CSmallDisk::FillerName() } },
        { "read-only", [](CSmallDisk& disk) { return disk.SetReadOnly(true); }, true, EROFS, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        const QString settings = folder.MakeFolder(QStringLiteral("SETTING"));
        // A small disk of 1 << 20 bytes (1 MiB) is mounted on the settings folder; where it cannot
        // be mounted, the test is skipped.
        CSmallDisk disk(settings, 1 << 20);
        if (!disk.IsMounted())
            GTEST_SKIP() << disk.Problem().toStdString();
        ASSERT_TRUE(c.fail(disk));
        const QStringList refused = InstallDefaultSettingFiles(ProgramFolderOfBuild(), settings);
        ASSERT_EQ(refused.size(), DefaultSettingFileNames().size());
        for (int i = 0; i < refused.size(); ++i) {
            const QString name = DefaultSettingFileNames()[i];
            const QString cause = QString::fromLocal8Bit(std::strerror(c.error));
            // On a full disk the line names the file's own path; on a read-only disk it names the
            // folder. Both end with strerror's text for the case's errno.
            EXPECT_EQ(refused[i],
                c.namesTheFolder ? QStringLiteral("%1: cannot write in %2: %3").arg(name, settings, cause)
                                 : QStringLiteral("%1: cannot write %2: %3")
                                       .arg(name, platform::JoinPath(settings, name), cause));
        }
        // Only the filler that made the disk full may remain: no half-written file or temporary.
        EXPECT_EQ(Entries(settings), c.left);
    }
}
