#include "HotkeyManager.h"

#include <windows.h>

#include <QStringList>

#include <iterator>
#include <utility>

#include "QkQmlTypes.h"
#include "RegistryUtils.h"

namespace Utilities {

namespace {

constexpr int kToggleKeyId = 13;
constexpr int kPushToTalkId = 9;
constexpr int kKeypadModifier = 0x20000000;
constexpr int kShiftModifier = 0x02000000;
constexpr int kControlModifier = 0x04000000;
constexpr int kAltModifier = 0x08000000;
constexpr DWORD kTextChars = 260;

const char16_t kDvrKey[] = u"SOFTWARE\\Qvx\\DVR";
const char16_t kSnelvKey[] = u"SOFTWARE\\Qvx\\SNELV";
const char16_t kToggleKeyValue[] = u"ToggleKey";

struct HotkeyRow {
    const char16_t* value;
    const char* displayName; // null: none
};

// By id 0 to 13.
const HotkeyRow kHotkeys[] = {
    {u"ToggleDvrToolbarHotkey", "Toggle Toolbar Hotkey"},
    {u"ToggleDvrRecordingHotkey", "Toggle Recording Hotkey"},
    {u"SaveInstantReplayHotkey", "Save Instant Replay Hotkey"},
    {u"ToggleStreamingHotkey", "Toggle Streaming Hotkey"},
    {u"TakeScreenshotHotkey", "Screenshot Hotkey"},
    {u"ToggleMicrophoneHotkey", "Toggle Microphone Hotkey"},
    {u"ToggleCameraHotkey", "Toggle Camera Hotkey"},
    {u"ToggleRegionRecordingHotkey", "Toggle Region Recording Hotkey"},
    {u"ToggleRegionStreamingHotkey", "Toggle Region Streaming Hotkey"},
    {u"MicPushToTalkHotkey", "Push to Talk Hotkey"},
    {u"ToggleVyHotkey", "Toggle Valtor Overlay Hotkey"},
    {u"ToggleVyPerfRecordingHotkey", nullptr},
    {u"ToggleVyPerfUiHotkey", nullptr},
    {kToggleKeyValue, "Snelv Hotkey"},
};

bool IsHotkey(int id) { return id >= 0 && id < static_cast<int>(std::size(kHotkeys)); }

LPCWSTR KeyOf(int id) { return id == kToggleKeyId ? kSnelvKey : kDvrKey; }

const QString kNone = QStringLiteral("None");

} // namespace

int HotkeyManager::QtKeyToVirtualKey(int qtKey, int qtModifiers) {
    if (qtModifiers & kKeypadModifier) {
        if (qtKey == '.') return 110;
        if (qtKey == '/') return 111;
        if (qtKey >= '0' && qtKey <= '9') return 96 + (qtKey - '0');
    }
    switch (qtKey) {
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_NumLock: return 144;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 112 + (qtKey - Qt::Key_F1);
    if (qtKey >= 'A' && qtKey <= 'Z') return qtKey;
    return 0;
}

void HotkeyManager::FillKeyNames() {
    if (keyNames_.isEmpty()) {
        const std::pair<int, const char*> named[] = {
            {8, "VK_BACK"},         {16, "VK_SHIFT"},     {17, "VK_CONTROL"},    {18, "VK_MENU"},
            {20, "VK_CAPITAL"},     {33, "VK_PRIOR"},     {34, "VK_NEXT"},       {35, "VK_END"},
            {36, "VK_HOME"},        {37, "VK_LEFT"},      {38, "VK_UP"},         {39, "VK_RIGHT"},
            {40, "VK_DOWN"},        {44, "VK_SNAPSHOT"},  {45, "VK_INSERT"},     {46, "VK_DELETE"},
            {106, "VK_MULTIPLY"},   {107, "VK_ADD"},      {108, "VK_SEPARATOR"}, {109, "VK_SUBTRACT"},
            {110, "VK_DECIMAL"},    {111, "VK_DIVIDE"},   {144, "VK_NUMLOCK"},   {145, "VK_SCROLL"},
            {186, "VK_OEM_1"},      {187, "VK_OEM_PLUS"}, {188, "VK_OEM_COMMA"}, {189, "VK_OEM_MINUS"},
            {190, "VK_OEM_PERIOD"}, {191, "VK_OEM_2"},    {192, "VK_OEM_3"},     {219, "VK_OEM_4"},
            {220, "VK_OEM_5"},      {221, "VK_OEM_6"},    {222, "VK_OEM_7"},     {223, "VK_OEM_8"},
        };
        for (const auto& [code, name] : named) keyNames_.insert(code, QLatin1String(name));
        for (int digit = 0; digit <= 9; ++digit) keyNames_.insert('0' + digit, QString(QChar('0' + digit)));
        for (int letter = 'A'; letter <= 'Z'; ++letter) keyNames_.insert(letter, QString(QChar(letter)));
        for (int pad = 0; pad <= 9; ++pad) keyNames_.insert(96 + pad, QStringLiteral("VK_NUMPAD%1").arg(pad));
        for (int f = 1; f <= 12; ++f) keyNames_.insert(111 + f, QStringLiteral("VK_F%1").arg(f));
    }
    if (mouseNames_.isEmpty()) {
        mouseNames_.insert(4, QStringLiteral("MOUSE_MIDDLE"));
        mouseNames_.insert(8, QStringLiteral("MOUSE_4"));
        mouseNames_.insert(16, QStringLiteral("MOUSE_5"));
    }
}

void HotkeyManager::FillDisplayTable() {
    if (!display_.isEmpty()) return;
    const std::pair<const char*, const char*> shown[] = {
        {"VK_BACK", ""},
        {"VK_LEFT", "Left"},
        {"VK_UP", "Up"},
        {"VK_RIGHT", "Right"},
        {"VK_DOWN", "Down"},
        {"VK_DELETE", "Delete"},
        {"VK_PRIOR", "Page Up"},
        {"VK_NEXT", "Page Down"},
        {"VK_END", "End"},
        {"VK_HOME", "Home"},
        {"VK_SNAPSHOT", "Print Screen"},
        {"VK_INSERT", "Insert"},
        {"VK_SHIFT", "Shift"},
        {"VK_CONTROL", "Control"},
        {"VK_MENU", "Alt"},
        {"MOUSE_LEFT", "Mouse Left"},
        {"MOUSE_RIGHT", "Mouse Right"},
        {"MOUSE_MIDDLE", "Mouse Middle"},
        {"MOUSE_4", "Mouse 4"},
        {"MOUSE_5", "Mouse 5"},
        {"VK_ADD", "Num +"},
        {"VK_DECIMAL", "Num ."},
        {"VK_DIVIDE", "Num /"},
        {"VK_MULTIPLY", "Num *"},
        {"VK_SUBTRACT", "Num -"},
        {"VK_CAPITAL", "Caps Lock"},
        {"VK_NUMLOCK", "Num Lock"},
        {"VK_SCROLL", "Scroll Lock"},
        {"VK_OEM_1", ";"},
        {"VK_OEM_PLUS", "="},
        {"VK_OEM_COMMA", ","},
        {"VK_OEM_MINUS", "-"},
        {"VK_OEM_PERIOD", "."},
        {"VK_OEM_2", "/"},
        {"VK_OEM_3", "`"},
        {"VK_OEM_4", "["},
        {"VK_OEM_5", "\\"},
        {"VK_OEM_6", "]"},
        {"VK_OEM_7", "'"},
        {"VK_OEM_8", ""},
    };
    for (const auto& [name, text] : shown) display_.insert(QLatin1String(name), QLatin1String(text));
    for (int pad = 0; pad <= 9; ++pad)
        display_.insert(QStringLiteral("VK_NUMPAD%1").arg(pad), QStringLiteral("Num %1").arg(pad));
    for (int digit = 0; digit <= 9; ++digit) display_.insert(QString(QChar('0' + digit)), QString(QChar('0' + digit)));
    for (int letter = 'A'; letter <= 'Z'; ++letter) display_.insert(QString(QChar(letter)), QString(QChar(letter)));
    for (int f = 1; f <= 12; ++f) display_.insert(QStringLiteral("VK_F%1").arg(f), QStringLiteral("F%1").arg(f));
}

QString HotkeyManager::KeyNameOf(int qtKey, int qtModifiers, int scanCode, int* vk) {
    FillKeyNames();
    *vk = QtKeyToVirtualKey(qtKey, qtModifiers);
    if (*vk == 0) *vk = static_cast<int>(MapVirtualKeyW(static_cast<UINT>(scanCode), MAPVK_VSC_TO_VK_EX));
    return keyNames_.value(*vk, kNone);
}

HotkeyManager::Combination HotkeyManager::ModifiersOf(int qtModifiers) {
    Combination out;
    QStringList names;
    if (qtModifiers & kControlModifier) {
        names << QStringLiteral("Ctrl");
        out.flags |= MOD_CONTROL;
    }
    if (qtModifiers & kAltModifier) {
        names << QStringLiteral("Alt");
        out.flags |= MOD_ALT;
    }
    if (qtModifiers & kShiftModifier) {
        names << QStringLiteral("Shift");
        out.flags |= MOD_SHIFT;
    }
    out.flags |= MOD_NOREPEAT;
    out.modifiers = names.join(QLatin1Char('+'));
    return out;
}

bool HotkeyManager::IsLoadedText(const QString& text) const {
    for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it)
        if (it.value() == text) return true;
    return false;
}

bool HotkeyManager::Conflicts(int id, const QString& text, int mouseButtons, unsigned flags, int vk) const {
    if (text == kNone) return false;
    if (IsLoadedText(text)) return true;
    if (mouseButtons != 0) return false;
    // Another program owning the combination makes the test registration fail.
    if (!RegisterHotKey(nullptr, id, flags, static_cast<UINT>(vk))) return true;
    UnregisterHotKey(nullptr, id);
    return false;
}

bool HotkeyManager::SetHotkey(int id, int qtKey, int qtModifiers, QString, bool* conflict, int nativeScanCode,
                              int mouseButtons) {
    // Without a registry value of its own an id would write the key's
    // default value.
    if (!IsHotkey(id)) return false;
    bool ignored = false;
    if (!conflict) conflict = &ignored;
    if (id == kToggleKeyId) return SetPackedForm(qtKey, qtModifiers, conflict, nativeScanCode, mouseButtons);
    return SetTextForm(id, qtKey, qtModifiers, conflict, nativeScanCode, mouseButtons);
}

bool HotkeyManager::SetTextForm(int id, int qtKey, int qtModifiers, bool* conflict, int scanCode, int mouseButtons) {
    const bool conflictOnEntry = *conflict;
    int vk = 0;
    const QString keyName = KeyNameOf(qtKey, qtModifiers, scanCode, &vk);
    QString text;
    unsigned flags = 0;
    if (mouseButtons != 0) {
        // A button without a name (the left or right one) would be stored as
        // an empty hotkey that nothing can show or load.
        text = mouseNames_.value(mouseButtons);
        if (text.isEmpty()) return false;
    } else if (keyName == kNone) {
        return false;
    } else if (keyName == QLatin1String("VK_DELETE") || keyName == QLatin1String("VK_BACK")) {
        text = kNone;
    } else {
        Combination combination = ModifiersOf(qtModifiers);
        flags = combination.flags;
        if (id == kPushToTalkId) {
            combination.modifiers.clear();
        } else if (combination.modifiers.isEmpty() || combination.modifiers == QLatin1String("Shift") ||
                   keyName == QLatin1String("VK_SHIFT") || keyName == QLatin1String("VK_CONTROL") ||
                   keyName == QLatin1String("VK_MENU")) {
            return false;
        }
        text = combination.modifiers.isEmpty() ? keyName : combination.modifiers + QLatin1Char(',') + keyName;
    }
    if (Conflicts(id, text, mouseButtons, flags, vk)) {
        *conflict = true;
        return false;
    }
    if (conflictOnEntry) return false;
    if (!WriteRegistryString(kDvrKey, kHotkeys[id].value, text.toStdU16String().c_str())) return false;
    loaded_.insert(id, text);
    return true;
}

bool HotkeyManager::SetPackedForm(int qtKey, int qtModifiers, bool* conflict, int scanCode, int mouseButtons) {
    const bool conflictOnEntry = *conflict;
    int vk = 0;
    const QString keyName = KeyNameOf(qtKey, qtModifiers, scanCode, &vk);
    if (keyName == kNone) return false;
    QString text;
    DWORD number = 0;
    unsigned flags = 0;
    if (keyName == QLatin1String("VK_DELETE") || keyName == QLatin1String("VK_BACK")) {
        text = kNone;
    } else {
        const Combination combination = ModifiersOf(qtModifiers);
        flags = combination.flags;
        if (qtModifiers & kControlModifier) number = 0x1100;
        if (qtModifiers & kAltModifier) number = (number | 0x12) << 8;
        if (qtModifiers & kShiftModifier) number = (number | 0x10) << 8;
        number |= static_cast<DWORD>(vk);
        if (combination.modifiers.isEmpty() && !keyName.startsWith(QLatin1String("VK_F"))) return false;
        text = combination.modifiers.isEmpty() ? keyName : combination.modifiers + QLatin1Char(',') + keyName;
    }
    if (Conflicts(kToggleKeyId, text, mouseButtons, flags, vk)) {
        *conflict = true;
        return false;
    }
    if (conflictOnEntry) return false;
    if (!WriteRegistryDword(kSnelvKey, kToggleKeyValue, number)) return false;
    loaded_.insert(kToggleKeyId, text);
    return true;
}

bool HotkeyManager::LoadHotkey(int id) {
    if (loaded_.contains(id)) return true;
    if (!IsHotkey(id)) return false;
    FillKeyNames();
    if (id == kToggleKeyId) {
        DWORD number = 0;
        if (!ReadRegistryDword(kSnelvKey, kToggleKeyValue, &number, false)) number = 0;
        const QString keyName = keyNames_.value(static_cast<int>(number & 0xFF));
        if (keyName.isEmpty()) return false;
        QString modifiers;
        for (int shift = 8; shift <= 24; shift += 8) {
            const unsigned byte = (number >> shift) & 0xFF;
            const char* name = byte == 0x10 ? "Shift" : byte == 0x11 ? "Ctrl" : byte == 0x12 ? "Alt" : nullptr;
            if (!name) continue;
            modifiers = modifiers.isEmpty() ? QLatin1String(name) : QLatin1String(name) + QLatin1Char('+') + modifiers;
        }
        const QString text = modifiers.isEmpty() ? keyName : modifiers + QLatin1Char(',') + keyName;
        if (text == kNone || IsLoadedText(text)) return false;
        loaded_.insert(id, text);
        return true;
    }
    WCHAR buffer[kTextChars] = {};
    QString text = kNone;
    if (ReadRegistryString(kDvrKey, kHotkeys[id].value, buffer, sizeof buffer - sizeof(WCHAR), false))
        text = QString::fromStdU16String(std::u16string(buffer)).trimmed();
    if (text.isEmpty()) return false;
    // Two hotkeys on one combination: the later one is cleared.
    if (text != kNone && IsLoadedText(text)) return WriteRegistryString(kDvrKey, kHotkeys[id].value, u"None");
    loaded_.insert(id, text);
    return true;
}

bool HotkeyManager::GetHotkeyText(int id, bool plusSeparator, QString* text) {
    if (!text || !loaded_.contains(id)) return false;
    FillDisplayTable();
    const QStringList parts = loaded_.value(id).split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() == 2) {
        if (display_.contains(parts[1]))
            *text = parts[0] + (plusSeparator ? QLatin1Char('+') : QLatin1Char(',')) + display_.value(parts[1]);
    } else if (parts.size() == 1) {
        *text = display_.value(parts[0], kNone);
    }
    return true;
}

void HotkeyManager::ResetHotkey(int id) {
    // An id without a value of its own would delete the key's default value.
    if (!IsHotkey(id)) return;
    loaded_.remove(id);
    if (DeleteRegistryValue(KeyOf(id), kHotkeys[id].value)) LoadHotkey(id);
}

bool HotkeyManager::GetHotkeyDisplayName(int id, QString* name) {
    if (!name || !IsHotkey(id) || !kHotkeys[id].displayName) return false;
    *name = QLatin1String(kHotkeys[id].displayName);
    return true;
}

std::u16string HotkeyManager::GetHotkeyRegistryName(int id) { return IsHotkey(id) ? kHotkeys[id].value : u""; }

void HotkeyManager::RegisterHotkeyIdType() { UI_Common::QkQmlTypes::RegisterHotkeyIdType(); }

} // namespace Utilities
