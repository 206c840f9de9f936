/*
 * Registers a caller's scope with the compiler by raw pointer and clears it again, so End must run
 * before the scope dies; with a null compiler only the scope's own state changes.
 */
#include "DumpScope.h"

#include "Compiler.h"

namespace sc {

void DumpScope::BeginShader(DumpScope* scope, Compiler* compiler, ShaderInput*, ShaderOutput*) {
    scope->compiler_ = compiler;
    scope->open_ = true;
    if (compiler) compiler->SetDumpScope(scope);
}

void DumpScope::BeginPipeline(DumpScope* scope, Compiler* compiler, ShaderInput**, ShaderOutput**) {
    scope->compiler_ = compiler;
    scope->open_ = true;
    if (compiler) compiler->SetDumpScope(scope);
}

void DumpScope::End(DumpScope* scope) {
    if (scope->compiler_) scope->compiler_->SetDumpScope(nullptr);
    scope->compiler_ = nullptr;
    scope->open_ = false;
}

} // namespace sc
