#include "platform/thread_cpu.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

namespace {

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

// The CPU of the threads of one name: a named thread that works, and a thread it starts (which
// takes its name), count; a thread of another name does not.
TEST(ThreadCpu, CountsTheWorkOfTheThreadsOfOneName)
{
    std::atomic<bool> measured { false };
    std::atomic<int> working { 0 };
    const auto work = [&](double ms) {
        const double start = ThreadCpuMs();
        volatile double sink = 0;
        while (ThreadCpuMs() - start < ms)
            sink = sink + 1;
        ++working;
        while (!measured)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread named([&] {
        platform::NameCurrentThread("kal-test-worker-long-name");
        std::thread child([&] { work(100); });
        work(100);
        child.join();
    });
    std::thread other([&] {
        platform::NameCurrentThread("kal-other");
        work(300);
    });
    while (working < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The name is kept to its first 15 bytes, as the system keeps it.
    const double counted = platform::NamedThreadsCpuMs("kal-test-worker-long-name");
    EXPECT_GE(counted, 180.0);
    EXPECT_LT(counted, 300.0);
    EXPECT_EQ(platform::NamedThreadsCpuMs("kal-nobody"), 0.0);
    measured = true;
    named.join();
    other.join();
}
