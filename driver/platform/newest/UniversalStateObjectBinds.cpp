// The API's state objects bind as the blit manager's do: the hardware
// object behind the platform one writes its register image.
#include "gfxip/HwStateObject.h"
#include "newest/ColorBlendState.h"
#include "newest/DepthStencilState.h"
#include "newest/MsaaState.h"
#include "newest/UniversalCmdBuffer.h"

namespace Ardo4 {

void UniversalCmdBuffer::CmdBindStateObject(::Platform::StateKind kind, const ::Platform::StateObject* state) {
    if (state != nullptr && state->Kind() != kind) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    const GfxIp::InternalObject* hardware = GfxIp::HwStateObject::HardwareOf(state);
    switch (kind) {
    case ::Platform::StateKind::Msaa: CmdBindMsaaState(static_cast<const MsaaState*>(hardware)); break;
    case ::Platform::StateKind::ColorBlend:
        CmdBindColorBlendState(static_cast<const ColorBlendState*>(hardware));
        break;
    case ::Platform::StateKind::DepthStencil:
        CmdBindDepthStencilState(static_cast<const DepthStencilState*>(hardware));
        break;
    }
}

} // namespace Ardo4
