// Long work off the window thread: the loop that waits for it delivers queued calls; handing
// work over never waits for the threads that run it.
#include "core/long_work.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(LongWork, CallsQueuedBeforeItRunWhileItWaitsAlsoWhenAQueuedCallStartedIt)
{
    // A remote frame or another thread's result starts long work from a queued call, while other
    // calls wait in the queue behind it: they run while the work runs, not after it.
    QObject context;
    std::atomic<bool> earlierRan { false };
    bool ranDuringWork = false;
    bool worked = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            RunOffWindowThread([&] {
                const QDeadlineTimer deadline(20000);
                while (!earlierRan && !deadline.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ranDuringWork = earlierRan;
            });
            worked = true;
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&] { earlierRan = true; }, Qt::QueuedConnection);
    const QDeadlineTimer deadline(60000);
    while (!worked && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(worked);
    EXPECT_TRUE(ranDuringWork) << "the call queued behind the one that started the work waited for its end";
}

TEST(LongWork, AWorkStartedWhileAnotherRunsRunsAtTheSameTimeOnAnotherThread)
{
    // The works run on threads kept for them. A queued call that the wait for one work delivers
    // may start another: it runs beside the first (which may wait for it), not behind it, and
    // neither runs on the window thread.
    QObject context;
    std::atomic<bool> innerRan { false };
    bool outerSawInner = false;
    std::thread::id outerThread;
    std::thread::id innerThread;
    RunOffWindowThread([&] {
        outerThread = std::this_thread::get_id();
        QMetaObject::invokeMethod(
            &context,
            [&] {
                RunOffWindowThread([&] {
                    innerThread = std::this_thread::get_id();
                    innerRan = true;
                });
            },
            Qt::QueuedConnection);
        const QDeadlineTimer deadline(20000);
        while (!innerRan && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        outerSawInner = innerRan;
    });
    EXPECT_TRUE(outerSawInner) << "the work started during another waited for the other's end";
    EXPECT_NE(outerThread, std::this_thread::get_id());
    EXPECT_NE(innerThread, std::this_thread::get_id());
    EXPECT_NE(innerThread, outerThread);
}

namespace {

// Threads held inside a signal handler, wherever the signal found them, until let go.
std::atomic<int> g_heldThreads { 0 };
std::atomic<bool> g_letGo { false };

void HoldThread(int)
{
    g_heldThreads.fetch_add(1);
    while (!g_letGo.load()) {
        const timespec pause { 0, 1000000 };
        nanosleep(&pause, nullptr);
    }
    g_heldThreads.fetch_sub(1);
}

// Whether the thread sleeps in the system (waits for something), as /proc tells.
bool IsSleeping(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

} // namespace

TEST(LongWork, HandingAReleaseOverNeverWaitsForAThreadThatHasNotRun)
{
    // On a busy machine a thread woken for an earlier release may wait long for a processor.
    // The window thread hands releases over while it works: it must never wait for that thread.
    // Here the idle threads are held where they wait (in a signal handler, as a thread that the
    // system does not run), and releases are handed over meanwhile.
    constexpr int kThreads = 3;
    std::vector<pthread_t> threads(kThreads);
    std::vector<pid_t> tids(kThreads);
    std::atomic<int> arrived { 0 };
    for (int index = 0; index < kThreads; ++index) {
        // Each waits for the others, so that each runs on a thread of its own.
        RunReleaseOffWindowThread([&, index] {
            threads[size_t(index)] = pthread_self();
            tids[size_t(index)] = pid_t(syscall(SYS_gettid));
            arrived.fetch_add(1);
            const QDeadlineTimer deadline(30000);
            while (arrived.load() < kThreads && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    QDeadlineTimer deadline(60000);
    const auto allIdle = [&] {
        for (const pid_t tid : tids)
            if (!IsSleeping(tid))
                return false;
        return true;
    };
    while ((arrived.load() < kThreads || !allIdle()) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(arrived.load(), kThreads);
    ASSERT_TRUE(allIdle()) << "the threads did not go back to waiting for work";

    struct sigaction hold { };
    hold.sa_handler = HoldThread;
    sigemptyset(&hold.sa_mask);
    struct sigaction previous { };
    ASSERT_EQ(sigaction(SIGUSR2, &hold, &previous), 0);
    g_letGo = false;
    for (const pthread_t thread : threads)
        ASSERT_EQ(pthread_kill(thread, SIGUSR2), 0);
    deadline.setRemainingTime(60000);
    while (g_heldThreads.load() < kThreads && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_heldThreads.load(), kThreads);

    // The held threads are let go after kHeldMs at the latest; a hand-over that waited for them
    // takes that long.
    constexpr int kHeldMs = 10000;
    std::atomic<bool> handedOver { false };
    std::thread letGo([&] {
        const QDeadlineTimer held(kHeldMs);
        while (!handedOver.load() && !held.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_letGo = true;
    });
    constexpr int kReleases = 2 * kThreads + 2;
    std::atomic<int> released { 0 };
    qint64 longestNs = 0;
    for (int index = 0; index < kReleases; ++index) {
        QElapsedTimer call;
        call.start();
        RunReleaseOffWindowThread([&released] { released.fetch_add(1); });
        longestNs = std::max(longestNs, call.nsecsElapsed());
        // A thread started for a release goes back to waiting before the next is handed over
        // (the held ones run none meanwhile).
        const QDeadlineTimer ran(500);
        while (released.load() <= index && !ran.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    handedOver = true;
    letGo.join();
    deadline.setRemainingTime(60000);
    while ((released.load() < kReleases || g_heldThreads.load() > 0) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_EQ(released.load(), kReleases) << "a release handed over never ran";
    EXPECT_LT(longestNs / 1000000, kHeldMs / 3) << "a hand-over waited for a thread the system did not run";
}
