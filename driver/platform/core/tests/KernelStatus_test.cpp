/*
 * Runs a table of status codes through MapKernelStatus; several codes may share a result, as
 * 0xC01E0000 and 0xC01E0005 both give -33.
 */
#include "core/KernelStatus.h"

#include <gtest/gtest.h>

namespace {

TEST(MapKernelStatus, TranslatesEveryListedStatus) {
    struct Case {
        uint32_t status;
        Platform::Result result;
    };
    const Case cases[] = {
        {0x0, 0},         {0x102, 3},        {0x103, 2},        {0xC0000002, 1},   {0xC000000D, -9},  {0xC0000017, -4},
        {0xC0000034, 10}, {0xC00002B6, -7},  {0xC01E0000, -33}, {0xC01E0005, -33}, {0xC01E0342, -33}, {0xC01E0006, 7},
        {0xC01E0100, -5}, {0xC01E0102, -24}, {0xC01E0304, -34}, {0xC01E0333, -34}, {0xC0000001, -1},  {0x1, -1},
    };
    for (const Case& c : cases) {
        // The status is printed in hex, so a failure can be found in the table.
        EXPECT_EQ(Platform::MapKernelStatus(c.status), c.result) << std::hex << c.status;
    }
}

} // namespace
