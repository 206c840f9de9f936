#pragma once

#include "frontend/FrontEndSession.h"

namespace sc {

class SCCFG;
class SCInterfaceTable;
class SCShaderInfo;
class SCTargetInfo;

// What the machine IR takes from the compiler object: the graph, target
// description and shader information of the current stage, which the
// compiler keeps in its machine-IR arena.
class MachineSession : public FrontEndSession {
public:
    virtual SCCFG* MachineCFG() const = 0;
    virtual SCTargetInfo* TargetInfo() const = 0;
    virtual SCShaderInfo* ShaderInfo() const = 0;
    virtual void SetShaderInfo(SCShaderInfo* info) = 0;
    // The interface entries of the stage's machine-IR frame; null before it.
    virtual SCInterfaceTable* InterfaceTable() const = 0;
    // Ends the compile as not supported, naming the form that is not built
    // yet for the caller.
    [[noreturn]] virtual void Refuse(const char* what) = 0;

protected:
    ~MachineSession() = default;
};

} // namespace sc
