/*
 * Answers an application's calls on a display by passing them to the platform screen attached to
 * it. A call enters through a free function in the extension table, which checks pointers and
 * hands over to a PrivateDisplay method; most methods then go through Operate, which holds the
 * display's lock and refuses a removed or screenless display. The screen's result comes back
 * through Answer or ConvertPlatformResult as an API result. The attach, release, mark and list
 * calls change the screen pointer and the removed flag under that same lock, so an operation sees
 * one screen from start to end.
 */
#include "api/PrivateDisplay.h"

#include "api/Device.h"
#include "api/Formats.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/ResultCodes.h"

#include <cstring>

namespace Gr {

PrivateDisplay* PrivateDisplay::FromHandle(GR_OBJECT handle) {
    return ObjectOfType<PrivateDisplay>(handle, PrivateDisplayObjectType);
}

Object* PrivateDisplay::GetDevice() const { return device_; }

// The lock is held for the whole query, so the screen tested here is still the attached one when
// it is read. GetProperties runs inside it and must not lock again, since std::mutex is not
// recursive.
GR_RESULT PrivateDisplay::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    std::lock_guard guard(lock_);
    if (removed_ != 0) {
        return GR_RESULT_PRIVATE_DISPLAY_REMOVED;
    }
    // Without a screen, both this query and the properties query fall through to the common object
    // information at the end.
    if (infoIndex == InfoIndex::PrivateDisplayPresentStats && screen_ != nullptr) {
        bool fill = false;
        const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
        // The prologue decides whether there is anything to write. When there is not, its result
        // is already the final answer and the screen is not asked.
        if (!fill) {
            return result;
        }
        // Read whole before any of it reaches the application's buffer.
        uint8_t stats[Platform::PrivateScreenStateSize];
        const Platform::Result read = screen_->QueryState(stats);
        if (Platform::IsError(read)) {
            return ConvertPlatformResult(read);
        }
        std::memcpy(pData, stats, sizeof stats);
        return GR_RESULT_SUCCESS;
    }
    if (infoIndex == InfoIndex::PrivateDisplayProperties && screen_ != nullptr) {
        return GetProperties(pDataSize, pData);
    }
    return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
}

// The record: the screen's two 32-bit property words at 0 and 4, its first
// property word (the scan-out extent, as images of the display take it) at
// 16, the kind at 24, the name's length at 32, the addresses of the format
// list (at 72) and of the name (after the list) at 40 and 48. Words whose
// source the screen's record does not name (8, 12, the flags at 56, 60 and
// 64) are zero. The screen has no name: its length is 0.
GR_RESULT PrivateDisplay::GetProperties(GR_SIZE* pDataSize, void* pData) {
    if (pDataSize == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    uint64_t formatCount = 0;
    uint64_t modeCount = 0;
    // The first of two calls asks for the counts alone, with no record to fill, so that the size
    // can be answered or checked before the properties are fetched. The mode count does not go
    // into the record.
    Platform::Result read = screen_->GetProperties(&formatCount, &modeCount, nullptr);
    if (Platform::IsError(read)) {
        return ConvertPlatformResult(read);
    }
    // The format array below has room for exactly this many entries, so a larger count is refused
    // before the screen is asked to fill it.
    if (formatCount > Platform::PrivateScreen::FormatTableSize) {
        return GR_RESULT_ERROR_UNKNOWN;
    }
    constexpr uint64_t NameLength = 0;
    // Each format takes one 4-byte word: three formats need 72 + 12 + 0 = 84 bytes.
    const GR_SIZE needed = PropertiesHeaderSize + 4 * formatCount + NameLength;
    // A null buffer is a size query: it succeeds and writes just the size.
    if (pData == nullptr) {
        *pDataSize = needed;
        return GR_RESULT_SUCCESS;
    }
    if (*pDataSize < needed) {
        // The report takes the size the application gave, so it has to come before that size is
        // overwritten. With 80 given and 84 needed, it names both, and the application then finds
        // 84 to retry with.
        const GR_RESULT refused = ReportInsufficientMemory(device_, handle_, "grGetObjectInfo", needed, *pDataSize);
        *pDataSize = needed;
        return refused;
    }
    Platform::SwizzledFormat formats[Platform::PrivateScreen::FormatTableSize] = {};
    Platform::PrivateScreenClientProperties properties{};
    // The screen writes its formats through this pointer, so the array must be in place before the
    // second call.
    properties.formats = formats;
    read = screen_->GetProperties(&formatCount, nullptr, &properties);
    if (Platform::IsError(read)) {
        return ConvertPlatformResult(read);
    }
    auto* out = static_cast<uint8_t*>(pData);
    std::memset(out, 0, PropertiesHeaderSize);
    // The number of bytes written follows the type of the argument, so changing a type changes the
    // record: the uint64_t name length fills bytes 32 to 39, a uint32_t just four. Copying bytes
    // also puts no alignment demand on the application's buffer.
    const auto put = [&](size_t offset, auto value) { std::memcpy(out + offset, &value, sizeof value); };
    put(0, properties.valueB);
    put(4, properties.valueC);
    put(16, properties.valueA);
    put(24, uint32_t{PropertiesKind});
    put(32, NameLength);
    // Both addresses point into the application's own buffer, so a copy of the record still refers
    // to the first one. With three formats the list covers bytes 72 to 83 and the name address is
    // byte 84, the end of the record.
    put(40, out + PropertiesHeaderSize);
    put(48, out + PropertiesHeaderSize + 4 * formatCount);
    for (uint64_t i = 0; i < formatCount; ++i) {
        put(PropertiesHeaderSize + 4 * i, uint32_t{ApiFormatOf(formats[i])});
    }
    *pDataSize = needed;
    return GR_RESULT_SUCCESS;
}

// Ends the object in place and frees no memory here. After the destructor call no member may be
// touched; what follows uses just the parameter.
GR_RESULT PrivateDisplay::Destroy(uint32_t* keepAllocation) {
    this->~PrivateDisplay();
    if (keepAllocation != nullptr) {
        *keepAllocation = 0;
    }
    return GR_RESULT_SUCCESS;
}

void PrivateDisplay::AttachScreen(Platform::IPrivateScreen* screen) {
    std::lock_guard guard(lock_);
    // Tests the old screen before it is replaced. A display's first screen leaves the flag alone,
    // while replacing or detaching one sets it, and a screen attached after a detach does not
    // clear it: that is left to List.
    if (screen_ != nullptr) {
        removed_ = 1;
    }
    screen_ = screen;
    // Kept apart from the pointer so that Shows can tell a new screen from an old one at the same
    // address.
    screenId_ = screen != nullptr ? screen->ScreenId() : 0;
    // The facts of the previous screen are cleared first, so they do not outlive it when the new
    // screen is null or fails to give its properties.
    noControls_ = 0;
    frameTime_ = 0;
    minRegionLength_ = 0;
    if (screen == nullptr) {
        return;
    }
    // A screen that cannot say what it is (gone already) is taken as one
    // with controls: its operations answer its removal themselves.
    Platform::PrivateScreenClientProperties properties{};
    if (!Platform::IsError(screen->GetProperties(nullptr, nullptr, &properties))) {
        noControls_ = properties.kind == Platform::PrivateScreenKindNoControls ? 1 : 0;
        // A frame lasts one refresh; a screen that names no rate has none.
        if (properties.refreshNumerator != 0) {
            // Microseconds per refresh, rounded to the nearest. The leading 1000000.0 makes the
            // whole expression floating point, so no integer division cuts it short: 60/1 gives
            // 16666.67 and is stored as 16667, 60000/1001 gives 16683.33 and is stored as 16683.
            frameTime_ =
                static_cast<uint64_t>(1000000.0 * properties.refreshDenominator / properties.refreshNumerator + 0.5);
        }
        minRegionLength_ = properties.minPowerRegionLength;
    }
    // Reached even when the properties could not be read, so such a screen has its owner too.
    screen->SetOwner(this);
}

void PrivateDisplay::ReleaseScreen() {
    std::lock_guard guard(lock_);
    // A removed display's screen may be gone already.
    if (screen_ != nullptr && removed_ == 0) {
        screen_->SetOwner(nullptr);
    }
    // With no screen left, Operate refuses later operations whatever the removed flag says.
    screen_ = nullptr;
}

// The screen pointer stays as it is; the flag alone makes Operate refuse and keeps ReleaseScreen
// from calling into a screen that may be gone.
void PrivateDisplay::MarkRemoved() {
    std::lock_guard guard(lock_);
    removed_ = 1;
}

bool PrivateDisplay::List() {
    std::lock_guard guard(lock_);
    if (screen_ == nullptr) {
        return false;
    }
    removed_ = 0;
    return true;
}

// Takes no lock, because Operate and the operations call it while they hold the display's lock.
GR_RESULT PrivateDisplay::ReportRemoved(const char* function) const {
    GR_REPORT_FOR_DEVICE(device_, handle_, 501, "Private Display 0x%p has been removed and cannot be used in %s.",
                         static_cast<void*>(handle_), function);
    return GR_RESULT_PRIVATE_DISPLAY_REMOVED;
}

GR_RESULT PrivateDisplay::Answer(Platform::Result result, const char* function, bool examine) const {
    if (examine && result == Platform::ErrorScreenRemoved) {
        return ReportRemoved(function);
    }
    // Unlike a removed screen, this case adds a report and then goes on to the ordinary
    // conversion, so the result itself is the same with or without examine.
    if (examine && result == Platform::ErrorScreenNotEnabled) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 503, "Private Display 0x%p hasn't been enabled but %s is called.",
                             static_cast<void*>(handle_), function);
    }
    return ConvertPlatformResult(result);
}

GR_RESULT PrivateDisplay::Enable(GR_UINT32 mode) {
    return Operate("grEnablePrivateDisplay", [&](Platform::IPrivateScreen* screen) {
        // Keeps the two low bits of the mode. The entry function has already refused values of 4
        // and above, so nothing is lost for calls that come through it.
        const Platform::PrivateScreenEnableInfo info{mode & 3, false, 0, 0};
        const Platform::Result result = screen->Enable(&info);
        if (result == Platform::ErrorScreenRemoved) {
            return ReportRemoved("grEnablePrivateDisplay");
        }
        const GR_RESULT answer = ConvertPlatformResult(result);
        // The converted result is tested here, not the platform's code, so whatever converts to
        // this answer is reported. That extra report is why Enable does not go through Answer.
        if (answer == GR_RESULT_PRIVATE_DISPLAY_ALREADY_ENABLED) {
            GR_REPORT_FOR_DEVICE(device_, handle_, 502,
                                 "Private Display 0x%p has already been used butgrEnablePrivateDisplay is called "
                                 "again.",
                                 static_cast<void*>(handle_));
        }
        return answer;
    });
}

GR_RESULT PrivateDisplay::Disable() {
    return Operate("grDisablePrivateDisplay", [&](Platform::IPrivateScreen* screen) {
        return Answer(screen->Disable(), "grDisablePrivateDisplay", true);
    });
}

GR_RESULT PrivateDisplay::Blank() {
    return Operate("grBlankPrivateDisplay", [&](Platform::IPrivateScreen* screen) -> GR_RESULT {
        // Read under the lock that AttachScreen writes it under, so it belongs to the screen
        // passed in. A removed display has been answered as removed before this test.
        if (noControls_ != 0) {
            return GR_RESULT_ERROR_UNAVAILABLE;
        }
        return Answer(screen->Blank(), "grBlankPrivateDisplay", true);
    });
}

// The pointer goes to the screen as given; the entry function is what refuses null.
GR_RESULT PrivateDisplay::GetScanLine(GR_UINT32* scanLine) {
    return Operate("grGetPrivateDisplayScanLine", [&](Platform::IPrivateScreen* screen) {
        return Answer(screen->GetScanLine(scanLine), "grGetPrivateDisplayScanLine", true);
    });
}

GR_RESULT PrivateDisplay::SetPowerMode(GR_ENUM mode) {
    if (mode != GR_PRIVATE_DISPLAY_POWER_MODE_1 && mode != GR_PRIVATE_DISPLAY_POWER_MODE_0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    const uint32_t platformMode = mode == GR_PRIVATE_DISPLAY_POWER_MODE_1 ? 1 : 2;
    return Operate("grSetPrivateDisplayPowerMode", [&](Platform::IPrivateScreen* screen) -> GR_RESULT {
        if (noControls_ != 0) {
            return GR_RESULT_ERROR_UNAVAILABLE;
        }
        return Answer(screen->SetPowerMode(platformMode), "grSetPrivateDisplayPowerMode", true);
    });
}

GR_RESULT PrivateDisplay::EnableAudio(GR_BOOL enable) {
    return Operate("grEnablePrivateDisplayAudio", [&](Platform::IPrivateScreen* screen) {
        // Only the value 1 turns audio on; 2, for instance, turns it off. With examine false, a
        // removal the screen itself answers is converted without a report, while a display already
        // marked removed is still reported by Operate.
        return Answer(screen->EnableAudio(enable == 1 ? 1 : 0), "grEnablePrivateDisplayAudio", false);
    });
}

GR_RESULT PrivateDisplay::SetEventAfterVsync(GR_UINT64 event, GR_UINT32 count, GR_FLAGS flags) {
    // Bit 0 is the one known flag. The report shows just the unknown bits: flags of 3 are refused
    // and printed as 0x2.
    if (flags >= 2) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.", flags & ~1u,
                             "grSetEventAfterVsync");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    return Operate("grSetEventAfterVsync", [&](Platform::IPrivateScreen* screen) {
        return Answer(screen->SetEventAfterVsync(event, count, flags & 1), "grSetEventAfterVsync", false);
    });
}

namespace {

// The application's 88-byte display record as the screen takes it: the
// words at 32, 52 and 64 are switches (only 1 is on), those at 56 and 60
// enumerations (0x300A00-0x300A02 and 0x300B00-0x300B02 as 0-2, anything
// else 0), and only bit 0 of the word at 84 is known.
Platform::PrivateScreenSettings ConvertSettingsRecord(const void* pData) {
    Platform::PrivateScreenSettings settings;
    // The record is handled as raw bytes at fixed offsets and the copy below fills the whole
    // struct, which holds only while the platform's type keeps the size of the application's
    // record.
    static_assert(sizeof settings == 88);
    auto* out = reinterpret_cast<uint8_t*>(&settings);
    // All later changes are made to this copy, so the application's record stays as it was.
    std::memcpy(out, pData, sizeof settings);
    const auto word = [&](uint32_t at) {
        uint32_t value;
        std::memcpy(&value, out + at, sizeof value);
        return value;
    };
    const auto put = [&](uint32_t at, uint32_t value) { std::memcpy(out + at, &value, sizeof value); };
    // One unsigned comparison covers both ends of the range: 0x300A01 gives 1, 0x300A03 gives a
    // difference of 3 and so 0, and 0x3009FF wraps round to a huge value and also gives 0.
    const auto enumeration = [](uint32_t value, uint32_t first) { return value - first <= 2 ? value - first : 0; };
    for (uint32_t at : {32u, 52u, 64u}) {
        // Any value other than 1 becomes 0, so a switch set to 2 reaches the screen as off.
        put(at, word(at) == 1 ? 1 : 0);
    }
    put(56, enumeration(word(56), 0x300A00));
    put(60, enumeration(word(60), 0x300B00));
    put(84, word(84) & 1);
    return settings;
}

} // namespace

GR_RESULT PrivateDisplay::SetSettings(GR_ENUM kind, GR_SIZE dataSize, const void* pData) {
    // Tested ahead of the arguments and without the lock, which the atomic allows. A display
    // without controls therefore answers unavailable even for a bad kind or size.
    if (noControls_ != 0) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    uint64_t needed = 0;
    switch (kind) {
    case GR_PRIVATE_DISPLAY_SETTINGS_RECORD: needed = 88; break;
    case GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE: needed = GammaTableSize; break;
    case GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX: needed = 48; break;
    default: return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // A larger size is accepted, but no more than the needed bytes are the application's promise
    // for that kind.
    if (dataSize < needed) {
        return ReportInsufficientMemory(device_, handle_, "grSetPrivateDisplaySettings", needed, dataSize);
    }
    // A missing gamma table is a valid request and goes on to the screen as null; the other two
    // kinds need their data.
    if (pData == nullptr && kind != GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return Operate("grSetPrivateDisplaySettings", [&](Platform::IPrivateScreen* screen) {
        if (kind == GR_PRIVATE_DISPLAY_SETTINGS_RECORD) {
            return Answer(screen->SetSettings(ConvertSettingsRecord(pData)), "grSetPrivateDisplaySettings", true);
        }
        if (kind == GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX) {
            return Answer(screen->SetColorParameters(pData), "grSetPrivateDisplaySettings", true);
        }
        if (pData == nullptr) {
            return Answer(screen->SetGammaRamp(nullptr), "grSetPrivateDisplaySettings", true);
        }
        // The screen reads a copy of exactly the table's size, never more of
        // the application's memory than that.
        uint8_t table[GammaTableSize];
        std::memcpy(table, pData, sizeof table);
        return Answer(screen->SetGammaRamp(table), "grSetPrivateDisplaySettings", true);
    });
}

namespace {

GR_RESULT EnablePrivateDisplayEntry(GR_OBJECT display, const GR_UINT32* pEnableInfo) {
    if (pEnableInfo == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Just the first word of the record is looked at, and it is checked before the display is
    // touched.
    if (pEnableInfo[0] >= 4) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    return ObjectAs<PrivateDisplay>(display)->Enable(pEnableInfo[0]);
}

GR_RESULT DisablePrivateDisplayEntry(GR_OBJECT display) { return ObjectAs<PrivateDisplay>(display)->Disable(); }

GR_RESULT BlankPrivateDisplayEntry(GR_OBJECT display) { return ObjectAs<PrivateDisplay>(display)->Blank(); }

GR_RESULT GetPrivateDisplayScanLineEntry(GR_OBJECT display, GR_UINT32* pScanLine) {
    if (pScanLine == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<PrivateDisplay>(display)->GetScanLine(pScanLine);
}

GR_RESULT SetPrivateDisplayPowerModeEntry(GR_OBJECT display, GR_ENUM mode) {
    return ObjectAs<PrivateDisplay>(display)->SetPowerMode(mode);
}

GR_RESULT SetPrivateDisplaySettingsEntry(GR_OBJECT display, GR_ENUM kind, GR_SIZE dataSize, const void* pData) {
    // SetSettings has the same test, but after its controls and size tests. Made here first, it
    // gives a null pointer the invalid pointer answer whatever those would say.
    if (pData == nullptr && kind != GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<PrivateDisplay>(display)->SetSettings(kind, dataSize, pData);
}

GR_RESULT SetEventAfterVsyncEntry(GR_OBJECT display, GR_UINT64 event, GR_UINT32 count, GR_FLAGS flags) {
    return ObjectAs<PrivateDisplay>(display)->SetEventAfterVsync(event, count, flags);
}

GR_RESULT EnablePrivateDisplayAudioEntry(GR_OBJECT display, GR_BOOL enable) {
    return ObjectAs<PrivateDisplay>(display)->EnableAudio(enable);
}

} // namespace

const DispatchBlock& PrivateDisplay::Block() {
    // Displays belong to their device: grDestroyObject and
    // grBindObjectMemory are refused.
    static const DispatchBlock block = BuildBlock({}, BlockTraits{true});
    return block;
}

const ExtensionTable& PrivateDisplay::Table() {
    // Built once, on the first call, and shared by all displays. The numbers are the extension
    // slots the entries are found by, so they must not be renumbered; slot 30, creating an image,
    // belongs to the device's table.
    static const ExtensionTable table = BuildExtensionTable({{26, AsEntry(&EnablePrivateDisplayEntry)},
                                                             {27, AsEntry(&DisablePrivateDisplayEntry)},
                                                             {28, AsEntry(&BlankPrivateDisplayEntry)},
                                                             {29, AsEntry(&SetPrivateDisplaySettingsEntry)},
                                                             {31, AsEntry(&PrivateDisplayPresentEntry)},
                                                             {32, AsEntry(&GetPrivateDisplayScanLineEntry)},
                                                             {34, AsEntry(&SetPrivateDisplayPowerModeEntry)},
                                                             {49, AsEntry(&SetEventAfterVsyncEntry)},
                                                             {51, AsEntry(&EnablePrivateDisplayAudioEntry)}});
    return table;
}

// Only the count pointer is required here; the array pointer goes on to the device unchecked, null
// included.
GR_RESULT GetPrivateDisplaysEntry(GR_DEVICE device, GR_UINT32* pDisplayCount, GR_OBJECT* pDisplays) {
    if (pDisplayCount == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->GetPrivateDisplays(pDisplayCount, pDisplays);
}

GR_RESULT RegisterPrivateDisplayEventEntry(GR_DEVICE device, const GR_PRIVATE_DISPLAY_EVENT_INFO* pEventInfo) {
    // The record is passed on by reference, so null has to be refused before it is dereferenced.
    if (pEventInfo == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->RegisterPrivateDisplayEvent(*pEventInfo);
}

} // namespace Gr
