// The driver's per-desktop capture: the per-frame capture state the host
// queries and the frames it reports consumed, which tests count.
#include <atomic>

#include "Context.h"

using oxl::Checked;
using oxl::Context;

namespace {

// ACTIVE until a test sets another state.
std::atomic<int> g_wtvmState{1};
std::atomic<long long> g_framesConsumed{0};

bool ValidAdapter(const Context* c, int adapterIndex) {
    return adapterIndex >= 0 && adapterIndex < static_cast<int>(c->model.topology.adapters.size());
}

} // namespace

OXL_EXPORT int OXL2_Desktop_WTVMState_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/, int* state) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!state) return OXL_ERR_NULL_POINTER;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    *state = g_wtvmState.load();
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_WTVMComplete_Set(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    ++g_framesConsumed;
    return OXL_OK;
}

OXL_EXPORT void OXLSim_SetWtvmState(int state) { g_wtvmState = state; }

OXL_EXPORT long long OXLSim_FramesConsumed() { return g_framesConsumed.load(); }
