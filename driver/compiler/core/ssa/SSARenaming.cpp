// SSA renaming over the dominator tree.
//
//   before:  r0.xyzw = op307 t0, t1, t2, t3       after:  t4 = op307 t0, t1, t2, t3
//            t5 = op540 r0.yyyy, r0.zzzz                  t5 = op540 t4[4:4], t4[8:4]
//            r0.xyzw = op307 t5, r0.yyyy, ...             t6 = op307 t5, t4[4:4], ...
//
// A read no definition reaches takes the region's undefined default (or
// zero under the undefined-is-zero option). Reads of instruction classes
// the direct path does not produce yet are refused rather than left naming
// an IL register.
#include "SSARenaming.h"

#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCBlockEndsAhead.h"
#include "ir/SCCFG.h"
#include "ir/SCDominatorPreorder.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOpcodes.h"
#include "ir/SCTargetInfo.h"
#include "support/Arena.h"

namespace sc {

using namespace ssa;

namespace {

constexpr uint32_t kOptionUndefZero = 21;
constexpr uint32_t kConditionNotEqual = 2;
// A kept call and a subroutine's exit pass whole values (four dwords).
constexpr uint32_t kOpSubroutineResults = 317;
constexpr uint32_t kComponentsInOrder = 0x03020100;
constexpr uint32_t kMemoryStateKinds[][2] = {{kTypeMEM, 40}, {kTypeSMB, 24},   {kTypeG, 23},  {kTypeLDS, 19},
                                             {kTypeGDS, 20}, {kTypeTFBuf, 25}, {kTypeUAV, 21}};

uint32_t MemoryStateKind(int32_t type) {
    for (const auto& row : kMemoryStateKinds)
        if (static_cast<int32_t>(row[0]) == type) return row[1];
    return OPERAND_NONE;
}

bool ReadsWhole(int32_t type) {
    return IsMemoryStateType(type) || type == kTypeCB || type == kTypeImgDesc || type == kTypeEntityId;
}

// Asks for the blocks the renaming reaches some steps after `order[k]`, and
// for their first instructions and the operands those read.
[[gnu::always_inline]] inline void AskAhead(const ArenaVector<SCBlock*>& order, uint32_t k) {
    PrefetchBlocksAbove(order.Data(), order.Size(), k);
    PrefetchBlockEndsAbove(order.Data(), order.Size(), k, kFirstInstEnd);
}

} // namespace

SSARenaming::SSARenaming(Compiler& compiler)
    : compiler_(compiler), stacks_(&ir::PassArena(compiler), true), pushed_(&ir::PassArena(compiler)) {}

ArenaVector<ValueComponents*>& SSARenaming::Stack(const VRegInfo* value) {
    ArenaVector<ValueComponents*>*& stack = stacks_[static_cast<uint32_t>(value->Id())];
    if (stack == nullptr) {
        Arena& arena = ir::PassArena(compiler_);
        stack = arena.New<ArenaVector<ValueComponents*>>(&arena);
    }
    return *stack;
}

ValueComponents* SSARenaming::Top(const VRegInfo* value) {
    ArenaVector<ValueComponents*>& stack = Stack(value);
    return stack.Empty() ? nullptr : stack.Back();
}

SCOperand* SSARenaming::NewRegister(uint32_t kind, int32_t number, uint32_t size) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(compiler_));
    op->kind = kind;
    op->number = number >= 0 ? number : static_cast<int32_t>(ir::NextRegNumber(compiler_, kind));
    op->size = static_cast<uint16_t>(size);
    return op;
}

SCOperand* SSARenaming::DefaultValue(SCBlock* entry) {
    auto* data = Compiler::SSAData(entry);
    if (data == nullptr) compiler_.Fail(CompileSession::kErrorGeneric, -1);
    if (data->defaultValue != nullptr) return data->defaultValue;
    SCInst* undefined = SCInst::Create(compiler_, kOpUndefined);
    undefined->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)),
                      4);
    SCInst* combine = SCInst::Create(compiler_, kOpCombine);
    combine->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)),
                    16);
    for (uint32_t c = 0; c < 4; ++c) combine->SetSrcOperand(c, undefined->GetDst(0));
    entry->InsertAfterHeaderPseudos(undefined);
    SCBlock::InsertAfter(entry, undefined, combine);
    data->defaultValue = combine->GetDst(0);
    return data->defaultValue;
}

void SSARenaming::Run() {
    SCCFG& cfg = *compiler_.MachineCFG();
    Arena& scratch = ir::PassArena(compiler_);
    ArenaVector<SCBlock*> order(&scratch);
    // Per block of the order, the subtrees done once it is renamed.
    ArenaVector<uint32_t> subtreesDone(&scratch);
    // Per block on the walk, where its names start in the log of pushes.
    ArenaVector<uint32_t> firstName(&scratch);
    // Per block by id: the function it is in, numbered in the order of the
    // function list (the first 0), and in the top bit whether it is renamed.
    // A subroutine's blocks lie from its entry to its exit in layout order;
    // every other block is the first function's.
    constexpr uint32_t kRenamed = 0x80000000u;
    const auto ids = static_cast<uint32_t>(cfg.blockCount);
    ArenaVector<uint32_t> blocks(&scratch, true);
    if (ids > 0) blocks[ids - 1] = 0;
    // Per function, its blocks in the list and those renamed so far: once
    // the two agree no block of it is left for the walk of the unreached.
    ArenaVector<uint32_t> blocksOf(&scratch, true);
    ArenaVector<uint32_t> renamedOf(&scratch, true);
    uint32_t owned = 0;
    uint32_t index = 0;
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f), ++index) {
        blocksOf[index] = 0;
        renamedOf[index] = 0;
        if (f->mainMarker || index == 0) continue;
        for (SCBlock* b = f->header; b != nullptr; b = b->NextBlock()) {
            uint32_t& owner = blocks.At(b->id);
            if (owner == 0)
                ++owned;
            else
                --blocksOf.At(owner);
            owner = index;
            ++blocksOf.At(index);
            if (b == f->closing) break;
        }
    }
    if (index > 0) blocksOf.At(0) = cfg.CountBlocks() - owned;
    // Each function's walk takes at most every block in its order: room
    // for all of them at once, where doubling copied a long program's
    // order into fresh memory at every step.
    order.Reserve(ids);
    subtreesDone.Reserve(ids);
    auto rename = [&](SCBlock* block) {
        firstName.PushBack(pushed_.Size());
        RenameBlock(block, regionEntry_);
        uint32_t& state = blocks.At(block->id);
        if ((state & kRenamed) == 0) ++renamedOf.At(state);
        state |= kRenamed;
    };
    index = 0;
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f), ++index) {
        region_ = f;
        regionEntry_ = f->header;
        DefaultValue(regionEntry_);
        // Pre-order walk of the dominator tree; names are popped when a
        // block's subtree is done. The order is recorded first, from the
        // tree's links alone, so that the renaming asks for the blocks and
        // their first instructions ahead: it goes from one block to one made
        // elsewhere, where a walk of the lists learns the next address only
        // once the line holding it has arrived.
        RecordDominatorPreorder(cfg, regionEntry_, order, subtreesDone, scratch);
        for (uint32_t k = 0; k < order.Size(); ++k) {
            AskAhead(order, k);
            rename(order.At(k));
            for (uint32_t n = subtreesDone.At(k); n > 0; --n) PopNames(firstName.PopBack());
        }
        // Blocks the entry does not reach (the code after a loop that is
        // never left, a closing block nothing jumps to) are in no subtree:
        // each is renamed on its own, its reads of values from elsewhere
        // taking the default. It never runs, but every later pass reads
        // registers, not IL names, in it.
        for (SCBlock* b = cfg.FirstBlock(); b != nullptr && renamedOf.At(index) < blocksOf.At(index);
             b = b->NextBlock()) {
            if (blocks.At(b->id) != index) continue;
            rename(b);
            PopNames(firstName.PopBack());
        }
    }
    cfg.flagWord.set(5);
}

// A block's leading phis are filled from its predecessors, so they are
// checked once every block is done; every other instruction the renaming
// walks was checked right after its renaming, and what the renaming adds
// reads only registers.
bool SSARenaming::PhisNameILRegister(const SCBlock* block) {
    for (SCInst* phi = block->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock())
        if (NamesILRegister(phi)) return true;
    return false;
}

void SSARenaming::RenameBlock(SCBlock* block, SCBlock*) {
    // The leading phis are the ones the predecessors fill.
    bool leading = true;
    for (SCInst* inst = block->FirstInst(); inst != nullptr;) {
        stream_.At(inst);
        SCInst* next = inst->NextInBlock();
        leading = leading && inst->IsPhi();
        if (inst->IsPhi() && DstValue(inst, 0) != nullptr) {
            PushNewName(inst, 0);
        } else {
            for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i)
                if (SrcValue(inst, i) != nullptr) RenameSource(inst, i);
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (DstValue(inst, d) != nullptr) PushNewName(inst, d);
        }
        if (!leading) left_ = left_ || NamesILRegister(inst);
        inst = next;
    }
    FixSuccessorPhis(block);
}

void SSARenaming::FixSuccessorPhis(SCBlock* block) {
    for (uint32_t s = 0; s < block->SuccessorCount(); ++s) {
        SCBlock* succ = block->Successor(s);
        const int k = succ->PredecessorIndex(block);
        if (k < 0) continue;
        for (SCInst* phi = succ->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
            VRegInfo* v = SrcValue(phi, static_cast<uint32_t>(k));
            if (v == nullptr) continue;
            const ValueComponents* t = Top(v);
            const auto slot = static_cast<uint32_t>(k);
            if (t == nullptr) {
                ReadUndefined(phi, slot, 0, 16);
            } else {
                phi->SetSrcOperand(slot, t->operand[0]);
                if (v->RegType() != kTypeEntityId) {
                    phi->SetSrcByteOffset(slot, 0);
                    phi->SetSrcSlotSize(slot, 16);
                }
            }
        }
    }
}

void SSARenaming::ReadComponent(SCInst* inst, uint32_t i, const ValueComponents* t, uint32_t component, uint32_t size) {
    component &= 3u;
    inst->SetSrcOperand(i, t->operand[component]);
    inst->SetSrcByteOffset(i, t->offset[component]);
    inst->SetSrcSlotSize(i, static_cast<uint16_t>(size != 0 ? size : t->size[component]));
}

void SSARenaming::ReadUndefined(SCInst* inst, uint32_t i, uint32_t offset, uint32_t size) {
    if (compiler_.TestOption(kOptionUndefZero)) {
        inst->SetSrcImmedSized(i, 0, size == 8 ? 8 : (size == 2 ? 2 : 4));
        return;
    }
    inst->SetSrcOperand(i, DefaultValue(regionEntry_));
    inst->SetSrcByteOffset(i, static_cast<uint16_t>(offset));
    inst->SetSrcSlotSize(i, static_cast<uint16_t>(size));
}

// An arithmetic read of all four components of a value into a value
// reference: the four selected components as one 16-byte register.
void SSARenaming::ReadCombined(SCInst* inst, uint32_t i, const ValueComponents* t, int32_t swizzle) {
    SCInst* combine = SCInst::Create(compiler_, kOpCombine);
    combine->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)),
                    16);
    for (uint32_t c = 0; c < 4; ++c) ReadComponent(combine, c, t, Selector(swizzle, c), 4);
    SCBlock::InsertBefore(inst->block, inst, combine);
    inst->SetSrcOperand(i, combine->GetDst(0));
}

void SSARenaming::RenameSource(SCInst* inst, uint32_t i) {
    VRegInfo* v = SrcValue(inst, i);
    const int32_t swizzle = inst->GetSrcOperand(i)->number;
    const uint32_t sel = Selector(swizzle, 0) & 3u;
    const ValueComponents* t = Top(v);
    const int32_t type = v->RegType();
    if (ReadsWhole(type)) {
        if (t == nullptr) return ReadUndefined(inst, i, 0, 16);
        inst->SetSrcOperand(i, t->operand[0]);
        return;
    }
    if (inst->opcode == kOpCombine) {
        const uint32_t sources = inst->SrcSlotCount();
        // A combine into a register (an image address) takes a dword per
        // source; one into a value, of two sources, a 64-bit pair.
        const SCOperand* dst = inst->GetDst(0);
        const bool dwords = dst != nullptr && dst->kind != OPERAND_VALUE_REF && dst->size == 4 * sources;
        const uint32_t size = sources == 2 && !dwords ? 8 : 4;
        if (t == nullptr) return ReadUndefined(inst, i, size * i, size);
        return ReadComponent(inst, i, t, sel, dwords ? 4 : sources == 2 ? 8 : 0);
    }
    const bool arithmetic = inst->IsAlu() && static_cast<int>(i) < inst->GetNumSrcs();
    if (inst->opcode == SCOpCallBlock || inst->opcode == kOpSubroutineResults) {
        if (t == nullptr) return ReadUndefined(inst, i, 0, 16);
        return ReadCombined(inst, i, t, static_cast<int32_t>(kComponentsInOrder));
    }
    if (inst->IsInternalMiscPair()) {
        // A kill tests a lane mask of its condition; the kill state it reads
        // is the component its swizzle selects.
        if (i == 0) return inst->SetSrcOperand(i, CompareWithZero(inst, t, sel)->GetDst(0));
        if (t == nullptr) return ReadUndefined(inst, i, 0, 8);
        return ReadComponent(inst, i, t, sel, 0);
    }
    // A ring export reads its channels and its vertex as an export does.
    if (inst->IsExport() || inst->opcode == kOpRingExport) {
        if (t != nullptr) return ReadComponent(inst, i, t, sel, 4);
        // An export of an undefined component writes nothing there.
        if (i < 4) static_cast<SCInstExportBase*>(inst)->channelEnable[i] = 0;
        return ReadUndefined(inst, i, 0, 4);
    }
    if (!arithmetic && (inst->AsInternalCF() != nullptr || inst->IsBranch())) {
        // Control flow tests a lane mask: the component compared with 0.
        SCInst* compare = CompareWithZero(inst, t, sel);
        inst->SetSrcOperand(i, compare->GetDst(0));
        return;
    }
    if (!arithmetic && inst->IsBufferMemory() &&
        (i == 0 || ((inst->opcode == kOpBufferStoreDword || inst->opcode == kOpTypedStoreX ||
                     inst->opcode == kOpBufferStoreByte || inst->opcode == kOpBufferStoreShort || inst->IsAtomic()) &&
                    i == 2))) {
        // A buffer access's per-lane address (the byte offset of an indexed
        // constant-buffer element), and a one-dword store's (a byte or
        // short store's too) or atomic's data, are the selected dword.
        if (t == nullptr) return ReadUndefined(inst, i, 0, 4);
        return ReadComponent(inst, i, t, sel, 4);
    }
    if (!arithmetic && inst->IsObjectDescriptor() && (i == 1 || (inst->IsStore() && i == 2))) {
        // An object access's per-lane byte offset and a store's dword of
        // data (an indexed array's element), as a buffer access's.
        if (t == nullptr) return ReadUndefined(inst, i, 0, 4);
        return ReadComponent(inst, i, t, sel, 4);
    }
    if (!arithmetic && inst->IsImage() && inst->IsAtomic() && i == 2) {
        // An image atomic's one dword of data, as a buffer atomic's.
        if (t == nullptr) return ReadUndefined(inst, i, 0, 4);
        return ReadComponent(inst, i, t, sel, 4);
    }
    if (!arithmetic && inst->IsDataShare()) {
        // A data-share access reads a dword per value: its address and its
        // data, each the selected component.
        if (t == nullptr) return ReadUndefined(inst, i, 0, 4);
        return ReadComponent(inst, i, t, sel, 4);
    }
    if (!arithmetic && inst->opcode == kOpInterfaceRead && i == 2) {
        // The index of an interface read (the entry of a range the lanes
        // pick) is the selected dword.
        if (t == nullptr) return ReadUndefined(inst, i, 0, 4);
        return ReadComponent(inst, i, t, sel, 4);
    }
    if (!arithmetic && type == kTypeKN) {
        // A ballot's read of the pixel's kill state: its live mask.
        if (t == nullptr) return ReadUndefined(inst, i, 0, 8);
        return ReadComponent(inst, i, t, sel, 0);
    }
    if (!arithmetic) compiler_.Refuse("renaming of a non-arithmetic read of an IL register");
    const uint32_t slotSize = static_cast<uint32_t>(inst->GetSrcSize(i, compiler_));
    if (t == nullptr) return ReadUndefined(inst, i, 0, slotSize < 4 ? 4 : slotSize);
    VRegInfo* dstValue = DstValue(inst, 0);
    if (dstValue != nullptr) {
        const int32_t mask = inst->GetDst(0)->number;
        const uint32_t written = WrittenCount(mask);
        if (written == 4) return ReadCombined(inst, i, t, swizzle);
        if (written == 1) {
            for (uint32_t k = 0; k < 4; ++k)
                if (Writes(mask, k)) return ReadComponent(inst, i, t, Selector(swizzle, k), slotSize);
        }
    }
    if (inst->HasConditionResult() && inst->GetSrcSize(0, compiler_) == 4) return ReadComponent(inst, i, t, sel, 0);
    ReadComponent(inst, i, t, sel, slotSize < 4 ? 4 : slotSize);
    if (inst->opcode == kOpCndmask && i == 2) {
        // The select's condition is a lane mask: compare the component with 0.
        SCInst* compare = CompareWithZero(inst, t, sel);
        inst->SetSrcOperand(i, compare->GetDst(0));
        inst->SetSrcSlotSize(i, 8);
    }
}

// A lane mask of the lanes whose component `sel` is not 0 (undefined reads
// compare the default), placed before `inst`.
SCInst* SSARenaming::CompareWithZero(SCInst* inst, const ValueComponents* t, uint32_t sel) {
    SCInst* compare = SCInst::Create(compiler_, kOpVectorCompare);
    const int laneMask = ir::Target(compiler_).GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                    static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)),
                    laneMask < 4 ? 4 : laneMask);
    if (t != nullptr) {
        ReadComponent(compare, 0, t, sel, 4);
    } else {
        compare->SetSrcOperand(0, DefaultValue(regionEntry_));
        compare->SetSrcSlotSize(0, 4);
    }
    compare->SetSrcImmed(1, 0);
    if (auto* opc = dynamic_cast<SCInstVectorOpc*>(compare)) opc->compareCondition = kConditionNotEqual;
    SCBlock::InsertBefore(inst->block, inst, compare);
    return compare;
}

void SSARenaming::PushNewName(SCInst* inst, uint32_t d) {
    VRegInfo* v = DstValue(inst, d);
    Arena& arena = ir::PassArena(compiler_);
    auto* entry = arena.New<ValueComponents>();
    const int32_t type = v->RegType();
    uint32_t count = 4;
    uint32_t componentSize = 4;
    SCOperand* reg = nullptr;
    if (const uint32_t kind = MemoryStateKind(type); kind != OPERAND_NONE) {
        reg = NewRegister(kind, v->RegNum(), 16);
    } else if (type == kTypeEntityId) {
        reg = NewRegister(OPERAND_KIND_41, v->RegNum(), 4);
        count = 1;
    } else if (type == kTypeImgDesc || type == kTypeCB) {
        // A constant buffer's value is its four-dword descriptor.
        componentSize = type == kTypeCB ? 16u : static_cast<uint32_t>(v->ByteSize());
        reg = NewRegister(OPERAND_SCALAR_TEMP, -1, componentSize);
        count = 1;
    } else if (type == kTypeKN) {
        // The pixel's kill state is its live mask.
        reg = NewRegister(OPERAND_KIND_29, 0, 8);
        count = 1;
        componentSize = 8;
    } else if (inst->IsPhi()) {
        reg = NewRegister(OPERAND_VECTOR_TEMP, -1, 16);
    } else if (v->ByteSize() > 0) {
        reg = NewRegister(OPERAND_VECTOR_TEMP, -1, static_cast<uint32_t>(v->ByteSize()));
        count = 1;
        componentSize = static_cast<uint32_t>(v->ByteSize());
    } else if (inst->HasConditionResult()) {
        reg = NewRegister(OPERAND_LANE_MASK_TEMP, -1, 8);
        count = 1;
        componentSize = 8;
    } else if (inst->IsScalarInst()) {
        reg = NewRegister(OPERAND_SCALAR_TEMP, -1, inst->GetDst(d)->size);
    } else {
        if (inst->IsAlu() && inst->GetDstSize(d, compiler_) == 8) count = 2;
        reg = NewRegister(OPERAND_VECTOR_TEMP, -1, 4 * count);
    }
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t from = c < count ? c : (count == 2 ? c - 2 : count - 1);
        entry->operand[c] = reg;
        entry->size[c] = static_cast<uint8_t>(componentSize > 255 ? 255 : componentSize);
        entry->offset[c] = static_cast<uint8_t>(count == 1 ? 0 : 4 * from);
    }
    Stack(v).PushBack(entry);
    // The definition takes its register now, while the instruction is at
    // hand; the log lets the walk drop the block's names without walking
    // its instructions again.
    inst->SetDstOperand(d, reg);
    pushed_.PushBack(v);
}

void SSARenaming::PopNames(uint32_t first) {
    while (pushed_.Size() > first) Stack(pushed_.PopBack()).PopBack();
}

} // namespace sc
