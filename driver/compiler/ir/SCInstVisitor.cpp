/*
 * Supplies the default bodies of the visit operations that pass an instruction on to the handler
 * of a broader class. Each body makes a single virtual call on the same visitor, so a walk such as
 * VisitTbufLoad, VisitTbuf, VisitMemBuf, VisitHsaMem ends at the first handler that a derived
 * visitor overrides. If nothing on the way is overridden, the walk ends in one of the empty inline
 * bodies of the header and has no effect. The instruction headers are needed because passing a
 * derived reference as its base compiles only when the classes are complete.
 */
#include "SCInstVisitor.h"

#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"

namespace sc {

void SCInstVisitor::VisitVectorOp1(SCInstVectorOp1& inst) { VisitVectorAlu(inst); }

// DPP, wave reduction and wave scan instructions go straight to VisitVectorAlu, so an override of
// VisitVectorOp1, VisitVectorOp2 or VisitVectorOp3 does not receive them.
void SCInstVisitor::VisitVectorAluDPP(SCInstVectorAluDPP& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitVectorWaveReduction(SCInstVectorWaveReduction& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitVectorWaveScan(SCInstVectorWaveScan& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitVectorOp2(SCInstVectorOp2& inst) { VisitVectorAlu(inst); }

// Cndmask and carry-in skip VisitVectorOp2 although their names share its prefix. A visitor that
// wants them treated like other two-operand instructions has to override these two operations as
// well.
void SCInstVisitor::VisitVectorOp2Cndmask(SCInstVectorOp2Cndmask& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitVectorOp2CarryIn(SCInstVectorOp2CarryIn& inst) { VisitVectorAlu(inst); }

// Readlane, writelane and MadXk take the longer way through VisitVectorOp2, so an override there
// catches them before VisitVectorAlu is reached.
void SCInstVisitor::VisitVectorOp2Readlane(SCInstVectorOp2Readlane& inst) { VisitVectorOp2(inst); }

void SCInstVisitor::VisitVectorOp2Writelane(SCInstVectorOp2Writelane& inst) { VisitVectorOp2(inst); }

void SCInstVisitor::VisitVectorOp2MadXk(SCInstVectorOp2MadXk& inst) { VisitVectorOp2(inst); }

void SCInstVisitor::VisitVectorOp3(SCInstVectorOp3& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitVectorOp3ReceiveLane(SCInstVectorOp3ReceiveLane& inst) { VisitVectorOp3(inst); }

void SCInstVisitor::VisitVectorOp3WithTwoOperands(SCInstVectorOp3WithTwoOperands& inst) { VisitVectorOp3(inst); }

// Moves arrive at VisitVectorOp3 by default; a visitor that must tell them from the other
// instructions handled there has to override this operation.
void SCInstVisitor::VisitVectorMove(SCInstVectorMove& inst) { VisitVectorOp3(inst); }

void SCInstVisitor::VisitVectorOp3ReadsVcc(SCInstVectorOp3ReadsVcc& inst) { VisitVectorOp3(inst); }

void SCInstVisitor::VisitVectorOp3WritesBool(SCInstVectorOp3WritesBool& inst) { VisitVectorOp3(inst); }

void SCInstVisitor::VisitVectorOp3Packed(SCInstVectorOp3Packed& inst) { VisitVectorOp3(inst); }

void SCInstVisitor::VisitVectorOp3Mix(SCInstVectorOp3Mix& inst) { VisitVectorOp3(inst); }

void SCInstVisitor::VisitVectorOpc(SCInstVectorOpc& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitVectorInterp(SCInstVectorInterp& inst) { VisitVectorAlu(inst); }

void SCInstVisitor::VisitScalarOp1(SCInstScalarOp1& inst) { VisitScalarAlu(inst); }

void SCInstVisitor::VisitScalarOp2(SCInstScalarOp2& inst) { VisitScalarAlu(inst); }

void SCInstVisitor::VisitScalarOpk(SCInstScalarOpk& inst) { VisitScalarAlu(inst); }

// Takes the same parameter type as VisitScalarOpk, so only the operation that was called tells the
// two cases apart. Once forwarded, that distinction is lost.
void SCInstVisitor::VisitScalarOpkVariant(SCInstScalarOpk& inst) { VisitScalarOpk(inst); }

// Ends at VisitScalarOpp, which does not pass on to VisitScalarAlu; an override of the latter sees
// nothing of these instructions.
void SCInstVisitor::VisitScalarOppMisc(SCInstScalarOppMisc& inst) { VisitScalarOpp(inst); }

void SCInstVisitor::VisitScalarMemLoad(SCInstScalarMemLoad& inst) { VisitScalarMem(inst); }

void SCInstVisitor::VisitScalarMemStore(SCInstScalarMemStore& inst) { VisitScalarMem(inst); }

void SCInstVisitor::VisitScalarMemAtomic(SCInstScalarMemAtomic& inst) { VisitScalarMem(inst); }

void SCInstVisitor::VisitScalarMemOther(SCInstScalarMemOther& inst) { VisitScalarMem(inst); }

void SCInstVisitor::VisitDataShare(SCInstDataShare& inst) { VisitHsaMem(inst); }

void SCInstVisitor::VisitDataShareLoad(SCInstDataShareLoad& inst) { VisitDataShare(inst); }

void SCInstVisitor::VisitDataShareStore(SCInstDataShareStore& inst) { VisitDataShare(inst); }

void SCInstVisitor::VisitDataShareAtomic(SCInstDataShareAtomic& inst) { VisitDataShare(inst); }

void SCInstVisitor::VisitDataShareSrc2(SCInstDataShareSrc2& inst) { VisitDataShare(inst); }

void SCInstVisitor::VisitDataShareGlobalWaveSync(SCInstDataShareGlobalWaveSync& inst) { VisitDataShare(inst); }

void SCInstVisitor::VisitMemBuf(SCInstMemBuf& inst) { VisitHsaMem(inst); }

void SCInstVisitor::VisitUbufLoad(SCInstUbufLoad& inst) { VisitMemBuf(inst); }

void SCInstVisitor::VisitUbufStore(SCInstUbufStore& inst) { VisitMemBuf(inst); }

void SCInstVisitor::VisitUbufAtomic(SCInstUbufAtomic& inst) { VisitMemBuf(inst); }

void SCInstVisitor::VisitTbuf(SCInstTbuf& inst) { VisitMemBuf(inst); }

// The Tbuf forms have one level more than the Ubuf forms, which call VisitMemBuf directly. An
// override of VisitTbuf therefore handles typed loads and stores without touching the Ubuf ones.
void SCInstVisitor::VisitTbufLoad(SCInstTbufLoad& inst) { VisitTbuf(inst); }

void SCInstVisitor::VisitTbufStore(SCInstTbufStore& inst) { VisitTbuf(inst); }

void SCInstVisitor::VisitMemBufOther(SCInstMemBufOther& inst) { VisitMemBuf(inst); }

void SCInstVisitor::VisitImageSample(SCInstImageSample& inst) { VisitImage(inst); }

void SCInstVisitor::VisitImageGather4(SCInstImageGather4& inst) { VisitImage(inst); }

void SCInstVisitor::VisitImageGather8(SCInstImageGather8& inst) { VisitImage(inst); }

void SCInstVisitor::VisitImageLoad(SCInstImageLoad& inst) { VisitImage(inst); }

void SCInstVisitor::VisitImageStore(SCInstImageStore& inst) { VisitImage(inst); }

void SCInstVisitor::VisitImageAtomic(SCInstImageAtomic& inst) { VisitImage(inst); }

void SCInstVisitor::VisitImageMisc(SCInstImageMisc& inst) { VisitImage(inst); }

// Unlike the other internal instructions, this one is passed to VisitHsaMem, so a visitor that
// overrides the memory root has to expect it there.
void SCInstVisitor::VisitInternalMisc(SCInstInternalMisc& inst) { VisitHsaMem(inst); }

void SCInstVisitor::VisitInternalReloc(SCInstInternalReloc& inst) { VisitInternalOp1(inst); }

void SCInstVisitor::VisitInternalNote(SCInstInternalNote& inst) { VisitInternalOpn(inst); }

void SCInstVisitor::VisitInternalStack(SCInstInternalStack& inst) { VisitInternalOpn(inst); }

void SCInstVisitor::VisitFlatBase(SCInstFlatBase& inst) { VisitHsaMem(inst); }

void SCInstVisitor::VisitFlat(SCInstFlat& inst) { VisitFlatBase(inst); }

void SCInstVisitor::VisitFlatLoad(SCInstFlatLoad& inst) { VisitFlat(inst); }

void SCInstVisitor::VisitFlatStore(SCInstFlatStore& inst) { VisitFlat(inst); }

void SCInstVisitor::VisitFlatAtomic(SCInstFlatAtomic& inst) { VisitFlat(inst); }

// Global and scratch accesses are siblings of VisitFlat, not children: they meet it only at
// VisitFlatBase. Overriding VisitFlat covers the flat load, store and atomic and leaves global and
// scratch alone.
void SCInstVisitor::VisitGlobal(SCInstGlobal& inst) { VisitFlatBase(inst); }

void SCInstVisitor::VisitGlobalLoad(SCInstGlobalLoad& inst) { VisitGlobal(inst); }

void SCInstVisitor::VisitGlobalStore(SCInstGlobalStore& inst) { VisitGlobal(inst); }

void SCInstVisitor::VisitGlobalAtomic(SCInstGlobalAtomic& inst) { VisitGlobal(inst); }

void SCInstVisitor::VisitScratch(SCInstScratch& inst) { VisitFlatBase(inst); }

void SCInstVisitor::VisitScratchLoad(SCInstScratchLoad& inst) { VisitScratch(inst); }

void SCInstVisitor::VisitScratchStore(SCInstScratchStore& inst) { VisitScratch(inst); }

void SCInstVisitor::VisitObjectDescriptor(SCInstObjectDescriptor& inst) { VisitHsaMem(inst); }

void SCInstVisitor::VisitObjectDescriptorLoad(SCInstObjectDescriptorLoad& inst) { VisitObjectDescriptor(inst); }

void SCInstVisitor::VisitObjectDescriptorStore(SCInstObjectDescriptorStore& inst) { VisitObjectDescriptor(inst); }

} // namespace sc
