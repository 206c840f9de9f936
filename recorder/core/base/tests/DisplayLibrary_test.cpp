/*
 * Checks how the display library is bound, how two displays and adapters are compared, and how the
 * precise clock counts. Two of the tests exclude each other: one needs the library to be absent
 * and the other needs it installed, so each probes for it first and skips itself otherwise. The
 * rest work on plain values and need no display hardware.
 */
#include "core/base/DisplayLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <windows.h>

#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"

using Core::DisplayIdentity;
using Core::DisplayLibrary;

namespace {

TEST(DisplayLibrary, MissingLibraryLeavesEverythingUnbound) {
    if (HMODULE present = LoadLibraryW(u"vkqoxlxx.dll")) {
        FreeLibrary(present);
        GTEST_SKIP() << "the display library is installed beside the tests";
    }
    EXPECT_FALSE(DisplayLibrary::Load());
    EXPECT_FALSE(DisplayLibrary::IsBound());
    EXPECT_EQ(DisplayLibrary::GetEntryPoint(DisplayLibrary::kAdapterInfoX4), nullptr);
    EXPECT_EQ(DisplayLibrary::GetEntryPoint(DisplayLibrary::kEntryPointCount), nullptr);
    char16_t value[16] = {};
    // A result of 0 means the variable is not set, so a failed load must leave the environment as
    // it was.
    EXPECT_EQ(GetEnvironmentVariableW(u"OXL_4KWORKAROUND_CANCEL", value, 16), 0u);
    DisplayLibrary::SetDirty();
    EXPECT_EQ(DisplayLibrary::GetRefreshedContext(), nullptr);
}

TEST(DisplayLibrary, EntryPointTableHasTheBindingOrder) {
    EXPECT_STREQ(DisplayLibrary::kEntryPointNames[0], "OXL2_Main_ControlX2_Create");
    EXPECT_STREQ(DisplayLibrary::kEntryPointNames[10], "OXL2_RegisterEventX2");
    EXPECT_STREQ(DisplayLibrary::kEntryPointNames[33], "OXL2_Adapter_AdapterInfoX4_Get");
}

TEST(DisplayLibrary, SameDisplayOnTheSameAdapter) {
    struct Case {
        DisplayIdentity a, b;
        bool same;
    } cases[] = {
        {{-1, 2, 0, 0}, {-1, 2, 0, 0}, false}, // both logical indices unknown
        {{1, 2, 0, 0}, {1, 5, 0, 0}, true},
        {{1, 2, 0, 0}, {3, 2, 0, 0}, false},
        {{-1, 4, 0, 0}, {4, 9, 0, 0}, true}, // a's physical index names b's logical one
        {{4, 9, 0, 0}, {-1, 4, 0, 0}, true},
        {{1, 2, 0, 0}, {1, 2, 0, 1}, false}, // another adapter, and no library to compare GPUs
    };
    // In the fourth case a's logical index is -1, so its physical 4 is compared with b's logical
    // 4; the fifth swaps the sides to show that order does not matter.
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayLibrary::IsSameDisplay(c.a, c.b), c.same)
            << c.a.logicalDisplay << "," << c.a.physicalDisplay << " vs " << c.b.logicalDisplay << ","
            << c.b.physicalDisplay;
    }
}

TEST(DisplayLibrary, BusDeviceFunctionKey) {
    uint8_t record[Core::kAdapterInfoSize] = {};
    int32_t bus = 0x1C3, device = 0x25, function = 0xA; // only the low bits count
    std::memcpy(record + Core::kAdapterInfoBus, &bus, 4);
    std::memcpy(record + Core::kAdapterInfoDevice, &device, 4);
    std::memcpy(record + Core::kAdapterInfoFunction, &function, 4);
    // The masks keep 8, 5 and 3 bits: 0x1C3 becomes 0xC3, 0x25 becomes 5 and 0xA becomes 2, which
    // pack to 0xC32A.
    EXPECT_EQ(DisplayLibrary::BdfOf(record), (0xC3u << 8) | (0x05u << 3) | 0x2u);
}

TEST(PreciseTime, CountsFromItsOriginIn100nsUnits) {
    Core::GetPreciseTime100ns(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t elapsed = Core::GetPreciseTime100ns(false);
    // 20 ms are 200,000 units of 100 ns; the upper bound of two seconds leaves room for a busy
    // machine.
    EXPECT_GE(elapsed, 200000);
    EXPECT_LT(elapsed, 200000 * 100);
    EXPECT_LT(Core::GetPreciseTime100ns(true), elapsed);
}

} // namespace

namespace {

TEST(DisplayLibrary, InstalledLibraryBindsAllEntryPoints) {
    HMODULE present = LoadLibraryW(u"vkqoxlxx.dll");
    if (!present) GTEST_SKIP() << "no display library beside the tests";
    FreeLibrary(present);
    ASSERT_TRUE(DisplayLibrary::Load());
    EXPECT_TRUE(DisplayLibrary::IsBound());
    for (int i = 0; i < DisplayLibrary::kEntryPointCount; ++i) {
        EXPECT_NE(DisplayLibrary::GetEntryPoint(static_cast<DisplayLibrary::EntryPoint>(i)), nullptr)
            << DisplayLibrary::kEntryPointNames[i];
    }
    char16_t value[16] = {};
    // On success the count leaves out the terminator, hence 4 for "true".
    ASSERT_EQ(GetEnvironmentVariableW(u"OXL_4KWORKAROUND_CANCEL", value, 16), 4u);
    EXPECT_EQ(std::u16string(value), u"true");

    // Marking the library stale and refreshing it are both logged.
    Core::Logger::ResetForTesting();
    ASSERT_TRUE(Core::Logger::Open(0, 0, {0}));
    DisplayLibrary::SetDirty();
    EXPECT_NE(DisplayLibrary::GetRefreshedContext(), nullptr);
    std::ifstream in(Core::Logger::CurrentFilePath());
    std::stringstream log;
    log << in.rdbuf();
    // Done before the assertions below, since a failing ASSERT returns at once and would leave the
    // logger open for later tests.
    Core::Logger::ResetForTesting();
    const size_t dirty = log.str().find("\tDEBUG\toxl_component\tOXLDirty = true\n");
    ASSERT_NE(dirty, std::string::npos);
    // Searching onward from the first hit also proves the order: stale first, refreshed after.
    EXPECT_NE(log.str().find("\tDEBUG\toxl_component\tOXLDirty = false\n", dirty), std::string::npos);
}

} // namespace
