/*
 * Gets real-time round-robin scheduling for a thread, first by setting SCHED_RR itself and, when
 * the system refuses, through RealtimeKit on D-Bus. RequestRealtime works only through the
 * injected RealtimeWays, so the order it keeps can be tested: direct attempt, RealtimeKit's
 * limits, lowering RLIMIT_RTTIME, then the request. RequestRealtimeForCurrentThread fills those
 * ways with DirectRealtime, LimitRealtimeCpu and a CBusRealtimeKit. That link makes blocking bus
 * calls, each bounded by kCallTimeoutMs.
 */
#include "platform/realtime_request.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>
#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kService = "org.freedesktop.RealtimeKit1";
constexpr auto kPath = "/org/freedesktop/RealtimeKit1";
constexpr auto kInterface = "org.freedesktop.RealtimeKit1";
// RealtimeKit answers at once; a bus that does not answer in this long is taken for none.
constexpr int kCallTimeoutMs = 1000;

// Each link opens its own bus connection under a unique name, so disconnecting in the destructor
// closes only that link's connection.
class CBusRealtimeKit : public CRealtimeKitLink {
public:
    explicit CBusRealtimeKit(const QString& busAddress)
        : m_name(QStringLiteral("kaleidra-realtime-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_connection(busAddress.isEmpty()
                  ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_name)
                  : QDBusConnection::connectToBus(busAddress, m_name))
    {
    }
    ~CBusRealtimeKit() override { QDBusConnection::disconnectFromBus(m_name); }

    // Stops at the first property that fails; the outputs are written only when both were read.
    bool ReadLimits(int& mostPriority, int64_t& mostCpuUs, QString* error) override
    {
        QVariant priority, cpu;
        if (!Property(QStringLiteral("MaxRealtimePriority"), priority, error)
            || !Property(QStringLiteral("RTTimeUSecMax"), cpu, error))
            return false;
        // A value that does not convert becomes 0, which RequestRealtime then refuses as no
        // priority.
        mostPriority = priority.toInt();
        mostCpuUs = cpu.toLongLong();
        return true;
    }

    bool MakeThreadRealtime(uint64_t threadId, uint32_t priority, QString* error) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
            QLatin1String(kInterface), QStringLiteral("MakeThreadRealtime"));
        call << QVariant::fromValue(qulonglong(threadId)) << QVariant::fromValue(uint(priority));
        return Answered(m_connection.call(call, QDBus::Block, kCallTimeoutMs), error);
    }

private:
    // Reads one RealtimeKit property through org.freedesktop.DBus.Properties.Get. The reply's
    // first argument is a QDBusVariant, which is unwrapped, and an invalid value counts as
    // failure.
    bool Property(const QString& name, QVariant& value, QString* error)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QLatin1String(kInterface) << name;
        const QDBusMessage reply = m_connection.call(call, QDBus::Block, kCallTimeoutMs);
        if (!Answered(reply, error) || reply.arguments().isEmpty())
            return false;
        value = reply.arguments().constFirst().value<QDBusVariant>().variant();
        return value.isValid();
    }

    // The connection is checked first, so a bus that was never reached reports that instead of the
    // reply's error. `error` must not be null.
    bool Answered(const QDBusMessage& reply, QString* error)
    {
        if (!m_connection.isConnected()) {
            *error = QStringLiteral("no bus: ") + m_connection.lastError().message();
            return false;
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
            return false;
        }
        return true;
    }

    // Declared before m_connection, so it is initialised first, as the connection's constructor
    // needs it.
    const QString m_name;
    QDBusConnection m_connection;
};

// Out-of-range priorities are clamped into SCHED_RR's range instead of failing.
// pthread_setschedparam returns an error number rather than -1, hence the comparison with 0.
bool DirectRealtime(int priority)
{
    sched_param param {};
    param.sched_priority
        = std::clamp(priority, ::sched_get_priority_min(SCHED_RR), ::sched_get_priority_max(SCHED_RR));
    return ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0;
}

} // namespace

bool LimitRealtimeCpu(int64_t mostCpuUs)
{
    if (mostCpuUs <= 0)
        return false;
    rlimit limit {};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    // Only ever lowered (an ordinary process may not raise its hard limit).
    const rlim_t most = rlim_t(mostCpuUs);
    // Nothing to lower: for example, a hard limit of 200000 with a request of 200000 returns true
    // without calling setrlimit.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= most && limit.rlim_cur <= limit.rlim_max)
        return true;
    // With a hard limit of infinity and a request of 200000, both limits become 200000. The soft
    // limit always ends equal to the new hard limit.
    limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? most : std::min(limit.rlim_max, most);
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

RealtimeOutcome RequestRealtime(int priority, const RealtimeWays& ways)
{
    RealtimeOutcome outcome;
    if (ways.direct && ways.direct(priority)) {
        outcome.grant = RealtimeGrant::Direct;
        outcome.priority = priority;
        return outcome;
    }
    if (!ways.kit) {
        outcome.refusal = QStringLiteral("the system refused real-time and RealtimeKit cannot be asked");
        return outcome;
    }
    int mostPriority = 0;
    int64_t mostCpuUs = 0;
    QString error;
    if (!ways.kit->ReadLimits(mostPriority, mostCpuUs, &error)) {
        outcome.refusal = QStringLiteral("RealtimeKit cannot be reached: ") + error;
        return outcome;
    }
    // Asked 50 while RealtimeKit allows 20, the thread gets 20. If RealtimeKit allows 0, the
    // request is refused.
    const int granted = std::min(priority, mostPriority);
    if (granted < 1) {
        outcome.refusal = QStringLiteral("RealtimeKit grants no real-time priority");
        return outcome;
    }
    // RealtimeKit refuses a process that could keep a core forever.
    if (!ways.limitRealtimeCpu || !ways.limitRealtimeCpu(mostCpuUs)) {
        outcome.refusal = QStringLiteral("RLIMIT_RTTIME cannot be limited to %1 us").arg(mostCpuUs);
        return outcome;
    }
    // The limit must already be in place here, as RealtimeKit checks it before granting.
    if (!ways.kit->MakeThreadRealtime(ways.threadId, uint32_t(granted), &error)) {
        outcome.refusal = QStringLiteral("RealtimeKit refused: ") + error;
        return outcome;
    }
    outcome.grant = RealtimeGrant::RealtimeKit;
    outcome.priority = granted;
    return outcome;
}

std::unique_ptr<CRealtimeKitLink> MakeRealtimeKitLink(const QString& busAddress)
{
    return std::make_unique<CBusRealtimeKit>(busAddress);
}

RealtimeOutcome RequestRealtimeForCurrentThread(int priority)
{
    if (DirectRealtime(priority))
        return { RealtimeGrant::Direct, priority, {} };
    RealtimeWays ways;
    ways.limitRealtimeCpu = LimitRealtimeCpu;
    // This is the kernel's thread id, which is what the MakeThreadRealtime call sends, not a
    // pthread handle.
    ways.threadId = uint64_t(::syscall(SYS_gettid));
    // The bus is reached only while the application object exists (it runs the bus's thread).
    std::unique_ptr<CRealtimeKitLink> kit;
    if (QCoreApplication::instance())
        kit = MakeRealtimeKitLink();
    ways.kit = kit.get();
    return RequestRealtime(priority, ways);
}

} // namespace platform
