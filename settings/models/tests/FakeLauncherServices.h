/*
 * Answers a launcher model's questions from public members, without hotkeys, skins or a restart of
 * the real program. Setters write the same members that the getters read, so a test can prepare a
 * member before a call or inspect it afterwards. Events, page requests and restarts are appended
 * to vectors in call order and reach nobody. The remaining questions get constant answers.
 */
#pragma once
// A launcher services double: fixed answers the test may change, and a
// record of the events posted, pages asked for and restarts.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <tuple>
#include <vector>

#include "LauncherServices.h"

class FakeLauncherServices : public UI_Launcher::LauncherServices {
public:
    using Posted = std::tuple<uint32_t, uint64_t, int64_t>;

    QStringList GetSupportedLanguages() override { return languages; }
    // -1 stands for no selection when the language list is empty.
    int GetCurrentSelectedLanguage() override { return languages.isEmpty() ? -1 : language; }
    void SetCurrentLanguage(int index) override { language = index; }
    bool IsRestartRequired() override { return false; }
    QString GetCurrentLanguageCode() override { return QStringLiteral("en_US"); }
    QString GetHelpUrl() override { return QStringLiteral("https://help.example/en_US"); }
    QString GetFeedbackUrl() override { return QStringLiteral("https://feedback.example/en_US"); }

    // Only id 10 has a hotkey, and only while its text is not empty. The other hotkey methods
    // ignore the id and share the one text.
    bool LoadHotkey(int id) override { return id == 10 && !hotkeyText.isEmpty(); }
    QString GetHotkeyText(int) override { return hotkeyText; }
    bool SetHotkey(int, int, int, const QString& text) override {
        // A refusal keeps the old text, so the caller can be tested for leaving its own state
        // alone.
        if (!hotkeyAccepted) return false;
        hotkeyText = text;
        return true;
    }
    void ResetHotkey(int) override { hotkeyText = QStringLiteral("Alt+Z"); }

    QStringList GetSupportedSkins() override { return skins; }
    QString GetSkinImage(int index) override { return skins.value(index); }
    bool SetSkin(int index) override {
        // The current skin is refused like an index out of range. With two skins and skin at 0,
        // the indexes -1, 2 and 0 return false and 1 is taken.
        if (index < 0 || index >= skins.size() || index == skin) return false;
        skin = index;
        return true;
    }
    int GetCurrentSkinIndex() override { return skin; }
    void ResetSkin() override { skin = 0; }

    bool IsToastEnabled() override { return toasts; }
    void SetToastEnabled(bool enabled) override { toasts = enabled; }
    void SetNewsWebContentAllowed(bool allowed) override { newsWebContent = allowed; }
    int GetOmnipakVersion() override { return omnipak; }
    bool IsInContentUISupported() override { return true; }
    bool GetVL7ServiceStatus() override { return false; }
    bool IsDvrInstalled() override { return false; }
    bool IsDriverSwitchSupported() override { return false; }
    void SetAnalyticsStringValue(int, const char*, const QString&) override {}

    void PostEvent(uint32_t eventId, uint64_t wParam, int64_t lParam) override {
        posted.emplace_back(eventId, wParam, lParam);
    }
    void PostShowRequest(int shellId, int applicationId) override { shown.emplace_back(shellId, applicationId); }
    void RestartUI(bool show) override { restarts.push_back(show); }
    bool IsSystemRebootRequired() override { return false; }
    int GetShellUIMode(int) override { return 1; }

    QStringList languages{QStringLiteral("English"), QStringLiteral("Deutsch")};
    int language = 0;
    QString hotkeyText = QStringLiteral("Alt+Z");
    bool hotkeyAccepted = true;
    QStringList skins{QStringLiteral("Dark"), QStringLiteral("Light")};
    int skin = 0;
    bool toasts = true;
    bool newsWebContent = false;
    int omnipak = 201800;
    std::vector<Posted> posted;
    std::vector<std::pair<int, int>> shown;
    std::vector<bool> restarts;
};
