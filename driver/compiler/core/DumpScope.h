#pragma once

#include "session/CompilerInterface.h"

namespace sc {

class Compiler;

// The dump scope of one compile, on the caller's stack. While it is open the
// compiler knows it; the dump writers that hang off it come with the
// diagnostics subsystem.
class DumpScope {
public:
    static void BeginShader(DumpScope* scope, Compiler* compiler, ShaderInput* input, ShaderOutput* output);
    static void BeginPipeline(DumpScope* scope, Compiler* compiler, ShaderInput** inputs, ShaderOutput** outputs);
    static void End(DumpScope* scope);

    bool Open() const { return open_; }

private:
    Compiler* compiler_ = nullptr;
    bool open_ = false;
};

} // namespace sc
