#pragma once

#include <QObject>
#include <functional>

// Long work of the editor (packing, unpacking, saving a large project, emptying the work folder)
// runs on a thread of its own, so that the windows stay painted meanwhile.

// Runs `work` on another thread (one kept for the works: the window thread starts and ends no
// thread for it, once one has run) and returns when it is done. Meanwhile the calling (window)
// thread waits in a loop that paints the windows and delivers queued calls, but takes no socket
// notice and no timer, so that nothing the system asks for starts while the work runs. What the
// user types or clicks meanwhile is dropped (CDropUserInput), never kept for later. The work
// must not touch windows.
void RunOffWindowThread(const std::function<void()>& work);

// True while RunOffWindowThread waits for a work.
bool IsLongWorkRunning();

// Runs `call` on the window thread once no long work runs: queued at once when none runs, else
// queued when the running one ends. Nothing runs when the context has gone by then.
void AfterLongWork(QObject* context, std::function<void()> call);

// While it lives, what the user gives the program's windows (keys, shortcuts, clicks, the wheel,
// touches, the window manager's close button) is dropped, as by windows that a modal window has
// disabled; what the program itself sends still goes through. Waits that turn the event loop
// for painting only keep one, so that no key or click reaches a window after the wait.
class CDropUserInput final : public QObject {
public:
    CDropUserInput();
    ~CDropUserInput() override;
    CDropUserInput(const CDropUserInput&) = delete;
    CDropUserInput& operator=(const CDropUserInput&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Long work made of steps on the window thread and steps off it (RunOffWindowThread within it), such
// as the open of a project: from its start to its end the program counts as running long work
// (IsLongWorkRunning; what waits with AfterLongWork runs after its end) and what the user gives
// the windows is dropped. The window thread's own steps turn no event loop, so what the user
// typed meanwhile waits in the window system's queue: the end takes all that the window system
// sent up to then and drops it too, never keeping it to act after the work.
class CLongWorkScope final {
public:
    CLongWorkScope();
    ~CLongWorkScope();
    CLongWorkScope(const CLongWorkScope&) = delete;
    CLongWorkScope& operator=(const CLongWorkScope&) = delete;

private:
    CDropUserInput m_dropInput;
};
