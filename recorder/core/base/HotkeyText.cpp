#include "core/base/HotkeyText.h"

#include <vector>

namespace {

std::u16string Upper(std::u16string text) {
    for (auto& c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return text;
}

std::u16string Trim(const std::u16string& text) {
    size_t b = text.find_first_not_of(u" \t");
    if (b == std::u16string::npos) return u"";
    size_t e = text.find_last_not_of(u" \t");
    return text.substr(b, e - b + 1);
}

struct KeyName {
    std::u16string name; // registry name, upper case
    uint32_t vk;
    std::u16string display;
};

// Key names as the settings application writes them; letters and digits are
// their own names, function keys F1-F24, the keypad NUMPAD0-NUMPAD9.
const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> n = {
            {u"BACKSPACE", 0x08, u"Backspace"},
            {u"TAB", 0x09, u"Tab"},
            {u"ENTER", 0x0D, u"Enter"},
            {u"PAUSE", 0x13, u"Pause"},
            {u"CAPSLOCK", 0x14, u"Caps Lock"},
            {u"ESC", 0x1B, u"Esc"},
            {u"SPACE", 0x20, u"Space"},
            {u"PAGEUP", 0x21, u"Page Up"},
            {u"PAGEDOWN", 0x22, u"Page Down"},
            {u"END", 0x23, u"End"},
            {u"HOME", 0x24, u"Home"},
            {u"LEFT", 0x25, u"Left"},
            {u"UP", 0x26, u"Up"},
            {u"RIGHT", 0x27, u"Right"},
            {u"DOWN", 0x28, u"Down"},
            {u"PRINTSCREEN", 0x2C, u"Print Screen"},
            {u"INSERT", 0x2D, u"Insert"},
            {u"DELETE", 0x2E, u"Delete"},
            {u"MULTIPLY", 0x6A, u"Num *"},
            {u"ADD", 0x6B, u"Num +"},
            {u"SUBTRACT", 0x6D, u"Num -"},
            {u"DECIMAL", 0x6E, u"Num ."},
            {u"DIVIDE", 0x6F, u"Num /"},
            {u"NUMLOCK", 0x90, u"Num Lock"},
            {u"SCROLLLOCK", 0x91, u"Scroll Lock"},
            {u"SEMICOLON", 0xBA, u";"},
            {u"PLUS", 0xBB, u"="},
            {u"COMMA", 0xBC, u","},
            {u"MINUS", 0xBD, u"-"},
            {u"PERIOD", 0xBE, u"."},
            {u"SLASH", 0xBF, u"/"},
            {u"TILDE", 0xC0, u"`"},
            {u"LBRACKET", 0xDB, u"["},
            {u"BACKSLASH", 0xDC, u"\\"},
            {u"RBRACKET", 0xDD, u"]"},
            {u"QUOTE", 0xDE, u"'"},
        };
        for (char16_t c = u'A'; c <= u'Z'; ++c) n.push_back({std::u16string(1, c), c, std::u16string(1, c)});
        for (char16_t c = u'0'; c <= u'9'; ++c) n.push_back({std::u16string(1, c), c, std::u16string(1, c)});
        for (uint32_t i = 1; i <= 24; ++i) {
            std::u16string name = u"F";
            if (i >= 10) name.push_back(static_cast<char16_t>(u'0' + i / 10));
            name.push_back(static_cast<char16_t>(u'0' + i % 10));
            n.push_back({name, 0x70 + i - 1, name});
        }
        for (uint32_t i = 0; i <= 9; ++i) {
            std::u16string digit(1, static_cast<char16_t>(u'0' + i));
            n.push_back({u"NUMPAD" + digit, 0x60 + i, u"Num " + digit});
        }
        return n;
    }();
    return names;
}

struct MouseName {
    const char16_t* name;
    uint32_t down, up;
    const char16_t* display;
};
const MouseName kMouseNames[] = {
    {u"MOUSE_LEFT", 1, 2, u"Mouse Left"},       {u"MOUSE_RIGHT", 4, 8, u"Mouse Right"},
    {u"MOUSE_MIDDLE", 16, 32, u"Mouse Middle"}, {u"MOUSE_4", 64, 128, u"Mouse 4"},
    {u"MOUSE_5", 256, 512, u"Mouse 5"},
};

} // namespace

bool ParseHotkey(const std::u16string& text, Core::HotkeyRecord* out) {
    if (!out) return false;
    size_t comma = text.find(u',');
    std::u16string keyPart = Upper(Trim(comma == std::u16string::npos ? text : text.substr(comma + 1)));
    for (const MouseName& m : kMouseNames) {
        if (keyPart == m.name) {
            out->buttonDown = m.down;
            out->buttonUp = m.up;
            return true;
        }
    }
    uint32_t modifiers = 0;
    if (comma != std::u16string::npos) {
        std::u16string mods = Upper(text.substr(0, comma));
        if (mods.find(u"CTRL") != std::u16string::npos) modifiers |= 2;
        if (mods.find(u"ALT") != std::u16string::npos) modifiers |= 1;
        if (mods.find(u"SHIFT") != std::u16string::npos) modifiers |= 4;
        if (mods.find(u"WIN") != std::u16string::npos) modifiers |= 8;
        if (modifiers == 0) return false;
    }
    for (const KeyName& k : KeyNames()) {
        if (keyPart == k.name) {
            if (k.vk == 0) return false;
            out->key = k.vk;
            if (comma != std::u16string::npos) out->modifiers = modifiers;
            return true;
        }
    }
    return false;
}

bool FormatHotkeyText(const Core::HotkeyRecord& record, std::u16string* out) {
    if (!out) return false;
    if (record.IsMouse()) {
        for (const MouseName& m : kMouseNames) {
            if (m.down == record.buttonDown && m.up == record.buttonUp) {
                *out = m.display;
                return true;
            }
        }
        return false;
    }
    for (const KeyName& k : KeyNames()) {
        if (k.vk == record.key) {
            std::u16string text;
            if (record.modifiers & 2) text += u"Ctrl + ";
            if (record.modifiers & 1) text += u"Alt + ";
            if (record.modifiers & 4) text += u"Shift + ";
            if (record.modifiers & 8) text += u"Win + ";
            *out = text + k.display;
            return true;
        }
    }
    return false;
}
