#pragma once

#include "viewer/play_clock.h"

#include <mutex>
#include <utility>

// The show's play clock shared between threads. The window thread owns it: it alone changes it
// (play, pause, seek, range, loop and the advance of each pass), each change under the lock, and
// reads it without one. Any other thread (the thread that writes the time into the shared block,
// the sound) reads a copy taken under the lock, which it advances to its own moment: the clock's
// time comes from the steady clock, so a copy read later is as exact as the clock itself.
class CSharedPlayClock {
public:
    using Clock = CPlayClock::Clock;

    // The window thread's own reading.
    const CPlayClock& Owned() const { return m_clock; }

    // A change by the window thread; returns what the change returns.
    template <typename Change> auto Apply(Change&& change)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Change>(change)(m_clock);
    }

    // Any thread: the clock as it stands, and its time at a moment.
    CPlayClock Snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return m_clock;
    }
    int32_t TimeAt(Clock::time_point at) const { return Snapshot().At(at).Time(); }

private:
    mutable std::mutex m_mutex;
    CPlayClock m_clock;
};
