/*
 * The window thread appends each action's steps under the mutex and notifies. The worker thread
 * takes actions from the front one at a time, marks itself busy, runs them unlocked, then clears
 * busy and notifies. The one condition variable wakes both the worker and Wait callers. Wait and
 * IsIdle report done only when nothing is queued and nothing is running.
 */
#include "timeline/thumbnail_queue.h"

#include <iterator>

CThumbnailQueue::CThumbnailQueue()
    : m_thread([this](std::stop_token stop) { Run(stop); })
{
}

CThumbnailQueue::~CThumbnailQueue()
{
    Wait();
    m_thread.request_stop();
    m_changed.notify_all();
}

void CThumbnailQueue::Submit(std::vector<ThumbnailStep> steps)
{
    SubmitAction(std::deque<ThumbnailStep>(
        std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end())));
}

void CThumbnailQueue::SubmitAction(std::deque<ThumbnailStep> steps)
{
    if (steps.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_actions.push_back(std::move(steps));
    }
    m_changed.notify_all();
}

void CThumbnailQueue::Wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_actions.empty() && !m_busy; });
}

bool CThumbnailQueue::IsIdle()
{
    const std::lock_guard lock(m_mutex);
    return m_actions.empty() && !m_busy;
}

void CThumbnailQueue::Run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, stop, [this] { return !m_actions.empty(); });
        // The wait returns with nothing queued only once a stop has been requested.
        if (m_actions.empty())
            return; // stopped
        std::deque<ThumbnailStep> action = std::move(m_actions.front());
        m_actions.pop_front();
        m_busy = true;
        lock.unlock();
        std::vector<ThumbnailStep> steps(
            std::make_move_iterator(action.begin()), std::make_move_iterator(action.end()));
        action = {};
        RunThumbnailSteps(steps, m_cache);
        // Freed before the lock is taken again, not under it: the window thread takes the lock to
        // hand over the next action and to ask whether the queue is idle.
        steps = {};
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
