/*
 * Tests for the boot parameter block (a shared block holding a flag and one path), for second
 * starts handing a path to a running editor over a local socket, for the instance names, and for
 * the single-instance lock and socket. Every block test maps a fresh block and drives
 * WriteBootParam and TakeBootParam through the flag states Free, Writing and Waiting.
 * CRunningEditor listens in this process and records each message number it receives. The expected
 * order is the block written first, then kBootParamMessage, then kBringToFrontMessage, which is
 * sent whatever happened to the path.
 */
#include "core/instance_handover.h"
#include "tests/core/qstring_printer.h"

#include "core/main_frame.h"
#include "platform/single_instance.h"
#include "tests/core/mapped_boot_block.h"
#include "tests/fixtures/another_user.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Adds the first 12 of the 32 hex digits of a random UUID, so that names from parallel or repeated
// runs do not meet.
QString UniqueName(const char* base)
{
    return QString::fromLatin1(base) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Reads the field as UTF-16 up to its first zero character.
QString PathIn(const BootParamBlock& block)
{
    return QString::fromUtf16(block.path);
}

// True only when every character of the field is zero; the tests use it to check that a take
// clears the whole field, not just the flag.
bool PathFieldIsZero(const BootParamBlock& block)
{
    return std::all_of(std::begin(block.path), std::end(block.path), [](char16_t c) { return c == 0; });
}

// The lock file of a lock name, which the lock never removes.
void RemoveLockFiles(const QString& lockName)
{
    // Removes nothing when the lock name yields no lock file path.
    if (const std::optional<QString> path = platform::CSingleInstance::LockFilePath(lockName))
        QFile::remove(*path);
}

// Where every user's editor once took a lock of the machine: a folder every user shares.
QString SharedLockPath(const QString& lockName)
{
    // Tests plant things at this path to show that the lock never uses it.
    return QStringLiteral("/tmp/") + lockName + QStringLiteral(".lock");
}

// An in-process stand-in for the running editor: listens and records every message.
struct CRunningEditor {
    // Members are built in declaration order, so lockName and serverName already exist when
    // instance is constructed from them.
    CRunningEditor()
        : lockName(UniqueName("KaleidraTestLock"))
        , serverName(UniqueName("KaleidraTestServer"))
        , instance(lockName, serverName)
    {
        // These are EXPECTs because a constructor cannot return early; a failure is recorded and
        // the case goes on.
        EXPECT_EQ(instance.TryLock(), platform::CSingleInstance::LockResult::Acquired);
        EXPECT_TRUE(instance.Listen());
        // Messages are only appended while events are processed, as inside WaitForBringToFront.
        QObject::connect(&instance, &platform::CSingleInstance::MessageReceived,
            [this](quint32 m) { messages.push_back(m); });
    }
    // Runs before the members are destroyed, so the file is removed while instance still exists.
    ~CRunningEditor() { RemoveLockFiles(lockName); }
    // Waits until the second start's bring-to-front message, always its last, arrived.
    bool WaitForBringToFront()
    {
        // Polls the event loop in 20 ms slices for at most 5 s; callers compare the whole message
        // list afterwards.
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Only the last message counts, because the bring-to-front message ends every second
            // start's sequence.
            if (!messages.empty() && messages.back() == kBringToFrontMessage)
                return true;
        }
        return false;
    }
    QString lockName;
    QString serverName;
    platform::CSingleInstance instance;
    std::vector<quint32> messages;
};

} // namespace

// Each case starts from "/old.kdp" stored under a chosen flag: Written must leave Waiting and the
// new path, which a take returns before freeing and zeroing the block; any other result leaves the
// flag and the old path untouched.
TEST(BootParam, WriteAndTake)
{
    // A path of exactly kBootParamMaxPathLength characters is written; one more character gives
    // TooLong.
    const QString fits(kBootParamMaxPathLength, u'a');
    const struct {
        const char* name;
        uint32_t flagBefore;
        QString path;
        BootParamWrite result;
    } cases[] = {
        { "free block", kBootParamFree, "/home/user/show.kdp", BootParamWrite::Written },
        { "path that just fits", kBootParamFree, fits, BootParamWrite::Written },
        { "path one too long", kBootParamFree, fits + "b", BootParamWrite::TooLong },
        { "earlier path pending", kBootParamWaiting, "/new.kdp", BootParamWrite::Pending },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMappedBootBlock mapped;
        ASSERT_NE(mapped.block, nullptr);
        BootParamBlock& block = *mapped.block;
        block.flag = c.flagBefore;
        // sizeof covers the terminating zero: 8 characters plus one, 9 char16_t or 18 bytes.
        std::memcpy(block.path, u"/old.kdp", sizeof u"/old.kdp");
        EXPECT_EQ(WriteBootParam(mapped.memory, c.path), c.result);
        if (c.result == BootParamWrite::Written) {
            EXPECT_EQ(block.flag, kBootParamWaiting);
            EXPECT_EQ(PathIn(block), c.path);
            EXPECT_EQ(TakeBootParam(mapped.memory), c.path);
            EXPECT_EQ(block.flag, kBootParamFree);
            EXPECT_TRUE(PathFieldIsZero(block));
        } else {
            EXPECT_EQ(block.flag, c.flagBefore);
            EXPECT_EQ(PathIn(block), QStringLiteral("/old.kdp"));
        }
    }
    // A CMemMapped that was never created has no view: the write reports NoBlock and the take
    // gives nothing.
    CMemMapped unmapped;
    EXPECT_EQ(WriteBootParam(unmapped, "/a"), BootParamWrite::NoBlock);
    EXPECT_EQ(TakeBootParam(unmapped), std::nullopt);
}

// A start that claimed the block (flag "writing") and is still at work keeps it; one that died
// before it stored its path frees it for the next start instead of blocking every hand-over.
TEST(BootParam, AClaimOfADeadStartIsFreedOneOfALiveStartIsKept)
{
    for (const bool writerAlive : { true, false }) {
        SCOPED_TRACE(writerAlive ? "the writer is still writing" : "the writer died half-way");
        CMappedBootBlock mapped;
        ASSERT_NE(mapped.block, nullptr);
        // A second, separate mapping of the same named block, as another process would have.
        auto writer = std::make_unique<CMemMapped>();
        auto* writersView = static_cast<BootParamBlock*>(writer->Create(sizeof(BootParamBlock), mapped.name));
        ASSERT_NE(writersView, nullptr);
        // The writer takes the block's section with a 1000 ms bound and keeps it while it leaves
        // the flag at Writing.
        ASSERT_TRUE(writer->EnterSection(1000));
        writersView->flag = kBootParamWriting;
        std::memcpy(writersView->path, u"/half", sizeof u"/half");
        if (!writerAlive)
            writer.reset(); // the system ends a dead process's section with its mapping

        // Neither the running editor nor a later start reads or writes a path being written.
        EXPECT_EQ(TakeBootParam(mapped.memory), std::nullopt);
        // While the writer lives, the write is Pending and the half path stays; once its mapping
        // is gone, a Writing flag no longer blocks and the new path is written.
        const BootParamWrite written = WriteBootParam(mapped.memory, QStringLiteral("/next.kdp"));
        if (writerAlive) {
            EXPECT_EQ(written, BootParamWrite::Pending);
            EXPECT_EQ(mapped.block->flag, kBootParamWriting);
            EXPECT_EQ(PathIn(*mapped.block), QStringLiteral("/half"));
        } else {
            EXPECT_EQ(written, BootParamWrite::Written);
            EXPECT_EQ(TakeBootParam(mapped.memory), QStringLiteral("/next.kdp"));
            EXPECT_EQ(mapped.block->flag, kBootParamFree);
        }
    }
}

// All field characters are 'x' with no terminator; the take must stop at the field's end, which
// the test expects after 1024 characters.
TEST(BootParam, TakeReadsAnUnterminatedPathOnlyToTheEndOfTheField)
{
    CMappedBootBlock mapped;
    ASSERT_NE(mapped.block, nullptr);
    std::fill(std::begin(mapped.block->path), std::end(mapped.block->path), u'x');
    mapped.block->flag = kBootParamWaiting;
    EXPECT_EQ(TakeBootParam(mapped.memory), QString(1024, u'x'));
}

// In 100 rounds, four threads race to write; exactly one may succeed and the others must find the
// block taken.
TEST(BootParam, ConcurrentSecondStartsNeverMixTheirPaths)
{
    for (int round = 0; round < 100; ++round) {
        CMappedBootBlock mapped;
        ASSERT_NE(mapped.block, nullptr);
        const BootParamBlock& block = *mapped.block;
        // Atomic because four threads may increment it at once.
        std::atomic<int> written = 0;
        std::vector<std::thread> starts;
        for (int i = 0; i < 4; ++i) {
            // Each start maps the block itself, as a process of its own would.
            starts.emplace_back([&, i] {
                CMemMapped own;
                // The thread writes only when its own mapping could be created; thread i writes
                // 500 + i copies of the letter 'a' + i.
                if (own.Create(sizeof(BootParamBlock), mapped.name)
                    && WriteBootParam(own, QString(500 + i, QChar(u'a' + i))) == BootParamWrite::Written)
                    ++written;
            });
        }
        for (auto& start : starts)
            start.join();
        ASSERT_EQ(written.load(), 1);
        const QString path = PathIn(block);
        ASSERT_GE(path.size(), 500);
        // A mixed write would show mixed letters or a wrong length; for example a path of 'c' must
        // be 500 + 2 = 502 long.
        ASSERT_EQ(path, QString(path.size(), path.front()));
        ASSERT_EQ(path.size(), 500 + (path.front().unicode() - u'a'));
    }
}

// Each case gets its own running editor and block with a preset flag; a path message is expected
// only when the path was Written, and the flag ends at Waiting exactly when a path remains in the
// block.
TEST(InstanceHandOver, SecondStarts)
{
    CTempFolder workingFolder;
    // With the leading "/" the argument is one character over the limit, so it is refused whole
    // and the block stays free and empty.
    const QString longName(kBootParamMaxPathLength, u'n');
    const struct {
        const char* name;
        QStringList arguments;
        uint32_t flagBefore;
        std::optional<BootParamWrite> handOver;
        QString pathAfter;
        std::vector<quint32> messages;
    } cases[] = {
        { "no argument only brings the editor to the front", {}, kBootParamFree, std::nullopt, "",
            { kBringToFrontMessage } },
        { "an absolute path is handed over", { "/shows/a.kdp" }, kBootParamFree, BootParamWrite::Written,
            "/shows/a.kdp", { kBootParamMessage, kBringToFrontMessage } },
        { "a relative path is made absolute", { "sub/b.kdp" }, kBootParamFree, BootParamWrite::Written,
            workingFolder.Path() + "/sub/b.kdp", { kBootParamMessage, kBringToFrontMessage } },
        { "only the first of two arguments", { "/first.kdp", "/second.kdp" }, kBootParamFree,
            BootParamWrite::Written, "/first.kdp", { kBootParamMessage, kBringToFrontMessage } },
        { "a pending path is kept", { "/new.kdp" }, kBootParamWaiting, BootParamWrite::Pending, "/old.kdp",
            { kBringToFrontMessage } },
        { "a path too long for the field is not cut", { "/" + longName }, kBootParamFree,
            BootParamWrite::TooLong, "", { kBringToFrontMessage } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRunningEditor editor;
        CMappedBootBlock mapped;
        ASSERT_NE(mapped.block, nullptr);
        BootParamBlock& block = *mapped.block;
        block.flag = c.flagBefore;
        // Only the pending case is given an old path, which it must keep.
        if (c.flagBefore == kBootParamWaiting)
            std::memcpy(block.path, u"/old.kdp", sizeof u"/old.kdp");

        // The working folder is what a relative argument is made absolute against, as in
        // "sub/b.kdp".
        const SecondStartResult result
            = HandOverToRunningInstance(editor.serverName, mapped.memory, c.arguments, workingFolder.Path());
        EXPECT_TRUE(result.foundRunningInstance);
        EXPECT_EQ(result.handOver, c.handOver);
        ASSERT_TRUE(editor.WaitForBringToFront());
        EXPECT_EQ(editor.messages, c.messages);
        EXPECT_EQ(PathIn(block), c.pathAfter);
        EXPECT_EQ(block.flag, c.pathAfter.isEmpty() ? kBootParamFree : kBootParamWaiting);
    }
}

// A path handed over by another start still waits for the running editor: the next start tries
// again until that one is taken, and hands its own over then.
TEST(InstanceHandOver, ASecondStartWaitsForAnEarlierPathToBeTaken)
{
    CRunningEditor editor;
    CMappedBootBlock mapped;
    ASSERT_NE(mapped.block, nullptr);
    ASSERT_EQ(WriteBootParam(mapped.memory, QStringLiteral("/shows/a.kdp")), BootParamWrite::Written);
    // The running editor takes the earlier path a while later, as once its start has ended.
    // It maps the block itself, as the running editor's process does.
    std::optional<QString> taken;
    // Stands in for the running editor: maps the block itself, waits 300 ms, then takes the
    // pending path.
    std::thread editorTakes([&] {
        CMemMapped own;
        if (!own.Create(sizeof(BootParamBlock), mapped.name))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        taken = TakeBootParam(own);
    });
    // The start with 30000 as its last argument keeps trying while "/shows/a.kdp" is pending, and
    // writes its own path once the thread has taken it.
    const SecondStartResult result
        = HandOverToRunningInstance(editor.serverName, mapped.memory, { "/shows/b.kdp" }, "/", 30000);
    // Joined before taken is read, so the thread's result is complete.
    editorTakes.join();
    EXPECT_EQ(taken, QStringLiteral("/shows/a.kdp"));
    EXPECT_EQ(result.handOver, BootParamWrite::Written);
    EXPECT_EQ(PathIn(*mapped.block), QStringLiteral("/shows/b.kdp"));
    ASSERT_TRUE(editor.WaitForBringToFront());
    // A single path message: the tries made while the block was pending sent none.
    EXPECT_EQ(editor.messages, (std::vector<quint32> { kBootParamMessage, kBringToFrontMessage }));
}

// The editor that holds the lock does not listen yet (it is starting, or it has hung): a second
// start waits, bounded, and becomes the editor itself when the lock is let go meanwhile.
TEST(InstanceHandOver, ASecondStartWaitsForTheEditorToAnswerOrToEnd)
{
    // Nobody listens on this server name; the callback stands for trying the lock, and succeeds on
    // its third call only in the case where the holder ends.
    CMappedBootBlock mapped;
    ASSERT_NE(mapped.block, nullptr);
    const QString server = UniqueName("KaleidraTestServer");
    for (const bool lockFreed : { false, true }) {
        SCOPED_TRACE(lockFreed ? "the holder ends" : "the holder never answers");
        constexpr int kWaitMs = 600;
        int asked = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        // asked counts every call whatever lockFreed is, so the never-freed case can show more
        // than three tries.
        const SecondStartWait wait = HandOverWhenAnswered(server, mapped.memory, { "/shows/b.kdp" }, "/",
            kWaitMs, [&] { return ++asked == 3 && lockFreed; });
        // In both cases no editor was found and the block stays free: nothing is written without
        // someone to take it.
        EXPECT_EQ(wait.lockTaken, lockFreed);
        EXPECT_FALSE(wait.result.foundRunningInstance);
        EXPECT_EQ(wait.result.handOver, std::nullopt);
        EXPECT_EQ(mapped.block->flag, kBootParamFree);
        if (lockFreed) {
            EXPECT_EQ(asked, 3);
        } else {
            // When the lock never comes free, the whole 600 ms wait passes, and the problem text
            // names the path that was not handed over.
            EXPECT_GE(elapsed.elapsed(), kWaitMs) << "the wait runs to its end";
            EXPECT_GT(asked, 3) << "the lock is tried again and again";
            EXPECT_TRUE(
                SecondStartProblem(wait.result, { "/shows/b.kdp" }, kWaitMs).contains("/shows/b.kdp"));
        }
    }
}

TEST(InstanceHandOver, WithoutBlockTheEditorIsStillBroughtToTheFront)
{
    CRunningEditor editor;
    CMemMapped unmapped;
    // Without a mapped block the result is NoBlock, yet the bring-to-front message is still sent,
    // alone.
    const SecondStartResult result
        = HandOverToRunningInstance(editor.serverName, unmapped, { "/a.kdp" }, "/");
    EXPECT_EQ(result.handOver, BootParamWrite::NoBlock);
    ASSERT_TRUE(editor.WaitForBringToFront());
    EXPECT_EQ(editor.messages, std::vector<quint32> { kBringToFrontMessage });
}

TEST(InstanceHandOver, WithoutRunningEditorNothingIsWritten)
{
    // An editor does listen, but under another name, so neither case may find it.
    CRunningEditor editor;
    CMappedBootBlock mapped;
    ASSERT_NE(mapped.block, nullptr);
    const BootParamBlock& block = *mapped.block;
    const struct {
        const char* name;
        QString serverName;
    } cases[] = {
        { "nobody listens", UniqueName("KaleidraNobody") },
        // A renamed program file looks for an editor of its own name.
        { "another program name", MakeEditorInstanceNames("Other").server },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With nobody found, no path is written and the field stays all zero.
        const SecondStartResult result
            = HandOverToRunningInstance(c.serverName, mapped.memory, { "/a.kdp" }, "/");
        EXPECT_FALSE(result.foundRunningInstance);
        EXPECT_EQ(result.handOver, std::nullopt);
        EXPECT_EQ(block.flag, kBootParamFree);
        EXPECT_TRUE(PathFieldIsZero(block));
    }
}

TEST(InstanceHandOver, NamesFollowTheProgramNameAndTheTestSuffix)
{
    // With the suffix "-t1", lock and boot block names end in it whatever case the program name
    // has.
    const CScopedEnv suffix("KALEIDRA_INSTANCE_SUFFIX", "-t1");
    const EditorInstanceNames names = MakeEditorInstanceNames("kaleidra");
    EXPECT_EQ(names.lock, QStringLiteral("KaleidraMutex-t1"));
    EXPECT_EQ(names.bootBlock, QStringLiteral("MEMMAP_KALEIDRA_BOOT_PARAM-t1"));
    // The server name ignores the case of the program name but changes with any other difference,
    // such as a trailing "2".
    EXPECT_EQ(names.server, MakeEditorInstanceNames("KALEIDRA").server);
    EXPECT_NE(names.server, MakeEditorInstanceNames("Kaleidra2").server);
}

TEST(SingleInstance, TheLockIsHeldByOneInstanceAtATime)
{
    const QString lock = UniqueName("KaleidraTestLock");
    // Same lock, separate servers: the second gets AlreadyHeld until the first lets go, then
    // Acquired with no problem reported.
    platform::CSingleInstance first(lock, UniqueName("KaleidraTestServer"));
    platform::CSingleInstance second(lock, UniqueName("KaleidraTestServer"));
    EXPECT_EQ(first.TryLock(), platform::CSingleInstance::LockResult::Acquired);
    EXPECT_EQ(second.TryLock(), platform::CSingleInstance::LockResult::AlreadyHeld);
    first.ReleaseLock();
    EXPECT_EQ(second.TryLock(), platform::CSingleInstance::LockResult::Acquired);
    EXPECT_TRUE(second.LockProblem().isEmpty());
    second.ReleaseLock();
    RemoveLockFiles(lock);
}

// Another user may hold a lock on the shared lock path, or plant anything there: none of it
// makes this user's start a second one, nor is it reported. The lock is the user's own, in the
// private runtime folder, and still keeps the user's editors to one.
TEST(SingleInstance, WhatAnotherUserHoldsOrPlantsAtTheSharedPathStopsNoEditor)
{
    // Each plant goes at the shared /tmp path; the lock must still keep instances to one and
    // report no problem.
    const struct {
        const char* name;
        std::function<bool(const QByteArray& path)> plant;
    } cases[] = {
        { "nothing", [](const QByteArray&) { return true; } },
        { "a folder", [](const QByteArray& path) { return ::mkdir(path.constData(), 0777) == 0; } },
        { "a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0666) == 0; } },
        { "a dangling link",
            [](const QByteArray& path) {
                return ::symlink("/nonexistent/kaleidra-lock", path.constData()) == 0;
            } },
    };
    // Run once per plant and once more with another user's lock held at the shared path.
    const auto checkOneAtATime = [](const QString& lock) {
        platform::CSingleInstance first(lock, UniqueName("KaleidraTestServer"));
        platform::CSingleInstance second(lock, UniqueName("KaleidraTestServer"));
        EXPECT_EQ(first.TryLock(), platform::CSingleInstance::LockResult::Acquired);
        EXPECT_TRUE(first.LockProblem().isEmpty()) << first.LockProblem().toStdString();
        EXPECT_EQ(second.TryLock(), platform::CSingleInstance::LockResult::AlreadyHeld);
        first.ReleaseLock();
        EXPECT_EQ(second.TryLock(), platform::CSingleInstance::LockResult::Acquired);
        RemoveLockFiles(lock);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lock = UniqueName("KaleidraTestLock");
        const QByteArray shared = QFile::encodeName(SharedLockPath(lock));
        ASSERT_TRUE(c.plant(shared));
        checkOneAtATime(lock);
        ::rmdir(shared.constData());
        ::unlink(shared.constData());
    }

    // A second user logged on to the machine holds a lock on the shared path.
    const QString lock = UniqueName("KaleidraTestLock");
    const QString shared = SharedLockPath(lock);
    // Set up before the skip, so the shared file is removed also when the case is skipped.
    const auto removeShared = qScopeGuard([&] { QFile::remove(shared); });
    const CAnotherUsersLock holder(shared);
    // The fixture reports a problem when it cannot set up the other user's lock; the case is then
    // skipped.
    if (!holder.Problem().isEmpty())
        GTEST_SKIP() << holder.Problem().toStdString();
    ASSERT_TRUE(holder.IsReady());
    checkOneAtATime(lock);
}

// Anything at the user's own lock path that cannot be locked (a folder, a FIFO, a link) is
// reported, never taken for a running editor.
TEST(SingleInstance, ALockThatCannotBeTakenIsReportedNotTakenForARunningEditor)
{
    // At the user's own lock path a plant makes TryLock Failed, not AlreadyHeld, and the problem
    // text names the path and the kind found.
    const struct {
        const char* name;
        std::function<bool(const QByteArray& path)> plant;
        QString named;
    } cases[] = {
        { "a folder", [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0; },
            QStringLiteral("a folder") },
        { "a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; },
            QStringLiteral("a FIFO") },
        { "a dangling link",
            [](const QByteArray& path) {
                return ::symlink("/nonexistent/kaleidra-lock", path.constData()) == 0;
            },
            QStringLiteral("a symbolic link") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lock = UniqueName("KaleidraTestLock");
        const std::optional<QString> path = platform::CSingleInstance::LockFilePath(lock);
        ASSERT_TRUE(path.has_value());
        const QByteArray encoded = QFile::encodeName(*path);
        ASSERT_TRUE(c.plant(encoded));
        platform::CSingleInstance instance(lock, UniqueName("KaleidraTestServer"));
        // Failed means no lock is held, and no running editor is assumed.
        EXPECT_EQ(instance.TryLock(), platform::CSingleInstance::LockResult::Failed);
        EXPECT_FALSE(instance.HoldsLock());
        EXPECT_TRUE(instance.LockProblem().contains(*path + QStringLiteral(" cannot be taken")))
            << instance.LockProblem().toStdString();
        EXPECT_TRUE(instance.LockProblem().contains(c.named)) << instance.LockProblem().toStdString();
        ::rmdir(encoded.constData());
        ::unlink(encoded.constData());
    }
}

TEST(SingleInstance, ASocketLeftByACrashIsReplacedOnlyByTheLockHolder)
{
    const QString server = UniqueName("KaleidraTestServer");
    // A socket file nobody listens on, as a crashed instance leaves it.
    const std::optional<QString> socketPath = platform::CSingleInstance::ServerPath(server);
    // The stale socket is the file the server would use; nobody listens on it.
    ASSERT_TRUE(socketPath.has_value());
    {
        QFile stale(*socketPath);
        // Opening for writing creates an empty plain file there, closed at the end of the block.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    const QString lock = UniqueName("KaleidraTestLock");
    // Shares the server name but never calls TryLock, so it holds no lock and must not replace the
    // file.
    platform::CSingleInstance withoutLock(UniqueName("KaleidraTestLock"), server);
    platform::CSingleInstance holder(lock, server);
    ASSERT_EQ(holder.TryLock(), platform::CSingleInstance::LockResult::Acquired);
    // The lock holder replaces the stale file and listens; a later connection to the server name
    // then succeeds.
    EXPECT_TRUE(holder.Listen());
    EXPECT_FALSE(withoutLock.Listen());
    platform::CRunningInstance running;
    EXPECT_TRUE(running.Connect(server));
    holder.ReleaseLock();
    RemoveLockFiles(lock);
}
