#include "core/LocalizationServices.h"

#include <cstring>
#include <filesystem>

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/ExecutableDirectory.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

const char16_t* const kLanguageKey = u"SOFTWARE\\Vkq\\OLM\\Settings\\Runtime";
const char16_t* const kFallbackLanguage = u"en_US";
constexpr int kLoadBufferSize = 1000;

// The language value into a 20-byte buffer: at most 9 characters. An absent
// or empty value counts as not found in that place.
std::u16string ReadLanguageCode() {
    using Reader = bool (*)(char16_t*);
    const Reader places[] = {
        [](char16_t* b) { return Utilities::ReadRegistryStringUser(kLanguageKey, u"Language", b, 20); },
        [](char16_t* b) { return Utilities::ReadRegistryStringMachine(kLanguageKey, u"Language", b, 20); },
        [](char16_t* b) { return Utilities::ReadRegistryStringDriver(u"Language", b, 20); },
    };
    for (Reader read : places) {
        char16_t buffer[11] = {};
        if (read(buffer) && buffer[0] != 0) return buffer;
    }
    return u"";
}

HMODULE LoadDataFile(const std::filesystem::path& path) {
    return LoadLibraryExW(ToWide(path.string()).c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

} // namespace

LocalizationServices::LocalizationServices() {
    EventManager* events = ServiceLocator::GetEventManager();
    uint32_t id = 0;
    if (events->CreateRegistryEvent(HKEY_CURRENT_USER, kLanguageKey, &id, true) != 0) {
        Logger::LogError(kEventManagerComponent, "Failed to subscribe to %s changes", ToUtf8(kLanguageKey).c_str());
    } else {
        registryEventId_ = id;
        events->RegisterForEvent(kLocalizationServicesComponent, id, this);
    }
    LoadLanguage();
}

LocalizationServices::~LocalizationServices() {
    if (fallback_ && fallback_ != current_) FreeLibrary(fallback_);
    if (current_) FreeLibrary(current_);
    if (registryEventId_ != -1) {
        EventManager* events = ServiceLocator::GetEventManager();
        events->UnregisterForEvent(kLocalizationServicesComponent, static_cast<uint32_t>(registryEventId_), this);
        events->KillRegistryEvent(static_cast<uint32_t>(registryEventId_));
    }
}

int32_t LocalizationServices::OnEvent(const EventArgs* args) {
    if (registryEventId_ > 0 && args->id == static_cast<uint32_t>(registryEventId_)) LoadLanguage();
    return 0;
}

std::u16string LocalizationServices::CurrentLanguage() {
    ScopedLock guard(&lock_);
    return language_;
}

void LocalizationServices::LoadLanguage() {
    ScopedLock guard(&lock_);
    if (!fallback_) fallback_ = LoadResourceLibrary(kFallbackLanguage);
    std::u16string code = ReadLanguageCode();
    if (code == language_) return;
    if (current_ && language_ != kFallbackLanguage) FreeLibrary(current_);
    HMODULE library = code == kFallbackLanguage ? fallback_ : LoadResourceLibrary(code);
    current_ = library;
    // Empty when it failed, so the next change notice tries again.
    language_ = library ? code : u"";
}

HMODULE LocalizationServices::LoadResourceLibrary(const std::u16string& code) {
    std::string file = ToUtf8(u"kinrecres_" + code) + ".dll";
    if (file.size() > 260) return nullptr;
    std::u16string branding = ServiceLocator::GetConfigurations()->GetQkBrandingInstallDir();
    std::filesystem::path path = std::filesystem::path(ToUtf8(branding + u"DvrLocalisation")) / file;
    if (HMODULE module = LoadDataFile(path)) return module;
    path = std::filesystem::path(ToUtf8(GetExecutableDirectory())) / file;
    if (HMODULE module = LoadDataFile(path)) return module;
    Logger::LogWarning(kLocalizationServicesComponent, "Resource file not found: %s", path.string().c_str());
    return nullptr;
}

bool LocalizationServices::LoadFromLibraries(uint32_t id, char16_t* buffer, int size) {
    std::memset(buffer, 0, static_cast<size_t>(size) * sizeof(char16_t));
    if (current_ && LoadStringW(current_, id, buffer, size) > 0 && buffer[0] != 0) return true;
    std::string language = ToUtf8(language_);
    if (current_ != fallback_) {
        Logger::LogWarning(kLocalizationServicesComponent, "String ID = %d not in %s resource, fall back on en_US",
                           static_cast<int>(id), language.c_str());
        if (fallback_ && LoadStringW(fallback_, id, buffer, size) > 0 && buffer[0] != 0) return true;
    }
    Logger::LogWarning(kLocalizationServicesComponent, "String ID = %d not in %s resource nor in en_US",
                       static_cast<int>(id), language.c_str());
    return false;
}

std::u16string LocalizationServices::GetString(uint32_t id) {
    ScopedLock guard(&lock_);
    char16_t buffer[kLoadBufferSize];
    return LoadFromLibraries(id, buffer, kLoadBufferSize) ? std::u16string(buffer) : std::u16string();
}

void LocalizationServices::GetStringBuffer(uint32_t id, char16_t* buffer) {
    if (!buffer) return;
    ScopedLock guard(&lock_);
    LoadFromLibraries(id, buffer, static_cast<int>(kStringBufferSize));
}

} // namespace Core
