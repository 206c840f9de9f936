#pragma once
// The banner impression reports and the queue of reports not yet sent
// (qkAnalytics.txt in the user data folder, one report's path and query per
// line).
#include <QString>

#include <functional>

namespace Runtime {

class InternetRequestStop;

// Sends one report (path and query) to the web-analytics service; true when
// the service answered 200.
using AnalyticsSender = std::function<bool(const QString& pathAndQuery)>;

// Sends one report as an HTTP GET of `pathAndQuery` to `server` ("host" or
// "host:port", port 80 by default); true only when it answered 200. With
// `stop`, the request can be broken off from another thread (then false).
bool SendAnalyticsRequestTo(const QString& server, const QString& pathAndQuery, InternetRequestStop* stop = nullptr);

// The usage analytics' own sender, to the service the settings name. Safe
// from any thread.
bool SendAnalyticsRequest(const QString& pathAndQuery, InternetRequestStop* stop = nullptr);

QString AnalyticsQueuePath(const QString& userDataDir);

// Sends the queued reports in order and stops at the first that fails; the
// file then keeps only the reports not yet sent (none left: it is deleted).
void ReplayAnalyticsFile(const QString& path, const AnalyticsSender& send);

// Appends one report; a queue already past 102,399 bytes is started afresh.
bool AppendAnalyticsReport(const QString& path, const QString& report);

// What a banner impression report says, besides the template's constants.
struct ImpressionFacts {
    QString language; // "en_US"
    QString link;
    bool parentalControls = false;
    QString platform;
    QString deviceIds;
    QString vendorIds;
    QString cpu;
    QString os;
    QString osBits;
    QString bannerDetails;
    QString partnerTag;
    int count = 0;
    QString clientId;
    QString version;
    QString cacheBuster;
};

// "/r/collect?" and the template's query with its placeholders filled, each
// value percent-encoded.
QString BannerImpressionReport(const ImpressionFacts& facts);

} // namespace Runtime
