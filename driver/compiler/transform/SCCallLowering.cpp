// The transform's share of kept calls: constructs completed from what the
// functions' entry and exit pseudos define and read, then registers for
// every argument, result and return address (and, on a call stack, the
// register the stack is handed over in). Arguments and the return address
// share one set, results another, so a result may take an argument's
// register (the argument is read before the body writes it).
#include "SCObjectDescriptorExpansion.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"
#include "SCInterfaceTable.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr uint32_t kOpSubroutineInputs = 295;
// The internal option that makes functions call through a stack.
constexpr uint32_t kOptionCallStack = 0;
constexpr uint32_t kOpReturnAddress = 298;
constexpr uint32_t kOpSubroutineResults = 317;
constexpr uint32_t kOpCombine = 307, kOpScalarMove = 447, kOpVectorMove = 824;
constexpr int32_t kErrorOutOfRegisters = 3;

SCInst* FirstOf(SCBlock* block, uint32_t opcode) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == opcode) return inst;
    return nullptr;
}

uint32_t WantedKind(const SCOperand* op) {
    if (op == nullptr) return SCObjectDescriptorExpansion::kEntryNoRegister;
    if (op->kind == OPERAND_VECTOR_TEMP) return SCObjectDescriptorExpansion::kEntryVectorWanted;
    if (op->kind == OPERAND_SCALAR_TEMP) return SCObjectDescriptorExpansion::kEntryScalarWanted;
    // Memory states and anything else of no register class are passed by
    // the values themselves.
    return SCObjectDescriptorExpansion::kEntryNoRegister;
}

void Complete(SCControlFlowConstruct::Entry& entry, const SCOperand* op, uint32_t bytes) {
    if (entry.word0 != SCObjectDescriptorExpansion::kEntryUnknown) return;
    entry.word0 = WantedKind(op);
    entry.bytes = bytes;
}

// A scalar run is aligned as the hardware reads it: a pair to two, anything
// wider to four; vector runs are never aligned.
uint32_t Alignment(uint32_t kind, uint32_t dwords) {
    if (kind != SCObjectDescriptorExpansion::kEntryScalarWanted) return 1;
    return dwords <= 1 ? 1 : dwords == 2 ? 2 : 4;
}

// First fit of `dwords` free registers from `base`; -1 when none.
int32_t TakeRun(BitVector& free, uint32_t base, uint32_t dwords, uint32_t align) {
    const uint32_t n = static_cast<uint32_t>(free.BitCount());
    for (uint32_t r = (base + align - 1) / align * align; r + dwords <= n; r += align) {
        bool open = true;
        for (uint32_t i = 0; i < dwords && open; ++i) open = free.Test(r + i);
        if (!open) continue;
        for (uint32_t i = 0; i < dwords; ++i) free.Clear(r + i);
        return static_cast<int32_t>(r);
    }
    return -1;
}

// A definition of immediates only: a function makes its own copy of it
// rather than read the main program's register.
bool IsConstant(SCInst* def) {
    if (def->opcode != kOpCombine && def->opcode != kOpScalarMove && def->opcode != kOpVectorMove) return false;
    if (def->GetDstCount() != 1 || def->SrcSlotCount() == 0) return false;
    for (uint32_t s = 0; s < def->SrcSlotCount(); ++s)
        if (def->GetSrcKind(s) != OPERAND_IMMEDIATE) return false;
    const SCInstVectorAlu* alu = def->AsVectorAlu();
    return alu == nullptr || (alu->negMask == 0 && alu->absMask == 0 && !alu->Clamp() && alu->omod == 0);
}

} // namespace

void SCObjectDescriptorExpansion::RunCallSteps() {
    PrepareCallConstructs();
    AssignCallRegisters();
    // Calls through a stack: every function sets its stack and frame
    // registers up at its entry.
    SCCFG& cfg = *compiler_.MachineCFG();
    if (cfg.flagWord.test(SCCFG::kStateCalls) && ir::TestOption(compiler_, kOptionCallStack))
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) GetCallFrameSetup(f);
}

void SCObjectDescriptorExpansion::LocalizeFunctionReads() {
    SCCFG& cfg = *compiler_.MachineCFG();
    Arena& arena = ir::PassArena(compiler_);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
        if (f->mainMarker) continue;
        // The main program's definitions this function copied, and the copies.
        ArenaVector<SCInst*> copied(&arena);
        ArenaVector<SCInst*> copies(&arena);
        for (SCBlock* b = f->header; b != nullptr; b = b->NextBlock()) {
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                for (uint32_t slot = 0; slot < inst->SrcSlotCount(); ++slot) {
                    SCOperand* op = inst->GetSrcOperand(slot);
                    if (op == nullptr || !(SCOperand::IsTempKind(op->kind) || op->kind == OPERAND_VECTOR_REG ||
                                           op->kind == OPERAND_SCALAR_REG))
                        continue;
                    SCInst* def = op->Definer();
                    // A definition the main program no longer needed may be
                    // gone from its block; its copy is still made from it.
                    if (def == nullptr || (def->block != nullptr && f->HoldsBlock(def->block))) continue;
                    // Anything else another function defines reaches this one
                    // only through its arguments; a read of it would find the
                    // register holding whatever the caller put there last.
                    if (!IsConstant(def))
                        compiler_.Refuse("a kept subroutine's read of a value another function defines");
                    SCInst* copy = nullptr;
                    for (uint32_t i = 0; i < copied.Size() && copy == nullptr; ++i)
                        if (copied[i] == def) copy = copies[i];
                    if (copy == nullptr) {
                        copy = SCInst::Create(compiler_, def->opcode);
                        const SCOperand* d = def->GetDst(0);
                        copy->SetDst(0, d->kind, static_cast<int32_t>(ir::NextRegNumber(compiler_, d->kind)), d->size);
                        for (uint32_t s = 0; s < def->SrcSlotCount(); ++s) copy->CopySrcFrom(s, s, def, compiler_);
                        f->header->InsertAfterHeaderPseudos(copy);
                        cfg.FindOrAddInstById(copy);
                        copied.PushBack(def);
                        copies.PushBack(copy);
                    }
                    inst->SetSrcOperandSub(slot, copy->GetDst(0), inst->SrcSubLoc(slot), inst->SrcSlotSize(slot),
                                           compiler_, 0);
                }
            if (b == f->closing) break;
        }
    }
}

void SCObjectDescriptorExpansion::PrepareCallConstructs() {
    SCCFG& cfg = *compiler_.MachineCFG();
    const bool stack = cfg.flagWord.test(SCCFG::kStateCalls) && ir::TestOption(compiler_, kOptionCallStack);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
        if (f->construct == nullptr) f->construct = cfg.NewControlFlowConstruct();
        SCControlFlowConstruct& c = *f->construct;
        if (f->mainMarker) {
            c.kind = SCControlFlowConstruct::kMainProgramKind;
            continue;
        }
        if (SCInst* inputs = FirstOf(f->header, kOpSubroutineInputs))
            for (uint32_t i = 0; i < c.FirstListSize() && i < inputs->GetDstCount(); ++i)
                Complete(c.firstList->At(i), inputs->GetDst(i), inputs->GetDst(i)->size);
        if (SCInst* results = FirstOf(f->closing, kOpSubroutineResults))
            for (uint32_t i = 0; i < c.SecondListSize() && i < results->SrcSlotCount(); ++i)
                Complete(c.secondList->At(i), results->GetSrcOperand(i), results->SrcSlotSize(i));
        // A body that returns nothing still returns: its entry receives the
        // address its call left, which the return reads.
        if (FirstOf(f->header, kOpReturnAddress) == nullptr) {
            SCInst* address = SCInst::Create(compiler_, kOpReturnAddress);
            address->SetDst(0, OPERAND_SCALAR_TEMP,
                            static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 8);
            if (SCInst* inputs = FirstOf(f->header, kOpSubroutineInputs))
                SCBlock::InsertAfter(f->header, inputs, address);
            else
                f->header->Prepend(address);
            cfg.FindOrAddInstById(address);
        }
        if (!c.hasReturnAddress) {
            c.returnAddress = SCControlFlowConstruct::Entry{kEntryUnknown, 0, 0, 8};
            c.hasReturnAddress = true;
        }
        if (c.returnAddress.word0 == kEntryUnknown) c.returnAddress = {kEntryScalarWanted, 0, 0, 8};
        if (stack && !c.hasStackRegister) {
            c.stackRegister = {kEntryScalarWanted, 0, 0, kScratchOffsetBytes};
            c.hasStackRegister = true;
        }
    }
}

void SCObjectDescriptorExpansion::AssignCallRegisters() {
    SCCFG& cfg = *compiler_.MachineCFG();
    const SCTargetInfo& target = ir::Target(compiler_);
    Arena& arena = ir::PassArena(compiler_);
    scalarBase_ = vectorBase_ = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            auto note = [&](const SCOperand* op, uint32_t bytes) {
                if (op == nullptr || op->number < 0) return;
                const uint32_t end = static_cast<uint32_t>(op->number) + (bytes + 3) / 4;
                if (op->kind == OPERAND_SCALAR_REG && end > scalarBase_) scalarBase_ = end;
                if (op->kind == OPERAND_VECTOR_REG && end > vectorBase_) vectorBase_ = end;
            };
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d)) note(inst->GetDst(d), inst->GetDst(d)->size);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                note(inst->GetSrcOperand(s), inst->SrcSlotSize(s) + inst->SrcSubLoc(s));
        }
    // Whether the program spills to scratch memory is known only once its
    // registers are chosen; the wave's scratch offset and resource would
    // then arrive after the inputs, so no argument or return address may
    // lie there.
    if (!UsesScratchInstructions(target)) {
        const SCInterfaceTable* table = compiler_.InterfaceTable();
        const uint32_t end = ScratchEntryRegistersAfter(table != nullptr ? table->userRegCursor : scalarBase_).End();
        if (end > scalarBase_) scalarBase_ = end;
    }
    const uint32_t scalars = target.MaxScalarRegisters(), vectors = target.MaxVectorRegisters();
    BitVector* const sets[4] = {BitVector::Create(scalars, &arena), BitVector::Create(scalars, &arena),
                                BitVector::Create(vectors, &arena), BitVector::Create(vectors, &arena)};
    // What no construct has taken yet, per class. Two functions never share
    // a register: a value a function keeps in its own argument or return
    // register stays there across its calls, which write only theirs.
    BitVector* open[2] = {BitVector::Create(scalars, &arena), BitVector::Create(vectors, &arena)};
    const uint32_t ends[2] = {scalars > kScalarHeadroom ? scalars - kScalarHeadroom : 1,
                              vectors > kVectorHeadroom ? vectors - kVectorHeadroom : 1};
    for (int k = 0; k < 2; ++k)
        for (uint32_t r = 0; r < ends[k]; ++r) open[k]->Set(r);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
        SCControlFlowConstruct* c = f->construct;
        if (c == nullptr || c->registersAssigned) continue;
        if (c->kind == SCControlFlowConstruct::kMainProgramKind) {
            c->registersAssigned = true;
            continue;
        }
        for (int i = 0; i < 4; ++i) sets[i]->CopyFrom(*open[i / 2]);
        AssignConstructRegisters(*c, sets);
        for (int k = 0; k < 2; ++k)
            for (uint64_t w = 0; w < open[k]->WordCount(); ++w)
                open[k]->SetWord(w, sets[2 * k]->Word(w) & sets[2 * k + 1]->Word(w));
    }
}

void SCObjectDescriptorExpansion::AssignConstructRegisters(SCControlFlowConstruct& c, BitVector* const (&sets)[4]) {
    auto assign = [&](SCControlFlowConstruct::Entry& e, bool result) {
        if (e.word0 != kEntryScalarWanted && e.word0 != kEntryVectorWanted) return;
        const bool scalar = e.word0 == kEntryScalarWanted;
        const uint32_t dwords = (e.bytes + 3) / 4;
        BitVector& free = *sets[(scalar ? 0 : 2) + (result ? 1 : 0)];
        const int32_t r = TakeRun(free, scalar ? scalarBase_ : vectorBase_, dwords, Alignment(e.word0, dwords));
        if (r < 0) ir::RaiseError(compiler_, kErrorOutOfRegisters);
        e.word0 = scalar ? kEntryScalar : kEntryVector;
        e.word1 = static_cast<uint32_t>(r);
    };
    if (c.hasReturnAddress) assign(c.returnAddress, false);
    // The stack register is read at the entry and written back at the
    // exit, so no result may share it either.
    if (c.hasStackRegister) {
        assign(c.stackRegister, false);
        if (c.stackRegister.word0 == kEntryScalar) sets[1]->Clear(c.stackRegister.word1);
    }
    for (uint32_t i = 0; i < c.FirstListSize(); ++i) assign(c.firstList->At(i), false);
    for (uint32_t i = 0; i < c.SecondListSize(); ++i) assign(c.secondList->At(i), true);
    c.registersAssigned = true;
}

} // namespace sc
