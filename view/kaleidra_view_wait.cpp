#include "view/kaleidra_view.h"

#include "core/long_work.h"
#include "core/wait_dlg.h"

#include <QTimer>

void CKaleidraView::RunLongWork(const std::function<void()>& work)
{
    // A handed-over project opens once the work is done; the viewer's replies, which may write
    // the project's files, are read then too.
    CModalGuard modal(*this);
    const bool polling = m_pollTimer && m_pollTimer->isActive();
    if (polling)
        m_pollTimer->stop();
    if (m_waitDlg)
        m_waitDlg->RunWork(CWaitDlg::kWaitPicture, work);
    else
        RunOffWindowThread(work);
    if (polling)
        m_pollTimer->start();
}

void CKaleidraView::RunLongWrite(const std::function<void()>& write)
{
    // As RunLongWork, but inside the action: the wait window is shown and asked to paint without
    // a loop of its own (which would take timers and queued calls while the action is half
    // done); it paints, with the other windows, in the loop that waits for the write. A window
    // the action showed before stays for the action to hide.
    CModalGuard modal(*this);
    const bool polling = m_pollTimer && m_pollTimer->isActive();
    if (polling)
        m_pollTimer->stop();
    const bool shown = m_waitDlg && m_waitDlg->isVisible();
    ShowWaitPicture(CWaitDlg::kWaitPicture);
    RunOffWindowThread(write);
    if (!shown)
        HideWaitWindow();
    if (polling)
        m_pollTimer->start();
}

// The files of a drop are read as the writes of a long action run: under the wait window,
// within the action.
void CKaleidraView::OnTlLongWork(const std::function<void()>& work)
{
    RunLongWrite(work);
}

// A long action of the timeline is done in pieces, the windows painted between them.
void CKaleidraView::OnTlBetweenSteps()
{
    TakeTurnWhenDue();
}

// A picture chosen in the item panel is read as the files of a drop are.
void CKaleidraView::OnLongWork(const std::function<void()>& work)
{
    RunLongWrite(work);
}

void CKaleidraView::PostOutsideLongWork(std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            // The loop of long work delivers queued calls too: this one waits for its end.
            if (IsLongWorkRunning())
                AfterLongWork(this, call);
            else
                call();
        },
        Qt::QueuedConnection);
}
