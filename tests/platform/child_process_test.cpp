/*
 * Tests how CChildProcess starts, watches and ends a child, and how platform::HasChildEnded sees
 * the end of a child that a QProcess owns. The tests poll with WaitUntil rather than block, and
 * use ProcessGone to prove a child was reaped and not left as a zombie. A child's life runs from
 * Start through IsRunning, WaitForExit or Terminate to ExitCode. Release or Detach then drops the
 * object's hold, and otherwise the destructor or a second Start ends the child.
 */
#include "platform/child_process.h"
#include "tests/fixtures/scoped_env.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::CChildProcess;

namespace {

// Tries the condition before each check of the deadline, so a condition already true returns at
// once. A timeout gives false, which lets callers fail an ASSERT instead of hanging.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool ProcessGone(pid_t pid)
{
    // Signal 0 only checks whether the pid exists, and a zombie still does, so ESRCH means the
    // child was reaped. errno is read only when kill failed.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

TEST(ChildProcess, ExitCodeOfAnEndedChildIsKeptAndTheChildReaped)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exit 7") }));
    const pid_t pid = child.ProcessId();
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(child.HasProcess());
    // Once IsRunning reports false, the code must already be kept and the child reaped, as the
    // checks below expect.
    ASSERT_TRUE(WaitUntil([&] { return !child.IsRunning(); }));
    EXPECT_EQ(child.ExitCode(), 7);
    // Reaped: the id no longer names a process, not even a zombie.
    EXPECT_TRUE(ProcessGone(pid));
    // The ended child is still held until Release, which clears HasProcess and sets ProcessId to
    // 0.
    EXPECT_TRUE(child.HasProcess());
    child.Release();
    EXPECT_FALSE(child.HasProcess());
    EXPECT_EQ(child.ProcessId(), 0);
}

// The child runs in this process's environment with the given entries set, each in the place
// of one of the same name.
TEST(ChildProcess, EnvironmentEntriesAreSetForTheChildAlone)
{
    const CScopedEnv replaced("KALEIDRA_CHILD_REPLACED", "old value");
    const CScopedEnv kept("KALEIDRA_CHILD_KEPT", "kept value");
    // This name begins like KALEIDRA_CHILD_REPLACED, so the check shows that replacing one entry
    // leaves a longer name with the same start as it was.
    const CScopedEnv prefix("KALEIDRA_CHILD_REPLACED_TOO", "not a prefix's");
    // Exit 0 only when the child sees the new value once, the inherited one and the one whose
    // name begins like a replaced one.
    const QString check = QStringLiteral("[ \"$KALEIDRA_CHILD_REPLACED\" = 'new value=with equals' ] "
                                         "&& [ \"$KALEIDRA_CHILD_ADDED\" = added ] "
                                         "&& [ \"$KALEIDRA_CHILD_KEPT\" = 'kept value' ] "
                                         "&& [ \"$KALEIDRA_CHILD_REPLACED_TOO\" = \"not a prefix's\" ] "
                                         "&& [ \"$(env | grep -c '^KALEIDRA_CHILD_REPLACED=')\" = 1 ]");
    CChildProcess child;
    // The value holds a second '=', and the check expects everything after the first '=' as the
    // value.
    ASSERT_TRUE(child.Start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), check },
        { QStringLiteral("KALEIDRA_CHILD_REPLACED=new value=with equals"),
            QStringLiteral("KALEIDRA_CHILD_ADDED=added") }));
    ASSERT_TRUE(WaitUntil([&] { return !child.IsRunning(); }));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(qgetenv("KALEIDRA_CHILD_REPLACED"), "old value") << "this process's own stays";
    EXPECT_FALSE(qEnvironmentVariableIsSet("KALEIDRA_CHILD_ADDED"));
}

TEST(ChildProcess, AProgramThatCannotStartLeavesNoChild)
{
    CChildProcess child;
    // Terminate with no child to end still reports success.
    EXPECT_FALSE(child.Start(QStringLiteral("/nonexistent/Luxviewer"), { QStringLiteral("0") }));
    EXPECT_FALSE(child.HasProcess());
    EXPECT_FALSE(child.IsRunning());
    EXPECT_TRUE(child.Terminate(10));
}

TEST(ChildProcess, RunsInAProcessGroupOfItsOwnWithOnlyTheStandardStreams)
{
    int leaked[2];
    // Left open across exec unless Start closes it, so the script's test of /proc/$$/fd/<write
    // end> tells whether the child inherited it.
    ASSERT_EQ(pipe(leaked), 0); // without close-on-exec
    QTemporaryDir dir;
    const QString script = QStringLiteral("test -e /proc/$$/fd/%1 && exit 3; sleep 30").arg(leaked[1]);
    CChildProcess child;
    ASSERT_TRUE(child.Start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script }));
    // A group id equal to the child's pid means it leads a group of its own, and one that differs
    // from getpgrp means it is outside the test's group.
    EXPECT_EQ(getpgid(child.ProcessId()), child.ProcessId());
    EXPECT_NE(getpgid(child.ProcessId()), getpgrp());
    // A child that saw the descriptor ends at once with 3; one that did not sleeps.
    EXPECT_FALSE(child.WaitForExit(300)) << "exit code " << child.ExitCode().value_or(-1);
    // The child is still sleeping here, so Terminate is what ends it.
    EXPECT_TRUE(child.Terminate(2000));
    close(leaked[0]);
    close(leaked[1]);
}

TEST(ChildProcess, EndingIsTerminateThenKillAlwaysReaped)
{
    const struct {
        const char* name;
        const char* setup;
        const char* script;
        bool endsOnTerminate;
        // An exit code of 128 plus the signal number stands for a child ended by that signal, for
        // example 128 + 15 = 143 for SIGTERM.
        int exitCode;
    } cases[] = {
        { "a child that takes SIGTERM ends with it", "", "sleep 30", true, 128 + SIGTERM },
        { "a child that ignores SIGTERM is killed", "trap '' TERM", "while :; do sleep 1; done", false,
            128 + SIGKILL },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString ready = dir.filePath(QStringLiteral("ready"));
        // The shell says when it has set its trap: only then is it asked to end.
        const QString script = QStringLiteral("%1\n: > '%2'\n%3")
                                   .arg(QString::fromUtf8(c.setup), ready, QString::fromUtf8(c.script));
        CChildProcess child;
        ASSERT_TRUE(child.Start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script }));
        const pid_t pid = child.ProcessId();
        // If SIGTERM were sent before the trap was set, the shell that should ignore it would end
        // on it, and endsOnTerminate would be wrong.
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(ready); }));
        // Terminate gives 300 ms after SIGTERM and reports false when it had to kill the child,
        // yet in both cases the child is ended and reaped.
        EXPECT_EQ(child.Terminate(300), c.endsOnTerminate);
        EXPECT_FALSE(child.IsRunning());
        EXPECT_EQ(child.ExitCode(), c.exitCode);
        EXPECT_TRUE(ProcessGone(pid));
        // The whole group went, the shell's own children too.
        EXPECT_TRUE(WaitUntil([&] { return kill(-pid, 0) != 0; }));
    }
}

TEST(ChildProcess, SignalsTheEditorIgnoresAreDefaultInTheChild)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous { };
    // An ignored signal stays ignored across exec, so SIGTERM is ignored here only around Start.
    // An exit code of 143 proves Start restored the default.
    sigaction(SIGTERM, &ignore, &previous);
    CChildProcess child;
    const bool started = child.Start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") });
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(child.Terminate(2000));
    EXPECT_EQ(child.ExitCode(), 128 + SIGTERM);
}

TEST(ChildProcess, TheDestructorEndsAndReapsARunningChild)
{
    pid_t pid = 0;
    {
        CChildProcess child;
        ASSERT_TRUE(child.Start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") }));
        pid = child.ProcessId();
        EXPECT_TRUE(child.IsRunning());
    }
    // The destructor both ended the sleeping child and reaped it.
    EXPECT_TRUE(ProcessGone(pid));
}

TEST(ChildProcess, ASecondStartEndsTheFirstChild)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") }));
    const pid_t first = child.ProcessId();
    // The second Start on the same object must end and reap the first child before it starts the
    // next one.
    ASSERT_TRUE(child.Start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") }));
    EXPECT_NE(child.ProcessId(), first);
    EXPECT_TRUE(ProcessGone(first));
}

TEST(ChildProcess, ADetachedChildOutlivesItsObject)
{
    pid_t pid = 0;
    {
        CChildProcess child;
        ASSERT_TRUE(child.Start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") }));
        pid = child.ProcessId();
        child.Detach();
        EXPECT_FALSE(child.HasProcess());
    }
    // After Detach the destructor left the child alone.
    EXPECT_FALSE(ProcessGone(pid));
    // Still this process's child: end and reap it here so that no zombie stays behind.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    // The child still belongs to this process, so the waitpid here reaps it.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
}

// A child that a QProcess started and reaps: its end is seen without an event loop, and the
// QProcess still reaps it and reports how it ended.
TEST(ChildProcess, TheEndOfAChildAnotherOwnerReapsIsSeenWithoutReapingIt)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    const pid_t pid = pid_t(sleeper.processId());
    // A child that is still running is not reported as ended.
    EXPECT_FALSE(platform::HasChildEnded(pid));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([&] { return platform::HasChildEnded(pid); }));
    // Seeing the end did not take the status from the QProcess, which still reports the kill as a
    // crash.
    ASSERT_TRUE(sleeper.waitForFinished(5000));
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(ProcessGone(pid)) << "reaped by its owner";
    EXPECT_TRUE(platform::HasChildEnded(pid));
    // A pid of 0 is reported as ended.
    EXPECT_TRUE(platform::HasChildEnded(0));
}
