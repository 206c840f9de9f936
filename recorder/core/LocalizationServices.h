#pragma once
// The host's own texts (toasts, toolbar and chat captions) by string id,
// from the resource library of the user's language with American English as
// the fallback; follows the language value as it changes.
#include <cstdint>
#include <string>

#include <windows.h>

#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"

namespace Core {

class LocalizationServices final : public EventManagerClient {
public:
    static constexpr size_t kStringBufferSize = 1024;

    LocalizationServices();
    ~LocalizationServices();

    int32_t OnEvent(const EventArgs* args) override;

    // The text of the id, or an empty string.
    std::u16string GetString(uint32_t id);
    // The same into a caller's buffer of kStringBufferSize characters.
    void GetStringBuffer(uint32_t id, char16_t* buffer);
    // The code of the loaded language; empty when its library did not load.
    std::u16string CurrentLanguage();

private:
    void LoadLanguage();
    HMODULE LoadResourceLibrary(const std::u16string& code);
    bool LoadFromLibraries(uint32_t id, char16_t* buffer, int size);

    RecursiveLock lock_;
    HMODULE current_ = nullptr;
    HMODULE fallback_ = nullptr;
    std::u16string language_;
    int64_t registryEventId_ = -1;
};

} // namespace Core
