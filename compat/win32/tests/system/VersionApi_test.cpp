/*
 * Checks the Windows version that programs see, both read directly with GetVersionExW and tested
 * through VerifyVersionInfoW. The fixture's Write replaces the machine's JSON description, and the
 * calls that follow must answer from the new contents; tests that write nothing expect Windows 10
 * build 19045 as a workstation. Wanted builds the record to compare against and Check adds one
 * condition for major, minor and service pack. In each comparison the machine's value stands on
 * the left and the wanted value on the right.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MachineJsonFixture.h"
#include "win32/system.h"

namespace {

using VersionApi = systemtest::MachineJsonTest;

// Fields other than the three arguments stay zero. That does not matter as long as the type mask
// given to VerifyVersionInfoW does not name them.
OSVERSIONINFOEXW Wanted(DWORD major, DWORD minor, WORD spMajor) {
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = spMajor;
    return info;
}

// A "version is at least / exactly" test the way programs write it.
BOOL Check(DWORD major, DWORD minor, WORD spMajor, BYTE condition) {
    OSVERSIONINFOEXW want = Wanted(major, minor, spMajor);
    ULONGLONG mask = 0;
    // Each call returns a new mask with one more field filled in, so the result has to be fed into
    // the next call.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, condition);
    return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

TEST_F(VersionApi, DefaultMachineIsWindows10Workstation) {
    OSVERSIONINFOEXW info;
    std::memset(&info, 0xCC, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
    // Five DWORDs (20 bytes), 128 UTF-16 units (256), three WORDs (6) and two BYTEs (2) add up to
    // 284.
    EXPECT_EQ(info.dwOSVersionInfoSize, 284u);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 19045u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(info.wServicePackMajor, 0);
    EXPECT_EQ(info.szCSDVersion[0], u'\0');
}

TEST_F(VersionApi, ShortRecordIsFilledWithoutTheExtendedPart) {
    struct {
        OSVERSIONINFOW info;
        // Lies directly behind the short record, where the extended fields would be. If the call
        // took the record for the long form it would overwrite these bytes.
        uint8_t guard[8];
    } record;
    std::memset(&record, 0xCC, sizeof(record));
    record.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    ASSERT_TRUE(GetVersionExW(&record.info));
    EXPECT_EQ(record.info.dwMajorVersion, 10u);
    for (uint8_t b : record.guard) EXPECT_EQ(b, 0xCC);
}

TEST_F(VersionApi, WrongRecordSizeFails) {
    // 283 and 285 lie on either side of the extended size of 284, so the size has to match
    // exactly.
    for (DWORD size : {0u, 100u, 283u, 285u}) {
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
    }
}

TEST_F(VersionApi, VersionComesFromMachineJson) {
    // The file gives no version number: type 2 alone has to produce 6.2, while build and product
    // type are taken over as written.
    Write(R"({"os": {"type": 2, "build": 9200, "productType": 3}})");
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 2u);
    EXPECT_EQ(info.dwBuildNumber, 9200u);
    EXPECT_EQ(info.wProductType, VER_NT_SERVER);
}

// Each type stands for a version: 1 is 6.1, and 2 and 4 are at least 6.2. The first two rows
// differ just in the service pack, which decides the 6.1 SP1 question; from type 2 on the higher
// version answers it without one.
TEST_F(VersionApi, VersionHelperComparesWithTheMachinesSystem) {
    struct Case {
        const char* machine;
        bool atLeast8, atLeast7Sp1;
    } cases[] = {
        {R"({"os": {"type": 1}})", false, false},
        {R"({"os": {"type": 1, "servicePack": 1}})", false, true},
        {R"({"os": {"type": 2}})", true, true},
        {R"({"os": {"type": 4}})", true, true},
    };
    for (const Case& c : cases) {
        Write(c.machine);
        EXPECT_EQ(IsWindowsVersionOrGreater(6, 2, 0), c.atLeast8) << c.machine;
        EXPECT_EQ(IsWindowsVersionOrGreater(6, 1, 1), c.atLeast7Sp1) << c.machine;
    }
}

TEST_F(VersionApi, BadMachineJsonFallsBackToDefaults) {
    // Four ways to be wrong: text that does not parse, an "os" that is no object, fields of the
    // wrong type or out of range, and a type number that is not known. Each must give the defaults
    // without making the call fail.
    const char* files[] = {"not json", R"({"os": 5})", R"({"os": {"type": "x", "build": -1, "productType": 9}})",
                           R"({"os": {"type": 99}})"};
    for (const char* file : files) {
        Write(file);
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) << file;
        EXPECT_EQ(info.dwMajorVersion, 10u) << file;
        EXPECT_EQ(info.dwBuildNumber, 19045u) << file;
        EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION) << file;
    }
}

TEST(VerSetConditionMask, PutsThreeBitsPerField) {
    // A field's place follows from its bit in the type mask: minor is bit 0 and starts at 0, major
    // is bit 1 and starts at 3, service pack major is bit 5 and starts at 15.
    EXPECT_EQ(VerSetConditionMask(0, VER_MINORVERSION, VER_GREATER_EQUAL), 0x3ull);
    EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), 0x3ull << 3);
    EXPECT_EQ(VerSetConditionMask(0, VER_SERVICEPACKMAJOR, VER_EQUAL), 0x1ull << 15);
    // Two fields in one call get the same condition: VER_LESS is 4, and 4 << 3 | 4 is 0x24.
    EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION | VER_MINORVERSION, VER_LESS), 0x24ull);
    // A zero condition leaves the mask alone; a new one replaces the old.
    EXPECT_EQ(VerSetConditionMask(0x18, VER_MAJORVERSION, 0), 0x18ull);
    // The old major condition is 3 and the new one 1. Merely or-ing them would leave 3 (0x18), so
    // the three bits must be cleared first to reach 0x08.
    EXPECT_EQ(VerSetConditionMask(0x18, VER_MAJORVERSION, VER_EQUAL), 0x08ull);
}

TEST_F(VersionApi, VersionChecksOnWindows10) {
    const struct {
        DWORD major, minor;
        WORD sp;
        BYTE condition;
        bool holds;
    } cases[] = {
        {10, 0, 0, VER_GREATER_EQUAL, true}, // at least Windows 10
        {6, 3, 0, VER_GREATER_EQUAL, true}, // at least 8.1: 10.0 > 6.3 although 0 < 3
        {6, 2, 0, VER_GREATER_EQUAL, true},   {6, 1, 1, VER_GREATER_EQUAL, true}, {10, 1, 0, VER_GREATER_EQUAL, false},
        {11, 0, 0, VER_GREATER_EQUAL, false}, {10, 0, 0, VER_EQUAL, true},        {6, 3, 0, VER_EQUAL, false},
        {6, 2, 0, VER_EQUAL, false},          {10, 0, 0, VER_GREATER, false},     {10, 0, 1, VER_LESS, true},
        {10, 0, 0, VER_LESS_EQUAL, true},
    };
    // Fields are compared in order and the first difference decides. For 6.1 SP1 the major 10 > 6
    // settles it and the service pack is not reached; for 10.1 the majors tie and 0 < 1 makes "at
    // least" fail; for 10.0 SP1 with VER_LESS both tie and service pack 0 < 1 makes it hold.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(Check(c.major, c.minor, c.sp, c.condition), c.holds ? TRUE : FALSE)
            << c.major << "." << c.minor << " sp" << c.sp << " cond " << int(c.condition);
        if (!c.holds) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
        }
    }
}

TEST_F(VersionApi, OnlyTheLeadingVersionFieldNeedsACondition) {
    OSVERSIONINFOEXW want = Wanted(6, 2, 0);
    // The mask has no condition for minor although the call below asks for it. Major is compared
    // first and carries the condition for the version as a whole.
    const ULONGLONG major = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    EXPECT_TRUE(VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, major));
}

TEST_F(VersionApi, EqualityChecksFindAnOlderSystem) {
    // Type 3 is 6.3, so an exact check fails for 6.2 while "at least 6.2" holds.
    Write(R"({"os": {"type": 3, "build": 9600, "productType": 1}})");
    EXPECT_FALSE(Check(10, 0, 0, VER_GREATER_EQUAL));
    EXPECT_TRUE(Check(6, 3, 0, VER_EQUAL));
    EXPECT_FALSE(Check(6, 2, 0, VER_EQUAL));
    EXPECT_TRUE(Check(6, 2, 0, VER_GREATER_EQUAL));
}

TEST_F(VersionApi, BuildPlatformAndProductType) {
    OSVERSIONINFOEXW want = Wanted(0, 0, 0);
    want.dwBuildNumber = 19041;
    want.dwPlatformId = VER_PLATFORM_WIN32_NT;
    want.wProductType = VER_NT_WORKSTATION;
    ULONGLONG mask = VerSetConditionMask(0, VER_BUILDNUMBER, VER_GREATER_EQUAL);
    // One call sets VER_EQUAL for both fields and keeps the build condition already in the mask.
    mask = VerSetConditionMask(mask, VER_PLATFORMID | VER_PRODUCT_TYPE, VER_EQUAL);
    EXPECT_TRUE(VerifyVersionInfoW(&want, VER_BUILDNUMBER | VER_PLATFORMID | VER_PRODUCT_TYPE, mask));
    want.wProductType = VER_NT_SERVER;
    // The mask still holds conditions for build and platform, but the type argument names the
    // product type alone, so that is all that is compared.
    EXPECT_FALSE(VerifyVersionInfoW(&want, VER_PRODUCT_TYPE, mask));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
    // The default build 19045 passes "at least 19041" above and fails "at least 22000" here. The
    // server product type left in the record is not asked about.
    want.dwBuildNumber = 22000;
    EXPECT_FALSE(VerifyVersionInfoW(&want, VER_BUILDNUMBER, mask));
}

TEST_F(VersionApi, MissingMaskOrConditionIsAnInvalidParameter) {
    OSVERSIONINFOEXW want = Wanted(10, 0, 0);
    const ULONGLONG major = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    // Each row spoils one thing: no field asked for, no condition at all, no record, a condition
    // for a field other than the one asked for, and a suite name, which is refused even with a
    // condition. The error differs from ERROR_OLD_WIN_VERSION, which reports a valid check that
    // did not hold.
    const struct {
        LPOSVERSIONINFOEXW info;
        DWORD type;
        ULONGLONG mask;
    } cases[] = {
        {&want, 0, major},
        {&want, VER_MAJORVERSION, 0},
        {nullptr, VER_MAJORVERSION, major},
        {&want, VER_MINORVERSION, major}, // minor, asked for first, has no condition
        {&want, VER_SUITENAME, VerSetConditionMask(0, VER_SUITENAME, VER_EQUAL)},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(VerifyVersionInfoW(c.info, c.type, c.mask));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

} // namespace
