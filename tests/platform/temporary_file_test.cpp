#include "platform/atomic_file.h"
#include "platform/file_copy.h"
#include "platform/temporary_file.h"
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList EntriesIn(const QString& folder)
{
    QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// Runs the step in a child process that the step kills with SIGKILL, as a crash ends a program.
void RunKilled(const std::function<void()>& step)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        step();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the write was not ended half way";
}

// A write of the target killed half way: its temporary file stays in the folder.
void CrashWhileWriting(const QString& target)
{
    RunKilled([&target] {
        platform::WriteFileAtomically(target, [](QIODevice& device) {
            device.write("half of the new");
            ::raise(SIGKILL);
            return true;
        });
    });
}

} // namespace

TEST(TemporaryFile, TheNextWriteOfATargetRemovesWhatACrashedWriteLeft)
{
    const struct {
        const char* name;
        std::function<bool(const CTempFolder&, const QString&)> write;
    } cases[] = {
        { "the atomic write",
            [](const CTempFolder&, const QString& target) {
                return platform::WriteFileAtomically(target, QByteArray("new"));
            } },
        { "the replacing copy",
            [](const CTempFolder& temp, const QString& target) {
                return platform::CopyFileReplacing(
                    temp.WriteFile(QStringLiteral("source"), "new"), target, {});
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        const QString target = temp.WriteFile(QStringLiteral("show/show.kdp"), "old");
        const QString other = temp.WriteFile(QStringLiteral("show/other.xml"), "other");
        CrashWhileWriting(target);
        CrashWhileWriting(other);
        const QStringList leftovers = EntriesIn(temp.FilePath(QStringLiteral("show")));
        ASSERT_EQ(leftovers.size(), 4) << leftovers.join(u' ').toStdString();
        ASSERT_EQ(temp.ReadFile(QStringLiteral("show/show.kdp")), QByteArray("old"));

        ASSERT_TRUE(c.write(temp, target));
        EXPECT_EQ(temp.ReadFile(QStringLiteral("show/show.kdp")), QByteArray("new"));
        // Only the target's own leftover goes: the other file's is its own writer's to remove.
        QStringList remaining = EntriesIn(temp.FilePath(QStringLiteral("show")));
        EXPECT_EQ(remaining.size(), 3) << remaining.join(u' ').toStdString();
        EXPECT_TRUE(remaining.filter(QStringLiteral(".show.kdp.")).isEmpty());
        ASSERT_TRUE(platform::WriteFileAtomically(other, QByteArray("x")));
        EXPECT_EQ(EntriesIn(temp.FilePath(QStringLiteral("show"))),
            QStringList({ QStringLiteral("other.xml"), QStringLiteral("show.kdp") }));
    }
}

// Only files named with the program's marker are its temporaries: a user's file that looks like
// one without it (".photo.jpg.Ab12Cd" beside "photo.jpg") is never removed, nor left out of an
// archive; of the marked ones, only those nobody holds, of the running user, are removed.
TEST(TemporaryFile, OnlyTemporariesThatNobodyHoldsAreRemoved)
{
    CTempFolder temp;
    const QString folder = temp.MakeFolder(QStringLiteral("show"));
    const QString target = temp.WriteFile(QStringLiteral("show/show.kdp"), "archive");
    const QString outside = temp.WriteFile(QStringLiteral("outside"), "kept");
    const auto plant
        = [&temp](const char* name) { return temp.WriteFile(QStringLiteral("show/") + name, "x"); };
    plant(".show.kdp.kaleidra-tmp-Ab12Cd"); // a crashed write of the target
    plant("sub/show.kdp");
    plant("sub/.show.kdp.kaleidra-tmp-Qq11Ww"); // a crashed write of another file of that name, below
    plant("Face_1.xml");
    plant(".Face_1.xml.kaleidra-tmp-Zz99Yy"); // a crashed write of another target
    plant(".notes.kaleidra-tmp-Nn00Mm"); // the first write of a file that never came to be
    // The user's own files, whatever they look like: no marker, or not the marker's form.
    plant("photo.jpg");
    plant(".photo.jpg.Ab12Cd");
    plant(".show.kdp.Ab12Cd");
    plant(".show.kdp.bak");
    plant(".notes.backup");
    plant("Face_1/thumbnail_0.jpg");
    plant("Face_1/.thumbnail_0.jpg.Zz99Yy");
    plant("show.kdp.kaleidra-tmp-Ab12Cd");
    plant(".show.kdp.kaleidra-tmp-Ab12C");
    plant(".show.kdp.kaleidra-tmp-Ab12Cde");
    plant(".show.kdp.kaleidra-tmp-Ab-2Cd");
    plant(".kaleidra-tmp-Ab12Cd");
    // A write in progress holds its lock.
    QFile held(plant(".show.kdp.kaleidra-tmp-Held01"));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    // Only files of the running user's own are taken.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(plant(".show.kdp.kaleidra-tmp-Nobody")).constData(),
                      nobody->pw_uid, nobody->pw_gid),
            0);
    }
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/.show.kdp.kaleidra-tmp-Link01")));
    temp.MakeFolder(QStringLiteral("show/.show.kdp.kaleidra-tmp-Dir001"));

    QStringList expected = EntriesIn(folder);
    const QStringList inSub = EntriesIn(folder + QStringLiteral("/sub"));
    const QStringList inFace = EntriesIn(folder + QStringLiteral("/Face_1"));
    expected.removeOne(QStringLiteral(".show.kdp.kaleidra-tmp-Ab12Cd"));
    platform::RemoveAbandonedTemporaries(target);
    EXPECT_EQ(EntriesIn(folder), expected);
    EXPECT_EQ(EntriesIn(folder + QStringLiteral("/sub")), inSub);

    EXPECT_EQ(EntriesIn(folder + QStringLiteral("/Face_1")), inFace);
    EXPECT_EQ(temp.ReadFile(QStringLiteral("outside")), QByteArray("kept"));

    // Writes of the files they look like leave the user's files too.
    ASSERT_TRUE(platform::WriteFileAtomically(folder + QStringLiteral("/photo.jpg"), QByteArray("p")));
    ASSERT_TRUE(
        platform::WriteFileAtomically(folder + QStringLiteral("/Face_1/thumbnail_0.jpg"), QByteArray("t")));
    EXPECT_EQ(EntriesIn(folder), expected);
    EXPECT_EQ(EntriesIn(folder + QStringLiteral("/Face_1")), inFace);
    EXPECT_EQ(temp.ReadFile(QStringLiteral("show/.photo.jpg.Ab12Cd")), QByteArray("x"));

    // What counts as a write in progress in a listing (an archive leaves those out): only a
    // temporary that its writer holds.
    EXPECT_EQ(platform::HeldTemporaryFileNamesAmong(folder,
                  { QStringLiteral("photo.jpg"), QStringLiteral(".photo.jpg.Ab12Cd"),
                      QStringLiteral(".Face_1.xml.kaleidra-tmp-Zz99Yy"), QStringLiteral(".notes.backup"),
                      QStringLiteral(".show.kdp.kaleidra-tmp-Held01"), QStringLiteral(".show.kdp.Ab12Cd") }),
        QSet<QString> { QStringLiteral(".show.kdp.kaleidra-tmp-Held01") });
}

// Another program renames the target's folder while a write fills its temporary: the write is
// refused, the file in the moved folder is left whole, and the temporary goes from where the
// folder went; the next write of the target in a new folder of the old name succeeds.
TEST(TemporaryFile, AWriteWhoseFolderIsMovedRemovesItsTemporaryWhereverItWent)
{
    CTempFolder temp;
    const QString folder = temp.MakeFolder(QStringLiteral("shows"));
    const QString target = temp.WriteFile(QStringLiteral("shows/show.kdp"), "old");
    const QString moved = temp.FilePath(QStringLiteral("moved"));
    QString error;
    EXPECT_FALSE(platform::WriteFileAtomically(
        target,
        [&](QIODevice& device) {
            device.write(QByteArray(1 << 20, 'n'));
            return QDir().rename(folder, moved) && device.write(QByteArray(1 << 20, 'e')) > 0;
        },
        &error));
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << error.toStdString();
    EXPECT_EQ(EntriesIn(moved), QStringList { QStringLiteral("show.kdp") });
    EXPECT_EQ(temp.ReadFile(QStringLiteral("moved/show.kdp")), QByteArray("old"));

    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(platform::WriteFileAtomically(target, QByteArray("new")));
    EXPECT_EQ(EntriesIn(folder), QStringList { QStringLiteral("show.kdp") });
    EXPECT_EQ(EntriesIn(moved), QStringList { QStringLiteral("show.kdp") });
}

// A temporary that must not replace anything: a file that took the target's name meanwhile
// stays as it is, and the temporary goes.
TEST(TemporaryFile, ARenameToANewTargetNeverReplaces)
{
    CTempFolder temp;
    const QString target = temp.FilePath(QStringLiteral("Kaleidra.ini"));
    {
        platform::CTemporaryFile file(target, 0600);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(::write(file.Descriptor(), "ours", 4), 4);
        temp.WriteFile(QStringLiteral("Kaleidra.ini"), "the user's");
        EXPECT_FALSE(file.RenameToNewTarget());
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(EntriesIn(temp.Path()), QStringList { QStringLiteral("Kaleidra.ini") });
    EXPECT_EQ(temp.ReadFile(QStringLiteral("Kaleidra.ini")), QByteArray("the user's"));

    ASSERT_TRUE(QFile::remove(target));
    platform::CTemporaryFile file(target, 0600);
    ASSERT_EQ(::write(file.Descriptor(), "ours", 4), 4);
    EXPECT_TRUE(file.RenameToNewTarget());
    EXPECT_EQ(EntriesIn(temp.Path()), QStringList { QStringLiteral("Kaleidra.ini") });
    EXPECT_EQ(temp.ReadFile(QStringLiteral("Kaleidra.ini")), QByteArray("ours"));
}

TEST(TemporaryFile, OnlyTemporaryFoldersThatNobodyHoldsAreRemoved)
{
    CTempFolder temp;
    const QString parent = temp.MakeFolder(QStringLiteral("work"));
    temp.WriteFile(QStringLiteral("elsewhere/entries/keep.txt"), "kept");
    const QString elsewhere = temp.FilePath(QStringLiteral("elsewhere"));
    // One held while its work goes on, one whose process was killed while it filled it.
    platform::CTemporaryFolder held(parent, ".unzip-");
    ASSERT_TRUE(held.IsValid());
    ASSERT_TRUE(QDir().mkpath(held.Path() + QStringLiteral("/entries/show")));
    RunKilled([&parent] {
        platform::CTemporaryFolder killed(parent, ".unzip-");
        QDir().mkpath(killed.Path() + QStringLiteral("/entries/show"));
        QFile file(killed.Path() + QStringLiteral("/entries/show/show.xml"));
        if (file.open(QIODevice::WriteOnly))
            file.write("half");
        ::raise(SIGKILL);
    });
    QStringList expected = EntriesIn(parent);
    ASSERT_EQ(expected.size(), 2) << expected.join(u' ').toStdString();
    expected.removeOne(QFileInfo(held.Path()).fileName());
    // Left the same way, one with a link to a folder outside in it; one its process made and left empty.
    temp.WriteFile(QStringLiteral("work/.unzip-Ab12Cd/entries/show/show.xml"), "half");
    ASSERT_TRUE(QFile::link(elsewhere, parent + QStringLiteral("/.unzip-Ab12Cd/entries/link")));
    temp.MakeFolder(QStringLiteral("work/.unzip-Empty1"));
    const QStringList removed
        = expected + QStringList { QStringLiteral(".unzip-Ab12Cd"), QStringLiteral(".unzip-Empty1") };
    // What only looks like one stays: a folder of the user's, a link, a file, other names.
    temp.WriteFile(QStringLiteral("work/.unzip-backup/notes.txt"), "the user's");
    ASSERT_TRUE(QFile::link(elsewhere, parent + QStringLiteral("/.unzip-Link01")));
    temp.WriteFile(QStringLiteral("work/.unzip-File01"), "a file");
    temp.MakeFolder(QStringLiteral("work/.unzip-Ab12Cde/entries"));
    temp.MakeFolder(QStringLiteral("work/unzip-Ab12Cd/entries"));
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const QString others = temp.MakeFolder(QStringLiteral("work/.unzip-Nobody/entries"));
        ASSERT_EQ(
            ::chown(QFile::encodeName(QFileInfo(others).path()).constData(), nobody->pw_uid, nobody->pw_gid),
            0);
    }
    QStringList staying = EntriesIn(parent);
    for (const QString& name : removed)
        staying.removeOne(name);

    platform::RemoveAbandonedTemporaryFolders(parent, ".unzip-", "entries");
    EXPECT_EQ(EntriesIn(parent), staying);
    EXPECT_EQ(EntriesIn(held.Path() + QStringLiteral("/entries")), QStringList { QStringLiteral("show") });
    EXPECT_EQ(temp.ReadFile(QStringLiteral("elsewhere/entries/keep.txt")), QByteArray("kept"));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("work/.unzip-backup/notes.txt")), QByteArray("the user's"));

    // Its owner removes it as a whole, links in it left as links.
    ASSERT_TRUE(QFile::link(elsewhere, held.Path() + QStringLiteral("/entries/link")));
    held.RemoveTree();
    EXPECT_FALSE(QFileInfo::exists(held.Path()));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("elsewhere/entries/keep.txt")), QByteArray("kept"));
}

TEST(TemporaryFile, AWriteInProgressKeepsItsTemporary)
{
    CTempFolder temp;
    const QString target = temp.WriteFile(QStringLiteral("show.kdp"), "old");
    QStringList seen;
    ASSERT_TRUE(platform::WriteFileAtomically(target, [&](QIODevice& device) {
        device.write("new");
        platform::RemoveAbandonedTemporaries(target);
        seen = EntriesIn(temp.Path());
        return true;
    }));
    EXPECT_EQ(seen.size(), 2) << "the temporary stays while it is written";
    EXPECT_EQ(temp.ReadFile(QStringLiteral("show.kdp")), QByteArray("new"));
    EXPECT_EQ(EntriesIn(temp.Path()), QStringList { QStringLiteral("show.kdp") });
}
