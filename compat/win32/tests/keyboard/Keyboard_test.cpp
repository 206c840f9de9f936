// Virtual keys, scan codes and key names of the US layout; held keys follow
// the injected input.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "win32/inject.h"

namespace {

TEST(Keyboard, MapVirtualKeyTranslatesBothWays) {
    // An expected 0 means no translation, as for an unassigned code or the unknown map type 9. The
    // plain types give the key without its side, so 0x2A is VK_SHIFT, while the _EX types tell
    // left from right and use the 0xE0 prefix: 0x1D is VK_LCONTROL and 0xE01D is VK_RCONTROL.
    struct Case {
        UINT code;
        UINT type;
        UINT expected;
    };
    const Case cases[] = {
        {VK_F9, MAPVK_VK_TO_VSC, 0x43},
        {0x43, MAPVK_VSC_TO_VK, VK_F9},
        {'A', MAPVK_VK_TO_VSC, 0x1E},
        {0x2A, MAPVK_VSC_TO_VK, VK_SHIFT},
        {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT},
        {0x1D, MAPVK_VSC_TO_VK_EX, VK_LCONTROL},
        {0xE01D, MAPVK_VSC_TO_VK_EX, VK_RCONTROL},
        {0xE038, MAPVK_VSC_TO_VK_EX, VK_RMENU},
        {0xE035, MAPVK_VSC_TO_VK_EX, VK_DIVIDE},
        {0x35, MAPVK_VSC_TO_VK_EX, VK_OEM_2},
        {VK_RCONTROL, MAPVK_VK_TO_VSC_EX, 0xE01D},
        {VK_NUMPAD7, MAPVK_VK_TO_VSC, 0x47},
        {VK_HOME, MAPVK_VK_TO_VSC_EX, 0x47},
        {VK_DIVIDE, MAPVK_VK_TO_VSC_EX, 0xE035},
        {'Q', MAPVK_VK_TO_CHAR, 'Q'},
        {VK_OEM_MINUS, MAPVK_VK_TO_CHAR, '-'},
        {0x54, MAPVK_VSC_TO_VK, 0},
        {0x7E, MAPVK_VK_TO_VSC, 0},
        {0xE01E, MAPVK_VSC_TO_VK_EX, 0},
        {VK_F9, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapVirtualKeyW(c.code, c.type), c.expected) << std::hex << c.code << " type " << c.type;
}

TEST(Keyboard, KeyNamesFollowTheScanCodeAndExtendedBit) {
    // The don't-care flag asks for the name without a side, and so overrides the extended bit:
    // 0x1D with both set is "Ctrl", with the extended bit alone "Right Ctrl".
    struct Case {
        UINT scan;
        bool extended;
        bool dontCare;
        const char16_t* name;
    };
    const Case cases[] = {
        {0x1D, false, false, u"Ctrl"},        {0x1D, true, false, u"Right Ctrl"}, {0x1D, true, true, u"Ctrl"},
        {0x36, false, false, u"Right Shift"}, {0x36, false, true, u"Shift"},      {0x47, false, false, u"Num 7"},
        {0x47, true, false, u"Home"},         {0x43, false, false, u"F9"},        {0x1E, false, false, u"A"},
        {0x53, true, false, u"Delete"},       {0x01, false, false, u"Esc"},
    };
    for (const Case& c : cases) {
        WCHAR text[32];
        // Laid out as in a key message: scan code from bit 16, extended key in bit 24, don't care
        // in bit 25. The extended 0x1D becomes 0x011D0000.
        const LONG lParam =
            static_cast<LONG>((c.scan << 16) | (c.extended ? 1u << 24 : 0) | (c.dontCare ? 1u << 25 : 0));
        // The result counts the characters without the terminator, so "Right Ctrl" gives 10.
        EXPECT_EQ(GetKeyNameTextW(lParam, text, 32), static_cast<int>(std::u16string(c.name).size()));
        EXPECT_EQ(std::u16string(text), c.name) << std::hex << c.scan;
    }
    // Four units hold three characters and the terminator, so "Right Ctrl" is cut to "Rig" and 3
    // is returned.
    WCHAR small[4];
    EXPECT_EQ(GetKeyNameTextW(0x1D << 16 | 1 << 24, small, 4), 3); // cut to the buffer
    EXPECT_EQ(std::u16string(small), u"Rig");
    EXPECT_EQ(GetKeyNameTextW(0x7F << 16, small, 4), 0);
}

TEST(Keyboard, HeldKeysFollowInjectedInput) {
    // Counts on no shift key being held at the start, so a test that injects a press has to inject
    // the release too.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    // Both keys are injected by their sideless codes. The right side follows from scan code 0x36
    // for shift and from the extended flag for control.
    ASSERT_TRUE(ValtorInjectKey(VK_SHIFT, 0x36, 0));
    ASSERT_TRUE(ValtorInjectKey(VK_CONTROL, 0x1D, VALTOR_KEY_EXTENDED));
    // The high bit means the key is down; the sideless key and the side that was pressed both
    // report it.
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT), 0);
    EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
    EXPECT_NE(GetKeyState(VK_RCONTROL) & 0x8000, 0);
    // The releases repeat the scan code and the extended flag of the presses, so that the same
    // sides go up.
    ASSERT_TRUE(ValtorInjectKey(VK_SHIFT, 0x36, VALTOR_KEY_UP));
    ASSERT_TRUE(ValtorInjectKey(VK_CONTROL, 0x1D, VALTOR_KEY_UP | VALTOR_KEY_EXTENDED));
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

// The text a key types on the US layout, from a keyboard state as
// GetKeyboardState gives it.
TEST(Keyboard, KeysTypeTheirTextWithShiftAndCapsLock) {
    ASSERT_TRUE(ValtorInjectKey(VK_SHIFT, 0x2A, 0));
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    // The exact value matters: the high bit says down, and the low bit, the toggle state, is
    // clear.
    EXPECT_EQ(state[VK_SHIFT], 0x80);
    EXPECT_EQ(state[VK_LSHIFT], 0x80);
    EXPECT_EQ(state[VK_RSHIFT], 0);
    EXPECT_EQ(state['A'], 0);
    ASSERT_TRUE(ValtorInjectKey(VK_SHIFT, 0x2A, VALTOR_KEY_UP));
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SHIFT], 0);
    EXPECT_FALSE(GetKeyboardState(nullptr));
    // Both halves hold 0x0409, the identifier of US English.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x04090409u);

    // Shorthand for the table below, not keyboard state values; the loop turns each bit into the
    // state byte of its key.
    const BYTE shift = 0x01, caps = 0x02, ctrl = 0x04;
    // The count is the expected return value, 0 for a key that types no text. Caps lock acts on
    // letters only, so '1' stays '1', and shift with caps lock on cancels out to 'a'.
    const struct {
        UINT vk;
        BYTE held;
        int count;
        char16_t text;
    } cases[] = {
        {'A', 0, 1, u'a'},          {'A', shift, 1, u'A'},
        {'A', caps, 1, u'A'},       {'A', shift | caps, 1, u'a'},
        {'1', 0, 1, u'1'},          {'1', shift, 1, u'!'},
        {'1', caps, 1, u'1'},       {VK_OEM_2, shift, 1, u'?'},
        {VK_OEM_7, shift, 1, u'"'}, {VK_OEM_5, shift, 1, u'|'},
        {VK_SPACE, shift, 1, u' '}, {VK_NUMPAD5, shift, 1, u'5'},
        {VK_RETURN, 0, 1, u'\r'},   {VK_F1, 0, 0, 0},
        {VK_LEFT, 0, 0, 0},         {'A', ctrl, 0, 0},
    };
    for (const auto& c : cases) {
        BYTE keys[256] = {};
        if (c.held & shift) keys[VK_SHIFT] = 0x80;
        // Caps lock counts by its toggle in the low bit, while shift and control count by being
        // down in the high bit.
        if (c.held & caps) keys[VK_CAPITAL] = 0x01;
        if (c.held & ctrl) keys[VK_CONTROL] = 0x80;
        // Filled beforehand so that the terminator checked at text[1] must have been written by
        // the call.
        char16_t text[4] = {u'x', u'x', u'x', u'x'};
        EXPECT_EQ(ToUnicodeEx(c.vk, MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC), keys, text, 4, 0, GetKeyboardLayout(0)),
                  c.count)
            << c.vk << " " << int(c.held);
        if (c.count == 1) {
            EXPECT_EQ(text[0], c.text) << c.vk << " " << int(c.held);
            EXPECT_EQ(text[1], 0);
        }
    }
    BYTE keys[256] = {};
    char16_t one[1] = {u'x'};
    EXPECT_EQ(ToUnicodeEx('A', 0x1E, keys, one, 1, 0, nullptr), 1) << "a buffer of one unit gets no terminator";
    EXPECT_EQ(one[0], u'a');
    // Without a keyboard state, or with room for no units, nothing is typed and the result is 0.
    EXPECT_EQ(ToUnicodeEx('A', 0x1E, nullptr, one, 1, 0, nullptr), 0);
    EXPECT_EQ(ToUnicodeEx('A', 0x1E, keys, one, 0, 0, nullptr), 0);
}

} // namespace
