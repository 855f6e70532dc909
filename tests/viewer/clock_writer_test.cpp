// The playback time in the shared block (offset 5160) is written by a thread of its own: it
// moves on while the viewer's window thread is held by drawing or decoding, and a pause or a seek
// still leaves its time there before the editor sees the command taken.
#include "platform/shared_flag.h"
#include "tests/viewer/editor_side.h"
#include "tests/viewer/show_project.h"
#include "viewer/lux_viewer.h"
#include "viewer/shared_play_clock.h"
#include "viewer/viewer_channel.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

using platform::LoadSharedFlag;
using platform::StoreSharedFlag;
using namespace std::chrono_literals;

namespace {

// The block's time read every 2 ms on a thread of its own, as the editor's clock reads it: the
// longest it stood still and how far it moved.
class CTimeWatch {
public:
    explicit CTimeWatch(PmParamBlock& block)
        : m_thread([this, &block](std::stop_token stop) {
            // The span is taken around the readings, so it is never shorter than the time the
            // readings saw go by, however the system holds this thread back between them.
            const auto from = std::chrono::steady_clock::now();
            int32_t last = LoadSharedFlag(block.playTime);
            auto changed = from;
            m_first = last;
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(2ms);
                const int32_t time = LoadSharedFlag(block.playTime);
                const auto now = std::chrono::steady_clock::now();
                if (time != last) {
                    last = time;
                    changed = now;
                }
                m_longestStillMs = std::max<int64_t>(m_longestStillMs,
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - changed).count());
                m_last = last;
                m_watchedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - from)
                                  .count();
            }
        })
    {
    }

    // Ends the watch; then the figures stand.
    void Stop()
    {
        m_thread.request_stop();
        m_thread.join();
    }
    int32_t Moved() const { return m_last - m_first; }
    // From before the first reading to after the last.
    int64_t WatchedMs() const { return m_watchedMs; }
    int64_t LongestStillMs() const { return m_longestStillMs; }

private:
    std::atomic<int32_t> m_first { 0 };
    std::atomic<int32_t> m_last { 0 };
    std::atomic<int64_t> m_longestStillMs { 0 };
    std::atomic<int64_t> m_watchedMs { 0 };
    std::jthread m_thread;
};

// The window thread's events for a while, as its loop runs them.
void RunEvents(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// An owner whose clock runs from its own lock, as the viewer's does.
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
        return clock.Apply([](CPlayClock& c) { return c.Advance(CPlayClock::Clock::now()); });
    }

    CSharedPlayClock clock;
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
    RunEvents(200ms);
    CTimeWatch watch(*block);
    std::this_thread::sleep_for(1000ms);
    watch.Stop();
    RunEvents(50ms);
    // The watch's own span, which may start late on a loaded machine: all of it inside the hold.
    const int32_t held = int32_t(watch.WatchedMs() / 10);
    ASSERT_GE(held, 40) << "the watch hardly ran";
    // It moved with the wall clock, and never stood still for long: within what a loaded machine
    // may hold any thread back (a quarter to half a second at times), far from the whole second
    // of a time written only by the held thread.
    EXPECT_GE(watch.Moved(), held - 50);
    EXPECT_LE(watch.Moved(), held + 2);
    EXPECT_LT(watch.LongestStillMs(), 500);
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
