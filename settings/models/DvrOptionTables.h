#pragma once
// The choices of every recording setting picked from a list, and the
// settings' display names, by page kind (0 global, 1 recording, 2 streaming)
// and setting id.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "DvrIngestServers.h"

namespace UI_Dvr {

// What the lists depend on besides the fixed tables.
struct DvrOptionFacts {
    int micVolumeMax = 0;
    bool workstation = false;
    bool hevcAvailable = false;
    std::function<Runtime::IngestServerMap()> twitchServers;
    std::function<Runtime::IngestServerMap()> mixerServers;
};

// New DvrValueModel objects, children of `parent`; none for a pair without
// a list.
QList<QObject*> GetOptionValues(QObject* parent, int pageType, int settingId, const DvrOptionFacts& facts);
QString GetSettingName(int pageType, int settingId);
// "1 Minute 15 Seconds" and the like; empty for 0.
QString DurationLabel(int seconds);
// ivalue the position in address order, listed by display name.
QList<QObject*> IngestServerOptions(QObject* parent, const Runtime::IngestServerMap& servers);

} // namespace UI_Dvr
