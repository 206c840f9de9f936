/*
 * Supplies the out-of-line parts of the memory instruction classes: their factories, visitor
 * hooks, field copying for clones, and the answers that depend on the target. Field copying runs
 * down the class chain, each override calling its base before it adds its own fields. Load classes
 * share two helpers that say which source preserves unwritten destination bits and whether the
 * high register half can be filled. Flat, global and scratch instructions judge an immediate
 * offset through a target pointer that their factories set, so that pointer must be in place
 * before an offset is tested.
 */
#include "SCInstHsaMem.h"

#include "IRContext.h"
#include "SCOpcodeInfo.h"
#include "SCInstCreate.h"
#include "SCTargetInfo.h"

namespace sc {

// The flat, global and scratch classes are absent from this list because their factories have an
// extra job, recording the target, and come from SC_FLAT_CREATE below.
SC_INST_CREATE(SCInstDataShareLoad)
SC_INST_CREATE(SCInstDataShareStore)
SC_INST_CREATE(SCInstDataShareAtomic)
SC_INST_CREATE(SCInstDataShareSrc2)
SC_INST_CREATE(SCInstDataShareGlobalWaveSync)
SC_INST_CREATE(SCInstUbufLoad)
SC_INST_CREATE(SCInstUbufStore)
SC_INST_CREATE(SCInstUbufAtomic)
SC_INST_CREATE(SCInstMemBufOther)
SC_INST_CREATE(SCInstTbufLoad)
SC_INST_CREATE(SCInstTbufStore)
SC_INST_CREATE(SCInstObjectDescriptorLoad)
SC_INST_CREATE(SCInstObjectDescriptorStore)
SC_INST_CREATE(SCInstInternalMisc)

#define SC_FLAT_CREATE(Class)                                                                                          \
    SCInst* Class::Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id) {                       \
        auto* inst = ir::NewInArena<Class>(arena, opcode, id);                                                         \
        inst->target = &ir::Target(compiler);                                                                          \
        return inst;                                                                                                   \
    }

SC_FLAT_CREATE(SCInstFlatLoad)
SC_FLAT_CREATE(SCInstFlatStore)
SC_FLAT_CREATE(SCInstFlatAtomic)
SC_FLAT_CREATE(SCInstGlobalLoad)
SC_FLAT_CREATE(SCInstGlobalStore)
SC_FLAT_CREATE(SCInstGlobalAtomic)
SC_FLAT_CREATE(SCInstScratchLoad)
SC_FLAT_CREATE(SCInstScratchStore)

SC_INST_ACCEPT(SCInstDataShareLoad, VisitDataShareLoad)
SC_INST_ACCEPT(SCInstDataShareStore, VisitDataShareStore)
SC_INST_ACCEPT(SCInstDataShareAtomic, VisitDataShareAtomic)
SC_INST_ACCEPT(SCInstDataShareSrc2, VisitDataShareSrc2)
SC_INST_ACCEPT(SCInstDataShareGlobalWaveSync, VisitDataShareGlobalWaveSync)
SC_INST_ACCEPT(SCInstUbufLoad, VisitUbufLoad)
SC_INST_ACCEPT(SCInstUbufStore, VisitUbufStore)
SC_INST_ACCEPT(SCInstUbufAtomic, VisitUbufAtomic)
SC_INST_ACCEPT(SCInstMemBufOther, VisitMemBufOther)
SC_INST_ACCEPT(SCInstTbufLoad, VisitTbufLoad)
SC_INST_ACCEPT(SCInstTbufStore, VisitTbufStore)
SC_INST_ACCEPT(SCInstFlatLoad, VisitFlatLoad)
SC_INST_ACCEPT(SCInstFlatStore, VisitFlatStore)
SC_INST_ACCEPT(SCInstFlatAtomic, VisitFlatAtomic)
SC_INST_ACCEPT(SCInstGlobalLoad, VisitGlobalLoad)
SC_INST_ACCEPT(SCInstGlobalStore, VisitGlobalStore)
SC_INST_ACCEPT(SCInstGlobalAtomic, VisitGlobalAtomic)
SC_INST_ACCEPT(SCInstScratchLoad, VisitScratchLoad)
SC_INST_ACCEPT(SCInstScratchStore, VisitScratchStore)
SC_INST_ACCEPT(SCInstObjectDescriptorLoad, VisitObjectDescriptorLoad)
SC_INST_ACCEPT(SCInstObjectDescriptorStore, VisitObjectDescriptorStore)
SC_INST_ACCEPT(SCInstInternalMisc, VisitInternalMisc)

void SCInstHsaMem::CopyFieldsTo(SCInst* clone) const {
    // The cast is unchecked, here and in the overrides below, so the clone must be an object of
    // the same class as the source.
    auto* c = static_cast<SCInstHsaMem*>(clone);
    c->hsaArg0 = hsaArg0;
    c->hsaArg1 = hsaArg1;
    c->memScope = memScope;
    c->memOrder = memOrder;
}

void SCInstDataShare::CopyFieldsTo(SCInst* clone) const {
    // The base goes first so that the memory scope and order reach the clone too; an override that
    // left this call out would drop them.
    SCInstHsaMem::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstDataShare*>(clone);
    c->offset0 = offset0;
    c->offset1 = offset1;
    c->atomicOp = atomicOp;
    c->gds = gds;
}

void SCInstDataShareAtomic::CopyFieldsTo(SCInst* clone) const {
    SCInstDataShare::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstDataShareAtomic*>(clone);
    // Without these two, a cloned atomic would fall back to their defaults of 0 and could run
    // outside whole quad mode or on more lanes than the source allows.
    c->wholeQuadFlag = wholeQuadFlag;
    c->firstLaneOnly = firstLaneOnly;
}

// Loads that may write part of their destination keep the rest from their
// last source.
static int PartialLoadSrcIndex(const SCInst& inst) {
    // With the top flag bit set there is no source to preserve and the answer is -1. Otherwise it
    // is the last slot: a load with three source slots answers 2. A load with no slots also gives
    // -1.
    if (inst.flags & 0x80000000u) return -1;
    return static_cast<int>(inst.SrcSlotCount()) - 1;
}

// A 16-bit load may fill the high half of its register only with the
// opcode's high-half form, and only where the target encodes that form.
static bool LoadCanWriteHighHalf(const SCInst& inst, MachineSession& compiler, uint32_t highHalfOpcode) {
    // The current opcode's table row must have bit 1 of its flag word set, and option 147 turns
    // the ability off whatever the target supports.
    if ((SCOpcodeInfo::Row(inst.opcode).flagWord & 2u) == 0 || ir::TestOption(compiler, 147)) return false;
    return ir::Target(compiler).IsOpcodeNative(highHalfOpcode, false);
}

// Each load class passes its own high-half opcode to the shared test: 122 for data share, and
// below it 31 for untyped buffers, 166 for flat, 196 for global and 251 for scratch.
bool SCInstDataShareLoad::CanWriteHighHalf(MachineSession& compiler) const {
    return LoadCanWriteHighHalf(*this, compiler, 122);
}

bool SCInstUbufLoad::CanWriteHighHalf(MachineSession& compiler) const {
    return LoadCanWriteHighHalf(*this, compiler, 31);
}

bool SCInstFlatLoad::CanWriteHighHalf(MachineSession& compiler) const {
    return LoadCanWriteHighHalf(*this, compiler, 166);
}

bool SCInstGlobalLoad::CanWriteHighHalf(MachineSession& compiler) const {
    return LoadCanWriteHighHalf(*this, compiler, 196);
}

bool SCInstScratchLoad::CanWriteHighHalf(MachineSession& compiler) const {
    return LoadCanWriteHighHalf(*this, compiler, 251);
}

// The load classes share one rule, so a change to where the preserved source sits belongs in
// PartialLoadSrcIndex.
int SCInstDataShareLoad::GetPartialDstSrcIndex() const { return PartialLoadSrcIndex(*this); }

int SCInstUbufLoad::GetPartialDstSrcIndex() const { return PartialLoadSrcIndex(*this); }

int SCInstFlatLoad::GetPartialDstSrcIndex() const { return PartialLoadSrcIndex(*this); }

int SCInstGlobalLoad::GetPartialDstSrcIndex() const { return PartialLoadSrcIndex(*this); }

int SCInstScratchLoad::GetPartialDstSrcIndex() const { return PartialLoadSrcIndex(*this); }

// Carries over the addressing flags along with the offset. BufferAddressSize depends on idxen,
// offen and addr64, so a clone without them would report a different address width from the
// source.
void SCInstMemBuf::CopyFieldsTo(SCInst* clone) const {
    SCInstHsaMem::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstMemBuf*>(clone);
    c->atomicOp = atomicOp;
    c->offset = offset;
    c->bufferArg = bufferArg;
    c->idxen = idxen;
    c->offen = offen;
    c->glc = glc;
    c->slc = slc;
    c->addr64 = addr64;
    c->bufferFlagB = bufferFlagB;
    c->robustAccess = robustAccess;
    c->scratchAccess = scratchAccess;
    c->readOnlyData = readOnlyData;
    c->convertToAddressForm = convertToAddressForm;
    c->tfe = tfe;
    c->bufferFlagC = bufferFlagC;
}

void SCInstUbufLoad::CopyFieldsTo(SCInst* clone) const {
    SCInstMemBuf::CopyFieldsTo(clone);
    // UsesLds is answered from this field, so the clone needs it to give the same answer.
    static_cast<SCInstUbufLoad*>(clone)->lds = lds;
}

void SCInstTbuf::CopyFieldsTo(SCInst* clone) const {
    SCInstMemBuf::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstTbuf*>(clone);
    // The two format fields exist only on typed buffers, which is why they are copied here and not
    // in the buffer base.
    c->dataFormat = dataFormat;
    c->numberFormat = numberFormat;
}

int BufferAddressSize(const SCInst& inst) {
    // The cast is unchecked: callers must pass a buffer instruction.
    const auto& buf = static_cast<const SCInstMemBuf&>(inst);
    // A 64-bit address takes precedence over the other two flags. Without it, index and offset add
    // 4 bytes each, so both give 8, one gives 4 and neither gives 0.
    if (buf.addr64) return 8;
    return (buf.idxen ? 4 : 0) + (buf.offen ? 4 : 0);
}

void SCInstFlatBase::CopyFieldsTo(SCInst* clone) const {
    SCInstHsaMem::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstFlatBase*>(clone);
    c->atomicOp = atomicOp;
    c->glc = glc;
    c->slc = slc;
    // The offset is copied as it stands, without asking IsLegalOffset again.
    c->offset = offset;
}

void SCInstFlat::CopyFieldsTo(SCInst* clone) const {
    SCInstFlatBase::CopyFieldsTo(clone);
    static_cast<SCInstFlat*>(clone)->tfe = tfe;
}

// With no target recorded, every offset is reported illegal. Global and scratch below do the same
// but ask the target's own rule for their address space.
bool SCInstFlat::IsLegalOffset(int32_t value) const { return target != nullptr && target->IsLegalFlatOffset(value); }

bool SCInstGlobal::IsLegalOffset(int32_t value) const {
    return target != nullptr && target->IsLegalGlobalOffset(value);
}

bool SCInstScratch::IsLegalOffset(int32_t value) const {
    return target != nullptr && target->IsLegalScratchOffset(value);
}

void SCInstObjectDescriptor::CopyFieldsTo(SCInst* clone) const {
    SCInstHsaMem::CopyFieldsTo(clone);
    // The offset and flags belong to this class and not to the shared base, so they are copied
    // after the base has done its part.
    auto* c = static_cast<SCInstObjectDescriptor*>(clone);
    c->offset = offset;
    c->glc = glc;
    c->slc = slc;
    c->odFlagC = odFlagC;
}

void SCInstInternalMisc::CopyFieldsTo(SCInst* clone) const {
    SCInstHsaMem::CopyFieldsTo(clone);
    static_cast<SCInstInternalMisc*>(clone)->miscKind = miscKind;
}

} // namespace sc
