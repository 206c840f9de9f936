#pragma once
// Where a pixel shader still needs whole quads. A sample whose level comes
// from derivatives reads its neighbours' values within each 2x2 quad, so it
// and every vector instruction computing what it reads must run on the
// helper lanes too; after the last of them the shader may run on its live
// lanes alone.
//
// An instruction is marked when it needs whole quads itself or feeds one
// that does; a block is marked as entered in whole-quad mode when it or a
// block reachable from it holds a marked instruction, and as leaving in
// whole-quad mode when one of its successors is entered so. Loops need no
// care of their own: a block of a loop that needs whole quads reaches
// itself, so it also leaves in whole-quad mode.
#include <unordered_map>
#include <unordered_set>

namespace sc {

class SCBlock;
class SCCFG;
class SCInst;

class SCQuadModeAnalysis {
public:
    explicit SCQuadModeAnalysis(SCCFG& cfg) : cfg_(cfg) {}

    // The instructions that need whole quads themselves, and then everything
    // they read and the blocks before them.
    void Run();

    bool NeedsWholeQuads(const SCInst* inst) const { return needed_.count(inst) != 0; }
    bool EnteredInWholeQuads(const SCBlock* block) const;
    bool LeftInWholeQuads(const SCBlock* block) const;

private:
    struct BlockMarks {
        bool entered = false;
        bool left = false;
    };
    void MarkInstructions();
    void MarkBlocks();

    SCCFG& cfg_;
    std::unordered_set<const SCInst*> needed_;
    std::unordered_map<const SCBlock*, BlockMarks> blocks_;
};

} // namespace sc
