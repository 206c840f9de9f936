/*
 * Checks VirtualAlloc and VirtualFree: reserving, committing, decommitting and releasing, the
 * rounding of addresses and sizes, and the errors of refused calls. Page access is observed from
 * outside by copying a byte through a pipe, so an inaccessible page gives an answer instead of a
 * crash. Most tests reserve a region, act on some of its pages, probe those and their neighbours,
 * and release the region at its base.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/errors.h"
#include "win32/memory.h"

namespace {

// Protection and commitment work in pages, while reservations start at multiples of the larger
// granularity.
constexpr SIZE_T kPage = 4096;
constexpr SIZE_T kGranularity = 65536;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// What the program may do with the byte at p: "rw", "r-" or "--". The
// system copies through a pipe and answers EFAULT where access is missing,
// so a probe needs no fault handler (and works under an emulator too). A
// write probe puts back the byte that was there.
std::string Access(void* p) {
    int pipeFds[2];
    // "?" equals none of the expected answers, so a probe that could not run fails its check.
    if (pipe(pipeFds) != 0) return "?";
    std::string access = "--";
    // Writing to the pipe makes the system read from p, which proves read access and leaves the
    // byte in the pipe.
    if (write(pipeFds[1], p, 1) == 1) {
        access[0] = 'r';
        // Reading the pipe makes the system store that same byte at p. If p is read-only this
        // fails and the byte is dropped when the pipe closes.
        if (read(pipeFds[0], p, 1) == 1) access[1] = 'w';
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    return access;
}

// A free range of the given size, found by reserving and releasing it.
uintptr_t FreeRange(SIZE_T size) {
    // The address is only known to have been free at that moment; nothing holds it once the region
    // is released.
    void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    return Address(p);
}

} // namespace

TEST(VirtualMemory, ReservedPagesAreInaccessibleUntilCommittedAndCommittedOnesReadZero) {
    // One byte over three pages rounds up to a fourth, so the page at base + 3 * kPage belongs to
    // the region.
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * kPage + 1, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Address(base) % kGranularity, 0u);
    EXPECT_EQ(Access(base), "--");
    EXPECT_EQ(Access(base + 3 * kPage), "--");

    // A commit covers every page holding a byte of the range and answers the
    // first page's address.
    EXPECT_EQ(VirtualAlloc(base + kPage + 100, kPage, MEM_COMMIT, PAGE_READWRITE), base + kPage);
    // The range began at offset 4196 and ended before 8292. Page 2 starts at 8192, so pages 1 and
    // 2 are committed while 0 and 3 stay reserved.
    EXPECT_EQ(Access(base), "--");
    EXPECT_EQ(Access(base + kPage), "rw");
    EXPECT_EQ(Access(base + 2 * kPage), "rw");
    EXPECT_EQ(Access(base + 3 * kPage), "--");
    for (SIZE_T i = kPage; i < 3 * kPage; ++i) ASSERT_EQ(base[i], 0) << i;
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, RecommitKeepsContentsAndDecommitDropsThem) {
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Access(base + 3 * kPage), "rw") << "reserve and commit at once commit the whole region";
    // A mark other than zero tells kept contents from freshly committed pages.
    std::memset(base, 0xAB, 4 * kPage);
    // Committing pages that are already committed succeeds and must not clear them.
    ASSERT_EQ(VirtualAlloc(base, 4 * kPage, MEM_COMMIT, PAGE_READWRITE), base);
    EXPECT_EQ(base[0], 0xAB);

    // Only page 1 goes; its neighbours are checked to have kept their access and contents.
    ASSERT_TRUE(VirtualFree(base + kPage, kPage, MEM_DECOMMIT));
    EXPECT_EQ(Access(base + kPage), "--");
    EXPECT_EQ(Access(base), "rw");
    EXPECT_EQ(base[2 * kPage], 0xAB);
    EXPECT_TRUE(VirtualFree(base + kPage, kPage, MEM_DECOMMIT)) << "decommitting decommitted pages is no error";
    ASSERT_EQ(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), base + kPage);
    // Zero and no longer 0xAB: the decommit discarded the contents and the new commit starts
    // clean.
    EXPECT_EQ(base[kPage], 0);

    // Size 0 at the base decommits the whole region.
    ASSERT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
    EXPECT_EQ(Access(base), "--");
    EXPECT_EQ(Access(base + 3 * kPage), "--");
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, CommitSetsTheAskedProtection) {
    // The expected access is what the probe can see. It does not test execution, so
    // PAGE_EXECUTE_READ shows as "r-".
    struct Case {
        DWORD protect;
        const char* access;
    } cases[] = {{PAGE_NOACCESS, "--"},
                 {PAGE_READONLY, "r-"},
                 {PAGE_READWRITE, "rw"},
                 {PAGE_EXECUTE_READ, "r-"},
                 {PAGE_EXECUTE_READWRITE, "rw"}};
    for (const Case& c : cases) {
        // Without an address, a commit alone reserves the region as well, which is why it can be
        // released below.
        void* p = VirtualAlloc(nullptr, kPage, MEM_COMMIT, c.protect);
        ASSERT_NE(p, nullptr) << c.protect;
        EXPECT_EQ(Access(p), c.access) << c.protect;
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    }
}

TEST(VirtualMemory, AReservationAtAnAddressStartsAtItsGranuleAndNeverOverlapsAnother) {
    // Another thread may map into the free range before it is reserved again:
    // a few tries.
    uintptr_t free = 0;
    void* p = nullptr;
    for (int i = 0; i < 8 && !p; ++i) {
        // Four granules leave room for a reservation in the second one with free space on either
        // side.
        free = FreeRange(4 * kGranularity);
        p = VirtualAlloc(reinterpret_cast<void*>(free + kGranularity + 0x1234), kPage, MEM_RESERVE | MEM_COMMIT,
                         PAGE_READWRITE);
    }
    // The request at free + 0x10000 + 0x1234 is rounded down to its granule, free + 0x10000.
    ASSERT_EQ(Address(p), free + kGranularity);
    EXPECT_EQ(Access(p), "rw");

    SetLastError(0);
    // Two granules from free reach up to free + 0x20000 and so run into the region at free +
    // 0x10000. The whole request is refused, though its first granule is free.
    EXPECT_EQ(VirtualAlloc(reinterpret_cast<void*>(free), 2 * kGranularity, MEM_RESERVE, PAGE_NOACCESS), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
    EXPECT_FALSE(VirtualFree(reinterpret_cast<void*>(free), 0, MEM_RELEASE)) << "a refused reservation makes no region";
    EXPECT_EQ(Access(p), "rw") << "nor does it touch the region in its way";
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(VirtualMemory, CommitsStayInsideOneRegion) {
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), base + kPage) << "the region's last page";
    int onTheStack = 0;
    // The limit is the size reserved, not the granule: base + 2 * kPage lies in the same 64 KiB
    // granule as base and is still refused. The same ranges are tried for commit and decommit.
    struct Case {
        void* address;
        SIZE_T size;
    } cases[] = {{base + kPage, kPage + 1}, // one byte past the region
                 {base + 2 * kPage, 1}, // just past it
                 {&onTheStack, sizeof onTheStack}}; // memory the layer did not reserve
    for (const Case& c : cases) {
        // Cleared before each call so that an error left by an earlier one cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(c.address, c.size, MEM_COMMIT, PAGE_READWRITE), nullptr) << c.size;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS) << c.size;
        SetLastError(0);
        EXPECT_FALSE(VirtualFree(c.address, c.size, MEM_DECOMMIT)) << c.size;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS) << c.size;
    }
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, BadArgumentsAreRefusedWithTheirErrors) {
    void* region = VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(region, nullptr);
    // A page boundary within the region but not its base, for the calls that accept the base only.
    void* inside = static_cast<uint8_t*>(region) + kPage;
    // Each row breaks one rule: no size, neither reserve nor commit, commit mixed with decommit,
    // and no protection, an unsupported one or two at once. The last two take an address whose
    // granule would be 0, and a size that wraps around when added to the address.
    struct AllocCase {
        void* address;
        SIZE_T size;
        DWORD type;
        DWORD protect;
        DWORD error;
    } allocs[] = {
        {nullptr, 0, MEM_RESERVE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
        {nullptr, kPage, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {nullptr, kPage, MEM_TOP_DOWN, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {nullptr, kPage, MEM_COMMIT | MEM_DECOMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {nullptr, kPage, MEM_COMMIT, 0, ERROR_INVALID_PARAMETER},
        {nullptr, kPage, MEM_COMMIT, PAGE_WRITECOPY, ERROR_INVALID_PARAMETER},
        {nullptr, kPage, MEM_COMMIT, PAGE_READONLY | PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {reinterpret_cast<void*>(0x1000), kPage, MEM_RESERVE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
        {inside, SIZE_MAX, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
    };
    for (const AllocCase& c : allocs) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr) << c.type << "/" << c.protect;
        EXPECT_EQ(GetLastError(), c.error) << c.type << "/" << c.protect;
    }
    struct FreeCase {
        void* address;
        SIZE_T size;
        DWORD type;
        DWORD error;
    } frees[] = {
        {region, kPage, MEM_RELEASE, ERROR_INVALID_PARAMETER}, // a release names no size
        {inside, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS}, // only at the region's base
        {inside, 0, MEM_DECOMMIT, ERROR_INVALID_ADDRESS},
        {region, 0, MEM_RELEASE | MEM_DECOMMIT, ERROR_INVALID_PARAMETER},
        {region, 0, 0, ERROR_INVALID_PARAMETER},
        {nullptr, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS},
    };
    for (const FreeCase& c : frees) {
        SetLastError(0);
        EXPECT_FALSE(VirtualFree(c.address, c.size, c.type)) << c.type << "/" << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.type << "/" << c.size;
    }
    // Succeeds only if none of the refused calls above released the region.
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE)) << "a region is released once";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
}

TEST(VirtualMemory, ThreadsReserveAndReleaseDistinctRegions) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    // Each thread writes its own element, and the main thread reads them after joining, so no lock
    // is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                auto* p =
                    static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
                if (!p) {
                    ++failures[t];
                    continue;
                }
                // A region shared with another thread would show its mark.
                std::memset(p, t + 1, 2 * kPage);
                // The marks run from 1 to 4, so neither a zeroed page nor another thread's mark
                // passes for the thread's own. A release that fails is counted as well.
                if (p[0] != t + 1 || p[2 * kPage - 1] != t + 1 || !VirtualFree(p, 0, MEM_RELEASE)) ++failures[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}
