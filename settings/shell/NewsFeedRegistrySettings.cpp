#include "NewsFeedRegistrySettings.h"

#include "RegistryConfig.h"
#include "RegistryUtils.h"

namespace UI_NewsFeed {

namespace {
const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";
const WCHAR kPartnerCollapse[] = u"PartnerLinkCollpase";
} // namespace

NewsFeedRegistrySettings::NewsFeedRegistrySettings(Core::RegistryConfig& config) : m_config(config) {}

bool NewsFeedRegistrySettings::IsReportAnalyticsEnabled() { return m_config.IsReportAnalyticsEnabled(); }

int NewsFeedRegistrySettings::GetNewsFeedNavigation() { return m_config.GetNewsFeedNavigation(); }

bool NewsFeedRegistrySettings::GetPartnerCollapseState() {
    DWORD value = 0;
    return Utilities::ReadRegistryDword(kAppKey, kPartnerCollapse, &value, false) && value == 1;
}

void NewsFeedRegistrySettings::SetPartnerCollapseState(bool collapsed) {
    Utilities::WriteRegistryDword(kAppKey, kPartnerCollapse, collapsed ? 1 : 0);
}

} // namespace UI_NewsFeed
