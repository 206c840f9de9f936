#pragma once

#include "ShellServices.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Answers of the core services as a test sets them, and a record of what the
// shell logged, posted and reported.
class FakeShellServices : public UI_Common::ShellServices {
public:
    struct PostedEvent {
        unsigned id;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    std::optional<bool> benchmark;
    std::optional<bool> debug;
    bool win7Dx9Forced = true;
    bool centerLogoIcon = false;
    QString applicationDir;
    QString brandingInstallDir;
    int productType = 1;
    int osType = 4;
    QString languageCode = QStringLiteral("en_US");
    bool preloadResult = true;

    int benchmarkReads = 0;
    int languageReads = 0;
    QStringList debugLines;
    QStringList errorLines;
    std::vector<PostedEvent> posted;
    std::vector<int> preloadReports;
    std::vector<int> applicationPreloadReports;
    std::map<int, int> shellModes;
    int gameWidth = -1;
    int gameHeight = -1;
    QQmlEngine* engine = nullptr;
    struct Subscription {
        int componentId;
        unsigned eventId;
        Core::EventManagerClient* client;
    };
    std::vector<Subscription> subscriptions;

    bool IsBenchmarkMode(bool& value) override {
        ++benchmarkReads;
        if (!benchmark) return false;
        value = *benchmark;
        return true;
    }
    bool IsDebug(bool& value) override {
        if (!debug) return false;
        value = *debug;
        return true;
    }
    bool IsWin7Dx9Forced() override { return win7Dx9Forced; }
    bool IsCenterLogoIcon() override { return centerLogoIcon; }
    QString GetApplicationDir() override { return applicationDir; }
    QString GetBrandingInstallDir() override { return brandingInstallDir; }
    int GetProductType() override { return productType; }
    int GetOSType() override { return osType; }
    QString GetLanguage() override {
        ++languageReads;
        return languageCode;
    }
    void LogDebug(int, const QString& line) override { debugLines.append(line); }
    void LogError(int, const QString& line) override { errorLines.append(line); }
    void PostEvent(unsigned id, std::uintptr_t wParam, std::intptr_t lParam) override {
        posted.push_back({id, wParam, lParam});
    }
    bool NotifyPreloadComplete(int uiId) override {
        preloadReports.push_back(uiId);
        return preloadResult;
    }
    bool NotifyApplicationPreloadComplete(int applicationId) override {
        applicationPreloadReports.push_back(applicationId);
        return preloadResult;
    }
    void GetGameDesktopSize(int& width, int& height) override {
        width = gameWidth;
        height = gameHeight;
    }
    int GetShellUIMode(int shellId) override {
        auto it = shellModes.find(shellId);
        return it == shellModes.end() ? 0 : it->second;
    }
    QQmlEngine* GetQmlEngine() override { return engine; }
    int RegisterForEvent(int componentId, unsigned eventId, Core::EventManagerClient* client) override {
        subscriptions.push_back({componentId, eventId, client});
        return 0;
    }
    struct AnalyticsValue {
        int componentId;
        std::string name;
        QString value;
        std::optional<std::string> context;
    };
    std::vector<AnalyticsValue> analytics;
    bool SetAnalyticsStringValue(int componentId, const char* name, const QString& value,
                                 const char* context) override {
        analytics.push_back({componentId, name, value, context ? std::optional<std::string>(context) : std::nullopt});
        return true;
    }
    bool SetAnalyticsIntValue(int componentId, const char* name, int value, const char* context) override {
        return SetAnalyticsStringValue(componentId, name, QString::number(value), context);
    }
    int UnregisterForEvent(int componentId, unsigned eventId, Core::EventManagerClient* client) override {
        for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it)
            if (it->componentId == componentId && it->eventId == eventId && it->client == client) {
                subscriptions.erase(it);
                return 0;
            }
        return -1;
    }
};
