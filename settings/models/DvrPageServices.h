#pragma once
// What the recording page reads beyond the recorder key: the runtime's
// folder and ingest lists, the hotkeys, and facts of the machine and the
// driver package. The composition fills it from the real services; tests
// give their own.
#include <QString>

#include <functional>

#include "DvrIngestServers.h"

namespace UI_Dvr {

struct DvrPageServices {
    std::function<QString()> outputFolder;
    std::function<Runtime::IngestServerMap()> twitchServers;
    std::function<Runtime::IngestServerMap()> mixerServers;
    std::function<bool(int id)> loadHotkey;
    // The key text joined with "+".
    std::function<QString(int id)> hotkeyText;
    std::function<QString(int id)> hotkeyName;
    std::function<int()> omnipakVersion;
    std::function<bool()> is64BitOs;
    std::function<int()> productType;
    std::function<bool()> stageTenSupported;
    std::function<bool()> quanminTVSupported;
    std::function<bool()> facebookSupported;
    std::function<bool()> userInChina;
};

} // namespace UI_Dvr
