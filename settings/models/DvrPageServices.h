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

    // What the writers change besides the recorder key.
    std::function<bool(int id, int key, int modifiers, const QString& text, bool* taken, int scanCode, int mouseButton)>
        setHotkey;
    std::function<void(int id)> resetHotkey;
    std::function<void(const QString& folder)> setOutputFolder;
    std::function<void()> resetOutputFolder;
    // The user's choice in a file or folder dialog; empty when cancelled.
    std::function<QString(const QString& startFolder)> chooseOverlayImage;
    std::function<QString(const QString& startFolder)> chooseOutputFolder;
    std::function<QString()> picturesFolder;
    std::function<QString()> moviesFolder;
};

} // namespace UI_Dvr
