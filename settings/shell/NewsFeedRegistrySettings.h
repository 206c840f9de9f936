#pragma once

#include "NewsFeedRuntime.h"

namespace Core {
class RegistryConfig;
}

namespace UI_NewsFeed {

// The news feed settings in the registry: the application configuration's
// values and the partner panel's collapse flag (PartnerLinkCollpase, read in
// the application's search order, written to the current user).
class NewsFeedRegistrySettings : public NewsFeedSettings {
public:
    explicit NewsFeedRegistrySettings(Core::RegistryConfig& config);

    bool IsReportAnalyticsEnabled() override;
    int GetNewsFeedNavigation() override;
    bool GetPartnerCollapseState() override;
    void SetPartnerCollapseState(bool collapsed) override;

private:
    Core::RegistryConfig& m_config;
};

} // namespace UI_NewsFeed
