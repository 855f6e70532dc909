#include "core/long_work.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Nesting depth of the waits (the window thread's alone).
int g_runningWorks = 0;

// When the window thread last came out of a loop that painted its windows (its own turns, the
// waits for long work).
QElapsedTimer g_sinceTurn;

// The flags of the loop that waits for long work: user input is taken (and dropped by
// CDropUserInput), not left waiting, since kept back it would act after the work.
constexpr QEventLoop::ProcessEventsFlags kWaitFlags
    = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

struct PendingCall {
    QPointer<QObject> context;
    std::function<void()> call;
};
std::vector<PendingCall> g_afterWork;

void Queue(QObject* context, std::function<void()> call)
{
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

// The end of a piece of long work: once the outermost has ended, what waited for it is queued.
void EndLongWork()
{
    if (--g_runningWorks == 0) {
        for (PendingCall& pending : std::exchange(g_afterWork, {})) {
            if (pending.context)
                Queue(pending.context, std::move(pending.call));
        }
    }
}

// The threads that run the works, kept for the next ones: while an action runs the window thread
// neither starts a thread nor ends one. A start waits for the dynamic loader's lock, which a load
// of a library ahead of its use holds meanwhile; an end gives the thread's stack back to the system,
// which waits for every other change of the program's memory. A work started while the others run
// (from the loop that waits for one) is given a thread of its own: one more is started when none
// is idle. They end with the program.
//
// Handing a work over never waits for these threads: the work goes onto a list the giver changes
// with one atomic exchange, and the threads are woken through a semaphore, whose release only
// wakes. A condition variable's signal may wait until a thread it woke before has run, and on a
// busy machine that thread waits for a processor: the window thread would wait with it.
class CWorkThreads {
public:
    static CWorkThreads& Instance()
    {
        static CWorkThreads threads;
        return threads;
    }
    ~CWorkThreads()
    {
        const std::lock_guard lock(m_startMutex);
        // One wake-up more for each thread: a thread that finds no work left ends.
        m_ready.release(std::ptrdiff_t(m_threads.size()));
        for (std::thread& thread : m_threads)
            thread.join();
        for (Task* task = m_given.exchange(nullptr); task;)
            delete std::exchange(task, task->next);
    }

    void Run(std::function<void()> work)
    {
        // Counted before it can be taken, so that a thread about to take it is not counted idle
        // for another work.
        const size_t unclaimed = m_unclaimed.fetch_add(1) + 1;
        auto* task = new Task { std::move(work), m_given.load(std::memory_order_relaxed) };
        while (!m_given.compare_exchange_weak(
            task->next, task, std::memory_order_release, std::memory_order_relaxed)) { }
        // Idle threads already woken count until they take a work: each work has one of its own.
        if (m_idle.load() < unclaimed) {
            const std::lock_guard lock(m_startMutex);
            m_threads.emplace_back([this] { Serve(); });
        }
        m_ready.release();
    }

private:
    struct Task {
        std::function<void()> work;
        Task* next = nullptr;
    };

    CWorkThreads() = default;

    void Serve()
    {
        for (;;) {
            m_idle.fetch_add(1);
            m_ready.acquire();
            m_idle.fetch_sub(1);
            std::unique_ptr<Task> task = Take();
            if (!task)
                return; // the wake-up of the end
            m_unclaimed.fetch_sub(1);
            task->work();
            // What the work held is let go of here, on this thread.
            task.reset();
        }
    }

    // The oldest work given and not yet taken; none when every work was taken. The giver's list
    // holds the newest first: it is moved, turned over, behind the threads' own queue.
    std::unique_ptr<Task> Take()
    {
        const std::lock_guard lock(m_takeMutex);
        if (m_queue.empty()) {
            std::vector<Task*> newestFirst;
            for (Task* task = m_given.exchange(nullptr, std::memory_order_acquire); task; task = task->next)
                newestFirst.push_back(task);
            m_queue.insert(m_queue.end(), newestFirst.rbegin(), newestFirst.rend());
        }
        if (m_queue.empty())
            return nullptr;
        std::unique_ptr<Task> task(m_queue.front());
        m_queue.pop_front();
        return task;
    }

    // Works given, newest first; changed by givers with atomic operations only.
    std::atomic<Task*> m_given { nullptr };
    // One release per work given (and one per thread at the end).
    std::counting_semaphore<> m_ready { 0 };
    std::atomic<size_t> m_idle { 0 };
    std::atomic<size_t> m_unclaimed { 0 };
    // The threads' own queue, oldest first: only the threads take this lock.
    std::mutex m_takeMutex;
    std::deque<Task*> m_queue;
    // Starting a thread: only givers take this lock.
    std::mutex m_startMutex;
    std::vector<std::thread> m_threads;
};

// Whether a work has returned, told by the thread that ran it.
struct WorkEnd {
    std::mutex mutex;
    std::condition_variable ended;
    bool returned = false;
};

} // namespace

CLongWorkScope::CLongWorkScope()
{
    ++g_runningWorks;
    g_sinceTurn.start();
}

CLongWorkScope::~CLongWorkScope()
{
    // Everything the window system sent until now, after a round trip to it, is taken and
    // dropped. What waits for the work's end still waits meanwhile.
    constexpr QEventLoop::ProcessEventsFlags kFlags
        = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QCoreApplication::processEvents(kFlags);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::sync();
        QCoreApplication::processEvents(kFlags);
    }
    EndLongWork();
}

void RunOffWindowThread(const std::function<void()>& work)
{
    QEventLoop loop;
    const CDropUserInput dropInput;
    std::atomic<bool> done { false };
    ++g_runningWorks;
    const auto end = std::make_shared<WorkEnd>();
    CWorkThreads::Instance().Run([&work, &done, &loop, end] {
        work();
        done = true;
        // Wakes the loop below; a quit posted before it runs is still seen.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        const std::lock_guard lock(end->mutex);
        end->returned = true;
        end->ended.notify_one();
    });
    // Started from a queued call, the loop below would take the calls queued before that one
    // only at its next wake-up (GLib's dispatcher counts them as seen): it is woken at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    while (!done) {
        // A loop that returns at once (the application is quitting) leaves the rest to the wait
        // below.
        if (loop.exec(kWaitFlags) < 0)
            break;
    }
    // A loop that returned early leaves the wait for the work here.
    {
        std::unique_lock lock(end->mutex);
        end->ended.wait(lock, [&end] { return end->returned; });
    }
    g_sinceTurn.start();
    EndLongWork();
}

void TakeTurnWhenDue()
{
    if (g_runningWorks == 0 || !g_sinceTurn.isValid() || g_sinceTurn.elapsed() < kLongWorkPieceMs)
        return;
    // Input is dropped by the long work's own CDropUserInput.
    QCoreApplication::processEvents(kWaitFlags);
    g_sinceTurn.start();
}

void RunReleaseOffWindowThread(std::function<void()> release)
{
    CWorkThreads::Instance().Run(std::move(release));
}

bool IsLongWorkRunning()
{
    return g_runningWorks > 0;
}

void AfterLongWork(QObject* context, std::function<void()> call)
{
    if (!context)
        return;
    if (IsLongWorkRunning())
        g_afterWork.push_back({ context, std::move(call) });
    else
        Queue(context, std::move(call));
}

CDropUserInput::CDropUserInput()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

CDropUserInput::~CDropUserInput()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool CDropUserInput::eventFilter(QObject* watched, QEvent* event)
{
    // Only what comes from the window system is the user's; the program's own events pass.
    if (!event->spontaneous())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken by the window, so that no shortcut or menu key acts; the key itself is dropped
        // when it comes next.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Close:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
