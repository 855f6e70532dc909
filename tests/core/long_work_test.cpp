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
