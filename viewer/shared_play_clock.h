#pragma once

#include "viewer/play_clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

// The show's play clock shared between threads. The window thread owns it: it alone changes it
// (play, pause, seek, range, loop and the advance of each pass) and reads it directly. Each
// change is published as a copy that any other thread (the thread that writes the time into the
// shared block) reads without a lock, which it advances to its own moment: the clock's time comes
// from the steady clock, so a copy read later is as exact as the clock itself. A reader never
// waits for the window thread, wherever the system holds that thread back (inside a change too):
// a change is written into the copy readers are not pointed at, and only then are they pointed at
// it.
class CSharedPlayClock {
public:
    using Clock = CPlayClock::Clock;

    CSharedPlayClock();

    // The window thread's own reading.
    const CPlayClock& Owned() const { return m_clock; }

    // A change by the window thread, published once made; returns what the change returns.
    template <typename Change> auto Apply(Change&& change)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Change, CPlayClock&>>) {
            std::forward<Change>(change)(m_clock);
            Publish();
        } else {
            auto result = std::forward<Change>(change)(m_clock);
            Publish();
            return result;
        }
    }

    // Any thread: the clock as last published, and its time at a moment.
    CPlayClock Snapshot() const;
    int32_t TimeAt(Clock::time_point at) const { return Snapshot().At(at).Time(); }

private:
    static_assert(std::is_trivially_copyable_v<CPlayClock>);
    static constexpr size_t kWords = (sizeof(CPlayClock) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

    // One published copy, as words a reader loads one by one; its sequence is odd while the
    // window thread writes it.
    struct Copy {
        std::atomic<uint64_t> sequence { 0 };
        std::array<std::atomic<uint64_t>, kWords> words {};
    };

    void Publish();

    CPlayClock m_clock;
    std::array<Copy, 2> m_copies;
    // The copy readers take.
    std::atomic<uint32_t> m_latest { 0 };
};
