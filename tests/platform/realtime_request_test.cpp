// Real-time scheduling for the threads that keep time: the system first, RealtimeKit when the
// system refuses (as it does to an ordinary desktop user), and nothing when neither grants it.
// RealtimeKit cannot be expected on the test machine: its answers are stood in for, once by a
// fake link (the order of the steps and every refusal), once by a fake service on a bus of the
// test's own (what goes over the bus, asked from a thread that is not the application's).

#include "platform/realtime_request.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::RealtimeGrant;

// RealtimeKit stood in for: its limits, its answer, and what it was asked, in order.
class CFakeKit : public platform::CRealtimeKitLink {
public:
    bool reachable = true;
    bool grants = true;
    int mostPriority = 20;
    int64_t mostCpuUs = 200'000;
    QStringList steps;
    uint64_t threadId = 0;
    uint32_t priority = 0;

    bool ReadLimits(int& most, int64_t& cpu, QString* error) override
    {
        steps << QStringLiteral("limits");
        if (!reachable) {
            *error = QStringLiteral("no bus");
            return false;
        }
        most = mostPriority;
        cpu = mostCpuUs;
        return true;
    }
    bool MakeThreadRealtime(uint64_t thread, uint32_t asked, QString* error) override
    {
        steps << QStringLiteral("make");
        threadId = thread;
        priority = asked;
        if (!grants)
            *error = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
        return grants;
    }
};

TEST(RealtimeRequest, AsksTheSystemThenRealtimeKitAndSaysWhichGranted)
{
    struct Case {
        const char* name;
        bool direct;
        bool kit; // a way to RealtimeKit at all
        bool reachable;
        int mostPriority;
        bool limitable;
        bool grants;
        RealtimeGrant grant;
        int priority;
        QStringList steps; // of the kit and of the limit, in order
    } const cases[] = {
        { "the system grants it", true, true, true, 20, true, true, RealtimeGrant::Direct, 5, {} },
        { "RealtimeKit grants it, the limit set first", false, true, true, 20, true, true,
            RealtimeGrant::RealtimeKit, 5, { "limits", "limit 200000", "make" } },
        { "RealtimeKit's highest priority is below the one asked", false, true, true, 3, true, true,
            RealtimeGrant::RealtimeKit, 3, { "limits", "limit 200000", "make" } },
        { "no way to RealtimeKit", false, false, true, 20, true, true, RealtimeGrant::None, 0, {} },
        { "RealtimeKit cannot be reached", false, true, false, 20, true, true, RealtimeGrant::None, 0,
            { "limits" } },
        { "RealtimeKit grants no real-time priority", false, true, true, 0, true, true, RealtimeGrant::None,
            0, { "limits" } },
        { "the CPU limit cannot be set", false, true, true, 20, false, true, RealtimeGrant::None, 0,
            { "limits", "limit 200000" } },
        { "RealtimeKit refuses", false, true, true, 20, true, false, RealtimeGrant::None, 0,
            { "limits", "limit 200000", "make" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeKit kit;
        kit.reachable = c.reachable;
        kit.grants = c.grants;
        kit.mostPriority = c.mostPriority;
        int directAsked = 0;
        platform::RealtimeWays ways;
        ways.direct = [&](int priority) {
            directAsked = priority;
            return c.direct;
        };
        ways.kit = c.kit ? &kit : nullptr;
        ways.limitRealtimeCpu = [&](int64_t us) {
            kit.steps << QStringLiteral("limit %1").arg(us);
            return c.limitable;
        };
        ways.threadId = 4242;
        const platform::RealtimeOutcome outcome = platform::RequestRealtime(5, ways);
        EXPECT_EQ(directAsked, 5);
        EXPECT_EQ(outcome.grant, c.grant);
        EXPECT_EQ(outcome.priority, c.priority);
        EXPECT_EQ(kit.steps, c.steps);
        if (c.grant == RealtimeGrant::RealtimeKit) {
            EXPECT_EQ(kit.threadId, 4242u);
            EXPECT_EQ(kit.priority, uint32_t(c.priority));
        }
        EXPECT_EQ(outcome.refusal.isEmpty(), c.grant != RealtimeGrant::None);
    }
}

// The process's RLIMIT_RTTIME is only ever lowered to what RealtimeKit insists on; in a child, so
// that the test's own process keeps its limits.
TEST(RealtimeRequest, TheRealtimeCpuLimitIsLoweredNeverRaised)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit { RLIM_INFINITY, RLIM_INFINITY };
        setrlimit(RLIMIT_RTTIME, &limit);
        bool fine = platform::LimitRealtimeCpu(200'000);
        getrlimit(RLIMIT_RTTIME, &limit);
        fine = fine && limit.rlim_max == 200'000 && limit.rlim_cur == 200'000;
        // Lower already: kept.
        fine = fine && platform::LimitRealtimeCpu(500'000);
        getrlimit(RLIMIT_RTTIME, &limit);
        fine = fine && limit.rlim_max == 200'000;
        fine = fine && !platform::LimitRealtimeCpu(0);
        _exit(fine ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

// RealtimeKit's interface as the service offers it, on the test's own bus.
class CFakeRealtimeKitService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ MaxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ RTTimeUSecMax)
public:
    int MaxRealtimePriority() const { return 7; }
    qlonglong RTTimeUSecMax() const { return 123'000; }
    std::atomic<qulonglong> threadId { 0 };
    std::atomic<uint> priority { 0 };
public slots:
    void MakeThreadRealtime(qulonglong thread, uint asked)
    {
        threadId = thread;
        priority = asked;
    }
};

namespace {

// What goes over the bus: the limits read as RealtimeKit's properties, and the thread's id and
// priority as its call's arguments, asked from a thread of its own (as the sound thread asks)
// while the application's thread serves the bus.
TEST(RealtimeRequest, RealtimeKitIsAskedOverTheBus)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
    ASSERT_TRUE(daemon.waitForStarted(10'000)) << "dbus-daemon did not start";
    QString address;
    const QDeadlineTimer started(10'000);
    while (address.isEmpty() && !started.hasExpired()) {
        daemon.waitForReadyRead(100);
        address = QString::fromLocal8Bit(daemon.readAllStandardOutput()).trimmed().section(u'\n', 0, 0);
    }
    ASSERT_FALSE(address.isEmpty()) << "the bus gave no address";
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-realtime-kit"));
        ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
        CFakeRealtimeKitService service;
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &service,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));

        std::atomic<bool> done { false };
        platform::RealtimeOutcome outcome;
        uint64_t threadId = 0;
        int64_t limitAsked = 0;
        std::thread asker([&] {
            const std::unique_ptr<platform::CRealtimeKitLink> kit = platform::MakeRealtimeKitLink(address);
            platform::RealtimeWays ways;
            ways.direct = [](int) { return false; };
            ways.kit = kit.get();
            ways.limitRealtimeCpu = [&](int64_t us) {
                limitAsked = us;
                return true;
            };
            threadId = uint64_t(syscall(SYS_gettid));
            ways.threadId = threadId;
            outcome = platform::RequestRealtime(9, ways);
            done = true;
        });
        const QDeadlineTimer deadline(20'000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        asker.join();
        EXPECT_EQ(outcome.grant, RealtimeGrant::RealtimeKit) << outcome.refusal.toStdString();
        EXPECT_EQ(outcome.priority, 7);
        EXPECT_EQ(limitAsked, 123'000);
        EXPECT_EQ(service.threadId.load(), threadId);
        EXPECT_EQ(service.priority.load(), 7u);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-realtime-kit"));
    }
    daemon.terminate();
    if (!daemon.waitForFinished(5'000)) {
        daemon.kill();
        daemon.waitForFinished(5'000);
    }
}

// No bus at the address: refused at once, with the cause.
TEST(RealtimeRequest, NoBusIsRefusedWithItsCause)
{
    const std::unique_ptr<platform::CRealtimeKitLink> kit
        = platform::MakeRealtimeKitLink(QStringLiteral("unix:path=/nonexistent/kaleidra-no-bus"));
    platform::RealtimeWays ways;
    ways.kit = kit.get();
    ways.limitRealtimeCpu = [](int64_t) { return true; };
    const platform::RealtimeOutcome outcome = platform::RequestRealtime(5, ways);
    EXPECT_EQ(outcome.grant, RealtimeGrant::None);
    EXPECT_TRUE(outcome.refusal.contains(QStringLiteral("RealtimeKit cannot be reached")))
        << outcome.refusal.toStdString();
}

} // namespace

#include "realtime_request_test.moc"
