/*
 * Gives passes over machine instructions a base class on which they override just the handlers
 * they care about. The handlers form several separate trees: the roots have empty inline bodies,
 * and the rest are defined out of line and call their parent handler. Forward declarations are
 * enough here because the inline bodies never touch their argument. The visitor keeps no state and
 * does not walk the program itself; a derived class adds whatever it collects.
 */
#pragma once

namespace sc {

// Double dispatch over the machine-instruction classes. A visit operation that
// a derived visitor does not override forwards to the one of the parent class.

class SCInstDataShare;
class SCInstDataShareAtomic;
class SCInstDataShareGlobalWaveSync;
class SCInstDataShareLoad;
class SCInstDataShareSrc2;
class SCInstDataShareStore;
class SCInstDescriptorInfo;
class SCInstExport;
class SCInstFlat;
class SCInstFlatAtomic;
class SCInstFlatBase;
class SCInstFlatLoad;
class SCInstFlatStore;
class SCInstGlobal;
class SCInstGlobalAtomic;
class SCInstGlobalLoad;
class SCInstGlobalStore;
class SCInstHsaMem;
class SCInstImage;
class SCInstImageAtomic;
class SCInstImageGather4;
class SCInstImageGather8;
class SCInstImageLoad;
class SCInstImageMisc;
class SCInstImageSample;
class SCInstImageStore;
class SCInstInternalCF;
class SCInstInternalExport;
class SCInstInternalMessage;
class SCInstInternalMisc;
class SCInstInternalNote;
class SCInstInternalOp0;
class SCInstInternalOp1;
class SCInstInternalOpn;
class SCInstInternalReloc;
class SCInstInternalStack;
class SCInstMemBuf;
class SCInstMemBufOther;
class SCInstObjectDescriptor;
class SCInstObjectDescriptorLoad;
class SCInstObjectDescriptorStore;
class SCInstScalarAlu;
class SCInstScalarMem;
class SCInstScalarMemAtomic;
class SCInstScalarMemLoad;
class SCInstScalarMemOther;
class SCInstScalarMemStore;
class SCInstScalarOp1;
class SCInstScalarOp2;
class SCInstScalarOpc;
class SCInstScalarOpk;
class SCInstScalarOpp;
class SCInstScalarOppMisc;
class SCInstScratch;
class SCInstScratchLoad;
class SCInstScratchStore;
class SCInstTbuf;
class SCInstTbufLoad;
class SCInstTbufStore;
class SCInstUbufAtomic;
class SCInstUbufLoad;
class SCInstUbufStore;
class SCInstVectorAlu;
class SCInstVectorAluDPP;
class SCInstVectorInterp;
class SCInstVectorMove;
class SCInstVectorOp1;
class SCInstVectorOp2;
class SCInstVectorOp2CarryIn;
class SCInstVectorOp2Cndmask;
class SCInstVectorOp2MadXk;
class SCInstVectorOp2Readlane;
class SCInstVectorOp2Writelane;
class SCInstVectorOp3;
class SCInstVectorOp3Mix;
class SCInstVectorOp3Packed;
class SCInstVectorOp3ReadsVcc;
class SCInstVectorOp3ReceiveLane;
class SCInstVectorOp3WithTwoOperands;
class SCInstVectorOp3WritesBool;
class SCInstVectorOpc;
class SCInstVectorWaveReduction;
class SCInstVectorWaveScan;

// An override replaces the forwarding along with the default body, so a handler that also wants
// the broader one to run must call it explicitly. A new instruction class needs a forward
// declaration, a virtual operation here and, unless it is a root, a forwarding body in the source
// file. Choosing the parent there decides which existing overrides start to receive the new
// instruction.
class SCInstVisitor {
public:
    // Virtual so that a derived visitor can be destroyed through a pointer to this class.
    virtual ~SCInstVisitor() = default;

    // Root of the vector tree. An override here receives every vector instruction whose more
    // specific handlers are left alone, for example a VectorMove after it has passed through
    // VisitVectorOp3.
    virtual void VisitVectorAlu(SCInstVectorAlu&) {}
    virtual void VisitVectorOp1(SCInstVectorOp1& inst);
    virtual void VisitVectorAluDPP(SCInstVectorAluDPP& inst);
    virtual void VisitVectorWaveReduction(SCInstVectorWaveReduction& inst);
    virtual void VisitVectorWaveScan(SCInstVectorWaveScan& inst);
    // Reached by default from readlane, writelane and MadXk, but not from Cndmask or carry-in.
    virtual void VisitVectorOp2(SCInstVectorOp2& inst);
    virtual void VisitVectorOp2Cndmask(SCInstVectorOp2Cndmask& inst);
    virtual void VisitVectorOp2CarryIn(SCInstVectorOp2CarryIn& inst);
    virtual void VisitVectorOp2Readlane(SCInstVectorOp2Readlane& inst);
    virtual void VisitVectorOp2Writelane(SCInstVectorOp2Writelane& inst);
    virtual void VisitVectorOp2MadXk(SCInstVectorOp2MadXk& inst);
    // Default target of seven narrower handlers, from ReceiveLane to Mix, which makes it the
    // widest group below VisitVectorAlu. An override has to cope with all of these forms or handle
    // some of them separately.
    virtual void VisitVectorOp3(SCInstVectorOp3& inst);
    virtual void VisitVectorOp3ReceiveLane(SCInstVectorOp3ReceiveLane& inst);
    virtual void VisitVectorOp3WithTwoOperands(SCInstVectorOp3WithTwoOperands& inst);
    virtual void VisitVectorMove(SCInstVectorMove& inst);
    virtual void VisitVectorOp3ReadsVcc(SCInstVectorOp3ReadsVcc& inst);
    virtual void VisitVectorOp3WritesBool(SCInstVectorOp3WritesBool& inst);
    virtual void VisitVectorOp3Packed(SCInstVectorOp3Packed& inst);
    virtual void VisitVectorOp3Mix(SCInstVectorOp3Mix& inst);
    virtual void VisitVectorOpc(SCInstVectorOpc& inst);
    virtual void VisitVectorInterp(SCInstVectorInterp& inst);
    // Receives only Op1, Op2 and Opk, the last also on behalf of OpkVariant. Opc and Opp have
    // empty bodies of their own, so a pass over all scalar instructions must override those roots
    // too.
    virtual void VisitScalarAlu(SCInstScalarAlu&) {}
    virtual void VisitScalarOp1(SCInstScalarOp1& inst);
    virtual void VisitScalarOp2(SCInstScalarOp2& inst);
    // Stands alone: no other handler forwards to it, and it forwards to none.
    virtual void VisitScalarOpc(SCInstScalarOpc&) {}
    virtual void VisitScalarOpk(SCInstScalarOpk& inst);
    virtual void VisitScalarOpkVariant(SCInstScalarOpk& inst);
    virtual void VisitScalarOpp(SCInstScalarOpp&) {}
    virtual void VisitScalarOppMisc(SCInstScalarOppMisc& inst);
    // Scalar memory has its own root and does not join VisitHsaMem; a pass over all memory
    // accesses needs both, and VisitImage for image instructions.
    virtual void VisitScalarMem(SCInstScalarMem&) {}
    virtual void VisitScalarMemLoad(SCInstScalarMemLoad& inst);
    virtual void VisitScalarMemStore(SCInstScalarMemStore& inst);
    virtual void VisitScalarMemAtomic(SCInstScalarMemAtomic& inst);
    virtual void VisitScalarMemOther(SCInstScalarMemOther& inst);
    // Common end of five branches: data share, memory buffers, the flat family, object descriptors
    // and InternalMisc. An override that assumes a particular address form has to check which
    // class it was given.
    virtual void VisitHsaMem(SCInstHsaMem&) {}
    virtual void VisitDataShare(SCInstDataShare& inst);
    virtual void VisitDataShareLoad(SCInstDataShareLoad& inst);
    virtual void VisitDataShareStore(SCInstDataShareStore& inst);
    virtual void VisitDataShareAtomic(SCInstDataShareAtomic& inst);
    virtual void VisitDataShareSrc2(SCInstDataShareSrc2& inst);
    virtual void VisitDataShareGlobalWaveSync(SCInstDataShareGlobalWaveSync& inst);
    virtual void VisitMemBuf(SCInstMemBuf& inst);
    virtual void VisitUbufLoad(SCInstUbufLoad& inst);
    virtual void VisitUbufStore(SCInstUbufStore& inst);
    virtual void VisitUbufAtomic(SCInstUbufAtomic& inst);
    virtual void VisitTbuf(SCInstTbuf& inst);
    virtual void VisitTbufLoad(SCInstTbufLoad& inst);
    virtual void VisitTbufStore(SCInstTbufStore& inst);
    virtual void VisitMemBufOther(SCInstMemBufOther& inst);
    // Not part of the object descriptor branch: it forwards nowhere, so an override of VisitHsaMem
    // or VisitObjectDescriptor does not see it.
    virtual void VisitDescriptorInfo(SCInstDescriptorInfo&) {}
    // Root of the image handlers, which all reach it in one step.
    virtual void VisitImage(SCInstImage&) {}
    virtual void VisitImageSample(SCInstImageSample& inst);
    virtual void VisitImageGather4(SCInstImageGather4& inst);
    virtual void VisitImageGather8(SCInstImageGather8& inst);
    virtual void VisitImageLoad(SCInstImageLoad& inst);
    virtual void VisitImageStore(SCInstImageStore& inst);
    virtual void VisitImageAtomic(SCInstImageAtomic& inst);
    virtual void VisitImageMisc(SCInstImageMisc& inst);
    // Exports and internal exports are unrelated roots; handling one does not handle the other.
    virtual void VisitExport(SCInstExport&) {}
    virtual void VisitInternalExport(SCInstInternalExport&) {}
    virtual void VisitInternalMisc(SCInstInternalMisc& inst);
    // The internal instructions have no common root. Op0, Op1, Opn, Message and CF each end in an
    // empty body, so a pass that must see all of them overrides each one.
    virtual void VisitInternalOp0(SCInstInternalOp0&) {}
    // Also receives relocations, through VisitInternalReloc.
    virtual void VisitInternalOp1(SCInstInternalOp1&) {}
    virtual void VisitInternalReloc(SCInstInternalReloc& inst);
    // Also receives notes and stack instructions by default.
    virtual void VisitInternalOpn(SCInstInternalOpn&) {}
    virtual void VisitInternalNote(SCInstInternalNote& inst);
    virtual void VisitInternalStack(SCInstInternalStack& inst);
    virtual void VisitInternalMessage(SCInstInternalMessage&) {}
    virtual void VisitInternalCF(SCInstInternalCF&) {}
    // Joins the flat, global and scratch branches before they reach VisitHsaMem; override this one
    // for rules that hold for all three.
    virtual void VisitFlatBase(SCInstFlatBase& inst);
    virtual void VisitFlat(SCInstFlat& inst);
    virtual void VisitFlatLoad(SCInstFlatLoad& inst);
    virtual void VisitFlatStore(SCInstFlatStore& inst);
    virtual void VisitFlatAtomic(SCInstFlatAtomic& inst);
    virtual void VisitGlobal(SCInstGlobal& inst);
    virtual void VisitGlobalLoad(SCInstGlobalLoad& inst);
    virtual void VisitGlobalStore(SCInstGlobalStore& inst);
    virtual void VisitGlobalAtomic(SCInstGlobalAtomic& inst);
    virtual void VisitScratch(SCInstScratch& inst);
    virtual void VisitScratchLoad(SCInstScratchLoad& inst);
    virtual void VisitScratchStore(SCInstScratchStore& inst);
    virtual void VisitObjectDescriptor(SCInstObjectDescriptor& inst);
    virtual void VisitObjectDescriptorLoad(SCInstObjectDescriptorLoad& inst);
    virtual void VisitObjectDescriptorStore(SCInstObjectDescriptorStore& inst);
};

} // namespace sc
