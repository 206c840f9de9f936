/*
 * Picks the immediate constant buffer's id, asking the hardware object only when the current input
 * exists and has params, else using the fixed constant.
 */
#include "ImmediateConstantBuffer.h"

#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "session/CompilerInterface.h"

namespace sc::ir {

int32_t ImmediateConstantBufferId(const FrontEndSession& session) {
    const ShaderInput* input = session.CurrentInput();
    return input != nullptr && input->params != nullptr ? session.HardwareObject()->InternalResourceD()
                                                        : kOwnImmediateConstantBuffer;
}

} // namespace sc::ir
