/*
 * Tests a store of keys and typed values kept in a hive file. It covers names that ignore case,
 * strings and dwords kept apart, batch writes that land whole or not at all, and hive locations
 * taken from the environment. It also covers Problem(), which says why a path cannot serve,
 * warnings on failed changes, and changes from two processes at once. CTempFolder gives each test
 * a scratch folder, CScopedEnv sets an environment variable for its scope, and CWarningLog
 * collects the warning lines printed while it lives.
 */
#include "platform/registry_store.h"
#include "tests/fixtures/loaded_libraries.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::CRegistryStore;
using platform::RegistryHive;

TEST(RegistryStore, StringsAndDwordsWithCaseInsensitiveNames)
{
    CTempFolder temp;
    // The folder "hive" does not exist yet, so the write asserted below can only succeed if the
    // store makes the folders leading to its file.
    CRegistryStore store(temp.FilePath(QStringLiteral("hive/hkcu.ini")));
    const QString key = QStringLiteral("Software\\OXTREL\\Kaleidra\\History");
    EXPECT_FALSE(store.KeyExists(key));
    // A key that was never written reads as no value, not as an empty string.
    EXPECT_FALSE(store.ReadString(key, QStringLiteral("History01")).has_value());

    // A value outside ASCII must come back unchanged after going through the file.
    ASSERT_TRUE(store.WriteString(key, QStringLiteral("History01"), QStringLiteral("/shows/展示.kdp")));
    // Leading and trailing spaces are part of the value and must survive, not be trimmed.
    ASSERT_TRUE(store.WriteString(key, QStringLiteral("History02"), QStringLiteral(" padded ")));
    // 4000000000 is above 2147483647, so it must be kept as unsigned 32 bits; the key is also
    // written in lower case to be read back in mixed case.
    ASSERT_TRUE(store.WriteDword(
        QStringLiteral("software\\oxtrel\\kaleidra\\setting"), QStringLiteral("SetWndPos"), 4000000000u));

    // A second store on the same file must see everything the first one wrote.
    CRegistryStore reread(store.File());
    EXPECT_TRUE(reread.KeyExists(QStringLiteral("SOFTWARE\\oxtrel\\KALEIDRA\\history")));
    EXPECT_EQ(reread.ReadString(key, QStringLiteral("history01")), QStringLiteral("/shows/展示.kdp"));
    EXPECT_EQ(reread.ReadString(key, QStringLiteral("History02")), QStringLiteral(" padded "));
    EXPECT_EQ(
        reread.ReadDword(QStringLiteral("Software\\OXTREL\\Kaleidra\\Setting"), QStringLiteral("setwndpos")),
        4000000000u);
    // A value of the other type is not read as this one.
    EXPECT_FALSE(reread.ReadDword(key, QStringLiteral("History01")).has_value());
    // The names come back with the case they were first written with, History01 before History02.
    EXPECT_EQ(
        reread.ValueNames(key), QStringList({ QStringLiteral("History01"), QStringLiteral("History02") }));

    // A name that differs only in case replaces the existing value; it does not add a third one.
    ASSERT_TRUE(reread.WriteString(key, QStringLiteral("HISTORY01"), QStringLiteral("/other.kdp")));
    EXPECT_EQ(reread.ReadString(key, QStringLiteral("History01")), QStringLiteral("/other.kdp"));
    ASSERT_TRUE(reread.DeleteValue(key, QStringLiteral("History02")));
    EXPECT_FALSE(reread.ReadString(key, QStringLiteral("History02")).has_value());
    // The key goes, with the value still in it.
    ASSERT_TRUE(reread.DeleteKey(key));
    EXPECT_FALSE(reread.KeyExists(key));
}

TEST(RegistryStore, SeveralValuesAreWrittenTogetherOrNotAtAll)
{
    CTempFolder temp;
    CRegistryStore store(temp.FilePath(QStringLiteral("hkcu.ini")));
    const QString key = QStringLiteral("Software\\OXTREL\\Kaleidra\\History");
    // Both values are given in one call and both must be kept.
    ASSERT_TRUE(store.WriteStrings(key,
        { { QStringLiteral("History01"), QStringLiteral("/a.kdp") },
            { QStringLiteral("History02"), QStringLiteral("/b.kdp") } }));
    EXPECT_EQ(store.ReadString(key, QStringLiteral("History02")), QStringLiteral("/b.kdp"));
    // One value that cannot be stored keeps every other one from being written.
    EXPECT_FALSE(store.WriteStrings(key,
        { { QStringLiteral("History01"), QStringLiteral("/c.kdp") },
            { QStringLiteral("History02"), QStringLiteral("two\nlines") } }));
    // History01 was first in the failed batch, yet it still holds its earlier value: nothing of
    // that batch was written.
    EXPECT_EQ(store.ReadString(key, QStringLiteral("History01")), QStringLiteral("/a.kdp"));
}

// Only reads on a missing hive, which must leave no file behind.
TEST(RegistryStore, ReadingNeverCreatesTheHive)
{
    CTempFolder temp;
    CRegistryStore store(temp.FilePath(QStringLiteral("hklm.ini")));
    EXPECT_FALSE(store.KeyExists(QStringLiteral("Software\\X")));
    EXPECT_FALSE(store.ReadString(QStringLiteral("Software\\X"), QStringLiteral("V")).has_value());
    // Reads of a hive that is not there answer "nothing" rather than making it.
    EXPECT_FALSE(QFile::exists(store.File()));
}

TEST(RegistryStore, HiveFilesFollowTheEnvironment)
{
    // A set KALEIDRA_REGISTRY_HKCU names the current user's hive file directly.
    CScopedEnv hkcu("KALEIDRA_REGISTRY_HKCU", "/tmp/x/hkcu.ini");
    // An empty variable counts as unset, so the machine hive falls back to KALEIDRA_COMMON_APPDATA
    // plus "/OXTREL/registry.ini".
    CScopedEnv hklm("KALEIDRA_REGISTRY_HKLM", "");
    CScopedEnv common("KALEIDRA_COMMON_APPDATA", "/srv/common");
    EXPECT_EQ(CRegistryStore::HiveFile(RegistryHive::CurrentUser), QStringLiteral("/tmp/x/hkcu.ini"));
    // /srv/common from KALEIDRA_COMMON_APPDATA gives /srv/common/OXTREL/registry.ini.
    EXPECT_EQ(CRegistryStore::HiveFile(RegistryHive::LocalMachine),
        QStringLiteral("/srv/common/OXTREL/registry.ini"));
    // The later CScopedEnv empties KALEIDRA_REGISTRY_HKCU again, so the user hive falls back to
    // XDG_CONFIG_HOME plus "/OXTREL/registry.ini".
    CScopedEnv config("XDG_CONFIG_HOME", "/home/u/.cfg");
    CScopedEnv noHkcu("KALEIDRA_REGISTRY_HKCU", "");
    EXPECT_EQ(CRegistryStore::ForHive(RegistryHive::CurrentUser).File(),
        QStringLiteral("/home/u/.cfg/OXTREL/registry.ini"));
}

TEST(RegistryStore, UnwritableHiveReportsFailure)
{
    CTempFolder temp;
    // The hive path is a folder, so no write there can succeed.
    CRegistryStore store(temp.MakeFolder(QStringLiteral("a-folder")));
    EXPECT_FALSE(store.WriteString(QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("x")));
    // A value with a newline fails too, on top of the unusable path.
    EXPECT_FALSE(store.WriteString(QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("two\nlines")));

    // A FIFO planted as the lock file fails the change at once instead of blocking it.
    CRegistryStore planted(temp.FilePath(QStringLiteral("planted.ini")));
    // A FIFO is put where the store's lock file goes, the hive path plus ".lock". Opening a FIFO
    // can wait for its other end, and the 5 second bound checks that the write gives up instead of
    // waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(planted.File() + QStringLiteral(".lock")).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(planted.WriteString(QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("x")));
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(RegistryStore, ProblemSaysWhyAHiveCannotServe)
{
    CTempFolder temp;
    // fifo.ini is a FIFO, not a file, for the "a FIFO" case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.FilePath(QStringLiteral("fifo.ini"))).constData(), 0600), 0);
    // A hive already on disk, holding key K with one value.
    temp.WriteFile(QStringLiteral("hive.ini"), "[K]\r\nV=sz:x\r\n");
    const QString lockedFolder = temp.MakeFolder(QStringLiteral("locked"));
    // 0500 lets the owner list the folder but not make files in it.
    ASSERT_EQ(::chmod(QFile::encodeName(lockedFolder).constData(), 0500), 0);
    // Permissions do not stop the superuser.
    const bool permissionsHold = ::geteuid() != 0;
    using Use = CRegistryStore::Use;
    const struct {
        const char* name;
        QString path;
        // Whether Problem(Use::Reading) must report something.
        bool problemReading;
        // Whether Problem(Use::ReadingAndWriting) must report something.
        bool problemWriting;
    } cases[] = {
        { "an existing hive", temp.FilePath(QStringLiteral("hive.ini")), false, false },
        { "a hive not made yet, in folders not made yet", temp.FilePath(QStringLiteral("new/sub/hive.ini")),
            false, false },
        { "a folder", temp.MakeFolder(QStringLiteral("folder.ini")), true, true },
        { "a FIFO", temp.FilePath(QStringLiteral("fifo.ini")), true, true },
        { "no name", QString(), true, true },
        { "a hive in a folder that cannot be written", lockedFolder + QStringLiteral("/hive.ini"), false,
            permissionsHold },
        // Nothing can be made there, whatever the permissions say (the superuser passes them).
        { "a hive in /proc", QStringLiteral("/proc/kaleidra-no-such-hive.ini"), false, true },
        { "a hive in a folder below /proc", QStringLiteral("/proc/self/kaleidra/hive.ini"), false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Problem is called on a const store, so asking must not change anything.
        const CRegistryStore store(c.path);
        const std::optional<QString> reading = store.Problem(Use::Reading);
        const std::optional<QString> writing = store.Problem(Use::ReadingAndWriting);
        EXPECT_EQ(reading.has_value(), c.problemReading);
        EXPECT_EQ(writing.has_value(), c.problemWriting);
        // A reported problem must name the path; the case with no name has no path to name.
        if (writing && !c.path.isEmpty()) {
            EXPECT_TRUE(writing->contains(c.path)) << writing->toStdString();
        }
    }
    ::chmod(QFile::encodeName(lockedFolder).constData(), 0700);
}

// In a folder every user may write (sticky, as /tmp) a hive file of another user is not this
// user's store: the other user may change or take it at any time.
TEST(RegistryStore, AHiveOfAnotherUserInASharedFolderIsNotTheUsersStore)
{
    // Giving a file to another user takes root, so the test only runs as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    CTempFolder temp;
    const QString shared = temp.MakeFolder(QStringLiteral("shared"));
    // 01777 lets every user write the folder, with the sticky bit, as on /tmp.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString theirs = temp.WriteFile(QStringLiteral("shared/theirs.ini"), "[K]\r\nV=sz:x\r\n");
    // The file passes to uid and gid 65534, a user other than this one, and the message must show
    // that uid.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    const QString mine = temp.WriteFile(QStringLiteral("shared/mine.ini"), "[K]\r\nV=sz:x\r\n");
    // A file owned by the same other user, but outside the shared folder, is accepted below. So
    // only the shared folder makes foreign ownership a problem.
    const QString unshared = temp.WriteFile(QStringLiteral("theirs.ini"), "[K]\r\nV=sz:x\r\n");
    ASSERT_EQ(::chown(QFile::encodeName(unshared).constData(), 65534, 65534), 0);

    using Use = CRegistryStore::Use;
    const std::optional<QString> problem = CRegistryStore(theirs).Problem(Use::ReadingAndWriting);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(theirs) && problem->contains(QStringLiteral("65534")))
        << problem->toStdString();
    // Reading another user's hive is no problem; only writing to it is refused.
    EXPECT_FALSE(CRegistryStore(theirs).Problem(Use::Reading).has_value());
    // The user's own file in the shared folder is accepted.
    EXPECT_FALSE(CRegistryStore(mine).Problem(Use::ReadingAndWriting).has_value());
    EXPECT_FALSE(CRegistryStore(unshared).Problem(Use::ReadingAndWriting).has_value());
}

// A change that keeps nothing says so on the error output, naming the store and the cause.
TEST(RegistryStore, AFailedChangeIsReportedWithItsCause)
{
    CTempFolder temp;
    const struct {
        const char* name;
        QString hive;
        QString cause;
    } cases[] = {
        { "nothing can be made in the folder", QStringLiteral("/proc/kaleidra-no-such-hive.ini"),
            QStringLiteral("/proc") },
        { "the hive is a folder", temp.MakeFolder(QStringLiteral("folder.ini")), QStringLiteral("read") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own log, so lines from an earlier case cannot be counted.
        const CWarningLog warnings;
        CRegistryStore store(c.hive);
        EXPECT_FALSE(store.WriteString(QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("x")));
        // A failed write must print exactly one warning, not none and not one per step.
        ASSERT_EQ(warnings.Lines().size(), 1) << warnings.Lines().join(u'\n').toStdString();
        EXPECT_TRUE(warnings.Lines().front().contains(c.hive)) << warnings.Lines().front().toStdString();
        EXPECT_TRUE(warnings.Lines().front().contains(c.cause)) << warnings.Lines().front().toStdString();
    }
    // A value taken out of a hive that is not there is nothing to report.
    const CWarningLog warnings;
    // Deleting from a hive that does not exist fails, but quietly.
    EXPECT_FALSE(CRegistryStore(temp.FilePath(QStringLiteral("none.ini")))
                     .DeleteValue(QStringLiteral("K"), QStringLiteral("V")));
    EXPECT_TRUE(warnings.Lines().isEmpty());
}

TEST(RegistryStore, ChangesOfTwoProcessesAllArrive)
{
    CTempFolder temp;
    // The hive sits in a folder that neither writer has made yet.
    const QString hiveFile = temp.FilePath(QStringLiteral("OXTREL/registry.ini"));
    const QString key = QStringLiteral("Software\\OXTREL\\Kaleidra\\Test");
    constexpr int kWriters = 2;
    constexpr int kValuesEach = 300;
    // The writers start together when the start pipe is closed.
    int start[2];
    // Each child blocks reading the pipe and is released by end of file once every write end is
    // closed. So each child closes its own copy of the write end, and the parent then closes both
    // ends to start them together.
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char ignored = 0;
            (void)::read(start[0], &ignored, 1);
            // Each child opens its own store only after the start, so both write into the same
            // file at once.
            CRegistryStore store(hiveFile);
            bool allWritten = true;
            // 300 values each, strings on even indexes and dwords on odd ones, 600 names in all.
            for (int value = 0; value < kValuesEach; ++value) {
                const QString name = QStringLiteral("Writer%1Value%2").arg(writer).arg(value);
                // The write comes before "&& allWritten", so every value is still tried after a
                // failure. The other order would skip the rest once a write failed.
                allWritten = (value % 2 == 0 ? store.WriteString(key, name, name)
                                             : store.WriteDword(key, name, uint32_t(value)))
                    && allWritten;
            }
            ::_exit(allWritten ? 0 : 1);
        }
        writers.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    // A child that exits with 1 had at least one write report failure.
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer reported a failed write";
    }

    const CRegistryStore store(hiveFile);
    // 2 × 300 = 600 names: no writer's change was lost to the other's.
    EXPECT_EQ(store.ValueNames(key).size(), kWriters * kValuesEach);
    int wrong = 0;
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int value = 0; value < kValuesEach; ++value) {
            const QString name = QStringLiteral("Writer%1Value%2").arg(writer).arg(value);
            // Even indexes must read back their own name as a string, and odd ones their index as
            // a dword.
            const bool right = value % 2 == 0 ? store.ReadString(key, name) == name
                                              : store.ReadDword(key, name) == uint32_t(value);
            wrong += right ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
