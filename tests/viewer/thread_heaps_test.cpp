// The sound thread's allocations (its sound server library makes some on every turn) take the
// lock of its heap; a heap shared with an ordinary thread kept that real-time thread waiting for
// 32-104 ms on a busy machine, while 64 items' decoding threads started. Every thread must keep a
// heap of its own however many the viewer runs (glibc shares heaps beyond eight a core unless
// told otherwise as the program loads).

#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// glibc places each heap of a thread's own at an address aligned to its most size (64 MB): two
// blocks from one such heap share the address above it.
constexpr uintptr_t kHeapAlignment = uintptr_t(64) << 20;

TEST(ThreadHeaps, NoTwoThreadsShareAHeapBeyondEightAProcessor)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps heaps of its own";
#else
    const int count = 8 * int(std::max(1u, std::thread::hardware_concurrency())) + 32;
    std::vector<uintptr_t> heaps(size_t(count), 0);
    // Every thread holds its block until all have one, so that none leaves its heap to another.
    std::barrier allAllocated(count + 1);
    std::barrier mayFree(count + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            void* block = std::malloc(100);
            heaps[size_t(i)] = reinterpret_cast<uintptr_t>(block) & ~(kHeapAlignment - 1);
            allAllocated.arrive_and_wait();
            mayFree.arrive_and_wait();
            std::free(block);
        });
    }
    allAllocated.arrive_and_wait();
    const std::set<uintptr_t> distinct(heaps.begin(), heaps.end());
    mayFree.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(int(distinct.size()), count) << count - int(distinct.size()) << " threads shared a heap";
#endif
}

} // namespace
