// The interface phases of the front-end path. They run once the graph is
// restructured and before it takes its value form, so every operand they add
// is linked by the value walk like the program's own:
//
//   ExpandInterfaceAccesses  the operands that order interface accesses
//   PlacePixelInputs         pixel inputs on slots, read by the input merge
//   PlaceVertexInputs        V registers on slots, read by the output merge
//   ShiftInterfaceSlots      indexed operands moved by the slot shifts
//
// A slot is a hardware register number: it leaves both free-register maps.
// A slot past the maps (an interface number the hardware cannot have) ends
// the compile as malformed, never as a write past a map.
#include "CFG.h"

#include "support/ArenaVector.h"
#include "support/BitVector.h"

#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeINTEX = 24;
constexpr int32_t kTypeINC0 = 25;
constexpr int32_t kTypeINC1 = 26;
constexpr int32_t kTypeINFOG = 27;
constexpr int32_t kTypeV = 29;
constexpr int32_t kTypePIVO = 41;
constexpr int32_t kTypeOLI = 47;
constexpr int32_t kTypeTXK = 51;
constexpr int32_t kTypeBLK = 59;
constexpr int32_t kTypeORI = 74;
constexpr int32_t kTypeLDS = 85;
constexpr int32_t kTypeGDS = 86;
constexpr int32_t kTypeEF = 113;

constexpr uint32_t kIndexClassInput = 0x0201;
constexpr uint32_t kIndexClassOutput = 0x0101;
constexpr uint32_t kIndexClassLoop = 0x0301;

bool Live(const IRInst* inst) { return (inst->Flags() & IRInst::kFlagLive) != 0; }

bool InterpolatedOutputType(int32_t type) {
    return type == kTypePIVO || type == kTypeINTEX || type == kTypeINC0 || type == kTypeINC1 || type == kTypeINFOG;
}

// The live definitions of a register, copied so a caller may add more.
ArenaVector<IRInst*> LiveDefinitions(const VRegInfo* reg, Arena* arena) {
    ArenaVector<IRInst*> all(arena);
    reg->CopyDefinitions(&all);
    ArenaVector<IRInst*> live(arena);
    for (uint32_t i = 0; i < all.Size(); ++i)
        if (all.At(i) && Live(all.At(i))) live.PushBack(all.At(i));
    return live;
}

void AppendSource(IRInst* inst, VRegInfo* reg, FrontEndSession* compiler) {
    inst->AppendSrcVReg(reg, compiler);
    reg->AddUse(inst->OperandCount(), inst);
}

} // namespace

IRInst* CFG::NewInterfaceMerge() {
    IRInst* merge = IRInst::Create(IrMerge, compiler_, true);
    merge->SetFlags2(IRInst::kFlag2Destination);
    merge->SetOperandVReg(0, FindOrCreateVReg(kTypeBLK, 0, 0), compiler_);
    return merge;
}

void CFG::CloseInterfaceRange() {
    if (rangeFlags_ & kRangeInterfaceClosed) return;
    rangeFlags_ |= kRangeInterfaceClosed;
    placedInterfaceRange_ = interfaceRange_;
}

void CFG::TakeSlot(VRegInfo* reg, int32_t slot) {
    BitVector* maps[2] = {FreeRegs(0), FreeRegs(1)};
    if (slot < 0 || static_cast<uint64_t>(slot) >= maps[0]->BitCount())
        compiler_->Fail(CompileSession::kErrorMalformedIL, slot);
    if (reg) reg->SetFixedNumber(slot);
    for (BitVector* map : maps) map->Clear(static_cast<uint64_t>(slot));
    flags_ |= kFlagRegisterMapsChanged;
}

void CFG::ProjectIndexedWrite(IRInst* inst) {
    CloseInterfaceRange();
    VRegInfo* indexed = inst->GetDstValue();
    const uint64_t mask = inst->GetOperand(0)->component;
    int32_t slot = placedInterfaceRange_.low > 0 ? placedInterfaceRange_.low : 0;
    IRInst* after = inst;
    for (int32_t number = placedInterfaceRange_.low; number <= placedInterfaceRange_.high; ++number, ++slot) {
        // Every number the index may pick takes the write through its own
        // projection, which also reads what the register held.
        VRegInfo* target = FindOrCreateVReg(interfaceRegType_, number, 0);
        IRInst* projection = IRInst::Create(IrProjection, compiler_, true);
        projection->SetFlags2(IRInst::kFlag2Destination);
        projection->SetOperandVReg(0, target, compiler_);
        projection->SetOperandSwizzle(0, mask);
        projection->SetOperandVReg(1, indexed, compiler_);
        projection->SetOperandVReg(2, target, compiler_);
        projection->SetOperandCount(2);
        projection->SetIndexBase(number);
        inst->GetBlock()->InsertInstAfter(after, projection);
        RegisterInstOperands(projection);
        TakeSlot(target, slot);
        after = projection;
    }
}

void CFG::ExpandInterfaceAccesses() {
    HwLimits* hw = compiler_->HardwareObject();
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        IRInst* next = nullptr;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker(); inst = next) {
            next = static_cast<IRInst*>(inst->next);
            if (!Live(inst)) continue;
            const OpcodeInfo* info = inst->Info();
            if (inst->Opcode() == IrFetchTextureMapKill) {
                // The kill state every later texture kill and export reads.
                VRegInfo* kill = FindOrCreateVReg(kTypeTXK, 0, 0);
                inst->SetFlags2(IRInst::kFlag2Destination);
                inst->SetOperandVReg(0, kill, compiler_);
                kill->AddDef(inst);
                MarkInst(inst);
            }
            if (!inst->HasDestination() || !info) continue;
            const Operand* dst = inst->GetOperand(0);
            const bool local = info->Flag(5, 2);
            if ((local || info->Flag(6, 7)) &&
                RegisterTypeTable::HasFlag(static_cast<uint32_t>(dst->regType), RegisterTypeTable::kRenameable) &&
                !(inst->Flags() & IRInst::kFlagsNoRegisterValue) && !info->Flag(4, 1))
                AppendSource(inst, FindOrCreateVReg(local ? kTypeLDS : kTypeGDS, 0, 0), compiler_);
            if (dst->regType == kTypeOLI || dst->regType == kTypeORI) {
                ProjectIndexedWrite(inst);
                continue;
            }
            // A store keeps what it does not write of the memory it names,
            // so it reads that memory too. (A partial write of a register
            // reads the register's earlier value through the value walk.)
            const bool interpolatedExport = hw && hw->StageFlag10AndVertexOrPixel() &&
                                            inst->Opcode() == IrExportFloat && InterpolatedOutputType(dst->regType);
            if (dst->vreg && (inst->DestinationIsMemory() || info->Flag(4, 4) || interpolatedExport))
                AppendSource(inst, dst->vreg, compiler_);
        }
    }
}

VRegInfo* CFG::PixelInputRegister(int32_t number) {
    VRegInfo* reg = nullptr;
    if (number == aliases_[kPositionAlias])
        reg = FindVReg(kTypeEP, 0);
    else if (number == aliases_[kPointSizeAlias])
        reg = FindVReg(kTypeES, 0);
    else if (number == aliases_[kEdgeFlagAlias])
        reg = FindVReg(kTypeEF, 0);
    else
        reg = FindVReg(kTypePIVO, number);
    return reg ? reg : FindVReg(kTypeINTEX, number);
}

void CFG::PlacePixelInputs() {
    if (stageKind_ != kStagePixel || !(rangeFlags_ & kRangeInputsToPlace)) return;
    CloseInterfaceRange();
    HwLimits* hw = compiler_->HardwareObject();
    const int32_t firstInput = hw ? hw->ConstantD() : 0;
    const int32_t first = placedInterfaceRange_.low > firstInput ? placedInterfaceRange_.low : firstInput;
    inputShift_ = first - placedInterfaceRange_.low;
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    IRInst* merge = NewInterfaceMerge();
    int32_t slot = first;
    for (int32_t number = placedInterfaceRange_.low; number <= placedInterfaceRange_.high; ++number, ++slot) {
        VRegInfo* reg = PixelInputRegister(number);
        if (!reg) continue;
        VRegInfo* used = reg;
        ArenaVector<IRInst*> defs = LiveDefinitions(reg, scratch);
        for (uint32_t d = 0; d < defs.Size(); ++d) {
            IRInst* interpolation = hw ? hw->InterpolateInputDecl(defs.At(d), reg, compiler_) : nullptr;
            if (interpolation && interpolation->GetDstValue()) used = interpolation->GetDstValue();
        }
        if (hw && hw->CapabilityM()) {
            TakeSlot(nullptr, slot);
        } else {
            used = reg;
            TakeSlot(reg, slot);
        }
        merge->AppendSrcVReg(used, compiler_);
        NoteInputSlot(slot);
    }
    AppendInst(merge, entryBlock_);
    stageMerge_ = merge;
}

void CFG::PlaceVertexInputs() {
    if (stageKind_ != kStageVertex || !(rangeFlags_ & (kRangeVByMerge | kRangeVThroughScratch))) return;
    const bool closedBefore = (rangeFlags_ & kRangeVClosed) != 0;
    if (!closedBefore) {
        rangeFlags_ |= kRangeVClosed;
        placedVRange_ = vRange_;
    }
    int32_t used = (rangeFlags_ & kRangeInterfaceClosed) ? placedInterfaceRange_.high + 1 : 0;
    if (extraRange_.high >= 0) used += extraRange_.high - extraRange_.low + 1;
    HwLimits* hw = compiler_->HardwareObject();
    const int32_t firstOutput = hw ? hw->ConstantC() : 0;
    if (used < firstOutput) used = firstOutput;
    const int32_t first = used > placedVRange_.low ? used : placedVRange_.low;
    vShift_ = first - placedVRange_.low;
    // Through scratch: the stores need the stage's scratch buffer, which
    // the front-end path does not lay out; no expansion asks for it yet.
    if (!(rangeFlags_ & kRangeVByMerge)) compiler_->Fail(CompileSession::kErrorNotSupported, IrScratchStore);
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    IRInst* merge = NewInterfaceMerge();
    int32_t slot = first;
    for (int32_t number = placedVRange_.low; number <= placedVRange_.high; ++number, ++slot) {
        VRegInfo* reg = FindVReg(kTypeV, number);
        if (reg) {
            ArenaVector<IRInst*> defs = LiveDefinitions(reg, scratch);
            for (uint32_t d = 0; d < defs.Size(); ++d) MarkInst(defs.At(d));
        } else if (!closedBefore) {
            // A number between the inputs the program reads: the slot still
            // holds an input, of no defined value.
            IRInst* undefined = IRInst::Create(IrUndefined, compiler_, true);
            undefined->SetFlags2(IRInst::kFlag2Destination);
            reg = FindOrCreateVReg(kTypeR, compiler_->NextDescendingId(), 0);
            undefined->SetOperandVReg(0, reg, compiler_);
            AppendInst(undefined, entryBlock_);
        } else {
            continue;
        }
        TakeSlot(reg, slot);
        merge->AppendSrcVReg(reg, compiler_);
    }
    AppendInst(merge, entryBlock_);
    stageMerge_ = merge;
}

void CFG::ShiftInterfaceSlots() {
    int32_t sourceShift = 0;
    int32_t destinationShift = 0;
    if (stageKind_ == kStagePixel && (rangeFlags_ & kRangeInterfaceClosed)) {
        sourceShift = inputShift_;
    } else if (stageKind_ == kStageVertex && (rangeFlags_ & kRangeVClosed)) {
        sourceShift = vShift_;
        destinationShift = inputShift_;
    }
    if (sourceShift == 0 && destinationShift == 0 && indexShift_ == 0) return;
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (!Live(inst)) continue;
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                const Operand* source = inst->GetOperand(i);
                if (!source || !source->vreg) continue;
                const uint32_t indexClass = RegisterTypeTable::Row(static_cast<uint32_t>(source->regType)).indexClass;
                if (indexClass != kIndexClassInput && indexClass != kIndexClassLoop) continue;
                IRInst* def = source->vreg->FirstDef();
                if (def)
                    def->SetIndexBase(inst->OperandIndexBase(i) +
                                      (indexClass == kIndexClassInput ? sourceShift : indexShift_));
            }
            if (!inst->HasDestination()) continue;
            const uint32_t indexClass =
                RegisterTypeTable::Row(static_cast<uint32_t>(inst->GetOperand(0)->regType)).indexClass;
            if (indexClass == kIndexClassOutput) inst->SetIndexBase(inst->IndexBase() + destinationShift);
            if (indexClass == kIndexClassLoop) inst->SetIndexBase(inst->IndexBase() + indexShift_);
        }
    }
}

} // namespace sc
