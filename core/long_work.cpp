#include "core/long_work.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Nesting depth of the waits (the window thread's alone).
int g_runningWorks = 0;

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

} // namespace

CLongWorkScope::CLongWorkScope()
{
    ++g_runningWorks;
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
    std::thread worker([&] {
        work();
        done = true;
        // Wakes the loop below; a quit posted before it runs is still seen.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // User input is taken (and dropped), not left waiting: kept back, it would act after the work.
    constexpr QEventLoop::ProcessEventsFlags kWaitFlags
        = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    // Started from a queued call, the loop below would take the calls queued before that one
    // only at its next wake-up (GLib's dispatcher counts them as seen): it is woken at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    while (!done) {
        // A loop that returns at once (the application is quitting) leaves the rest to join().
        if (loop.exec(kWaitFlags) < 0)
            break;
    }
    worker.join();
    EndLongWork();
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
