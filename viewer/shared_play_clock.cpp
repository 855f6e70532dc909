/*
 * Publishes the window thread's clock into two alternating copies. Each copy carries a sequence,
 * and a reader retries until it loads a copy whose sequence was even and unchanged around its word
 * loads.
 */
#include "viewer/shared_play_clock.h"

#include <cstring>

CSharedPlayClock::CSharedPlayClock()
{
    // Publishing here lets readers that come before any change see the default clock.
    Publish();
}

void CSharedPlayClock::Publish()
{
    // Writes into the copy readers are not pointed at.
    const uint32_t next = 1 - m_latest.load(std::memory_order_relaxed);
    Copy& copy = m_copies[next];
    // Zeroed so that the last word's bytes past the clock are defined.
    std::array<uint64_t, kWords> words {};
    std::memcpy(words.data(), &m_clock, sizeof m_clock);
    const uint64_t sequence = copy.sequence.load(std::memory_order_relaxed);
    // The odd sequence, fenced before the word stores, makes a reader that catches this copy
    // mid-write retry.
    copy.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i)
        copy.words[i].store(words[i], std::memory_order_relaxed);
    copy.sequence.store(sequence + 2, std::memory_order_release);
    m_latest.store(next, std::memory_order_release);
}

CPlayClock CSharedPlayClock::Snapshot() const
{
    for (;;) {
        // The copy pointed at is whole unless the window thread has since published twice and
        // is writing it again: then the other one, pointed at by now, is read.
        const Copy& copy = m_copies[m_latest.load(std::memory_order_acquire)];
        const uint64_t before = copy.sequence.load(std::memory_order_acquire);
        if (before % 2 != 0)
            continue;
        std::array<uint64_t, kWords> words {};
        for (size_t i = 0; i < kWords; ++i)
            words[i] = copy.words[i].load(std::memory_order_relaxed);
        // Orders the word loads before the second sequence load, which rejects a copy rewritten
        // meanwhile.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (copy.sequence.load(std::memory_order_relaxed) != before)
            continue;
        CPlayClock clock;
        std::memcpy(static_cast<void*>(&clock), words.data(), sizeof clock);
        return clock;
    }
}
