/*
 * Checks both directions of the hotkey conversion: registry text to record, and record to display
 * text.
 */
#include "core/base/HotkeyText.h"

#include <gtest/gtest.h>

using Core::HotkeyRecord;

namespace {

TEST(HotkeyText, ParsesRegistryTexts) {
    // A record holds a modifier mask, a virtual-key code and two mouse values. Alt is 1 and Ctrl
    // with Shift is 6, so adding Win for 15 makes Win 8.
    struct Case {
        std::u16string text;
        bool ok;
        HotkeyRecord expected;
    } cases[] = {
        {u"F9", true, {0, 0x78, 0, 0}},
        {u"CTRL+SHIFT,R", true, {6, 'R', 0, 0}},
        {u"alt,f12", true, {1, 0x7B, 0, 0}},
        {u"Ctrl+Alt+Shift+Win,SPACE", true, {15, 0x20, 0, 0}},
        {u"mouse_4", true, {0, 0, 64, 128}},
        {u"CTRL,MOUSE_LEFT", true, {0, 0, 1, 2}}, // a mouse button takes no modifiers
        {u"MOUSE_5", true, {0, 0, 256, 512}},
        {u"NUMPAD7", true, {0, 0x67, 0, 0}},
        {u"NOSUCHKEY", false, {}},
        {u"FOO,R", false, {}}, // a comma form needs a modifier
        {u"", false, {}},
        {u"CTRL,", false, {}},
    };
    for (const Case& c : cases) {
        HotkeyRecord record;
        EXPECT_EQ(ParseHotkey(c.text, &record), c.ok) << std::string(c.text.begin(), c.text.end());
        // The record is compared only after a successful parse; what a failed one leaves in it is
        // not fixed here.
        if (c.ok) {
            EXPECT_EQ(record, c.expected) << std::string(c.text.begin(), c.text.end());
        }
    }
    EXPECT_FALSE(ParseHotkey(u"F9", nullptr));
}

TEST(HotkeyText, FormatsDisplayTexts) {
    std::u16string text;
    ASSERT_TRUE(FormatHotkeyText({6, 'R', 0, 0}, &text));
    EXPECT_EQ(text, u"Ctrl + Shift + R");
    ASSERT_TRUE(FormatHotkeyText({0, 0, 16, 32}, &text));
    EXPECT_EQ(text, u"Mouse Middle");
    // A key code without a display name fails as a whole.
    EXPECT_FALSE(FormatHotkeyText({0, 0xFF, 0, 0}, &text));
}

} // namespace
