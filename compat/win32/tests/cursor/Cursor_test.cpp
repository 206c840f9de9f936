// The cursor follows injected mouse input: absolute events place it,
// relative ones move it from there.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "win32/inject.h"

namespace {

// Each thread counts its own hides and shows.
TEST(Cursor, DisplayCountsArePerThread) {
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    int other = 99;
    std::thread([&] { other = ShowCursor(TRUE); }).join();
    EXPECT_EQ(other, 1) << "a new thread starts at 0";
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST(Cursor, FollowsInjectedMouseInput) {
    POINT p{-1, -1};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    ASSERT_TRUE(ValtorInjectMouse(100, 200, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    ASSERT_TRUE(ValtorInjectMouse(5, -10, 0, 0, 0));
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 105);
    EXPECT_EQ(p.y, 190);
    EXPECT_FALSE(GetCursorPos(nullptr));
}

} // namespace
