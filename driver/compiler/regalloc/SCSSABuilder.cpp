/*
 * Gives each variable of a symbol table one definition per operand again. Callers register
 * definitions first; the table's links from operand to variable then steer the steps, which run in
 * order: dominance frontiers, marking of variables read across blocks, phi placement, renaming
 * along the dominator tree. New phis carry linked placeholders, which renaming replaces with the
 * definition on top of the variable's stack at each predecessor's end. Renamed operands are new
 * and unlinked, so nothing is renamed twice.
 */
#include "SCSSABuilder.h"

#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "support/PointerHashMap.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpUndefined = 325;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpVectorMove64 = 825;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpScalarMove64 = 448;
constexpr uint32_t kOptionUndefinedIsZero = 21;

bool TakesFreshNumber(uint32_t kind) {
    return kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP ||
           kind == OPERAND_KIND_12;
}

bool FixedRegisterKind(uint32_t kind) { return (kind >= 1 && kind <= 7) || kind == 29 || (kind >= 34 && kind <= 38); }

bool Contains(const ArenaVector<SCInst*>& list, const SCInst* inst) {
    for (uint32_t i = 0; i < list.Size(); ++i)
        if (list.At(i) == inst) return true;
    return false;
}

} // namespace

SCSymbolTable::SCSymbolTable(MachineSession& compiler) : compiler_(compiler), symbols_(&ir::InstArena(compiler)) {}

// Adds a variable even if its key is already taken; FindOrCreateSymbol is the one that looks
// first. The id is the position in symbols_, and MarkGlobalSymbols indexes its flags by it, so
// symbols_ must not be reordered.
SCSymbol* SCSymbolTable::CreateSymbol(uint32_t kind, int32_t regNum, uint32_t subKey) {
    Arena& arena = ir::InstArena(compiler_);
    auto* symbol = arena.New<SCSymbol>(&arena);
    symbol->kind = kind;
    symbol->regNum = regNum;
    symbol->subKey = subKey;
    symbol->id = static_cast<int32_t>(symbols_.Size());
    symbols_.PushBack(symbol);
    byKey_.emplace(Key(kind, regNum), symbol);
    return symbol;
}

SCSymbol* SCSymbolTable::FindOrCreateSymbol(uint32_t kind, int32_t regNum, uint32_t subKey) {
    auto [first, last] = byKey_.equal_range(Key(kind, regNum));
    for (auto it = first; it != last; ++it)
        if (it->second->subKey == subKey) return it->second;
    return CreateSymbol(kind, regNum, subKey);
}

// Looks up the operand's address, not its kind and number: two operands for the same register
// count as one variable only if both were linked.
SCSymbol* SCSymbolTable::SymbolOf(const SCOperand* op) const {
    if (op == nullptr) return nullptr;
    auto it = links_.find(op);
    return it == links_.end() ? nullptr : it->second;
}

// The first registered destination stays the base operand, so its size is the one the variable's
// phis get. There must be a destination at `dst`.
SCSymbol* SCSymbolTable::AddDefinition(SCInst* inst, uint32_t dst) {
    SCOperand* op = inst->GetDst(dst);
    SCSymbol* symbol = FindOrCreateSymbol(op->kind, op->number);
    if (symbol->baseOperand == nullptr) symbol->baseOperand = op;
    if (!Contains(symbol->defs, inst)) symbol->defs.PushBack(inst);
    Link(op, symbol);
    return symbol;
}

SCSSABuilder::SCSSABuilder(SCCFG& cfg, SCSymbolTable& symbols)
    : cfg_(cfg), symbols_(symbols), compiler_(symbols.Compiler()) {}

void SCSSABuilder::Build() {
    cfg_.BuildDominators();
    Arena& pass = ir::PassArena(compiler_);
    frontiers_ = pass.New<ArenaVector<ArenaVector<SCBlock*>*>>(&pass);
    SCCFG::ComputeDominanceFrontiers(cfg_, *frontiers_, true);
    MarkGlobalSymbols();
    PlacePhis();
    for (FuncRegion* func = cfg_.FirstFunction(); func != nullptr; func = cfg_.NextFunction(func))
        RenameRegion(func->header, func->closing);
}

// A variable written before it is read in each block that reads it, say written and then read only
// in block 3, stays non-global and PlacePhis passes over it.
void SCSSABuilder::MarkGlobalSymbols() {
    std::vector<bool> defined(symbols_.Count());
    for (SCBlock* block = cfg_.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        defined.assign(symbols_.Count(), false);
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                SCSymbol* symbol = symbols_.SymbolOf(inst->GetSrcOperand(s));
                if (symbol != nullptr && !defined[static_cast<size_t>(symbol->id)]) symbol->global = true;
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (SCSymbol* symbol = symbols_.SymbolOf(inst->GetDst(d)))
                    defined[static_cast<size_t>(symbol->id)] = true;
        }
    }
}

// With definitions in blocks 2 and 3 and block 4 in both frontiers, block 4 gets one phi. That phi
// is itself a definition, so block 4 is queued too and its own frontier is searched.
void SCSSABuilder::PlacePhis() {
    const size_t blocks = static_cast<size_t>(cfg_.blockCount) + 1;
    std::vector<bool> queued, hasPhi;
    std::vector<SCBlock*> work;
    for (uint32_t i = 0; i < symbols_.Count(); ++i) {
        SCSymbol* symbol = symbols_.At(i);
        if (!symbol->global) continue;
        // Kept apart because a defining block may need a phi as well: `queued` admits a block once
        // per variable, which ends the loop, and `hasPhi` limits a join to one phi.
        queued.assign(blocks, false);
        hasPhi.assign(blocks, false);
        auto fits = [&](const SCBlock* b) { return b->id < blocks; };
        for (uint32_t d = 0; d < symbol->defs.Size(); ++d) {
            SCBlock* block = symbol->defs.At(d)->block;
            if (block == nullptr || !fits(block) || queued[block->id]) continue;
            queued[block->id] = true;
            work.push_back(block);
        }
        while (!work.empty()) {
            SCBlock* block = work.back();
            work.pop_back();
            const ArenaVector<SCBlock*>* frontier =
                block->id < frontiers_->Size() ? frontiers_->At(block->id) : nullptr;
            for (uint32_t f = 0; frontier != nullptr && f < frontier->Size(); ++f) {
                SCBlock* join = frontier->At(f);
                if (!fits(join) || hasPhi[join->id]) continue;
                InsertPhi(join, symbol);
                hasPhi[join->id] = true;
                if (!queued[join->id]) {
                    queued[join->id] = true;
                    work.push_back(join);
                }
            }
        }
    }
}

// Each predecessor's source slot starts as the base operand, which is linked to the variable:
// RenameBlock recognises the slot by that link and replaces it. The destination is linked too, so
// it is renamed like other definitions.
void SCSSABuilder::InsertPhi(SCBlock* block, SCSymbol* symbol) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr && inst->opcode == kOpPhi; inst = inst->NextInBlock())
        if (symbols_.SymbolOf(inst->GetDst(0)) == symbol) return;
    const SCOperand* base = symbol->baseOperand;
    SCInst* phi = SCInst::Create(compiler_, kOpPhi);
    phi->SetDst(0, base->kind, base->number, base->size);
    symbols_.Link(phi->GetDst(0), symbol);
    for (uint32_t p = 0; p < block->PredecessorCount(); ++p) phi->SetSrcOperand(p, symbol->baseOperand);
    block->Prepend(phi);
    cfg_.FindOrAddInstById(phi);
    symbol->defs.PushBack(phi);
    symbol->uses.PushBack(phi);
}

void SCSSABuilder::RenameDestination(SCInst* inst, uint32_t dst, SCSymbol* symbol) {
    const SCOperand* old = inst->GetDst(dst);
    const uint32_t kind = old->kind;
    const int32_t number =
        TakesFreshNumber(kind) ? static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)) : old->number;
    // A new operand: the old one stays with the uses not yet renamed, which
    // find the variable by its number.
    SCOperand* fresh = SCOperand::Allocate(ir::InstArena(compiler_));
    fresh->kind = kind;
    fresh->number = number;
    fresh->size = old->size;
    // The fresh operand is not linked to the variable, so a later lookup on it finds nothing. The
    // old one keeps its link, which its remaining readers need.
    inst->SetDstOperand(dst, fresh);
    symbol->defStack.PushBack(fresh);
}

SCOperand* SCSSABuilder::GetUndefinedDef(SCSymbol* symbol, SCBlock* entry) {
    const SCOperand* use = symbol->baseOperand;
    // A fixed register may already be defined in the main entry block. Number and size must match,
    // while the kinds need only both be fixed ones. A match is not pushed, so the next such read
    // searches again.
    if (FixedRegisterKind(use->kind)) {
        SCBlock* mainEntry = cfg_.MainFuncEntry();
        for (SCInst* inst = mainEntry ? mainEntry->FirstInst() : nullptr; inst != nullptr; inst = inst->NextInBlock()) {
            SCOperand* d = inst->GetDstCount() > 0 ? inst->GetDst(0) : nullptr;
            if (d != nullptr && FixedRegisterKind(d->kind) && d->number == use->number && d->size == use->size)
                return d;
        }
    }
    SCInst* def = nullptr;
    const bool narrow = use->size >= 1 && use->size <= 4, wide = use->size >= 5 && use->size <= 8;
    // With the option on, the value is a defined zero: a scalar temporary of 8 bytes takes the
    // 64-bit move, one of 4 bytes the plain move. Sizes above 8, and kinds in neither list, get
    // the undefined opcode.
    if (ir::TestOption(compiler_, kOptionUndefinedIsZero) && (narrow || wide)) {
        if (use->kind == 1 || use->kind == OPERAND_VECTOR_TEMP)
            def = SCInst::Create(compiler_, narrow ? kOpVectorMove : kOpVectorMove64);
        else if (use->kind == 2 || use->kind == 7 || use->kind == OPERAND_SCALAR_TEMP ||
                 use->kind == OPERAND_LANE_MASK_TEMP)
            def = SCInst::Create(compiler_, narrow ? kOpScalarMove : kOpScalarMove64);
        if (def != nullptr) {
            if (narrow)
                def->SetSrcImmed(0, 0);
            else
                def->SetSrcImmed64(0, 0);
        }
    }
    if (def == nullptr) def = SCInst::Create(compiler_, kOpUndefined);
    const int32_t number =
        TakesFreshNumber(use->kind) ? static_cast<int32_t>(ir::NextRegNumber(compiler_, use->kind)) : use->number;
    def->SetDst(0, use->kind, number, use->size);
    // The entry dominates the blocks of the tree walk, so the value is available to their reads;
    // PopBlockDefs removes it when the walk leaves the entry.
    entry->InsertAfterHeaderPseudos(def);
    cfg_.FindOrAddInstById(def);
    // Below every later definition: uses under the entry find it.
    symbol->defStack.PushBack(def->GetDst(0));
    return def->GetDst(0);
}

SCOperand* SCSSABuilder::ReachingDefinition(SCSymbol* symbol, SCBlock* entry) {
    return symbol->defStack.Empty() ? GetUndefinedDef(symbol, entry) : symbol->defStack.Back();
}

void SCSSABuilder::RenameBlock(SCBlock* block, SCBlock* entry) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        // A phi reads at the end of its predecessors, so its sources are filled from there by the
        // successor loop below; only its destination is handled here.
        if (inst->opcode != kOpPhi) {
            // Sources first: an instruction that reads and writes the
            // variable reads the incoming definition.
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (SCSymbol* symbol = symbols_.SymbolOf(inst->GetSrcOperand(s)))
                    inst->SetSrcOperandKeep(s, ReachingDefinition(symbol, entry), compiler_);
        }
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
            if (SCSymbol* symbol = symbols_.SymbolOf(inst->GetDst(d))) RenameDestination(inst, d, symbol);
    }
    // The stacks now hold what reaches the end of this block, so this must come before the
    // dominated blocks are renamed and before PopBlockDefs. Source k of a phi belongs to
    // predecessor k.
    for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
        SCBlock* successor = block->Successor(i);
        if (successor == nullptr) continue;
        const int k = successor->PredecessorIndex(block);
        if (k < 0) continue;
        for (SCInst* phi = successor->FirstInst(); phi != nullptr && phi->opcode == kOpPhi; phi = phi->NextInBlock())
            if (SCSymbol* symbol = symbols_.SymbolOf(phi->GetSrcOperand(static_cast<uint32_t>(k))))
                phi->SetSrcOperandKeep(static_cast<uint32_t>(k), ReachingDefinition(symbol, entry), compiler_);
    }
}

// Goes backward so that pops mirror pushes: where a block defines a variable twice, the second
// definition is on top and must go first.
void SCSSABuilder::PopBlockDefs(SCBlock* block) {
    // The block's definitions are the operands it pushed: their variables
    // are found through the instructions' own destinations, which no longer
    // carry the variable's number once renamed, so compare with the stacks.
    for (SCInst* inst = block->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
        for (uint32_t d = inst->GetDstCount(); d > 0; --d) {
            SCOperand* op = inst->GetDst(d - 1);
            for (uint32_t i = 0; op != nullptr && i < symbols_.Count(); ++i) {
                SCSymbol* symbol = symbols_.At(i);
                if (!symbol->defStack.Empty() && symbol->defStack.Back() == op) {
                    symbol->defStack.PopBack();
                    break;
                }
            }
        }
}

// Walks the dominator tree depth first on its own stack, so a deep tree does not use up the call
// stack. A block's definitions stay pushed until its whole subtree is done, which lets dominated
// reads see them.
void SCSSABuilder::RenameRegion(SCBlock* entry, SCBlock* exit) {
    if (entry == nullptr) return;
    struct Frame {
        SCBlock* block;
        SCBlock* nextChild;
    };
    std::vector<Frame> frames;
    RenameBlock(entry, entry);
    frames.push_back({entry, entry->DomFirstChild()});
    while (!frames.empty()) {
        SCBlock* child = frames.back().nextChild;
        if (child == nullptr) {
            PopBlockDefs(frames.back().block);
            frames.pop_back();
            continue;
        }
        frames.back().nextChild = child->DomNextSibling();
        RenameBlock(child, entry);
        frames.push_back({child, child->DomFirstChild()});
    }
    // A closing block without predecessors hangs under no block of the dominator tree, so the walk
    // misses it. It is renamed separately, after the entry's own definitions were popped.
    if (exit != nullptr && exit != entry && exit->PredecessorCount() == 0) {
        RenameBlock(exit, entry);
        PopBlockDefs(exit);
    }
}

// Source and copy are both linked, so readers of either are renamed. A source without a definer is
// skipped together with its copy; a missing copy leaves only the source registered. Where sources
// share a kind and number, the last one becomes the base operand.
void RelinkSymbolsForCopies(SCCFG& cfg, const ArenaVector<SCOperand*>& operands, const PointerHashMap& valueMap) {
    MachineSession& compiler = *cfg.compiler;
    // On the stack, not in the arena: the table's maps hold heap memory that
    // only its destructor gives back.
    SCSymbolTable table(compiler);
    for (uint32_t i = 0; i < operands.Size(); ++i) {
        SCOperand* op = operands.At(i);
        if (op == nullptr || op->Definer() == nullptr) continue;
        SCSymbol* symbol = table.FindOrCreateSymbol(op->kind, op->number);
        symbol->baseOperand = op;
        if (!Contains(symbol->defs, op->Definer())) symbol->defs.PushBack(op->Definer());
        table.Link(op, symbol);
        if (SCOperand* copy = valueMap.Lookup<SCOperand>(op); copy != nullptr && copy->Definer() != nullptr) {
            if (!Contains(symbol->defs, copy->Definer())) symbol->defs.PushBack(copy->Definer());
            table.Link(copy, symbol);
        }
    }
    SCSSABuilder(cfg, table).Build();
}

} // namespace sc
