#pragma once

#include "frontend/FrontEndSession.h"

namespace sc {

class SCBlock;
class SCCFG;
class SCInst;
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
    // The target's bounds for code motion of an instruction of a region it
    // built (a pixel stage's ordered section): the earliest block it may
    // take, and from a candidate latest block the block whose common
    // dominator with it is the latest; null (or the candidate) for none.
    virtual SCBlock* PlacementBlock(SCInst*) { return nullptr; }
    virtual SCBlock* PlacementLimit(SCInst*, SCBlock* candidate) { return candidate; }
    // The block the target put on the main function's entry edge, if any.
    virtual SCBlock* EntryEdgeBlock() { return nullptr; }
    // A block was merged into its predecessor and is destroyed: the target
    // takes the predecessor in its place wherever it kept the block.
    virtual void BlockMerged(SCBlock* /*into*/, SCBlock* /*gone*/) {}

protected:
    ~MachineSession() = default;
};

} // namespace sc
