#pragma once

#include "timeline/thumbnail_steps.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Runs the thumbnail steps of the user's actions on a thread of its own, action after action in
// the order they were handed over, so that the window thread never waits for a picture to be
// decoded or a file to reach the disk. The timeline draws an item whose thumbnail has not
// landed yet as one without, and draws the thumbnail when its file appears.
class CThumbnailQueue {
public:
    CThumbnailQueue();
    // Runs what was handed over before it ends.
    ~CThumbnailQueue();
    CThumbnailQueue(const CThumbnailQueue&) = delete;
    CThumbnailQueue& operator=(const CThumbnailQueue&) = delete;

    // The steps of one action, run after those handed over before.
    void Submit(std::vector<ThumbnailStep> steps);
    // The same for the steps of an action of thousands of items, gathered where growing moves
    // none of them.
    void SubmitAction(std::deque<ThumbnailStep> steps);
    // Returns once every step handed over has run: before the folders the thumbnails lie in are
    // renamed, copied, packed or emptied.
    void Wait();
    bool IsIdle();

private:
    void Run(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<std::deque<ThumbnailStep>> m_actions;
    bool m_busy = false;
    CThumbnailCache m_cache;
    std::jthread m_thread;
};
