// Which generations retry a refused global wave sync: every family from the
// second to the sixth, neither the oldest nor the newest.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCTargetInfo.h"
#include "session/ChipFamily.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

TEST(GwsRetry, FromTheSecondToTheSixthFamily) {
    const bool want[] = {false, true, true, true, true, true, false};
    for (uint32_t family = 1; family <= 7; ++family) {
        uint32_t chip = 0;
        for (uint32_t c = 1; c < 64 && chip == 0; ++c)
            if (MapChipFamily(c) == family) chip = c;
        ASSERT_NE(chip, 0u) << family;
        IRTestHarness h(chip);
        ASSERT_EQ(ir::Target(h.compiler()).Family(), static_cast<int>(family));
        EXPECT_EQ(ir::Target(h.compiler()).NeedsGwsRetry(), want[family - 1]) << family;
    }
}

} // namespace
} // namespace sc
