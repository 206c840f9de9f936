// Direct path: the system values a compute, domain or pixel shader reads as
// registers. Each is made once, in the entry block, from the registers the
// wave starts with:
//
//   tid  = op320 v[0:2]                         the thread id in the group
//   I_TID  = op307 tid.x|0, tid.y|0, tid.z|0, 0  (0 where the group is 1 wide)
//   I_TIDF.x = mad24(tid.z, X*Y, tid.x);  I_TIDF.x = mad24(tid.y, X, I_TIDF.x)
//   gid  = op320 s[n:n+2]                       the group id, after the user data
//   T_BIDF.x = the group id flattened by the group counts (declared, or the
//              driver's dispatch constants in element 0 of its own buffer)
//   A_TID  = mad24(T_BID, (X, Y, Z), I_TID);  A_TIDF.x = mad24(T_BIDF, X*Y*Z, I_TIDF)
//   DOMAIN = (u, v, 1 - (u + v)) from v[0:1]
//   the pixel stage's front face and coverage mask: a move of their register
#include "DomainLocation.h"
#include "ExpansionInfo.h"
#include "PixelInputInterpolation.h"

#include <algorithm>

#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoCS.h"
#include "ir/SCShaderInfoPS.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

// Register table types of the system values.
constexpr int32_t kTypeThreadId = 78;
constexpr int32_t kTypeThreadIdFlat = 79;
constexpr int32_t kTypeAbsoluteId = 80;
constexpr int32_t kTypeAbsoluteIdFlat = 81;
constexpr int32_t kTypeGroupId = 82;
constexpr int32_t kTypeGroupIdFlat = 83;
constexpr int32_t kTypeDomain = 100;
constexpr int32_t kTypeFrontFace = 30;
constexpr int32_t kTypeCoverage = 108;
// The pixel input definitions of the front face and the coverage mask.
constexpr uint32_t kOpcodeMove = 824;

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeInputDefinition = 320;
constexpr uint32_t kOpcodeMulU24 = 846;
constexpr uint32_t kOpcodeMadU24 = 773;
constexpr int32_t kFrontEndMulAddUint24 = 363;
constexpr int32_t kFrontEndMulUint24 = 362;

// System-value input definitions are keyed by the register table type of
// the value they carry; the instruction flags mark the compute stage's
// thread-id and group-id inputs for the passes after the expansion.
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kFlagThreadIdInput = 0x800;
constexpr uint32_t kFlagGroupIdInput = 0x1000;

constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteW = 0x77444444u; // "DDDw"
constexpr uint64_t kWriteXYZ = 0x44777777u; // "wwwD"

constexpr uint64_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

ExpansionInfo::SystemValueSlot ExpansionInfo::SystemValueSlotOf(int32_t type) {
    switch (type) {
    case kTypeThreadId: return SystemValueSlot::kThreadId;
    case kTypeThreadIdFlat: return SystemValueSlot::kThreadIdFlat;
    case kTypeAbsoluteId: return SystemValueSlot::kAbsoluteId;
    case kTypeAbsoluteIdFlat: return SystemValueSlot::kAbsoluteIdFlat;
    case kTypeGroupId: return SystemValueSlot::kGroupId;
    case kTypeGroupIdFlat: return SystemValueSlot::kGroupIdFlat;
    case kTypeDomain: return SystemValueSlot::kDomain;
    case kTypeFrontFace: return SystemValueSlot::kFrontFace;
    case kTypeCoverage: return SystemValueSlot::kCoverage;
    default: return SystemValueSlot::kNone;
    }
}

VRegInfo* ExpansionInfo::SystemValue(const Operand& operand) {
    const SystemValueSlot slot = SystemValueSlotOf(operand.type);
    if (slot == SystemValueSlot::kNone) return nullptr;
    VRegInfo*& cached = systemValues_[static_cast<uint32_t>(slot)];
    if (cached) return cached;
    const uint32_t stage = compiler_->CurrentStage();
    const uint32_t owner = slot == SystemValueSlot::kDomain                                            ? kStageDomain
                           : slot == SystemValueSlot::kFrontFace || slot == SystemValueSlot::kCoverage ? kStagePixel
                                                                                                       : kStageCompute;
    // The registers a wave starts with differ by stage: a value of another
    // stage names nothing the wave receives.
    if (stage != owner) compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, operand.type);
    // Everything a system value needs is computed once, before the body.
    SCBlock* reader = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    VRegInfo* value = nullptr;
    switch (slot) {
    case SystemValueSlot::kThreadId: value = ThreadIdInGroup(); break;
    case SystemValueSlot::kThreadIdFlat: value = FlatThreadIdInGroup(); break;
    case SystemValueSlot::kGroupId: value = GroupId(); break;
    case SystemValueSlot::kGroupIdFlat: value = FlatGroupId(); break;
    case SystemValueSlot::kAbsoluteId: value = AbsoluteThreadId(); break;
    case SystemValueSlot::kAbsoluteIdFlat: value = FlatAbsoluteThreadId(); break;
    case SystemValueSlot::kDomain: value = DomainLocation(); break;
    case SystemValueSlot::kFrontFace:
    case SystemValueSlot::kCoverage: value = PixelSystemValue(slot == SystemValueSlot::kFrontFace); break;
    default: break;
    }
    scCurBlock_ = reader;
    cached = value;
    return value;
}

bool ExpansionInfo::GroupDimensionsDeclared() const {
    const StageDeclarations& decl = cfg_->Declarations();
    return decl.groupDims[0] != 0 && decl.groupDims[1] != 0 && decl.groupDims[2] != 0;
}

VRegInfo* ExpansionInfo::CombineEntryInput(SCInst* definition, uint32_t used) {
    VRegInfo* value = NewTempValue();
    SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
    if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        if (used & (1u << c))
            combine->SetSrcOperandSub(c, definition->GetDst(0), static_cast<int32_t>(4 * c), 4, *compiler_, 0);
        else
            combine->SetSrcImmed(c, 0);
    }
    combine->SetDstValue(0, value);
    PlaceMachineInst(combine, scEntryBlock_);
    return value;
}

VRegInfo* ExpansionInfo::ThreadIdInGroup() {
    if (systemValues_[static_cast<uint32_t>(SystemValueSlot::kThreadId)])
        return systemValues_[static_cast<uint32_t>(SystemValueSlot::kThreadId)];
    // The hardware writes the thread id's three components into the first
    // three vector registers of the wave.
    SCInst* tid = NewInputDefinition(kDefinitionSystem, kTypeThreadId, OPERAND_VECTOR_REG, 0, 12);
    tid->flags |= kFlagThreadIdInput;
    auto* info = static_cast<SCShaderInfoCS*>(compiler_->ShaderInfo());
    info->tidigCompCnt = 2;
    if (SCCFG* graph = compiler_->MachineCFG()) graph->SetMarkedSlot(SCCFG::kSlotComputeThreadId, tid);
    // A dimension declared 1 wide has thread id 0 along it.
    const StageDeclarations& decl = cfg_->Declarations();
    uint32_t used = 0;
    for (uint32_t c = 0; c < 3; ++c)
        if (!GroupDimensionsDeclared() || decl.groupDims[c] != 1) used |= 1u << c;
    VRegInfo* value = CombineEntryInput(tid, used);
    systemValues_[static_cast<uint32_t>(SystemValueSlot::kThreadId)] = value;
    return value;
}

VRegInfo* ExpansionInfo::GroupId() {
    if (systemValues_[static_cast<uint32_t>(SystemValueSlot::kGroupId)])
        return systemValues_[static_cast<uint32_t>(SystemValueSlot::kGroupId)];
    // The group id's three components arrive in the scalar registers after
    // the user data: the user-data layout gives the definition its place.
    SCInst* gid = NewInputDefinition(kDefinitionSystem, kTypeGroupId, OPERAND_SCALAR_TEMP,
                                     static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++), 12);
    gid->flags |= kFlagGroupIdInput;
    auto* info = static_cast<SCShaderInfoCS*>(compiler_->ShaderInfo());
    info->tgidXEnable = 1;
    info->tgidYEnable = 1;
    info->tgidZEnable = 1;
    if (SCCFG* graph = compiler_->MachineCFG()) graph->SetMarkedSlot(SCCFG::kSlotComputeGroupId, gid);
    VRegInfo* value = CombineEntryInput(gid, 0x7);
    systemValues_[static_cast<uint32_t>(SystemValueSlot::kGroupId)] = value;
    return value;
}

// a x b + c on 24-bit unsigned operands, written where `mask` says.
void ExpansionInfo::EmitMulAdd24(VRegInfo* dst, uint64_t mask, const Source& a, const Source& b, const Source& c) {
    const Source sources[3] = {a, b, c};
    EmitMachineOpcode(kOpcodeMadU24, kFrontEndMulAddUint24, dst, mask, sources, 3, false);
}

void ExpansionInfo::EmitMul24(VRegInfo* dst, uint64_t mask, const Source& a, const Source& b) {
    const Source sources[2] = {a, b};
    EmitMachineOpcode(kOpcodeMulU24, kFrontEndMulUint24, dst, mask, sources, 2, false);
}

// The group's size: the declared dimensions, else element 1 of the
// driver's own constant buffer (its dispatch constants), loaded once.
VRegInfo* ExpansionInfo::GroupSize() {
    VRegInfo*& cached = systemValues_[static_cast<uint32_t>(SystemValueSlot::kGroupSize)];
    if (cached) return cached;
    if (!GroupDimensionsDeclared()) {
        cached = LoadInternalConstant(1);
        return cached;
    }
    const StageDeclarations& decl = cfg_->Declarations();
    cached = NewTempValue();
    SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
    if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 3; ++c) combine->SetSrcImmed(c, decl.groupDims[c]);
    combine->SetSrcImmed(3, 0);
    combine->SetDstValue(0, cached);
    PlaceMachineInst(combine, scEntryBlock_);
    return cached;
}

// x: the flattened thread id; without a declared shape w holds the group's
// thread count, which the flattened absolute id reads.
VRegInfo* ExpansionInfo::FlatThreadIdInGroup() {
    VRegInfo*& cached = systemValues_[static_cast<uint32_t>(SystemValueSlot::kThreadIdFlat)];
    if (cached) return cached;
    const StageDeclarations& decl = cfg_->Declarations();
    VRegInfo* tid = ThreadIdInGroup();
    VRegInfo* value = NewTempValue();
    if (GroupDimensionsDeclared()) {
        EmitMulAdd24(value, kWriteX, ValueSource(tid, Broadcast(2)), Immediate(decl.groupDims[0] * decl.groupDims[1]),
                     ValueSource(tid, Broadcast(0)));
        EmitMulAdd24(value, kWriteX, ValueSource(tid, Broadcast(1)), Immediate(decl.groupDims[0]),
                     ValueSource(value, Broadcast(0)));
    } else {
        VRegInfo* size = GroupSize();
        EmitMul24(value, kWriteW, ValueSource(size, Broadcast(0)), ValueSource(size, Broadcast(1)));
        EmitMulAdd24(value, kWriteX, ValueSource(tid, Broadcast(2)), ValueSource(value, Broadcast(3)),
                     ValueSource(tid, Broadcast(0)));
        EmitMulAdd24(value, kWriteX, ValueSource(tid, Broadcast(1)), ValueSource(size, Broadcast(0)),
                     ValueSource(value, Broadcast(0)));
        EmitMul24(value, kWriteW, ValueSource(value, Broadcast(3)), ValueSource(size, Broadcast(2)));
    }
    cached = value;
    return value;
}

VRegInfo* ExpansionInfo::FlatGroupId() {
    VRegInfo*& cached = systemValues_[static_cast<uint32_t>(SystemValueSlot::kGroupIdFlat)];
    if (cached) return cached;
    const StageDeclarations& decl = cfg_->Declarations();
    VRegInfo* gid = GroupId();
    VRegInfo* value = NewTempValue();
    if (decl.totalGroupDims[0] != 0 && decl.totalGroupDims[1] != 0 && decl.totalGroupDims[2] != 0) {
        EmitMulAdd24(value, kWriteX, ValueSource(gid, Broadcast(2)),
                     Immediate(decl.totalGroupDims[0] * decl.totalGroupDims[1]), ValueSource(gid, Broadcast(0)));
        EmitMulAdd24(value, kWriteX, ValueSource(gid, Broadcast(1)), Immediate(decl.totalGroupDims[0]),
                     ValueSource(value, Broadcast(0)));
    } else {
        // The group counts of the dispatch: element 0 of the driver's own
        // constant buffer.
        VRegInfo* counts = LoadInternalConstant(0);
        EmitMul24(value, kWriteX, ValueSource(counts, Broadcast(0)), ValueSource(counts, Broadcast(1)));
        EmitMulAdd24(value, kWriteX, ValueSource(gid, Broadcast(2)), ValueSource(value, Broadcast(0)),
                     ValueSource(gid, Broadcast(0)));
        EmitMulAdd24(value, kWriteX, ValueSource(gid, Broadcast(1)), ValueSource(counts, Broadcast(0)),
                     ValueSource(value, Broadcast(0)));
    }
    cached = value;
    return value;
}

VRegInfo* ExpansionInfo::AbsoluteThreadId() {
    VRegInfo* size = GroupSize();
    VRegInfo* gid = GroupId();
    VRegInfo* tid = ThreadIdInGroup();
    VRegInfo* value = NewTempValue();
    EmitMulAdd24(value, kWriteXYZ, ValueSource(gid, 0x03020100u), ValueSource(size, 0x03020100u),
                 ValueSource(tid, 0x03020100u));
    return value;
}

VRegInfo* ExpansionInfo::FlatAbsoluteThreadId() {
    const StageDeclarations& decl = cfg_->Declarations();
    VRegInfo* group = FlatGroupId();
    VRegInfo* flatTid = FlatThreadIdInGroup();
    VRegInfo* value = NewTempValue();
    const Source threads =
        GroupDimensionsDeclared() ? Immediate(decl.threadsPerGroup) : ValueSource(flatTid, Broadcast(3));
    EmitMulAdd24(value, kWriteX, ValueSource(group, Broadcast(0)), threads, ValueSource(flatTid, Broadcast(0)));
    return value;
}

// The front face and the coverage mask arrive in vector registers of their
// own, which the system-value placement gives the definition (the same one
// an input declared with the meaning reads).
VRegInfo* ExpansionInfo::PixelSystemValue(bool frontFace) {
    VRegInfo* value = NewTempValue();
    ReadUndeclaredPixelSystemValue(InputDefinitions(), frontFace, value);
    return value;
}

VRegInfo* ExpansionInfo::DomainLocation() {
    VRegInfo* value = NewTempValue();
    WriteDomainLocation(InputDefinitions(), value);
    return value;
}

} // namespace sc
