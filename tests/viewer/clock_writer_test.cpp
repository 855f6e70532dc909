// The playback time in the shared block (offset 5160) is written by a thread of its own: it
// moves on while the viewer's window thread is held by drawing or decoding, and a pause or a seek
// still leaves its time there before the editor sees the command taken.
#include "platform/shared_flag.h"
#include "platform/thread_cpu.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"
#include "viewer/lux_viewer.h"
#include "viewer/shared_play_clock.h"
#include "viewer/viewer_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <sched.h>
#include <thread>

using platform::LoadSharedFlag;
using platform::StoreSharedFlag;
using namespace std::chrono_literals;

namespace {

// The clock writer's time stands still for at most this long (it moves every hundredth of a
// second and is written every 5 ms): a few turns lost at the most, as a real-time thread may
// lose them on a loaded machine, never hundreds of milliseconds.
constexpr int64_t kLongestStillMs = 40;
// A pause between two readings of the watch longer than this is a time the watch's processor was
// taken from both the watch and the writer.
constexpr int64_t kWatchHeldMs = 10;

using SteadyTime = std::chrono::steady_clock::time_point;

int64_t MsBetween(SteadyTime from, SteadyTime to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// How long the thread has waited for a processor while it could run (its run delay), in ms; -1
// when the system does not say.
double WaitedForAProcessorMs(pid_t thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() >= 2 ? double(fields[1].toLongLong()) / 1e6 : -1.0;
}

// The block's time read every 2 ms, as the editor's clock reads it, by a thread of its own at a
// real-time priority above the writer's, on one processor with the writer. Each reading is taken
// between two readings of the steady clock, and the figures are bounds that hold however the
// system holds the watch back: how long the time certainly stood still, and how far it moved
// between the first and the last reading against the least and the most time that passed between
// them. What the writer cannot help is counted apart (MachineMs) and not held against it: a time
// the watch itself did not run (its readings far apart), when the processor was taken from both
// (as a virtual machine's host takes it now and then for a tenth of a second), and a time the
// writer was ready to run but waited for the processor (another program's real-time thread on
// it). What is left is a time the writer did not run by itself, waiting for something.
class CTimeWatch {
public:
    CTimeWatch(PmParamBlock& block, pid_t writer)
        : m_thread([this, &block, writer](std::stop_token stop) {
            cpu_set_t processor;
            CPU_ZERO(&processor);
            CPU_SET(::sched_getcpu(), &processor);
            m_ready = ::sched_setaffinity(0, sizeof processor, &processor) == 0
                && ::sched_setaffinity(writer, sizeof processor, &processor) == 0
                && platform::RaiseCurrentThreadToRealTime(CViewerChannel::kTimeWriterPriority + 1)
                && WaitedForAProcessorMs(writer) >= 0;
            const auto read = [&block, writer](SteadyTime& before, SteadyTime& after, double& waitedMs) {
                before = std::chrono::steady_clock::now();
                const int32_t time = LoadSharedFlag(block.playTime);
                after = std::chrono::steady_clock::now();
                waitedMs = WaitedForAProcessorMs(writer);
                return time;
            };
            SteadyTime firstBefore;
            SteadyTime firstAfter;
            double waitedMs = 0;
            const int32_t first = read(firstBefore, firstAfter, waitedMs);
            m_watching = true;
            int32_t last = first;
            // The time last seen change was in the block by then; the machine's time from then on.
            SteadyTime changedBy = firstAfter;
            double machineSinceChangeMs = 0;
            double machineTotalMs = 0;
            double longestStillMs = 0;
            SteadyTime before = firstBefore;
            SteadyTime after = firstAfter;
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(2ms);
                const SteadyTime previousAfter = after;
                const double previousWaitedMs = waitedMs;
                const int32_t time = read(before, after, waitedMs);
                double machineMs = std::max(0.0, waitedMs - previousWaitedMs);
                if (const int64_t pauseMs = MsBetween(previousAfter, after); pauseMs > kWatchHeldMs) {
                    machineMs = std::max(machineMs, double(pauseMs));
                }
                machineSinceChangeMs += machineMs;
                machineTotalMs += machineMs;
                if (time != last) {
                    last = time;
                    changedBy = after;
                    machineSinceChangeMs = 0;
                } else {
                    longestStillMs = std::max(
                        longestStillMs, double(MsBetween(changedBy, before)) - machineSinceChangeMs);
                }
            }
            m_moved = last - first;
            m_leastSpanMs = MsBetween(firstAfter, before);
            m_mostSpanMs = MsBetween(firstBefore, after);
            m_machineMs = int64_t(std::ceil(machineTotalMs));
            m_longestStillMs = int64_t(std::ceil(longestStillMs));
        })
    {
        // A thread of a loaded machine may take a while to run first: the watch is under way
        // before the test holds anything.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!m_watching && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }

    // Ends the watch; then the figures stand.
    void Stop()
    {
        m_thread.request_stop();
        m_thread.join();
    }
    // Whether the watch ran on the writer's processor at a priority above it, seeing how long the
    // writer waited for it.
    bool Ready() const { return m_ready; }
    // Hundredths of a second from the first reading to the last.
    int32_t Moved() const { return m_moved; }
    // The least and the most time between the first reading and the last.
    int64_t LeastSpanMs() const { return m_leastSpanMs; }
    int64_t MostSpanMs() const { return m_mostSpanMs; }
    // How long the machine kept the writer from running, at the most, in all.
    int64_t MachineMs() const { return m_machineMs; }
    int64_t LongestStillMs() const { return m_longestStillMs; }

private:
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_watching { false };
    int32_t m_moved = 0;
    int64_t m_leastSpanMs = 0;
    int64_t m_mostSpanMs = 0;
    int64_t m_machineMs = 0;
    int64_t m_longestStillMs = 0;
    std::jthread m_thread;
};

// The watched time went with the wall clock all along, within what a real-time writer allows.
void ExpectTheTimeMovedWithTheWallClock(const CTimeWatch& watch)
{
    ASSERT_TRUE(watch.Ready());
    ASSERT_GE(watch.LeastSpanMs() - watch.MachineMs(), 400) << "the watch hardly ran";
    EXPECT_LE(watch.LongestStillMs(), kLongestStillMs)
        << "the machine kept the writer from running for " << watch.MachineMs() << " ms in all";
    EXPECT_GE(int64_t(watch.Moved()) * 10, watch.LeastSpanMs() - watch.MachineMs() - kLongestStillMs)
        << "between " << watch.LeastSpanMs() << " and " << watch.MostSpanMs() << " ms, the machine's "
        << watch.MachineMs() << " ms";
    EXPECT_LE(int64_t(watch.Moved()) * 10, watch.MostSpanMs() + 20)
        << "between " << watch.LeastSpanMs() << " and " << watch.MostSpanMs() << " ms";
}

// The thread of the name, once it runs at a real-time priority; waits for that (with a deadline,
// running the window thread's events meanwhile). Nothing when the system did not make it a
// real-time thread, whose bounds the tests check.
std::optional<pid_t> RealTimeThread(const char* name)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (;;) {
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == QByteArray(name)) {
                const int policy = ::sched_getscheduler(pid_t(task.toInt()));
                if (policy == SCHED_RR || policy == SCHED_FIFO)
                    return pid_t(task.toInt());
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
}

constexpr const char* kNotRealTime
    = "the system gave the time writer no real-time priority, whose bounds this checks";

// The window thread's events for a while, as its loop runs them.
void RunEvents(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// An owner whose clock runs from its own lock, as the viewer's does. A pass may be held inside
// its change of the clock, as the system may hold the window thread anywhere.
class CClockOwner final : public CViewerChannelOwner {
public:
    void LoadProject(const QString&, const QString&) override { }
    void ReloadTimes() override { }
    void Play() override
    {
        clock.Apply([](CPlayClock& c) { c.Play(CPlayClock::Clock::now()); });
    }
    void Pause() override
    {
        clock.Apply([](CPlayClock& c) { c.Pause(CPlayClock::Clock::now()); });
    }
    void Seek(int32_t time) override
    {
        clock.Apply([time](CPlayClock& c) { c.Seek(time); });
    }
    void SetGuide(bool) override { }
    void SetLoop(bool) override { }
    void SetScreen(bool, int32_t) override { }
    void Quit() override { }
    void FaceData(int32_t, int32_t) override { }
    bool GetFaceCorners(int32_t, FaceCorners&) override { return false; }
    void SetFaceCorners(int32_t, const FaceCorners&) override { }
    QRect WindowRect() const override { return {}; }
    int32_t PlaybackTime() override
    {
        return clock.Apply([this](CPlayClock& c) {
            std::this_thread::sleep_for(heldInsideTheChange);
            return c.Advance(CPlayClock::Clock::now());
        });
    }

    CSharedPlayClock clock;
    std::chrono::milliseconds heldInsideTheChange { 0 };
};

} // namespace

// The viewer playing while its window thread is held for a second (as a long frame or a stalled
// decode holds it): the editor sees the time move all along, with the wall clock.
TEST(ClockWriter, TheBlockTimeMovesWhileTheWindowThreadIsHeld)
{
    CTempFolder temp;
    CShowProject project(temp, 6000);
    ASSERT_TRUE(project.SetTimes(6000, 0, 6000));
    auto block = std::make_unique<PmParamBlock>();
    ViewerOptions options;
    options.headless = true;
    options.rect = QRect(0, 0, 64, 48);
    CLuxViewer viewer(options, *block);
    viewer.Start(nullptr);
    viewer.LoadProject(project.ProjectXmlPath(), project.WorkFolder());
    viewer.Play();
    const std::optional<pid_t> writer = RealTimeThread(CViewerChannel::kTimeWriterName);
    if (!writer)
        GTEST_SKIP() << kNotRealTime;
    CTimeWatch watch(*block, *writer);
    std::this_thread::sleep_for(1000ms);
    watch.Stop();
    RunEvents(50ms);
    ExpectTheTimeMovedWithTheWallClock(watch);
}

// The window thread held back in the midst of its pass, inside its change of the clock (as the
// system may hold an ordinary thread anywhere on a loaded machine): the time writer, which
// shares no lock with it, neither waits for it nor stops.
TEST(ClockWriter, TheBlockTimeMovesWhileTheWindowThreadIsHeldInsideAChangeOfTheClock)
{
    auto block = std::make_unique<PmParamBlock>();
    CClockOwner owner;
    owner.clock.Apply([](CPlayClock& c) {
        c.SetRange(0, 360000);
        c.Play(CPlayClock::Clock::now());
    });
    CViewerChannel channel(*block, owner);
    channel.StartTimeWriter([&owner] { return owner.clock.TimeAt(CPlayClock::Clock::now()); }, 5ms);
    const std::optional<pid_t> writer = RealTimeThread(CViewerChannel::kTimeWriterName);
    if (!writer)
        GTEST_SKIP() << kNotRealTime;
    CTimeWatch watch(*block, *writer);
    owner.heldInsideTheChange = 1000ms;
    ASSERT_TRUE(channel.Poll());
    watch.Stop();
    ExpectTheTimeMovedWithTheWallClock(watch);
}

// While a thread writes the running time without pause (each reading taking a while, as a
// thread the system holds back takes it), every pause and seek taken by a pass leaves exactly its
// own time in the block by the time the pass clears the command's flag, and it stays: the writer
// never puts back a time it read before the command.
TEST(ClockWriter, APauseOrASeekLeavesItsTimeBeforeItsFlagIsCleared)
{
    auto block = std::make_unique<PmParamBlock>();
    CClockOwner owner;
    owner.clock.Apply([](CPlayClock& c) { c.SetRange(0, 360000); });
    CViewerChannel channel(*block, owner);
    channel.StartTimeWriter(
        [&owner] {
            const int32_t time = owner.clock.TimeAt(CPlayClock::Clock::now());
            std::this_thread::sleep_for(300us);
            return time;
        },
        // Turns as often as a reading takes: the writer is inside its reading half the time,
        // and still leaves the window thread its turn at the time's lock on a loaded machine
        // (a writer without pause, at real-time priority, can keep that lock for seconds).
        300us);
    std::mt19937 random(7);
    // At least a second and a half and a hundred rounds, however slow the machine.
    const auto start = std::chrono::steady_clock::now();
    const auto enough = [&](int rounds) {
        const auto now = std::chrono::steady_clock::now();
        return (now - start > 1500ms && rounds >= 100) || now - start > 30s;
    };
    int rounds = 0;
    while (!enough(rounds)) {
        ++rounds;
        block->commandKind = kPmCommandPlay;
        StoreSharedFlag(block->commandFlag, 1);
        ASSERT_TRUE(channel.Poll());
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        const bool seek = random() % 2;
        const int32_t target = int32_t(random() % 100000);
        block->commandKind = seek ? kPmCommandSeek : kPmCommandPause;
        ASSERT_TRUE(WritePmText(block->commandCells[0], QString::number(target)));
        StoreSharedFlag(block->commandFlag, 1);
        ASSERT_TRUE(channel.Poll());
        ASSERT_EQ(LoadSharedFlag(block->commandFlag), 0);
        const int32_t stood = owner.clock.Snapshot().Time();
        if (seek) {
            ASSERT_EQ(stood, target);
        }
        // Read as the editor reads it after seeing the flag cleared, and while the writer has
        // its next turns: the same time each.
        const auto watchUntil = std::chrono::steady_clock::now() + 2ms;
        while (std::chrono::steady_clock::now() < watchUntil)
            ASSERT_EQ(LoadSharedFlag(block->playTime), stood) << "round " << rounds;
    }
    EXPECT_GE(rounds, 100);
}
