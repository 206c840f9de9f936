/*
 * Reads a capability from the current input's parameter flags; missing input or parameters mean
 * false.
 */
#include "Kilmaro.h"

#include "FrontEndSession.h"

namespace sc {

bool Kilmaro::CapabilityC() const {
    const ShaderInput* input = GetCompiler()->CurrentInput();
    return input && input->params && (input->params->flags & (1u << 9));
}

} // namespace sc
