/*
 * Checks the slim reader/writer lock, first step by step in one thread and then with two writers
 * and two readers competing. Both tests end by checking that the lock word is back to null.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/kernel.h"

TEST(SrwLock, ReadersShareAndWritersExclude) {
    SRWLOCK lock = SRWLOCK_INIT;
    AcquireSRWLockShared(&lock);
    // The try calls return at once, so a single thread can probe a held lock without blocking
    // itself.
    EXPECT_TRUE(TryAcquireSRWLockShared(&lock));
    EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock));
    ReleaseSRWLockShared(&lock);
    ReleaseSRWLockShared(&lock);
    EXPECT_TRUE(TryAcquireSRWLockExclusive(&lock));
    EXPECT_FALSE(TryAcquireSRWLockShared(&lock));
    EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock));
    ReleaseSRWLockExclusive(&lock);
    EXPECT_EQ(lock.Ptr, nullptr);
}

TEST(SrwLock, MixedReadersAndWritersUnderContention) {
    SRWLOCK lock;
    InitializeSRWLock(&lock);
    long value = 0;
    // Atomic because both readers can hold the shared lock and write it at the same time.
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                AcquireSRWLockExclusive(&lock);
                // Two separate steps make value odd only inside the exclusive section, so a reader
                // that sees an odd number got in beside a writer.
                ++value;
                ++value;
                ReleaseSRWLockExclusive(&lock);
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                AcquireSRWLockShared(&lock);
                if (value % 2) torn = true;
                ReleaseSRWLockShared(&lock);
            }
        });
    for (auto& t : threads) t.join();
    // 2 writers times 20000 rounds times 2 steps gives 80000. A lost update would leave less.
    EXPECT_EQ(value, 80000);
    EXPECT_FALSE(torn.load());
    EXPECT_EQ(lock.Ptr, nullptr);
}
