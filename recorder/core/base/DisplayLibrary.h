#pragma once
// Run-time binding of the maker's display library: the 34 entry points the
// host calls, the one context every caller passes, and the dirty flag that
// makes the next user refresh the library's view of adapters and displays.
#include <cstdint>

#include <windows.h>

#include "core/base/RecursiveLock.h"

namespace Core {

// Byte offsets inside one adapter-information record.
constexpr size_t kAdapterInfoSize = 1572;
constexpr size_t kAdapterInfoIndex = 4;
constexpr size_t kAdapterInfoBus = 264;
constexpr size_t kAdapterInfoDevice = 268;
constexpr size_t kAdapterInfoFunction = 272;
constexpr size_t kAdapterInfoVendor = 276;
constexpr size_t kAdapterInfoName = 280;
constexpr size_t kAdapterInfoDisplayName = 536;
constexpr size_t kAdapterInfoPresent = 792;
constexpr size_t kAdapterInfoDriverPath = 1056;

struct DisplayIdentity {
    int32_t logicalDisplay;
    int32_t physicalDisplay;
    int32_t logicalAdapter;
    int32_t physicalAdapter;
};

class DisplayLibrary {
public:
    typedef void* (*AllocCallback)(int size);
    typedef int (*CreateFn)(AllocCallback, int, void** context, int);
    typedef int (*RefreshFn)(void* context);
    typedef int (*AdapterInfoFn)(void* context, int adapterIndex, int* count, void** records);
    typedef int (*EventFn)(void* context, int adapterIndex, int kind, int eventId, HANDLE event);

    enum EntryPoint {
        kControlCreate,
        kControlDestroy,
        kControlRefresh,
        kAdapterInfoX3,
        kAdapterActive,
        kAdapterAspects,
        kAdapterPrimary,
        kAdapterFamily,
        kAdapterTandemrix,
        kAncillaryDevices,
        kRegisterEvent,
        kUnregisterEvent,
        kDisplayMapConfig,
        kYkdMapIndexList,
        kYkdMapConfig,
        kExclusiveMode,
        kDvrSupport,
        kPreservedAspectRatio,
        kImageExpansion,
        kSend,
        kProfilesRelease,
        kRegValueIntSet,
        kWtvmCompleteSet,
        kWtvmStateGet,
        kKzrdEnable,
        kKzrdEnableX2,
        kTextureStateGet,
        kTextureEnable,
        kDesktopExclusiveMode,
        kDesktopDeviceCreate,
        kDesktopDeviceDestroy,
        kOmnipakInfo,
        kDesktopPrimaryInfo,
        kAdapterInfoX4,
        kEntryPointCount
    };
    static const char* const kEntryPointNames[kEntryPointCount];

    // Loads the library and binds every entry point; false when the library or
    // any entry point is missing or the context cannot be created.
    static bool Load();
    static bool IsBound();
    static void* GetEntryPoint(EntryPoint which);
    static void* GetContext();
    static void* GetRefreshedContext();
    static void SetDirty();
    static void* MemoryAlloc(int size);
    static bool IsSameDisplay(const DisplayIdentity& a, const DisplayIdentity& b);
    // Bus/device/function key of an adapter-information record.
    static uint32_t BdfOf(const uint8_t* record);
};

} // namespace Core
