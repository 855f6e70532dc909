/*
 * Frees, on its own thread, what other threads hand over, so that they never wait for a free. The
 * sound thread fills two fixed rings with ever-growing write counters: one of shows to delete and
 * one of voices whose used resampler goes back through CSoundVoice::Renew. Other threads push onto
 * a locked queue instead. Each hand ends with Wake, and Run drains everything in ReleaseHanded
 * until a pass finds nothing, then sleeps on the signal counter.
 */
#include "viewer/sound/sound_releaser.h"

#include "platform/thread_cpu.h"
#include "viewer/sound/sound_mixer.h"
#include "viewer/sound/sound_voice.h"

CSoundReleaser::CSoundReleaser()
{
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CSoundReleaser::~CSoundReleaser()
{
    m_thread.request_stop();
    Wake();
    // Joined before the last drain, so the rings and queue are never read from two threads at
    // once; whatever was handed after the thread's last pass is let go of here.
    m_thread.join();
    ReleaseHanded();
}

void CSoundReleaser::Wake()
{
    // A futex wake: it never blocks the caller.
    m_signal.fetch_add(1, std::memory_order_seq_cst);
    m_signal.notify_one();
}

void CSoundReleaser::Hand(std::unique_ptr<CHeldBase> held)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(held));
    }
    Wake();
}

bool CSoundReleaser::HasRoomForPass(int count) const
{
    // The counters only grow, so their difference is what still stands: with 1030 written and 10
    // read, 1020 stand and a count of 4 still fits.
    return m_ringWritten.load(std::memory_order_relaxed) - m_ringRead.load(std::memory_order_acquire)
        + uint64_t(count)
        <= uint64_t(kPassSlots);
}

bool CSoundReleaser::ReleaseFromPass(SoundShow* show)
{
    if (!show)
        return true;
    if (!HasRoomForPass(1))
        return false;
    const uint64_t written = m_ringWritten.load(std::memory_order_relaxed);
    m_ring[written % kPassSlots].store(show, std::memory_order_relaxed);
    m_ringWritten.store(written + 1, std::memory_order_release);
    Wake();
    return true;
}

bool CSoundReleaser::RenewFromPass(SwrContext* used, std::shared_ptr<CSoundVoice> voice)
{
    const uint64_t written = m_renewalsWritten.load(std::memory_order_relaxed);
    if (written - m_renewalsRead.load(std::memory_order_acquire) >= uint64_t(kPassSlots))
        return false;
    // The slot was emptied by the release thread: moving in allocates nothing.
    Renewal& slot = m_renewals[written % kPassSlots];
    slot.used = used;
    slot.voice = std::move(voice);
    m_renewalsWritten.store(written + 1, std::memory_order_release);
    Wake();
    return true;
}

bool CSoundReleaser::ReleaseHanded()
{
    bool any = false;
    const uint64_t renewals = m_renewalsWritten.load(std::memory_order_acquire);
    for (uint64_t read = m_renewalsRead.load(std::memory_order_relaxed); read < renewals; ++read) {
        Renewal& slot = m_renewals[read % kPassSlots];
        const std::shared_ptr<CSoundVoice> voice = std::move(slot.voice);
        SwrContext* used = std::exchange(slot.used, nullptr);
        // The slot is emptied before the read counter moves on, so the sound thread may refill it
        // while Renew runs.
        m_renewalsRead.store(read + 1, std::memory_order_release);
        voice->Renew(used);
        any = true;
    }
    const uint64_t written = m_ringWritten.load(std::memory_order_acquire);
    for (uint64_t read = m_ringRead.load(std::memory_order_relaxed); read < written; ++read) {
        delete m_ring[read % kPassSlots].exchange(nullptr, std::memory_order_relaxed);
        m_ringRead.store(read + 1, std::memory_order_release);
        ++m_released;
        any = true;
    }
    std::vector<std::unique_ptr<CHeldBase>> queue;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock and destroyed after it, so a Hand never waits on a long
        // destructor.
        queue.swap(m_queue);
    }
    m_released += int64_t(queue.size());
    any = any || !queue.empty();
    queue.clear();
    return any;
}

void CSoundReleaser::Run(std::stop_token stop)
{
    platform::NameCurrentThread("SoundRelease");
    while (!stop.stop_requested()) {
        // Read before draining: a Wake during the drain changes the value, so the wait below
        // returns at once instead of missing it.
        const uint32_t signal = m_signal.load(std::memory_order_seq_cst);
        if (ReleaseHanded())
            continue;
        m_signal.wait(signal, std::memory_order_seq_cst);
    }
}
