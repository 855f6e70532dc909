// Long work off the window thread: the loop that waits for it delivers queued calls.
#include "core/long_work.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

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
