#include "core/SharedLock.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <vector>

#include "machine/MachineRoot.h"

#include "core/SharedSegment.h"

using namespace win32;

TEST(SharedLock, ExcludesThreadsOfOneProcess) {
    std::atomic<uint32_t> word{0};
    SharedLock lock(&word);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.lock();
                ++counter;
                lock.unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(word.load(), 0u);
}

TEST(SharedLock, LockLeftByDeadProcessIsTakenOver) {
    SharedSegment* seg = SharedSegment::Open("locktest", 4096, 1);
    ASSERT_NE(seg, nullptr);
    pid_t child = fork();
    if (child == 0) {
        SharedLock(&seg->Header()->lock).lock();
        _exit(0); // dies holding the lock
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_NE(seg->Header()->lock.load(), 0u);
    SharedLock lock(&seg->Header()->lock);
    lock.lock();
    lock.unlock();
    EXPECT_EQ(seg->Header()->lock.load(), 0u);
}

TEST(SharedSegment, SecondOpenSeesFirstWritesAndOtherLayoutsStayApart) {
    SharedSegment* a = SharedSegment::Open("segtest", 8192, 3);
    ASSERT_NE(a, nullptr);
    a->Base()[100] = std::byte{42};
    pid_t child = fork();
    if (child == 0) {
        SharedSegment* b = SharedSegment::Open("segtest", 8192, 3);
        _exit(b && b->Base()[100] == std::byte{42} ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SharedSegment* newer = SharedSegment::Open("segtest", 16384, 4);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->Base()[100], std::byte{0});
    EXPECT_EQ(SharedSegment::Open("segtest", 4096, 3), nullptr);
}

TEST(SharedSegment, DamagedFileNobodyHoldsIsMadeAnew) {
    const auto file = valtor::machine::Folder("kobj") / "segplanted.v1";
    for (const std::string& planted : {std::string(100, 'x'), std::string(8192, '\x7f'), std::string(9000, '\0')}) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << planted;
        }
        pid_t child = fork();
        if (child == 0) {
            SharedSegment* s = SharedSegment::Open("segplanted", 8192, 1);
            const bool fresh = s && s->Header()->magic == kSegmentMagic && s->Header()->size == 8192 &&
                               s->Base()[100] == std::byte{0} && s->Base()[8191] == std::byte{0};
            _exit(fresh ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << planted.size();
        EXPECT_EQ(std::filesystem::file_size(file), 8192u);
    }
}
