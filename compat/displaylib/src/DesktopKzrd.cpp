// The driver's desktop capture switch and what the host reads of a desktop
// while capturing it: the desktop texture feature, the primary surface and
// the exclusive-mode flags. Kept per adapter index (the library lists a GPU
// once per desktop), process-wide as the driver keeps them.
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>

#include "CaptureBlock.h"
#include "Context.h"
#include "oxl/CallerProof.h"

using oxl::Checked;
using oxl::Context;

namespace {

constexpr int kTextureOn = 10;
// The first slots a process allocates; the proof lies in four of them.
constexpr DWORD kProofSlotsSearched = 64;

struct DesktopState {
    int textureState = 0;
    int pixelFormat = OXL_PIXEL_FORMAT_BGRA8;
    bool fullScreen = false;
    bool borderless = false;
    // -1 while capture is off, else the recording-disabled flag it was
    // switched on with.
    int kzrd = -1;
};

std::mutex g_mutex;
std::map<int, DesktopState> g_desktops;

bool ValidAdapter(const Context* c, int adapterIndex) {
    return adapterIndex >= 0 && adapterIndex < static_cast<int>(c->model.topology.adapters.size());
}

uint32_t SlotValue(DWORD slot) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TlsGetValue(slot))); }

bool CallerProven() {
    const oxl::CallerProofValues proof = oxl::CallerProof(GetCurrentProcessId());
    for (DWORD first = 0; first + 4 <= kProofSlotsSearched; ++first) {
        bool match = true;
        for (DWORD i = 0; i < 4 && match; ++i) match = SlotValue(first + i) == proof.value[i];
        if (match) return true;
    }
    return false;
}

} // namespace

OXL_EXPORT int OXL2_Desktop_KZRD_EnableX2(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/,
                                          int recordingDisabled) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    if (!CallerProven()) return OXL_ERR;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_desktops[adapterIndex].kzrd = recordingDisabled ? 1 : 0;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_TextureState_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/,
                                             int* state) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!state) return OXL_ERR_NULL_POINTER;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    std::lock_guard<std::mutex> guard(g_mutex);
    *state = g_desktops[adapterIndex].textureState;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_Texture_Enable(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/, int on) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    if (on != 0 && on != 1) return OXL_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_desktops[adapterIndex].textureState = on ? kTextureOn : 0;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_PrimaryInfo_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopIndex*/,
                                            OxlPrimaryInfo* info) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!info) return OXL_ERR_NULL_POINTER;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    const auto& t = c->model.topology;
    const int desktop = t.adapters[static_cast<size_t>(adapterIndex)].desktop;
    if (desktop < 0 || desktop >= static_cast<int>(t.desktops.size())) return OXL_ERR;
    const auto& d = t.desktops[static_cast<size_t>(desktop)];
    std::memset(info, 0, sizeof *info);
    info->width = d.width;
    info->height = d.height;
    info->pitch = d.width * 4;
    info->x = d.x;
    info->y = d.y;
    std::lock_guard<std::mutex> guard(g_mutex);
    info->pixelFormat = g_desktops[adapterIndex].pixelFormat;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_ExclusiveModeX2_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopIndex*/,
                                                uint8_t* flags) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!flags) return OXL_ERR_NULL_POINTER;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    if (adapterIndex < oxl::kSharedExclusiveDesktops) {
        const uint32_t bits = oxl::Field(oxl::SharedCaptureBlock()->exclusive[adapterIndex]).load();
        flags[0] = bits & 1 ? 1 : 0;
        flags[1] = bits & 2 ? 1 : 0;
        return OXL_OK;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    const DesktopState& s = g_desktops[adapterIndex];
    flags[0] = s.fullScreen ? 1 : 0;
    flags[1] = s.borderless ? 1 : 0;
    return OXL_OK;
}

// What tests change or read of the simulated desktops.
OXL_EXPORT int OXLSim_KzrdState(int adapterIndex) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_desktops.find(adapterIndex);
    return it == g_desktops.end() ? -1 : it->second.kzrd;
}

OXL_EXPORT void OXLSim_SetDesktopPixelFormat(int adapterIndex, int format) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_desktops[adapterIndex].pixelFormat = format;
}

OXL_EXPORT void OXLSim_SetExclusiveMode(int adapterIndex, int fullScreen, int borderless) {
    if (adapterIndex >= 0 && adapterIndex < oxl::kSharedExclusiveDesktops) {
        oxl::Field(oxl::SharedCaptureBlock()->exclusive[adapterIndex])
            .store((fullScreen ? 1u : 0u) | (borderless ? 2u : 0u));
        return;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    g_desktops[adapterIndex].fullScreen = fullScreen != 0;
    g_desktops[adapterIndex].borderless = borderless != 0;
}

OXL_EXPORT void OXLSim_NoteDesktopFrame(int adapterIndex, long long number) {
    if (adapterIndex < 0 || adapterIndex >= oxl::kSharedExclusiveDesktops || number < 0 || number >= 0xFFFFFFFFLL)
        return;
    oxl::Field(oxl::SharedCaptureBlock()->newestFrame[adapterIndex]).store(static_cast<uint32_t>(number + 1));
}

OXL_EXPORT long long OXLSim_NewestDesktopFrame(int adapterIndex) {
    if (adapterIndex < 0 || adapterIndex >= oxl::kSharedExclusiveDesktops) return -1;
    return static_cast<long long>(oxl::Field(oxl::SharedCaptureBlock()->newestFrame[adapterIndex]).load()) - 1;
}
