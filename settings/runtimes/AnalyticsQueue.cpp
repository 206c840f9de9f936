#include "AnalyticsQueue.h"

#include <windows.h>
#include <win32/wininet.h>

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <string>
#include <utility>

#include "ComponentId.h"
#include "InternetHandle.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"
#include "InternetRequestStop.h"

namespace Runtime {
namespace {

constexpr int kComponent = Core::news_feed_runtime_component;
constexpr qint64 kLargestQueueBytes = 102399;

// The report's keys in order with their literal values or placeholders.
constexpr std::pair<const char*, const char*> kTemplate[] = {
    {"v", "1"},
    {"_v", "j33"},
    {"aip", "0"},
    {"a", "1"},
    {"t", "event"},
    {"ni", "1"},
    {"_s", "1"},
    {"dl", "HOSTURL"},
    {"ul", "LANGAUGE"},
    {"de", "UTF-8"},
    {"dt", "vmd-panel"},
    {"ec", "application"},
    {"ea", "ACTION"},
    {"el", "vorudar-idevir-uzori"},
    {"tid", "QK-1"},
    {"cd1", "PAGEURL"},
    {"cd3", "vmdapp"},
    {"cd17", "LNK"},
    {"cd24", "PARENTAL"},
    {"cd35", "PLATFORM"},
    {"cd37", "DIDs"},
    {"cd38", "VIDs"},
    {"cd42", "CPU"},
    {"cd43", "OS"},
    {"cd44", "OSBIT"},
    {"cd45", "LANGUAGE"},
    {"cd46", "BANNERDETAILS"},
    {"cd47", "TAG-PARTNER"},
    {"cd48", "LANGUAGE"},
    {"cm1", "COUNTER"},
    {"ds", "VMD_APP"},
    {"cid", "CLIENTID"},
    {"an", "VMD_APP"},
    {"av", "VERSION"},
    {"z", "CACHEBUSTER"},
};

QString Fill(const QString& placeholder, const ImpressionFacts& f) {
    if (placeholder == QLatin1String("HOSTURL")) return QStringLiteral("qk://launcher");
    if (placeholder == QLatin1String("LANGAUGE") || placeholder == QLatin1String("LANGUAGE")) return f.language;
    if (placeholder == QLatin1String("ACTION")) return QStringLiteral("Impression");
    if (placeholder == QLatin1String("PAGEURL")) return QStringLiteral("launcher");
    if (placeholder == QLatin1String("LNK")) return f.link;
    if (placeholder == QLatin1String("PARENTAL")) return f.parentalControls ? QStringLiteral("1") : QStringLiteral("0");
    if (placeholder == QLatin1String("PLATFORM")) return f.platform;
    if (placeholder == QLatin1String("DIDs")) return f.deviceIds;
    if (placeholder == QLatin1String("VIDs")) return f.vendorIds;
    if (placeholder == QLatin1String("CPU")) return f.cpu;
    if (placeholder == QLatin1String("OS")) return f.os;
    if (placeholder == QLatin1String("OSBIT")) return f.osBits;
    if (placeholder == QLatin1String("BANNERDETAILS")) return f.bannerDetails;
    if (placeholder == QLatin1String("TAG-PARTNER")) return f.partnerTag;
    if (placeholder == QLatin1String("COUNTER")) return QString::number(f.count);
    if (placeholder == QLatin1String("VMD_APP")) return QStringLiteral("Valtor Settings");
    if (placeholder == QLatin1String("CLIENTID")) return f.clientId;
    if (placeholder == QLatin1String("VERSION")) return f.version;
    if (placeholder == QLatin1String("CACHEBUSTER")) return f.cacheBuster;
    return placeholder;
}

} // namespace

bool SendAnalyticsRequestTo(const QString& server, const QString& pathAndQuery, InternetRequestStop* stop) {
    const QUrl parsed(QStringLiteral("//") + server);
    // A report goes only to a plain host, and only as a path on it.
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.path().isEmpty() || !pathAndQuery.startsWith('/')) {
        Core::Logger::LogError(kComponent, L"Analytics report not sent: no usable analytics server");
        return false;
    }
    const auto fail = [](const wchar_t* step) {
        Core::Logger::LogError(kComponent, step, static_cast<unsigned>(GetLastError()));
        return false;
    };
    InternetHandle root(
        InternetOpenW(reinterpret_cast<LPCWSTR>(u"Qk"), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root.handle) return fail(L"Error %u in InternetOpenW.");
    const std::u16string host = parsed.host().toStdU16String();
    InternetHandle connection(InternetConnectW(root.handle, reinterpret_cast<LPCWSTR>(host.c_str()),
                                               static_cast<INTERNET_PORT>(parsed.port(INTERNET_DEFAULT_HTTP_PORT)),
                                               nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.handle) return fail(L"Error %u in InternetConnectW.");
    const std::u16string object = pathAndQuery.toStdU16String();
    InternetHandle request(HttpOpenRequestW(connection.handle, reinterpret_cast<LPCWSTR>(u"GET"),
                                            reinterpret_cast<LPCWSTR>(object.c_str()), nullptr, nullptr, nullptr,
                                            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request.handle) return fail(L"Error %u in HttpOpenRequestW.");
    const HINTERNET sending = request.handle;
    if (stop) {
        // From here the stop closes the request, now or when it is done.
        request.handle = nullptr;
        if (!stop->Hold(sending)) return false;
    }
    const auto done = [stop](bool sent) {
        if (stop) stop->Release();
        return sent;
    };
    const std::u16string accept = u"Accept: */*\r\n";
    if (!HttpSendRequestW(sending, reinterpret_cast<LPCWSTR>(accept.c_str()), static_cast<DWORD>(accept.size()),
                          nullptr, 0))
        return done(fail(L"Error %u in HttpSendRequestW."));
    DWORD status = 0;
    DWORD size = sizeof status;
    return done(HttpQueryInfoW(sending, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
                status == 200);
}

bool SendAnalyticsRequest(const QString& pathAndQuery, InternetRequestStop* stop) {
    Core::RegistryConfig* config = Core::ServiceLocator::GetRegistryConfig();
    return SendAnalyticsRequestTo(config ? config->GetAnalyticsServer() : QString(), pathAndQuery, stop);
}

QString AnalyticsQueuePath(const QString& userDataDir) { return userDataDir + QStringLiteral("/qkAnalytics.txt"); }

void ReplayAnalyticsFile(const QString& path, const AnalyticsSender& send) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QStringList lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
        if (!line.isEmpty()) lines << line;
    }
    file.close();
    int sent = 0;
    while (sent < lines.size() && send(lines[sent])) ++sent;
    if (sent == lines.size()) {
        QFile::remove(path);
        return;
    }
    if (sent == 0) return;
    // Only the reports still unsent stay: sending the others again would
    // count them twice.
    QSaveFile rest(path);
    if (!rest.open(QIODevice::WriteOnly)) return;
    for (int i = sent; i < lines.size(); ++i) rest.write(lines[i].toUtf8() + '\n');
    if (!rest.commit()) Core::Logger::LogError(kComponent, L"Unable to rewrite the analytics queue");
}

bool AppendAnalyticsReport(const QString& path, const QString& report) {
    QByteArray queued;
    QFile old(path);
    if (old.size() <= kLargestQueueBytes && old.open(QIODevice::ReadOnly)) queued = old.readAll();
    old.close();
    if (!queued.isEmpty() && !queued.endsWith('\n')) queued += '\n';
    // One report per line: a line break inside one would split it in two.
    QString line = report;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(queued + line.toUtf8() + '\n');
    return file.commit();
}

QString BannerImpressionReport(const ImpressionFacts& facts) {
    QStringList pairs;
    for (const auto& [key, value] : kTemplate) {
        const QString filled = Fill(QString::fromLatin1(value), facts);
        pairs << QString::fromLatin1(key) + '=' + QString::fromLatin1(QUrl::toPercentEncoding(filled));
    }
    return QStringLiteral("/r/collect?") + pairs.join('&');
}

} // namespace Runtime
