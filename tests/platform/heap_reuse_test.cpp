// The heap keeps what an action frees for the next one instead of handing it back to the system.
#include "platform/heap_reuse.h"

#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <vector>

namespace {

// The bytes the heap of this thread's arena holds from the system.
size_t HeapBytes()
{
    return ::mallinfo2().arena;
}

TEST(HeapReuse, WhatALargeActionFreedStaysForTheNext)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#endif
    ASSERT_TRUE(platform::KeepFreedHeapForReuse());
    // An action's records: many blocks of a kilobyte, and a large list of them.
    constexpr size_t kBlocks = 24 * 1024;
    constexpr size_t kBlockBytes = 1024;
    std::vector<void*> blocks(kBlocks);
    for (void*& block : blocks) {
        block = ::malloc(kBlockBytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlockBytes);
    }
    constexpr size_t kListBytes = size_t(16) << 20; // below the size that gets a mapping of its own
    void* list = ::malloc(kListBytes);
    ASSERT_NE(list, nullptr);
    std::memset(list, 1, kListBytes);
    const size_t held = HeapBytes();
    ASSERT_GE(held, kBlocks * kBlockBytes + kListBytes);
    ::free(list);
    for (void*& block : blocks)
        ::free(block);
    EXPECT_GE(HeapBytes(), held - (size_t(1) << 20)) << "the freed memory went back to the system";
}

} // namespace
