// The hotkey manager as the pages use it: key presses become stored hotkeys
// (text form for the recording host's keys, packed number for the
// frame-rate-limiting key), invalid combinations and conflicts are refused,
// stored values load with the machine-wide ones as defaults, and stored
// hotkeys read back as the texts pages show.
#include "HotkeyManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/ForkedChild.h"

namespace {

using Utilities::HotkeyManager;

// The text hotkeys live under the first key as strings, the frame-rate key under the second as a
// DWORD named ToggleKey.
const WCHAR kDvr[] = u"SOFTWARE\\Qvx\\DVR";
const WCHAR kSnelv[] = u"SOFTWARE\\Qvx\\SNELV";
// Held as int so that combining them with | gives the plain int the case tables and SetHotkey use.
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kKeypad = Qt::KeypadModifier;
// The keyboard scan code of the 5 in the digit row, where 1 is 0x02.
constexpr int kScanDigit5 = 0x06;

// Reads the user hive only, so a machine value never shows here. Any failure, a value of another
// type included, comes back as "<absent>".
std::u16string UserText(const WCHAR* name) {
    WCHAR buffer[300] = {};
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kDvr, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
        return u"<absent>";
    return buffer;
}

DWORD UserToggleKey() {
    // Stays in place when there is no value to read, so a result of 0xDEAD means that nothing was
    // written; 0 would not do, since clearing the key stores 0.
    DWORD value = 0xDEAD;
    DWORD bytes = sizeof value;
    RegGetValueW(HKEY_CURRENT_USER, kSnelv, u"ToggleKey", RRF_RT_REG_DWORD, nullptr, &value, &bytes);
    return value;
}

void SetText(HKEY hive, const WCHAR* name, const std::u16string& text) {
    // The size is in bytes and includes the terminating null: "None" takes (4 + 1) * 2 = 10. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(RegSetKeyValueW(hive, kDvr, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
}

void SetToggleKey(HKEY hive, DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(hive, kSnelv, u"ToggleKey", REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

class HotkeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        // Deletes the whole SOFTWARE tree in both hives, so these tests must run only against a
        // registry that may be thrown away.
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(hive, u"SOFTWARE");
    }
    HotkeyManager manager;
};

struct TextCase {
    const char* what;
    int id;
    int key;
    int modifiers;
    int scanCode;
    int mouse;
    // The result expected from SetHotkey; clearing a hotkey counts as stored, with the text
    // "None".
    bool stored;
    const char16_t* text; // the registry value afterwards
};

TEST_F(HotkeyManagerTest, KeyPressesBecomeStoredTextsOrAreRefused) {
    const TextCase cases[] = {
        {"two modifiers and a function key", 0, Qt::Key_F9, kCtrl | kShift, 0, 0, true, u"Ctrl+Shift,VK_F9"},
        {"no modifier", 1, Qt::Key_F9, 0, 0, 0, false, u"<absent>"},
        {"Shift alone", 1, Qt::Key_F9, kShift, 0, 0, false, u"<absent>"},
        {"Alt and Shift", 1, Qt::Key_F9, kAlt | kShift, 0, 0, true, u"Alt+Shift,VK_F9"},
        {"a modifier key as the key", 2, Qt::Key_Control, kCtrl | kAlt, 0, 0, false, u"<absent>"},
        {"push-to-talk takes a single modifier key", 9, Qt::Key_Control, kCtrl, 0, 0, true, u"VK_CONTROL"},
        {"push-to-talk drops the modifiers", 9, Qt::Key_F2, kCtrl, 0, 0, true, u"VK_F2"},
        {"Delete clears", 3, Qt::Key_Delete, 0, 0, 0, true, u"None"},
        {"Backspace clears through its scan code", 3, Qt::Key_Backspace, 0, 0x0E, 0, true, u"None"},
        {"keypad digit", 4, '5', kCtrl | kKeypad, 0, 0, true, u"Ctrl,VK_NUMPAD5"},
        {"digit row through the scan code", 5, '5', kCtrl, kScanDigit5, 0, true, u"Ctrl,5"},
        {"a key without a name", 5, Qt::Key_Escape, kCtrl, 0, 0, false, u"<absent>"},
        {"mouse button 4", 6, 0, 0, 0, Qt::BackButton, true, u"MOUSE_4"},
        {"middle button", 7, 0, 0, 0, Qt::MiddleButton, true, u"MOUSE_MIDDLE"},
        {"left button has no name", 8, 0, 0, 0, Qt::LeftButton, false, u"<absent>"},
    };
    for (const TextCase& c : cases) {
        // Manager and registry both start empty for each row, because a manager remembers the
        // hotkeys it holds and an earlier row's combination could otherwise count as a conflict.
        HotkeyManager fresh;
        bool conflict = false;
        EXPECT_EQ(fresh.SetHotkey(c.id, c.key, c.modifiers, QString(), &conflict, c.scanCode, c.mouse), c.stored)
            << c.what;
        EXPECT_FALSE(conflict) << c.what << ": an invalid key is no conflict";
        // For a refused press this shows that nothing was written, not merely that false was
        // returned.
        EXPECT_EQ(UserText(fresh.GetHotkeyRegistryName(c.id).c_str()), std::u16string(c.text)) << c.what;
        Clear();
    }
}

// The number holds virtual-key codes, one per byte, with the key lowest and the modifiers above
// it. Alt+Shift+F9 is 0x121078: 0x78 for F9, 0x10 for Shift, 0x12 for Alt. Ctrl+Alt+F5 is
// 0x111274: 0x74 for F5, 0x12 for Alt, 0x11 for Ctrl. A refused key leaves the 0xDEAD of
// UserToggleKey.
struct PackedCase {
    const char* what;
    int key;
    int modifiers;
    bool stored;
    DWORD number;
    // Null where the press is refused and there is no text to compare.
    const char* shown;
};

TEST_F(HotkeyManagerTest, TheFrameRateKeyIsAPackedNumber) {
    const PackedCase cases[] = {
        {"function key alone", Qt::Key_F9, 0, true, 0x78, "F9"},
        {"Alt and Shift", Qt::Key_F9, kAlt | kShift, true, 0x121078, "Alt+Shift+F9"},
        {"Ctrl and Alt", Qt::Key_F5, kCtrl | kAlt, true, 0x111274, "Ctrl+Alt+F5"},
        {"Shift", Qt::Key_F5, kShift, true, 0x1074, "Shift+F5"},
        {"a letter alone", 'A', 0, false, 0xDEAD, nullptr},
        {"Backspace clears", Qt::Key_Backspace, 0, true, 0, "None"},
    };
    for (const PackedCase& c : cases) {
        HotkeyManager fresh;
        bool conflict = false;
        const int scan = c.key == Qt::Key_Backspace ? 0x0E : 0;
        EXPECT_EQ(fresh.SetHotkey(13, c.key, c.modifiers, QString(), &conflict, scan, 0), c.stored) << c.what;
        EXPECT_EQ(UserToggleKey(), c.number) << c.what;
        QString shown;
        // After a refusal the fresh manager holds nothing for this id, so reading the text fails
        // too; after clearing it succeeds with "None".
        EXPECT_EQ(fresh.GetHotkeyText(13, true, &shown), c.stored) << c.what;
        if (c.shown) {
            EXPECT_EQ(shown, QLatin1String(c.shown)) << c.what;
        }
        Clear();
    }
}

TEST_F(HotkeyManagerTest, ConflictsWithAnotherHotkeyOrProgramWriteNothing) {
    bool conflict = false;
    // The manager now holds this combination for hotkey 0, which is what the next call collides
    // with.
    ASSERT_TRUE(manager.SetHotkey(0, Qt::Key_F9, kCtrl | kShift, QString(), &conflict, 0, 0));
    EXPECT_FALSE(manager.SetHotkey(1, Qt::Key_F9, kCtrl | kShift, QString(), &conflict, 0, 0));
    EXPECT_TRUE(conflict) << "the toolbar hotkey has it";
    EXPECT_EQ(UserText(u"ToggleDvrRecordingHotkey"), u"<absent>");

    // The flag is read as well as written: true on entry refuses Ctrl+F8 although nothing else
    // uses it. That is why it is set back to false before each later call.
    conflict = true;
    EXPECT_FALSE(manager.SetHotkey(1, Qt::Key_F8, kCtrl, QString(), &conflict, 0, 0))
        << "a conflict the page already knows of";
    EXPECT_EQ(UserText(u"ToggleDvrRecordingHotkey"), u"<absent>");

    // The owner has to be another process for this to be a foreign hotkey. The child registers it,
    // reports 1 or 0, and then blocks in Await, so it still holds Ctrl+Alt+R while the parent
    // tries to take it.
    valtor::test::ForkedChild other([](valtor::test::ForkedChild& self) {
        const BOOL ok = RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'R');
        self.Send(ok ? 1 : 0);
        self.Await();
        return 0;
    });
    // Receiving the report first makes sure that the registration has happened before SetHotkey is
    // tried.
    ASSERT_EQ(other.Receive(), 1u) << "the other program could not register its hotkey";
    conflict = false;
    EXPECT_FALSE(manager.SetHotkey(2, 'R', kCtrl | kAlt, QString(), &conflict, 0, 0));
    EXPECT_TRUE(conflict) << "another program owns Ctrl+Alt+R";
    EXPECT_EQ(UserText(u"SaveInstantReplayHotkey"), u"<absent>");
    // Lets the child return; its hotkey goes with it, so the exit has to be awaited before the
    // combination can be expected to be free.
    other.Go();
    EXPECT_EQ(other.Wait(), 0);

    conflict = false;
    EXPECT_TRUE(manager.SetHotkey(2, 'R', kCtrl | kAlt, QString(), &conflict, 0, 0)) << "free again";
    EXPECT_FALSE(conflict);
}

TEST_F(HotkeyManagerTest, LoadingTakesTheMachineValueAndClearsADuplicate) {
    QString text;
    EXPECT_FALSE(manager.GetHotkeyText(0, true, &text)) << "not loaded";
    // Only the machine hive has a value, so it serves as the default, and the blanks around the
    // text are ignored.
    SetText(HKEY_LOCAL_MACHINE, u"ToggleDvrToolbarHotkey", u"  Ctrl+Shift,VK_F9 ");
    ASSERT_TRUE(manager.LoadHotkey(0));
    ASSERT_TRUE(manager.GetHotkeyText(0, true, &text));
    EXPECT_EQ(text, QStringLiteral("Ctrl+Shift+F9"));
    // The second argument picks the separator before the key: true gives "Ctrl+Shift+F9", false
    // keeps the comma of the stored form.
    ASSERT_TRUE(manager.GetHotkeyText(0, false, &text));
    EXPECT_EQ(text, QStringLiteral("Ctrl+Shift,F9"));

    // A second hotkey on the same combination is cleared for the user.
    SetText(HKEY_CURRENT_USER, u"ToggleDvrRecordingHotkey", u"Ctrl+Shift,VK_F9");
    // Hotkey 0, still loaded from above, makes this one the duplicate. Loading returns true
    // although the hotkey ends up cleared, so a caller cannot take true to mean that a text is
    // available.
    EXPECT_TRUE(manager.LoadHotkey(1));
    EXPECT_EQ(UserText(u"ToggleDvrRecordingHotkey"), u"None");
    EXPECT_FALSE(manager.GetHotkeyText(1, true, &text)) << "left unloaded";

    // No value in either hive counts as loaded with no key, unlike the blank value further down,
    // which fails to load.
    EXPECT_TRUE(manager.LoadHotkey(2)) << "absent everywhere";
    ASSERT_TRUE(manager.GetHotkeyText(2, true, &text));
    EXPECT_EQ(text, QStringLiteral("None"));

    SetText(HKEY_CURRENT_USER, u"TakeScreenshotHotkey", u"MOUSE_4");
    ASSERT_TRUE(manager.LoadHotkey(4));
    ASSERT_TRUE(manager.GetHotkeyText(4, true, &text));
    EXPECT_EQ(text, QStringLiteral("Mouse 4"));

    SetText(HKEY_CURRENT_USER, u"ToggleCameraHotkey", u"   ");
    EXPECT_FALSE(manager.LoadHotkey(6)) << "blank";
}

TEST_F(HotkeyManagerTest, ThePackedKeyLoadsAsText) {
    // The bytes read 0x11 Ctrl, 0x12 Alt and 0x74 F5.
    SetToggleKey(HKEY_LOCAL_MACHINE, 0x111274);
    ASSERT_TRUE(manager.LoadHotkey(13));
    QString text;
    ASSERT_TRUE(manager.GetHotkeyText(13, true, &text));
    EXPECT_EQ(text, QStringLiteral("Ctrl+Alt+F5"));

    HotkeyManager cleared;
    // The user's 0 wins over the machine number that is still stored. Zero means no key and makes
    // the load fail, where a missing text hotkey loads as "None".
    SetToggleKey(HKEY_CURRENT_USER, 0);
    EXPECT_FALSE(cleared.LoadHotkey(13)) << "no key";
}

TEST_F(HotkeyManagerTest, ResetBringsBackTheMachineValue) {
    SetText(HKEY_LOCAL_MACHINE, u"ToggleVyHotkey", u"Alt,VK_F8");
    bool conflict = false;
    // Goes to the user hive only, so the machine value is still there to fall back on.
    ASSERT_TRUE(manager.SetHotkey(10, 'Z', kCtrl | kAlt, QString(), &conflict, 0, 0));
    QString text;
    ASSERT_TRUE(manager.GetHotkeyText(10, true, &text));
    EXPECT_EQ(text, QStringLiteral("Ctrl+Alt+Z"));
    // Removes the user value and also reloads the hotkey: the text below is the machine's without
    // a call to LoadHotkey.
    manager.ResetHotkey(10);
    EXPECT_EQ(UserText(u"ToggleVyHotkey"), u"<absent>");
    ASSERT_TRUE(manager.GetHotkeyText(10, true, &text));
    EXPECT_EQ(text, QStringLiteral("Alt+F8"));
}

TEST_F(HotkeyManagerTest, IdsWithoutAHotkeyTouchNothing) {
    // An id without a hotkey has an empty registry name, and to the registry an empty name means
    // the key's default value. A set or reset that carried on with it would overwrite or delete
    // this text.
    SetText(HKEY_CURRENT_USER, u"", u"kept");
    bool conflict = false;
    EXPECT_FALSE(manager.SetHotkey(14, Qt::Key_F9, kCtrl, QString(), &conflict, 0, 0));
    EXPECT_FALSE(manager.SetHotkey(-1, Qt::Key_F9, kCtrl, QString(), &conflict, 0, 0));
    manager.ResetHotkey(14);
    EXPECT_EQ(UserText(u""), u"kept") << "the key's default value";
    EXPECT_FALSE(manager.LoadHotkey(14));
    EXPECT_EQ(manager.GetHotkeyRegistryName(14), u"");
    EXPECT_EQ(manager.GetHotkeyRegistryName(13), u"ToggleKey");
}

TEST_F(HotkeyManagerTest, DisplayNamesAndKeyCodes) {
    QString name;
    EXPECT_TRUE(manager.GetHotkeyDisplayName(0, &name));
    EXPECT_EQ(name, QStringLiteral("Toggle Toolbar Hotkey"));
    EXPECT_TRUE(manager.GetHotkeyDisplayName(13, &name));
    EXPECT_EQ(name, QStringLiteral("Snelv Hotkey"));
    // Ids 11 and 12 lie within the range but have no display name.
    EXPECT_FALSE(manager.GetHotkeyDisplayName(11, &name));
    EXPECT_FALSE(manager.GetHotkeyDisplayName(12, &name));
    EXPECT_FALSE(manager.GetHotkeyDisplayName(0, nullptr));

    // The keypad flag decides how digits map: '9' with it is 96 + 9 = 105, and without it 0, since
    // the digit row is resolved through the scan code instead. F1 to F12 run from 112 to 112 + 11
    // = 123, and F13 is already outside.
    const struct {
        int key;
        int modifiers;
        int vk;
    } codes[] = {
        {'.', kKeypad, 110},
        {'/', kKeypad, 111},
        {'0', kKeypad, 96},
        {'9', kKeypad, 105},
        {'9', 0, 0},
        {Qt::Key_Insert, kKeypad, 45},
        {Qt::Key_F1, 0, 112},
        {Qt::Key_F12, 0, 123},
        {Qt::Key_F13, 0, 0},
        {'A', 0, 65},
        {'Z', 0, 90},
        {Qt::Key_NumLock, 0, 144},
        {Qt::Key_PageDown, 0, 34},
    };
    for (const auto& c : codes) EXPECT_EQ(manager.QtKeyToVirtualKey(c.key, c.modifiers), c.vk) << c.key;
}

} // namespace
