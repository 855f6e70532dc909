#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

// Up to one thread per core, at most 8: the editor's own work of one action beside the window
// thread and the viewer.
inline size_t CoreThreads()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Runs `count` pieces of work on up to `threads` threads, the calling one among them, each thread
// taking the next piece not taken; returns when all are done. `makeWorker` is called once per
// thread and gives what that thread calls with each index it takes (so that a thread may keep
// state of its own from piece to piece).
template <typename MakeWorker> void ShareOutWork(size_t count, size_t threads, MakeWorker makeWorker)
{
    threads = std::min(threads, count);
    std::atomic<size_t> next { 0 };
    const auto work = [&] {
        auto worker = makeWorker();
        for (size_t index = next++; index < count; index = next++)
            worker(index);
    };
    std::vector<std::jthread> workers;
    for (size_t thread = 1; thread < threads; ++thread)
        workers.emplace_back(work);
    if (threads > 0)
        work();
}

} // namespace platform
