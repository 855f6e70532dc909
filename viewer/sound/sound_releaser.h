#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSoundVoice;
struct SoundShow;
struct SwrContext;

// Lets go, on a thread of its own, of what the sound thread and the window thread are done
// with: shows, and with them the last hold on an item's voice and decoded stream, whose end joins
// its decoding thread (which may be opening a large file) and frees its memory; and makes a
// voice's resampler that played ready to start again (which frees and allocates). Neither of
// those threads ever waits for that. The sound thread hands its part through rings of fixed size
// that only it writes (no lock, no allocation); the window thread hands anything through a queue.
class CSoundReleaser {
public:
    // Shows the sound thread may have handed and not yet seen let go of.
    static constexpr int kPassSlots = 1024;

    CSoundReleaser();
    // Lets go of everything still handed, then ends the thread.
    ~CSoundReleaser();
    CSoundReleaser(const CSoundReleaser&) = delete;
    CSoundReleaser& operator=(const CSoundReleaser&) = delete;

    // From an ordinary thread: `value` goes on the release thread.
    template <typename T> void Release(T value) { Hand(std::make_unique<Held<T>>(std::move(value))); }
    // From the sound thread (one thread only): takes the show over; false, and nothing taken,
    // when the ring is full.
    bool ReleaseFromPass(SoundShow* show);
    // True when the sound thread can hand this many more shows now.
    bool HasRoomForPass(int count) const;
    // From the sound thread: the voice's resampler that played, to be made ready again
    // (CSoundVoice::Renew); false, and nothing taken, when the ring is full.
    bool RenewFromPass(SwrContext* used, std::shared_ptr<CSoundVoice> voice);
    // How much the release thread let go of, for the tests.
    int64_t Released() const { return m_released.load(); }

private:
    struct CHeldBase {
        virtual ~CHeldBase() = default;
    };
    template <typename T> struct Held : CHeldBase {
        explicit Held(T held)
            : value(std::move(held))
        {
        }
        T value;
    };

    void Hand(std::unique_ptr<CHeldBase> held);
    void Wake();
    void Run(std::stop_token stop);
    // Lets go of what stands in the ring and the queue; false when there was nothing.
    bool ReleaseHanded();

    std::array<std::atomic<SoundShow*>, kPassSlots> m_ring {};
    std::atomic<uint64_t> m_ringWritten { 0 }; // by the sound thread
    std::atomic<uint64_t> m_ringRead { 0 }; // by the release thread
    struct Renewal {
        SwrContext* used = nullptr;
        std::shared_ptr<CSoundVoice> voice;
    };
    std::array<Renewal, kPassSlots> m_renewals {};
    std::atomic<uint64_t> m_renewalsWritten { 0 };
    std::atomic<uint64_t> m_renewalsRead { 0 };
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CHeldBase>> m_queue;
    std::atomic<uint32_t> m_signal { 0 };
    std::atomic<int64_t> m_released { 0 };
    std::jthread m_thread;
};
