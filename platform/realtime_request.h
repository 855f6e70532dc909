#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// How a thread that keeps time got real-time scheduling.
enum class RealtimeGrant {
    None, // it runs as any other thread
    Direct, // the system granted it (a privileged process, or the user's RLIMIT_RTPRIO)
    RealtimeKit, // RealtimeKit granted it, as it does to desktop audio clients
};

struct RealtimeOutcome {
    RealtimeGrant grant = RealtimeGrant::None;
    int priority = 0;
    QString refusal; // why neither way granted it
};

// RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus), as far as a client needs it.
class CRealtimeKitLink {
public:
    virtual ~CRealtimeKitLink() = default;
    // Its highest priority and the CPU a real-time thread may use without sleeping (RLIMIT_RTTIME,
    // microseconds) it insists on; false when it cannot be reached.
    virtual bool ReadLimits(int& mostPriority, int64_t& mostCpuUs, QString* error) = 0;
    virtual bool MakeThreadRealtime(uint64_t threadId, uint32_t priority, QString* error) = 0;
};

// The ways a thread is made real-time, replaceable by the tests.
struct RealtimeWays {
    // SCHED_RR at the priority for the calling thread; false when the system refuses it.
    std::function<bool(int priority)> direct;
    // Null where there is no way to RealtimeKit.
    CRealtimeKitLink* kit = nullptr;
    // Limits the process's RLIMIT_RTTIME (soft and hard) to at most the microseconds.
    std::function<bool(int64_t mostCpuUs)> limitRealtimeCpu;
    uint64_t threadId = 0;
};

// Real-time round-robin scheduling at the priority for the thread: asked of the system first;
// when it refuses (an ordinary desktop user's RLIMIT_RTPRIO is 0), of RealtimeKit, at the most it
// grants, after limiting the process's RLIMIT_RTTIME to what it insists on (a real-time thread
// that then runs that long without sleeping is stopped by the kernel: the threads asking only
// ever run short turns).
RealtimeOutcome RequestRealtime(int priority, const RealtimeWays& ways);

// The same for the calling thread, by the machine's own ways (RealtimeKit through the system
// bus, asked only while the application object exists, within a second).
RealtimeOutcome RequestRealtimeForCurrentThread(int priority);

// RealtimeKit on the bus at the address (the system bus when empty).
std::unique_ptr<CRealtimeKitLink> MakeRealtimeKitLink(const QString& busAddress = {});

// Limits the process's RLIMIT_RTTIME as RequestRealtime needs it.
bool LimitRealtimeCpu(int64_t mostCpuUs);

} // namespace platform
