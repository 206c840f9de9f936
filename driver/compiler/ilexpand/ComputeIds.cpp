#include "ComputeIds.h"

#include "frontend/ComputeIdTypes.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoCS.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeMulU24 = 846;
constexpr uint32_t kOpcodeMadU24 = 773;

// System-value input definitions are keyed by the register table type of
// the value they carry; the instruction flags mark the thread-id and
// group-id inputs for the passes after the translation.
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kFlagThreadIdInput = 0x800;
constexpr uint32_t kFlagGroupIdInput = 0x1000;

constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint32_t kWriteW = 0x77444444u; // "DDDw"
constexpr uint32_t kWriteXYZ = 0x44777777u; // "wwwD"
constexpr uint32_t kIdentity = 0x03020100u;

constexpr uint32_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

SCInst* NewInputCombine(MachineSession* compiler, SCInst* definition, uint32_t used, VRegInfo* value) {
    SCInst* combine = SCInst::Create(*compiler, kOpcodeCombine);
    if (!combine) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 4; ++c) {
        if (used & (1u << c))
            combine->SetSrcOperandSub(c, definition->GetDst(0), static_cast<int32_t>(4 * c), 4, *compiler, 0);
        else
            combine->SetSrcImmed(c, 0);
    }
    combine->SetDstValue(0, value);
    return combine;
}

SCInst* ComputeIds::ThreadIdInput(const InputDefinitionPlace& place) {
    // The hardware writes the thread id's three components into the first
    // three vector registers of the wave.
    SCInst* tid = NewInputDefinition(place, kDefinitionSystem, kTypeThreadId, OPERAND_VECTOR_REG, 0, 12);
    tid->flags |= kFlagThreadIdInput;
    static_cast<SCShaderInfoCS*>(place.compiler->ShaderInfo())->tidigCompCnt = 2;
    if (SCCFG* graph = place.compiler->MachineCFG()) graph->SetMarkedSlot(SCCFG::kSlotComputeThreadId, tid);
    return tid;
}

SCInst* ComputeIds::GroupIdInput(const InputDefinitionPlace& place) {
    // The group id's three components arrive in the scalar registers after
    // the user data: the user-data layout gives the definition its place.
    SCInst* gid = NewInputDefinition(place, kDefinitionSystem, kTypeGroupId, OPERAND_SCALAR_TEMP,
                                     static_cast<int32_t>(place.compiler->RegisterCounter(OPERAND_SCALAR_TEMP)++), 12);
    gid->flags |= kFlagGroupIdInput;
    auto* info = static_cast<SCShaderInfoCS*>(place.compiler->ShaderInfo());
    info->tgidXEnable = 1;
    info->tgidYEnable = 1;
    info->tgidZEnable = 1;
    if (SCCFG* graph = place.compiler->MachineCFG()) graph->SetMarkedSlot(SCCFG::kSlotComputeGroupId, gid);
    return gid;
}

bool ComputeIds::IsComputeId(int32_t type) { return type >= kTypeThreadId && type <= kTypeGroupIdFlat; }

VRegInfo* ComputeIds::ValueOf(int32_t type) {
    switch (type) {
    case kTypeThreadId: return ThreadIdInGroup();
    case kTypeThreadIdFlat: return FlatThreadIdInGroup();
    case kTypeGroupId: return GroupId();
    case kTypeGroupIdFlat: return FlatGroupId();
    case kTypeAbsoluteId: return AbsoluteThreadId();
    case kTypeAbsoluteIdFlat: return FlatAbsoluteThreadId();
    default: return nullptr;
    }
}

void ComputeIds::Emit(uint32_t opcode, VRegInfo* dst, uint32_t mask, const Operand* sources, uint32_t count) {
    SCInst* inst = SCInst::Create(*place_.compiler, opcode);
    if (!inst || static_cast<uint32_t>(inst->GetNumSrcs()) != count)
        place_.compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    for (uint32_t i = 0; i < count; ++i) {
        if (sources[i].immediate) {
            inst->SetSrcImmed(i, sources[i].bits);
        } else {
            inst->SetSrcValue(i, sources[i].value);
            inst->SetSrcSwizzle(i, sources[i].swizzle);
        }
    }
    inst->SetDstValue(0, dst);
    *inst->GetDstRegNumRef(0) = static_cast<int32_t>(mask);
    host_->PlaceInEntry(inst);
}

// x of `value`: id.z x plane + id.x, then id.y x row + that, the id
// flattened by a plane's and a row's count.
void ComputeIds::Flatten(VRegInfo* value, VRegInfo* id, const Operand& plane, const Operand& row) {
    const Operand z[3] = {Read(id, Broadcast(2)), plane, Read(id, Broadcast(0))};
    Emit(kOpcodeMadU24, value, kWriteX, z, 3);
    const Operand y[3] = {Read(id, Broadcast(1)), row, Read(value, Broadcast(0))};
    Emit(kOpcodeMadU24, value, kWriteX, y, 3);
}

bool ComputeIds::GroupDimensionsDeclared() const {
    return decl_.groupDims[0] != 0 && decl_.groupDims[1] != 0 && decl_.groupDims[2] != 0;
}

VRegInfo* ComputeIds::ThreadIdInGroup() {
    if (threadId_) return threadId_;
    SCInst* tid = ThreadIdInput(place_);
    // A dimension declared 1 wide has thread id 0 along it.
    uint32_t used = 0;
    for (uint32_t c = 0; c < 3; ++c)
        if (!GroupDimensionsDeclared() || decl_.groupDims[c] != 1) used |= 1u << c;
    threadId_ = host_->NewValue();
    host_->PlaceInEntry(NewInputCombine(place_.compiler, tid, used, threadId_));
    return threadId_;
}

VRegInfo* ComputeIds::GroupId() {
    if (groupId_) return groupId_;
    SCInst* gid = GroupIdInput(place_);
    groupId_ = host_->NewValue();
    host_->PlaceInEntry(NewInputCombine(place_.compiler, gid, 0x7, groupId_));
    return groupId_;
}

// The group's size: the declared dimensions, else element 1 of the
// driver's own constant buffer (its dispatch constants), loaded once.
VRegInfo* ComputeIds::GroupSize() {
    if (groupSize_) return groupSize_;
    if (!GroupDimensionsDeclared()) {
        groupSize_ = host_->InternalConstant(1);
        return groupSize_;
    }
    groupSize_ = host_->NewValue();
    SCInst* combine = SCInst::Create(*place_.compiler, kOpcodeCombine);
    if (!combine) place_.compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < 3; ++c) combine->SetSrcImmed(c, decl_.groupDims[c]);
    combine->SetSrcImmed(3, 0);
    combine->SetDstValue(0, groupSize_);
    host_->PlaceInEntry(combine);
    return groupSize_;
}

// x: the flattened thread id; without a declared shape w holds the group's
// thread count, which the flattened absolute id reads.
VRegInfo* ComputeIds::FlatThreadIdInGroup() {
    if (flatThreadId_) return flatThreadId_;
    VRegInfo* tid = ThreadIdInGroup();
    VRegInfo* value = host_->NewValue();
    if (GroupDimensionsDeclared()) {
        Flatten(value, tid, Immediate(decl_.groupDims[0] * decl_.groupDims[1]), Immediate(decl_.groupDims[0]));
    } else {
        VRegInfo* size = GroupSize();
        const Operand plane[2] = {Read(size, Broadcast(0)), Read(size, Broadcast(1))};
        Emit(kOpcodeMulU24, value, kWriteW, plane, 2);
        Flatten(value, tid, Read(value, Broadcast(3)), Read(size, Broadcast(0)));
        const Operand count[2] = {Read(value, Broadcast(3)), Read(size, Broadcast(2))};
        Emit(kOpcodeMulU24, value, kWriteW, count, 2);
    }
    flatThreadId_ = value;
    return value;
}

VRegInfo* ComputeIds::FlatGroupId() {
    if (flatGroupId_) return flatGroupId_;
    VRegInfo* gid = GroupId();
    VRegInfo* value = host_->NewValue();
    const uint32_t* total = decl_.totalGroupDims;
    if (total[0] != 0 && total[1] != 0 && total[2] != 0) {
        Flatten(value, gid, Immediate(total[0] * total[1]), Immediate(total[0]));
    } else {
        // The group counts of the dispatch: element 0 of the driver's own
        // constant buffer.
        VRegInfo* counts = host_->InternalConstant(0);
        const Operand plane[2] = {Read(counts, Broadcast(0)), Read(counts, Broadcast(1))};
        Emit(kOpcodeMulU24, value, kWriteX, plane, 2);
        Flatten(value, gid, Read(value, Broadcast(0)), Read(counts, Broadcast(0)));
    }
    flatGroupId_ = value;
    return value;
}

VRegInfo* ComputeIds::AbsoluteThreadId() {
    if (absoluteId_) return absoluteId_;
    VRegInfo* size = GroupSize();
    VRegInfo* gid = GroupId();
    VRegInfo* tid = ThreadIdInGroup();
    absoluteId_ = host_->NewValue();
    const Operand sources[3] = {Read(gid, kIdentity), Read(size, kIdentity), Read(tid, kIdentity)};
    Emit(kOpcodeMadU24, absoluteId_, kWriteXYZ, sources, 3);
    return absoluteId_;
}

VRegInfo* ComputeIds::FlatAbsoluteThreadId() {
    if (flatAbsoluteId_) return flatAbsoluteId_;
    VRegInfo* group = FlatGroupId();
    VRegInfo* flatTid = FlatThreadIdInGroup();
    flatAbsoluteId_ = host_->NewValue();
    const Operand sources[3] = {Read(group, Broadcast(0)),
                                GroupDimensionsDeclared() ? Immediate(decl_.threadsPerGroup)
                                                          : Read(flatTid, Broadcast(3)),
                                Read(flatTid, Broadcast(0))};
    Emit(kOpcodeMadU24, flatAbsoluteId_, kWriteX, sources, 3);
    return flatAbsoluteId_;
}

} // namespace sc
