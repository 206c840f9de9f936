#pragma once
// Puts chosen variables of the machine IR back into SSA form after a pass
// gave them several definitions (a rematerialised value, a spill slot):
// phis at the iterated dominance frontiers of their definitions where the
// variable is read before a definition in some block, every definition a
// fresh operand, every use the definition that reaches it.
//
// A variable is an operand kind and register number (and a caller's sub-key).
// The table links each registered operand (a definition's destination, which
// its readers share) to its variable; only those are rebuilt and every other
// operand stays as it is.
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <unordered_map>

namespace sc {

class MachineSession;
class SCBlock;
class SCCFG;
class SCInst;
class SCOperand;
class PointerHashMap;

struct SCSymbol {
    explicit SCSymbol(Arena* arena) : defStack(arena), defs(arena), uses(arena) {}

    // The destinations of the definitions reaching the current point of the
    // renaming walk, innermost last.
    ArenaVector<SCOperand*> defStack;
    uint32_t kind = 0;
    int32_t regNum = 0;
    uint32_t subKey = 0;
    // Phis are made of its kind, number and size.
    SCOperand* baseOperand = nullptr;
    ArenaVector<SCInst*> defs;
    ArenaVector<SCInst*> uses;
    int32_t id = -1;
    // Read in some block before any definition there: it needs phis.
    bool global = false;
};

class SCSymbolTable {
public:
    explicit SCSymbolTable(MachineSession& compiler);

    SCSymbol* FindOrCreateSymbol(uint32_t kind, int32_t regNum, uint32_t subKey = 0);
    SCSymbol* CreateSymbol(uint32_t kind, int32_t regNum, uint32_t subKey = 0);
    // The variable of an operand; null for one nobody registered.
    SCSymbol* SymbolOf(const SCOperand* op) const;
    void Link(const SCOperand* op, SCSymbol* symbol) { links_[op] = symbol; }
    // A caller's registration of a definition: the variable of its
    // destination `dst`, with the instruction among its definitions.
    SCSymbol* AddDefinition(SCInst* inst, uint32_t dst);

    uint32_t Count() const { return symbols_.Size(); }
    SCSymbol* At(uint32_t i) const { return symbols_.At(i); }
    MachineSession& Compiler() const { return compiler_; }

private:
    static uint64_t Key(uint32_t kind, int32_t regNum) {
        return (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(regNum);
    }

    MachineSession& compiler_;
    ArenaVector<SCSymbol*> symbols_;
    // Sub-keys of one kind and number share a bucket; lookups by operand
    // take the first.
    std::unordered_multimap<uint64_t, SCSymbol*> byKey_;
    std::unordered_map<const SCOperand*, SCSymbol*> links_;
};

class SCSSABuilder {
public:
    SCSSABuilder(SCCFG& cfg, SCSymbolTable& symbols);

    // Only the table's variables; every caller sets it.
    bool selectedOnly = true;

    void Build();

private:
    void MarkGlobalSymbols();
    void PlacePhis();
    void InsertPhi(SCBlock* block, SCSymbol* symbol);
    void RenameRegion(SCBlock* entry, SCBlock* exit);
    void RenameBlock(SCBlock* block, SCBlock* entry);
    void PopBlockDefs(SCBlock* block);
    // A fresh destination for a definition of the variable, pushed.
    void RenameDestination(SCInst* inst, uint32_t dst, SCSymbol* symbol);
    SCOperand* ReachingDefinition(SCSymbol* symbol, SCBlock* entry);
    // A use no definition reaches: an undefined value in the entry block.
    SCOperand* GetUndefinedDef(SCSymbol* symbol, SCBlock* entry);

    SCCFG& cfg_;
    SCSymbolTable& symbols_;
    MachineSession& compiler_;
    ArenaVector<ArenaVector<SCBlock*>*>* frontiers_ = nullptr;
};

// After a run of blocks was copied (SCCFG::CloneBlocksAfter): every source
// destination in `operands` and its copy in `valueMap` become two
// definitions of one variable, and SSA form is rebuilt over them, with phis
// where the source's and the copy's paths meet.
void RelinkSymbolsForCopies(SCCFG& cfg, const ArenaVector<SCOperand*>& operands, const PointerHashMap& valueMap);

} // namespace sc
