/*
 * Checks the local and process heap calls for zero filling, resizing, reported sizes and refusal
 * of pointers or heaps they do not own. A resize may move the block, so the tests carry on with
 * the returned pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "win32/errors.h"
#include "win32/kernel.h"

TEST(Memory, LocalAllocZeroesOnRequestAndFreeReturnsNull) {
    auto* p = static_cast<uint8_t*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(LocalSize(p), 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(LocalLock(p), p);
    p = static_cast<uint8_t*>(LocalReAlloc(p, 128, LMEM_ZEROINIT));
    ASSERT_NE(p, nullptr);
    // Byte 127 lies in the part added by growing from 64 to 128, so the new tail is zeroed too.
    EXPECT_EQ(p[127], 0);
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(Memory, ForeignPointersAreRefusedNotFreed) {
    alignas(16) char notOurs[64] = {};
    SetLastError(0);
    // LocalFree hands the pointer back on failure and returns null on success. The address is
    // 16-byte aligned, so alignment alone does not give it away.
    EXPECT_EQ(LocalFree(notOurs + 16), notOurs + 16);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, notOurs + 16));
}

TEST(Memory, ProcessHeapAllocatesResizesAndFrees) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9], 0);
    std::strcpy(p, "abc");
    p = static_cast<char*>(HeapReAlloc(heap, 0, p, 1000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(HeapSize(heap, 0, p), 1000u);
    SetLastError(0);
    // The result is not assigned to p, because a failed resize leaves the old block allocated and
    // it is freed below.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 2000), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, p));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(0x1234), 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}
