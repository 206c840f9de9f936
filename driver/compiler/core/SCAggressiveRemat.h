#pragma once
// Under option 47, before register allocation: where more vector units are
// live than the target's registers minus a margin, instructions whose
// results live long are made again right after the point of pressure, so
// that the first value dies earlier. SSA form is rebuilt over the values
// made twice, and copies are propagated.
#include "regalloc/SCSSABuilder.h"

#include <cstdint>
#include <unordered_map>

namespace sc {

class HybridBitSet;
class MachineSession;
class SCBlock;
class SCCFG;
class SCInst;
class SCLiveness;

class SCAggressiveRemat {
public:
    explicit SCAggressiveRemat(MachineSession& compiler);

    // True when anything was made again.
    bool Run();

private:
    struct Definition {
        SCInst* inst;
        uint32_t dst;
        uint32_t position; // of the unit inside the destination
    };
    void BuildDefinitionMap();
    bool ProcessBlock(SCBlock* block, uint32_t limit);
    bool TryRematerialise(SCBlock* block, SCInst* at, HybridBitSet& live, uint32_t limit);
    bool Qualifies(const SCInst* inst) const;
    void Rematerialise(SCInst* inst, SCBlock* block, SCInst* at, HybridBitSet& live);
    void Remove(HybridBitSet& live, const SCInst* inst, bool destinations) const;
    void Add(HybridBitSet& live, const SCInst* inst, bool destinations) const;

    MachineSession& compiler_;
    std::unordered_map<uint32_t, Definition> definitions_;
    SCLiveness* liveness_ = nullptr;
    SCSymbolTable* symbols_ = nullptr;
};

} // namespace sc
