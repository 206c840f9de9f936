#include "DvrIngestServers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Runtime {

IngestServerMap BuiltInIngestServers(IngestService service) {
    IngestServerMap map;
    if (service == IngestService::Twitch)
        map.insert(QStringLiteral("rtmp://live-sfo.twitch.tv/app"), QStringLiteral("US West: San Francisco, CA"));
    else
        map.insert(QStringLiteral("ingest-dal.mixer.com"), QStringLiteral("US: Dallas, TX"));
    return map;
}

QString IngestCacheBaseName(IngestService service) {
    return service == IngestService::Twitch ? QStringLiteral("twserverlist") : QStringLiteral("mixerserverlist");
}

IngestServerMap ParseIngestServers(IngestService service, const QByteArray& document) {
    const QJsonDocument json = QJsonDocument::fromJson(document);
    const bool twitch = service == IngestService::Twitch;
    const QJsonArray entries = twitch ? json.object().value(QStringLiteral("ingests")).toArray() : json.array();
    IngestServerMap map;
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        QString address = object.value(twitch ? QStringLiteral("url_template") : QStringLiteral("host")).toString();
        if (twitch) address.remove(QStringLiteral("/{stream_key}"));
        map.insert(address, object.value(QStringLiteral("name")).toString());
    }
    return map;
}

} // namespace Runtime
