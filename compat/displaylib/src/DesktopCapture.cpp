// The driver's per-desktop capture: the per-frame capture state the host
// queries and the frames it reports consumed, which tests count from any
// process of the machine root. The state's queries are counted too, for
// the machine root and for the calling thread, so a test can tell how often
// a host asks.
#include "CaptureBlock.h"
#include "Context.h"

using oxl::CaptureBlock;
using oxl::Checked;
using oxl::Context;
using oxl::Field;
using oxl::SharedCaptureBlock;

namespace {

constexpr int kActive = 1;

thread_local long long t_stateQueries = 0;

bool ValidAdapter(const Context* c, int adapterIndex) {
    return adapterIndex >= 0 && adapterIndex < static_cast<int>(c->model.topology.adapters.size());
}

} // namespace

OXL_EXPORT int OXL2_Desktop_WTVMState_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/, int* state) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    ++t_stateQueries;
    Field(SharedCaptureBlock()->stateQueries).fetch_add(1);
    if (!state) return OXL_ERR_NULL_POINTER;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    CaptureBlock* block = SharedCaptureBlock();
    *state = Field(block->stateSet).load() ? Field(block->state).load() : kActive;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_WTVMComplete_Set(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*desktopId*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!ValidAdapter(c, adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    Field(SharedCaptureBlock()->framesConsumed).fetch_add(1);
    return OXL_OK;
}

OXL_EXPORT void OXLSim_SetWtvmState(int state) {
    CaptureBlock* block = SharedCaptureBlock();
    Field(block->state).store(state);
    Field(block->stateSet).store(1);
}

OXL_EXPORT long long OXLSim_FramesConsumed() { return Field(SharedCaptureBlock()->framesConsumed).load(); }

OXL_EXPORT long long OXLSim_WtvmStateQueries(int thisThreadOnly) {
    return thisThreadOnly ? t_stateQueries : static_cast<long long>(Field(SharedCaptureBlock()->stateQueries).load());
}
