#include "Kilmaro.h"

#include "core/Compiler.h"

bool Kilmaro::CapabilityC() const
{
    const ShaderInput* input = GetCompiler()->CurrentInput();
    return input && input->params && (input->params->flags & (1u << 9));
}
