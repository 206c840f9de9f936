// The newest generation's choice of a colour pipeline variant: the export
// format of a target format and the variant that exports it.
#include "core/ChannelFormat.h"
#include "core/Formats.h"
#include "gfxip/NewestBlitManager.h"

#include <gtest/gtest.h>

namespace NewestBlitManagerTest {

using namespace Formats;
using Platform::SwizzledFormat;

constexpr uint8_t X = Platform::SwizzleX, Y = Platform::SwizzleY, Z = Platform::SwizzleZ, W = Platform::SwizzleW,
                  Zero = Platform::SwizzleZero, One = Platform::SwizzleOne;

TEST(NewestBlitManager, ExportFormatsFollowTheFirstRuleThatMatches) {
    const struct {
        SwizzledFormat format;
        uint32_t exportFormat;
    } cases[] = {
        {{X8Y8Z8W8_Unorm, {X, Y, Z, W}}, 4},
        {{X8Y8Z8W8_Srgb, {X, Y, Z, W}}, 4},
        {{X16Y16_Sint, {X, Y, Zero, One}}, 8},
        {{X16Y16Z16W16_Unorm, {X, Y, Z, W}}, 5},
        {{X16Y16Z16W16_Float, {X, Y, Z, W}}, 4},
        // One 32-bit channel whose alpha reads no channel: 32R.
        {{X32_Uint, {X, Zero, Zero, One}}, 1},
        // The same with w reading the channel: the two-channel 32-bit
        // export, which no variant has.
        {{X32_Uint, {X, Zero, Zero, X}}, 3},
        {{X32Y32_Float, {X, Y, Zero, One}}, 2},
        {{X32Y32Z32W32_Float, {X, Y, Z, W}}, 9},
        {{Undefined, {X, Y, Z, W}}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ardo4::ChooseExportFormat(c.format, 5), c.exportFormat) << c.format.format;
    }
    // Below level 5 the hardware table is not read: no single-channel rule.
    EXPECT_EQ(Ardo4::ChooseExportFormat({X32_Uint, {X, Zero, Zero, One}}, 4), 9u);
}

TEST(NewestBlitManager, EachExportFormatHasItsVariantOrNone) {
    const int32_t columns[10] = {-1, 2, 1, -1, 3, 7, 5, 6, 4, 0};
    for (uint32_t e = 0; e < 10; ++e) {
        EXPECT_EQ(Ardo4::BlitManager::ColumnOf(e), columns[e]) << e;
    }
    EXPECT_EQ(Ardo4::BlitManager::ColumnOf(10), -1);
}

} // namespace NewestBlitManagerTest
