#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Long work of the editor (packing, unpacking, saving a large project, emptying the work folder)
// runs on a thread of its own, so that the windows stay painted meanwhile.

// Runs `work` on another thread (one kept for the works: the window thread starts and ends no
// thread for it, once one has run) and returns when it is done. Meanwhile the calling (window)
// thread waits in a loop that paints the windows and delivers queued calls, but takes no socket
// notice and no timer, so that nothing the system asks for starts while the work runs. What the
// user types or clicks meanwhile is dropped (CDropUserInput), never kept for later. The work
// must not touch windows.
void RunOffWindowThread(const std::function<void()>& work);

// True while RunOffWindowThread waits for a work, or a CLongWorkScope lives.
bool IsLongWorkRunning();

// Long work the window thread does itself (an edit of thousands of items: the timeline's model,
// the undo list) runs in pieces: called between its steps within long work (a CLongWorkScope),
// this turns the loop of RunOffWindowThread's wait once whenever kLongWorkPieceMs have passed
// since the window thread last turned one. The windows are painted and queued calls delivered
// meanwhile; no timer, socket notice or input of the user is taken. Outside long work it does
// nothing. For the window thread only; the caller's data must be whole at each call, since
// painting reads it.
void TakeTurnWhenDue();
inline constexpr int kLongWorkPieceMs = 15;

// Runs `release` on a thread kept for long work without waiting for it.
void RunReleaseOffWindowThread(std::function<void()> release);
// Hands what the window thread lets go of to a thread kept for long work, which frees it there:
// thousands of records freed at once would hold the window thread. A container of a few entries
// is freed at once.
inline constexpr size_t kFreedInPlace = 256;
template <typename T> void FreeOffWindowThread(T value)
{
    if constexpr (requires { value.size(); }) {
        if (size_t(value.size()) <= kFreedInPlace)
            return;
    }
    RunReleaseOffWindowThread([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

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
