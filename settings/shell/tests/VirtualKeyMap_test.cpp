/*
 * Spot-checks the translation of Windows virtual key codes to Qt keys.
 */
#include "VirtualKeyMap.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

TEST(VirtualKeyMap, ForwardedKeysMapAsTheTableSays) {
    struct Case {
        int virtualKey;
        int qtKey;
    };
    // Two different results stand for no ordinary key: 0x15 gives Qt::Key_unknown, while 0xBA
    // gives plain 0.
    const Case cases[] = {
        {'A', Qt::Key_A},
        {'7', Qt::Key_7},
        {0x60, Qt::Key_0},
        {0x6A, Qt::Key_Asterisk},
        {0x09, Qt::Key_Tab},
        {0x87, Qt::Key_F24},
        {0xA1, Qt::Key_Shift},
        {0xB7, Qt::Key_Launch1},
        {0x15, Qt::Key_unknown},
        {0x01, Qt::Key_unknown},
        {0xBA, 0},
        {0xDF, 0},
        {0x07, 0},
        {0xFF, 0},
        {0x5C, Qt::Key_Meta},
        {0xFE, Qt::Key_Clear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI_Common::QtKeyForVirtualKey(c.virtualKey), c.qtKey) << std::hex << c.virtualKey;
}

} // namespace
