// The error flags: setting, clearing and which of them block.
#include <gtest/gtest.h>

#include "ErrorFlags.h"

namespace {

TEST(ErrorFlags, SetClearAndBlockingFlags) {
    Core::ErrorFlags flags;
    EXPECT_FALSE(flags.HasAnyBlockingError());
    flags.Set(9);
    EXPECT_FALSE(flags.HasAnyBlockingError());
    EXPECT_TRUE(flags.IsDriverVersionMismatch());
    flags.Set(2);
    flags.Set(2);
    EXPECT_TRUE(flags.HasAnyBlockingError());
    flags.Clear(2);
    flags.Clear(2);
    EXPECT_FALSE(flags.IsSet(2));
    flags.Set(16);
    flags.Set(-1);
    EXPECT_FALSE(flags.IsSet(16));
}

} // namespace
