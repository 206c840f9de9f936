/*
 * Runs a shader compile through the compiler's public entry points, over a token buffer it points
 * into but does not own.
 */
#include "ClientCompile.h"

#include "core/CompilerEntry.h"

namespace sc {

ClientCompile::ClientCompile(uint32_t chip, const std::vector<uint32_t>& tokens) : compiler_(client_.Create(chip)) {
    input_.tokens = tokens.data();
    input_.tokenCount = static_cast<uint32_t>(tokens.size());
}

ClientCompile::~ClientCompile() { Destroy(); }

int32_t ClientCompile::Compile(ShaderOutput* output) { return CompileShader(compiler_, &input_, output); }

void ClientCompile::Destroy() {
    if (compiler_ != nullptr) DestroyCompiler(compiler_);
    // Cleared so that the destructor, which calls Destroy again, finds nothing left.
    compiler_ = nullptr;
}

} // namespace sc
