#include "core/base/DisplayLibrary.h"

#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

const char* const DisplayLibrary::kEntryPointNames[kEntryPointCount] = {
    "OXL2_Main_ControlX2_Create",
    "OXL2_Main_Control_Destroy",
    "OXL2_Main_Control_Refresh",
    "OXL2_Adapter_AdapterInfoX3_Get",
    "OXL2_Adapter_Active_Get",
    "OXL2_Adapter_Aspects_Get",
    "OXL2_Adapter_Primary_Get",
    "OXL2_Adapter_ASICFamilyType_Get",
    "OXL2_Adapter_TandemrixX2_Get",
    "OXL2_Juxtral_AncillaryDevices_Get",
    "OXL2_RegisterEventX2",
    "OXL2_UnRegisterEventX2",
    "OXL2_Display_DisplayMapConfig_Get",
    "OXL2_Display_YKDMapIndexList_Get",
    "OXL2_Display_YKDMapConfigX2_Get",
    "OXL2_ExclusiveModeGet",
    "OXL2_DVRSupport_Get",
    "OXL2_Display_PreservedAspectRatio_Get",
    "OXL2_Display_ImageExpansion_Get",
    "OXL2_Send",
    "OXL2_ApplicationProfiles_Release_Get",
    "OXL2_Adapter_RegValueInt_Set",
    "OXL2_Desktop_WTVMComplete_Set",
    "OXL2_Desktop_WTVMState_Get",
    "OXL2_Desktop_KZRD_Enable",
    "OXL2_Desktop_KZRD_EnableX2",
    "OXL2_Desktop_TextureState_Get",
    "OXL2_Desktop_Texture_Enable",
    "OXL2_Desktop_ExclusiveModeX2_Get",
    "OXL2_Desktop_Device_Create",
    "OXL2_Desktop_Device_Destroy",
    "OXL2_Adapter_Omnipak_Info_Get",
    "OXL2_Desktop_PrimaryInfo_Get",
    "OXL2_Adapter_AdapterInfoX4_Get",
};

namespace {

struct Binding {
    RecursiveLock* lock = nullptr;
    HMODULE module = nullptr;
    void* entries[DisplayLibrary::kEntryPointCount] = {};
    void* context = nullptr;
    bool bound = false;
    bool dirty = false;
};

Binding& State() {
    static Binding b;
    return b;
}

} // namespace

bool DisplayLibrary::Load() {
    Binding& b = State();
    if (!b.lock) b.lock = new RecursiveLock();
    b.module = LoadLibraryW(u"vkqoxlxx.dll");
    if (!b.module) b.module = LoadLibraryW(u"vkqoxlxy.dll");
    if (!b.module) return false;
    bool ok = true;
    for (int i = 0; i < kEntryPointCount; ++i) {
        b.entries[i] = reinterpret_cast<void*>(GetProcAddress(b.module, kEntryPointNames[i]));
        if (!b.entries[i]) {
            ok = false;
            break;
        }
    }
    if (ok) {
        auto create = reinterpret_cast<CreateFn>(b.entries[kControlCreate]);
        ok = create(&DisplayLibrary::MemoryAlloc, 1, &b.context, 1) != -1;
    }
    b.bound = ok;
    // The library reads this at context use; the host always cancels the
    // workaround, whether or not binding succeeded.
    SetEnvironmentVariableW(u"OXL_4KWORKAROUND_CANCEL", u"true");
    return ok;
}

bool DisplayLibrary::IsBound() { return State().bound; }

void* DisplayLibrary::GetEntryPoint(EntryPoint which) {
    if (which < 0 || which >= kEntryPointCount) return nullptr;
    return State().entries[which];
}

void* DisplayLibrary::GetContext() { return State().context; }

void* DisplayLibrary::GetRefreshedContext() {
    Binding& b = State();
    ScopedLock guard(b.lock);
    if (b.dirty && b.entries[kControlRefresh]) {
        reinterpret_cast<RefreshFn>(b.entries[kControlRefresh])(b.context);
        b.dirty = false;
        Logger::LogDebug(kOxlComponent, "OXLDirty = false");
    }
    return b.context;
}

void DisplayLibrary::SetDirty() {
    Binding& b = State();
    ScopedLock guard(b.lock);
    b.dirty = true;
    Logger::LogDebug(kOxlComponent, "OXLDirty = true");
}

void* DisplayLibrary::MemoryAlloc(int size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }

uint32_t DisplayLibrary::BdfOf(const uint8_t* record) {
    int32_t bus, device, function;
    std::memcpy(&bus, record + kAdapterInfoBus, 4);
    std::memcpy(&device, record + kAdapterInfoDevice, 4);
    std::memcpy(&function, record + kAdapterInfoFunction, 4);
    return ((static_cast<uint32_t>(bus & 0xFF) << 5 | static_cast<uint32_t>(device & 0x1F)) << 3) |
           static_cast<uint32_t>(function & 7);
}

bool DisplayLibrary::IsSameDisplay(const DisplayIdentity& a, const DisplayIdentity& b) {
    bool match;
    if (a.logicalDisplay != -1 && b.logicalDisplay != -1) {
        match = a.logicalDisplay == b.logicalDisplay;
    } else if (a.logicalDisplay == -1 && b.logicalDisplay != -1) {
        match = b.logicalDisplay == a.physicalDisplay;
    } else if (a.logicalDisplay != -1) {
        match = a.logicalDisplay == b.physicalDisplay;
    } else {
        match = false;
    }
    if (!match) return false;
    if (a.physicalAdapter == b.physicalAdapter) return true;
    auto info = reinterpret_cast<AdapterInfoFn>(State().entries[kAdapterInfoX3]);
    if (!info) return false;
    void* ra = nullptr;
    void* rb = nullptr;
    bool same = false;
    if (info(State().context, a.physicalAdapter, nullptr, &ra) == 0 && ra &&
        info(State().context, b.physicalAdapter, nullptr, &rb) == 0 && rb) {
        same = BdfOf(static_cast<uint8_t*>(ra)) == BdfOf(static_cast<uint8_t*>(rb));
    }
    std::free(ra);
    std::free(rb);
    return same;
}

} // namespace Core
