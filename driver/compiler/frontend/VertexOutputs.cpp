/*
 * Gives the inputs and outputs of a stage their hardware form, working on the live instructions of
 * the entry and exit blocks. Loads in the entry block take registers from the graph's free map,
 * and exports in the exit block are classified and moved to slot registers. Alternatively, each
 * export is replaced by address arithmetic and LDS stores, closed by a fence. A separate step
 * folds up to four special exports into one: FindMiscExports picks them and the survivor, moves
 * gather their values, and FinishMiscMerge removes the rest.
 */
#include "ComponentMasks.h"
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeSlot = 5;
constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeINC0 = 25;
constexpr int32_t kTypeINC1 = 26;
constexpr int32_t kTypeINFOG = 27;
constexpr int32_t kTypeRenderTargetIndex = 65;
constexpr int32_t kTypeViewportIndex = 68;
constexpr int32_t kTypeEdgeFlag = 105;
constexpr int32_t kTypeSystemInput = 34;
constexpr int32_t kTypeFence = 84;
constexpr int32_t kTypeLds = 85;
constexpr int32_t kErrorNoInputRegister = 21;
// The parameter exports of one kind a stage can have.
constexpr uint32_t kExportListLimit = 32;
// Where a paired store keeps how far its second component lies from the
// first.
constexpr int32_t kComponentDistanceWord = 6;

bool IsLiveExport(IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    return (inst->Flags() & IRInst::kFlagLive) && info && (info->Flag(1, 4) || info->Flag(1, 5));
}

// A destination byte of 'D' (0x44) marks a component that is not written. The masks further down
// follow from this: 0x44444444 writes nothing, and 0x44447744 writes component 1 alone.
bool Written(const IRInst* inst, int32_t k) {
    return static_cast<uint8_t>(inst->GetOperand(0)->component >> (8 * k)) != 'D';
}

using ComponentMasks::Replicate;

} // namespace

// Returns the last register handed out, not the one after it, or the starting number when no load
// needed one. Starting at 1 with 1 and 3 free, the first load gets 1, the second gets 3, and the
// result is 3.
int32_t Durnok::NumberVertexInputs(CFG* cfg) {
    int32_t reg = ConstantC();
    BitVector* free = cfg->FreeRegs(0);
    const int32_t limit = static_cast<int32_t>(free->BitCount());
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!(inst->Flags() & IRInst::kFlagLive) || inst->Opcode() != IrLoad) continue;
        // A load whose number is already final keeps it. The flag is set below for each load
        // numbered here, so a second run leaves those alone.
        if (inst->Flags() & IRInst::kFlagNumberFinal) continue;
        while (reg < limit && !free->Test(static_cast<uint64_t>(reg))) ++reg;
        // Past the last register there is nothing to hand out; the map
        // must not be read beyond its end.
        if (reg >= limit) compiler_->Fail(kErrorNoInputRegister, -1);
        // A set bit means free. Clearing it is also what makes the search move on for the next
        // load, as the counter itself is not advanced here.
        free->Clear(static_cast<uint64_t>(reg));
        cfg->SetFlags(CFG::kFlagRegisterMapsChanged);
        inst->SetOperandRegisterNumber(0, reg);
        inst->SetFlags(IRInst::kFlagNumberFinal);
    }
    return reg;
}

void Durnok::NumberVertexExports(CFG* cfg) {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* colours = scratch->New<ArenaVector<IRInst*>>(scratch);
    auto* others = scratch->New<ArenaVector<IRInst*>>(scratch);
    IRInst* fog = nullptr;
    Block* exit = cfg->ExitBlock();
    for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!IsLiveExport(inst)) continue;
        // Each component carries its own semantic word, so one export can raise several of these
        // flags.
        for (int32_t k = 0; k < 4; ++k) {
            if (!Written(inst, k)) continue;
            switch (IRInst::PackedSemantic(inst->KindData(k))) {
            case 12:
                specialOutputs_ = 1;
                renderTargetIndex_ = 1;
                break;
            case 13:
                specialOutputs_ = 1;
                viewportIndex_ = 1;
                break;
            case 25:
                specialOutputs_ = 1;
                renderTargetIndex_ = 1;
                viewportIndex_ = 1;
                break;
            case 24:
                specialOutputs_ = 1;
                stageByte_ = 1;
                break;
            case 1:
            case 28: specialOutputs_ = 1; break;
            default: break;
            }
        }
        switch (static_cast<int32_t>(inst->InputRegisterType())) {
        // These two types enter no list: they do not count against the limit and are not turned
        // into slot registers.
        case kTypeEP:
        case kTypeES: break;
        case kTypeINC0:
        case kTypeINC1: colours->PushBack(inst); break;
        case kTypeINFOG: fog = inst; break;
        default: others->PushBack(inst); break;
        }
    }
    // The hardware has no more parameter exports of a kind than this; a
    // program that asks for more cannot be placed.
    if (colours->Size() > kExportListLimit || others->Size() > kExportListLimit)
        compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(others->Size()));
    // The output flags and the limit check above apply even when there is nothing to place.
    if (!(cfg->RangeFlags() & CFG::kRangeInputsToPlace)) return;
    // The location word becomes the register number. The operand's register pointer has to be
    // replaced along with its type and number, or the two would name different registers.
    auto place = [&](IRInst* inst) {
        inst->SetOperandTypeNumber(0, static_cast<int32_t>(inst->LocationWord()), kTypeSlot);
        inst->GetOperand(0)->vreg = cfg->FindOrCreateVReg(kTypeSlot, static_cast<int32_t>(inst->LocationWord()), 0);
    };
    for (IRInst* inst : *colours) place(inst);
    if (fog) place(fog);
    for (IRInst* inst : *others) place(inst);
}

int32_t Durnok::StoreOutputsToLds(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    // Each output location takes 16 bytes, so a highest number of 3 gives a stride of 64. Because
    // the stride is a multiple of 16, setting bit 2 for option 81 adds exactly 4 and gives 68.
    uint32_t stride = static_cast<uint32_t>(cfg->HighestOutputNumber() + 1) * 16u;
    if (compiler->TestOption(81)) stride |= 4u;
    ldsStride_ = stride;
    Block* exit = cfg->ExitBlock();
    VRegInfo* lds = cfg->FindOrCreateVReg(kTypeLds, 0, 0);
    auto temp = [&] { return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0); };
    IRInst* last = nullptr;
    // Inserts after the previous instruction and advances, so a run of calls comes out in call
    // order. The variable `last` must already point into the block, which the stride move of each
    // export sees to.
    auto place = [&](IRInst* inst) {
        exit->InsertInstAfter(last, inst);
        cfg->RegisterInstOperands(inst);
        last = inst;
    };
    // Only builds the move; the caller inserts it and registers its operands.
    auto intLiteral = [&](VRegInfo* dst, uint32_t value) {
        IRInst* move = IRInst::Create(IrMovFloat, compiler, false);
        move->SetOperandVReg(0, dst, compiler);
        move->SetOperandSwizzle(0, IRInst::kWriteAll);
        const uint32_t values[4] = {value, value, value, value};
        move->SetSrcLiteralInt4(cfg, 1, values);
        return move;
    };

    IRInst* next = nullptr;
    for (IRInst* x = exit->FirstInstruction(); x && x != exit->ExitMarker(); x = next) {
        // Taken before the body runs, because the export is destroyed at the end of it.
        next = static_cast<IRInst*>(x->next);
        if (!IsLiveExport(x)) continue;
        const uint32_t location = x->LocationWord();
        // The semantic of component 0 stands for the whole export when its interface code is
        // looked up; a negative code ends the compile.
        const int32_t code = InterfaceCode(IRInst::PackedSemantic(x->KindData(0)));
        if (code < 0) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(x->KindData(0)));
        InterfaceEntry entry{};
        entry.location = static_cast<int32_t>(location);
        entry.code = static_cast<uint32_t>(code);
        entry.semanticLocation = location;
        entry.selector = 0x04040404u;
        entry.componentMask = 15;
        entry.declLocation = location;
        entry.modeBytes = 0x04040404u;
        RecordInterfaceEntry(entry);

        VRegInfo* strideReg = temp();
        IRInst* strideMove = intLiteral(strideReg, stride);
        // The new code is chained between this move and the export, so it sits at the point where
        // the export read its value.
        exit->InsertBefore(x, strideMove);
        cfg->RegisterInstOperands(strideMove);
        last = strideMove;
        uint32_t selector = 0;
        const int32_t vertexIndex = VertexIndexInput(&selector);
        VRegInfo* base = temp();
        // The start of this vertex's outputs: vertex index times stride. It is computed anew for
        // each export.
        place(IRInst::CreateTwoSource(IrMulLowInt, base, IRInst::kWriteAll,
                                      cfg->FindOrCreateVReg(kTypeSystemInput, vertexIndex, 0), selector, strideReg,
                                      IRInst::kIdentitySwizzle, compiler));

        // The stores read what the export read, one component each.
        const Operand* value = x->GetOperand(1);
        auto readValue = [&](IRInst* store, int32_t operand, int32_t k) {
            store->CopyOperandRecord(operand, value, compiler);
            store->SetOperandSwizzle(operand, Replicate(static_cast<uint8_t>(value->component >> (8 * k))));
            // Each component read adds a use to the value's definition, so a paired store counts
            // two.
            if (value->def) value->def->AddUse(cfg->UseCountBase());
        };
        auto newStore = [&](int32_t opcode, VRegInfo* address) {
            IRInst* store = IRInst::Create(opcode, compiler, false);
            store->SetOperandVReg(0, lds, compiler);
            store->SetOperandVReg(1, address, compiler);
            store->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
            return store;
        };
        // Written components are paired in ascending order, and `open` is the first of an
        // unfinished pair, or -1. For x, y and w, the address is made at x, y completes a paired
        // store with distance 1, and w is left for a single store after the loop. A pair of x and
        // w has distance 3.
        int32_t open = -1;
        VRegInfo* address = nullptr;
        for (int32_t k = 0; k < 4; ++k) {
            if (!Written(x, k)) continue;
            if (open < 0) {
                VRegInfo* offset = temp();
                // Byte offset of the pair's first component: location 2, component 1 gives 2 * 16
                // + 4 = 36.
                place(intLiteral(offset, location * 16u + 4u * static_cast<uint32_t>(k)));
                address = temp();
                place(IRInst::CreateTwoSource(IrAddInt, address, IRInst::kWriteAll, base, IRInst::kIdentitySwizzle,
                                              offset, IRInst::kIdentitySwizzle, compiler));
                open = k;
                continue;
            }
            IRInst* store = newStore(IrLDSWriteRel, address);
            readValue(store, 2, open);
            readValue(store, 3, k);
            store->KindData(kComponentDistanceWord) = static_cast<uint32_t>(k - open);
            place(store);
            open = -1;
        }
        if (open >= 0) {
            IRInst* store = newStore(IrLDSWrite, address);
            readValue(store, 2, open);
            place(store);
        }
        cfg->UnmarkInst(x);
        x->Destroy();
    }

    // Reading the LDS register, which every store above names as its destination, ties the fence
    // to those stores. It is appended even when no live export was found.
    IRInst* fence = IRInst::Create(IrFence, compiler, false);
    fence->SetOperandVReg(0, cfg->FindOrCreateVReg(kTypeFence, 0, 0), compiler);
    fence->AppendSrcVReg(lds, compiler);
    fence->KindData(1) = 1;
    cfg->AppendInst(fence, exit);
    return 0;
}

// Returns the export that will survive the merge, or null when there is none. For the stages
// turned away at the top the array is not filled in, so a caller must test the result before using
// it.
IRInst* Durnok::FindMiscExports(CFG* cfg, MiscExport exports[4]) const {
    const int32_t stage = static_cast<int32_t>(StageKind());
    if (stage != 0 && stage != 4 && stage != 5) return nullptr;
    const int32_t types[4] = {kTypeRenderTargetIndex, kTypeViewportIndex, kTypeES, kTypeEdgeFlag};
    for (int32_t i = 0; i < 4; ++i) exports[i] = {nullptr, 0};
    Block* exit = cfg->ExitBlock();
    for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!IsLiveExport(inst)) continue;
        // The first live export of each type is taken; a later one of the same type is not
        // recorded.
        for (int32_t i = 0; i < 4; ++i)
            if (!exports[i].inst && inst->GetOperand(0)->regType == types[i]) exports[i].inst = inst;
    }
    IRInst* target = nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        if (!exports[i].inst) continue;
        // The survivor is the first found in the order of the type table, not in block order.
        if (!target) target = exports[i].inst;
        // Looks for a mask that writes exactly one component, such as 0x44774444 for component 2.
        // Any other mask leaves the component at 0.
        for (int32_t c = 0; c < 4; ++c)
            if (exports[i].inst->GetOperand(0)->component == ((0x44444444u & ~(0xFFu << (8 * c))) | (0x77u << (8 * c))))
                exports[i].component = c;
    }
    return target;
}

// Has to run after the moves are built, since they copy their sources from the exports destroyed
// here.
void Durnok::FinishMiscMerge(CFG* cfg, MiscExport exports[4], IRInst* target, VRegInfo* merged, uint64_t mask) {
    for (int32_t i = 0; i < 4; ++i) {
        IRInst* inst = exports[i].inst;
        if (!inst || inst == target) continue;
        cfg->UnmarkInst(inst);
        inst->Destroy();
    }
    target->SetOperandSwizzle(0, mask);
    target->ReadInstead(1, merged, IRInst::kIdentitySwizzle, compiler_);
}

void Durnok::MergeMiscVectorExports(CFG* cfg) {
    // In merge order: the component of the merged export each one takes.
    const int32_t targets[4] = {2, 3, 0, 1};
    MiscExport exports[4];
    IRInst* target = FindMiscExports(cfg, exports);
    if (!target) return;
    FrontEndSession* compiler = compiler_;
    Block* exit = cfg->ExitBlock();
    VRegInfo* merged = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
    uint64_t mask = 0x44444444u;
    // A lone export goes through this loop as well, so its value still ends up in the component
    // set by `targets`.
    for (int32_t i = 0; i < 4; ++i) {
        const MiscExport& part = exports[i];
        if (!part.inst) continue;
        const int32_t t = targets[i];
        // Selects the byte of the target component. For component 2 the move writes 0x44774444,
        // leaving what the other moves put in the shared register.
        const uint64_t letter = uint64_t{0xFF} << (8 * t);
        IRInst* move = IRInst::Create(IrMovFloat, compiler, false);
        move->SetOperandVReg(0, merged, compiler);
        move->SetOperandSwizzle(0, (0x44444444u & ~letter) | (uint64_t{0x77} << (8 * t)));
        const Operand* value = part.inst->GetOperand(1);
        move->CopyOperandRecord(1, value, compiler);
        move->GetOperand(1)->def = nullptr;
        // The one component the export wrote is spread over all four source positions, so the move
        // finds it whichever component it writes.
        move->SetOperandSwizzle(1, Replicate(static_cast<uint8_t>(value->component >> (8 * part.component))));
        exit->InsertBefore(target, move);
        cfg->RegisterInstOperands(move);
        // The survivor is the first part handled, so its own word is read before any of its words
        // is overwritten. The rebuilt word has the semantic in the upper half and the index below.
        const uint32_t word = part.inst->KindData(part.component);
        target->KindData(t) = (IRInst::PackedSemantic(word) << 16) | IRInst::PackedIndex(word);
        // Collects the written components for the survivor: parts in components 2 and 3 give
        // 0x77774444.
        mask = (mask & ~letter) | (uint64_t{0x77} << (8 * t));
    }
    FinishMiscMerge(cfg, exports, target, merged, mask);
}

} // namespace sc
