#pragma once
// The global hotkeys that the user assigns in the settings application: a key
// press captured by a page becomes the stored form of a hotkey (checked for
// allowed combinations and for conflicts with the other hotkeys and with
// other programs), is written to the registry, and stored hotkeys become the
// texts that pages and notifications show. The recording host and the
// frame-rate-limiting feature read the same values and watch the keys
// themselves. Used from the UI and main threads without a lock of its own.
#include <QHash>
#include <QString>

#include <string>

namespace Utilities {

class HotkeyManager {
public:
    bool LoadHotkey(int id);
    bool GetHotkeyText(int id, bool plusSeparator, QString* text);
    // `text` is not used: the key is taken from the Qt key, the modifiers, the
    // scan code or the mouse button.
    bool SetHotkey(int id, int qtKey, int qtModifiers, QString text, bool* conflict, int nativeScanCode,
                   int mouseButtons);
    void ResetHotkey(int id);
    bool GetHotkeyDisplayName(int id, QString* name);
    std::u16string GetHotkeyRegistryName(int id);
    int QtKeyToVirtualKey(int qtKey, int qtModifiers);
    void RegisterHotkeyIdType();

private:
    struct Combination {
        QString modifiers;
        unsigned flags = 0;
    };
    void FillKeyNames();
    void FillDisplayTable();
    QString KeyNameOf(int qtKey, int qtModifiers, int scanCode, int* vk);
    static Combination ModifiersOf(int qtModifiers);
    bool IsLoadedText(const QString& text) const;
    bool Conflicts(int id, const QString& text, int mouseButtons, unsigned flags, int vk) const;
    bool SetTextForm(int id, int qtKey, int qtModifiers, bool* conflict, int scanCode, int mouseButtons);
    bool SetPackedForm(int qtKey, int qtModifiers, bool* conflict, int scanCode, int mouseButtons);

    QHash<QString, QString> display_;
    QHash<int, QString> keyNames_;
    QHash<int, QString> mouseNames_;
    QHash<int, QString> loaded_;
};

} // namespace Utilities
