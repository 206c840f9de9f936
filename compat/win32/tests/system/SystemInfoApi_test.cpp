/*
 * Checks what the compatibility layer tells a program about its machine: processors and pages,
 * bitness, memory and the system directory. Expectations come from the host through sysconf, from
 * a second API that must agree, or from fixed values that depend on whether the tests were built
 * for 32 or 64 bits. The failure cases clear the last error where they go on to check it, so that
 * a stale code cannot pass for a fresh one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "win32/process.h"
#include "win32/system.h"

namespace {

// Pointer size decides at compile time which architecture, WOW64 answer and address space size the
// tests expect.
constexpr bool k32Bit = sizeof(void*) == 4;

TEST(SystemInfo, ReportsProcessorsPagesAndTheProcessBitness) {
    SYSTEM_INFO info;
    // Filled with a pattern so that a field the call leaves unwritten shows up as a wrong value
    // instead of a lucky zero.
    std::memset(&info, 0xCC, sizeof(info));
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwPageSize, 4096u);
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_NE(info.dwActiveProcessorMask, 0u);
    EXPECT_EQ(info.wProcessorArchitecture, k32Bit ? PROCESSOR_ARCHITECTURE_INTEL : PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(info.dwProcessorType, k32Bit ? PROCESSOR_INTEL_PENTIUM : PROCESSOR_AMD_X8664);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress), 0x10000u);
    EXPECT_GT(reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress), uintptr_t{0x7FFE0000});
}

TEST(SystemInfo, NativeInfoShowsThe64BitMachine) {
    SYSTEM_INFO native;
    GetNativeSystemInfo(&native);
    EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(native.dwPageSize, 4096u);
    SYSTEM_INFO own;
    GetSystemInfo(&own);
    EXPECT_EQ(native.dwNumberOfProcessors, own.dwNumberOfProcessors);
}

TEST(SystemInfo, IsWow64ProcessIsTrueForA32BitProcess) {
    // Starts as neither TRUE nor FALSE, so the comparison below fails if the call succeeds without
    // writing its result.
    BOOL wow64 = 7;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64, k32Bit ? TRUE : FALSE);
}

TEST(SystemInfo, IsWow64ProcessRejectsBadArguments) {
    BOOL wow64 = 0;
    SetLastError(0);
    EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(uintptr_t{0x7ffc}), &wow64));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
}

TEST(SystemInfo, MemoryStatusMatchesProcMeminfo) {
    MEMORYSTATUSEX status;
    std::memset(&status, 0, sizeof(status));
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    ULONGLONG installedKb = 0;
    ASSERT_TRUE(GetPhysicallyInstalledSystemMemory(&installedKb));
    // The installed size is reported in kilobytes and the memory status in bytes, hence the factor
    // of 1024.
    EXPECT_EQ(status.ullTotalPhys, installedKb * 1024);
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_LE(status.ullAvailPageFile, status.ullTotalPageFile);
    // Both totals end 128 KB (0x20000) short of a round limit: 0x100000000 - 0x20000 for 4 GB, and
    // 0x800000000000 - 0x20000 for 128 TB.
    EXPECT_EQ(status.ullTotalVirtual, k32Bit ? 0xFFFE0000ull : 0x7FFFFFFE0000ull);
    EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual);
}

TEST(SystemInfo, MemoryStatusNeedsItsSize) {
    // The structure is 64 bytes long, so 65 is just one too many. A larger size is refused like a
    // smaller one.
    for (DWORD length : {0u, 32u, 65u}) {
        MEMORYSTATUSEX status{};
        status.dwLength = length;
        SetLastError(0);
        EXPECT_FALSE(GlobalMemoryStatusEx(&status)) << length;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << length;
    }
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
    SetLastError(0);
    EXPECT_FALSE(GetPhysicallyInstalledSystemMemory(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SystemInfo, SystemDirectoryIsTheKnownSystemFolder) {
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_System, 0, nullptr, &known), S_OK);
    // Copied before the buffer is handed back, since the string belongs to the COM allocator and
    // the caller has to free it.
    const std::u16string expected = known;
    CoTaskMemFree(known);

    WCHAR buffer[MAX_PATH * 4];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH * 4);
    // On success the return value counts characters without the terminator.
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);
    EXPECT_EQ(win32::Narrow(buffer), (valtor::machine::Root() / "Windows/System32").string());
}

TEST(SystemInfo, SystemDirectoryTooSmallGivesTheSizeNeeded) {
    // A buffer that is too small yields the size including the terminator, one more than success
    // returns. For a path of 19 characters that is 20 here and 19 in the last call below.
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    ASSERT_GT(needed, 1u);
    std::u16string buffer(needed, u'#');
    EXPECT_EQ(GetSystemDirectoryW(buffer.data(), needed - 1), needed);
    EXPECT_EQ(buffer[0], u'#'); // left untouched
    EXPECT_EQ(GetSystemDirectoryW(buffer.data(), needed), needed - 1);
}

} // namespace
