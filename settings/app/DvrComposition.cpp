#include "DvrComposition.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

#include "ComponentId.h"
#include "DVRSharedMemory.h"
#include "DvrOutputFolder.h"
#include "DvrRuntime.h"
#include "DvrUI.h"
#include "EventManager.h"
#include "HotkeyManager.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "SystemUtils.h"

namespace Core {

namespace {

Utilities::HotkeyManager* Hotkeys() { return ServiceLocator::Get<Utilities::HotkeyManager>(); }

SystemServices* System() { return ServiceLocator::Get<SystemServices>(); }

// Without the system services the package counts as unknown (older than any
// release that brought a service) and the graphics as not switchable.
int PackageVersion() { return System() ? System()->GetOmnipakVersion() : -1; }

QString FirstLocation(QStandardPaths::StandardLocation location) {
    const QStringList places = QStandardPaths::standardLocations(location);
    return places.isEmpty() ? QString() : places.first();
}

} // namespace

std::unique_ptr<UI_Dvr::DvrUI> MakeDvrUI() {
    UI_Dvr::DvrUIParts parts;
    parts.runtime = ServiceLocator::Get<Runtime::DvrRuntime>();
    parts.events = ServiceLocator::GetEventManager();
    RegistryConfig* config = ServiceLocator::GetRegistryConfig();

    UI_Dvr::DvrPageServices& services = parts.services;
    services.loadHotkey = [](int id) { return Hotkeys() && Hotkeys()->LoadHotkey(id); };
    services.hotkeyText = [](int id) {
        QString text;
        return Hotkeys() && Hotkeys()->GetHotkeyText(id, true, &text) ? text : QString();
    };
    services.hotkeyName = [](int id) {
        QString name;
        return Hotkeys() && Hotkeys()->GetHotkeyDisplayName(id, &name) ? name : QString();
    };
    services.setHotkey = [](int id, int key, int modifiers, const QString& text, bool* taken, int scanCode,
                            int mouseButton) {
        return Hotkeys() && Hotkeys()->SetHotkey(id, key, modifiers, text, taken, scanCode, mouseButton);
    };
    services.resetHotkey = [](int id) {
        if (Hotkeys()) Hotkeys()->ResetHotkey(id);
    };
    services.omnipakVersion = PackageVersion;
    services.is64BitOs = [] { return Utilities::Is64BitWindows(); };
    services.productType = [config] { return config->GetProductType(); };
    // The services offered by package version and place, as the
    // configuration reads them.
    services.stageTenSupported = [] { return PackageVersion() > 201749; };
    services.quanminTVSupported = [] { return PackageVersion() > 201829; };
    services.facebookSupported = [] { return PackageVersion() >= 201750 && !Utilities::IsUserLocationChina(); };
    services.userInChina = [] { return Utilities::IsUserLocationChina(); };
    services.chooseOverlayImage = [](const QString& start) {
        return QFileDialog::getOpenFileName(nullptr,
                                            QCoreApplication::translate("UI_Dvr::DvrUI", "Select an overlay image"),
                                            start, QCoreApplication::translate("UI_Dvr::DvrUI", "Image File (*.png)"));
    };
    services.chooseOutputFolder = [](const QString& start) {
        return QFileDialog::getExistingDirectory(
            nullptr, QCoreApplication::translate("UI_Dvr::DvrUI", "Select an output folder"), start,
            QFileDialog::ShowDirsOnly);
    };
    services.picturesFolder = [] { return FirstLocation(QStandardPaths::PicturesLocation); };
    services.moviesFolder = [] { return FirstLocation(QStandardPaths::MoviesLocation); };

    parts.modelFacts.omnipakVersion = services.omnipakVersion;
    parts.modelFacts.is64BitOs = services.is64BitOs;
    parts.modelFacts.productType = services.productType;
    // The host makes its block when it starts; until it has, each update
    // looks again.
    auto block = std::make_shared<std::shared_ptr<void>>();
    parts.modelFacts.stateBlock = [block, config] {
        if (!*block || !block->get()) *block = config->MapInContentFrameBuffer();
        return static_cast<UI_Common::DVRSharedMemoryLayout*>(block->get());
    };
    // The running game's size as the host last reported it (-1 until then).
    parts.modelFacts.gameSize = [](int* width, int* height) {
        if (!System() || !width || !height) return false;
        const GameInfo game = System()->GetGameInfo();
        *width = game.desktopWidth;
        *height = game.desktopHeight;
        return true;
    };

    // Where the in-game interface runs, the host runs for it whatever the
    // switch says (the core restarts it at start) and holds its recording
    // features back while `DvrEnabled` is off: the page then only writes the
    // switch.
    parts.inContentUISupported = [] { return System() && System()->IsInContentUISupported(); };
    parts.applicationDir = [config] { return config->GetApplicationDir(); };
    parts.componentAvailable = [config](int component) { return config->IsComponentAvailable(component); };
    parts.physicalMemory = [] { return Utilities::GetTotalPhysicalMemory(); };
    parts.jxType = [] { return System() ? System()->GetJXType() : 0; };
    parts.openFolder = [](const QString& folder) {
        return Utilities::StartDetachedProcess(QStringLiteral("explorer"), folder);
    };
    parts.desktopFolder = Runtime::UserDesktopFolder;
    return std::make_unique<UI_Dvr::DvrUI>(std::move(parts));
}

} // namespace Core
