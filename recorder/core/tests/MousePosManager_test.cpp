#include "core/MousePosManager.h"

#include <gtest/gtest.h>

namespace {

Core::DesktopInfo GameWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    Core::DesktopInfo window;
    window.x = x;
    window.y = y;
    window.width = width;
    window.height = height;
    return window;
}

TEST(MousePosManager, MovesAreClampedToTheGameWindow) {
    struct Case {
        CursorPosition start;
        int32_t dx, dy;
        CursorPosition expected;
    } cases[] = {
        {{880, 100}, 50, -80, {900, 50}},
        {{100, 640}, -10, 30, {100, 650}},
        {{500, 300}, -1000, 1000, {100, 650}},
        {{500, 300}, 5, 5, {505, 305}},
    };
    for (const Case& c : cases) {
        MousePosManager cursor;
        cursor.SetWindow(GameWindow(100, 50, 800, 600));
        cursor.SetPosition(c.start.x, c.start.y);
        EXPECT_EQ(cursor.MoveBy(c.dx, c.dy), 0);
        CursorPosition p = cursor.GetPosition();
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(MousePosManager, PositionsOutsideAreKeptUntilTheNextMove) {
    MousePosManager cursor;
    cursor.MoveBy(30, 40);
    EXPECT_EQ(cursor.GetPosition().x, 0); // the empty window pins the cursor at (0, 0)
    cursor.SetWindow(GameWindow(0, 0, 100, 100));
    cursor.SetPosition(-20, 500);
    EXPECT_EQ(cursor.GetPosition().y, 500);
    cursor.MoveBy(0, 0);
    EXPECT_EQ(cursor.GetPosition().x, 0);
    EXPECT_EQ(cursor.GetPosition().y, 100);
}

} // namespace
