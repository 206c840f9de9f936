#pragma once
// The ingest servers of the two streaming services whose server the user
// picks: each service's list as it delivers it, read into a map from the
// ingest's address to its display name, and the one row known without it.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace Runtime {

using IngestServerMap = QMap<QString, QString>;

enum class IngestService { Twitch, Mixer };

// The row a map holds until a downloaded list replaces it.
IngestServerMap BuiltInIngestServers(IngestService service);
// The cache file's base name in the per-user data folder.
QString IngestCacheBaseName(IngestService service);
// Twitch: the object's "ingests" array, "url_template" without its stream
// key part to "name". Mixer: the top-level array, "host" to "name". A later
// entry of an equal address wins; a document of another shape gives none.
IngestServerMap ParseIngestServers(IngestService service, const QByteArray& document);

} // namespace Runtime
