// Creation of machine instructions by the class code of their opcode's row,
// and the three clone operations built on it.
#include "IRContext.h"
#include "ObjectDescriptor.h"
#include "SCOpcodeInfo.h"
#include "SCCFG.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstOperandTable.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"

#include <array>
#include <iterator>

namespace sc {

namespace {

using Factory = SCInst* (*)(Arena&, MachineSession&, uint32_t, int32_t);

// Indexed by class code; entry 0 (opcode 310) makes nothing.
constexpr Factory kFactories[73] = {
    nullptr,
    SCInstDataShareAtomic::Create,
    SCInstDataShareGlobalWaveSync::Create,
    SCInstDataShareLoad::Create,
    SCInstDataShareSrc2::Create,
    SCInstDataShareStore::Create,
    SCInstDescriptorInfo::Create,
    SCInstExport::Create,
    SCInstFlatAtomic::Create,
    SCInstFlatLoad::Create,
    SCInstFlatStore::Create,
    SCInstGlobalAtomic::Create,
    SCInstGlobalLoad::Create,
    SCInstGlobalStore::Create,
    SCInstImageAtomic::Create,
    SCInstImageGather4::Create,
    SCInstImageGather8::Create,
    SCInstImageLoad::Create,
    SCInstImageMisc::Create,
    SCInstImageSample::Create,
    SCInstImageStore::Create,
    SCInstInternalCF::Create,
    SCInstInternalExport::Create,
    SCInstInternalMessage::Create,
    SCInstInternalMisc::Create,
    SCInstInternalNote::Create,
    SCInstInternalOp0::Create,
    SCInstInternalOp1::Create,
    SCInstInternalOpn::Create,
    SCInstInternalReloc::Create,
    SCInstInternalStack::Create,
    SCInstMemBufOther::Create,
    SCInstObjectDescriptorLoad::Create,
    SCInstObjectDescriptorStore::Create,
    SCInstOperandTable::Create,
    SCInstScalarMemAtomic::Create,
    SCInstScalarMemLoad::Create,
    SCInstScalarMemOther::Create,
    SCInstScalarMemStore::Create,
    SCInstScalarOp1::Create,
    SCInstScalarOp2::Create,
    SCInstScalarOpc::Create,
    SCInstScalarOpk::Create,
    SCInstScalarOpp::Create,
    SCInstScalarOppCBranch::Create,
    SCInstScalarOppMisc::Create,
    SCInstScratchLoad::Create,
    SCInstScratchStore::Create,
    SCInstTbufLoad::Create,
    SCInstTbufStore::Create,
    SCInstUbufAtomic::Create,
    SCInstUbufLoad::Create,
    SCInstUbufStore::Create,
    SCInstVectorAluDPP::Create,
    SCInstVectorInterp::Create,
    SCInstVectorMove::Create,
    SCInstVectorOp1::Create,
    SCInstVectorOp2::Create,
    SCInstVectorOp2CarryIn::Create,
    SCInstVectorOp2Cndmask::Create,
    SCInstVectorOp2MadXk::Create,
    SCInstVectorOp2Readlane::Create,
    SCInstVectorOp2Writelane::Create,
    SCInstVectorOp3::Create,
    SCInstVectorOp3Mix::Create,
    SCInstVectorOp3Packed::Create,
    SCInstVectorOp3ReadsVcc::Create,
    SCInstVectorOp3ReceiveLane::Create,
    SCInstVectorOp3WithTwoOperands::Create,
    SCInstVectorOp3WritesBool::Create,
    SCInstVectorOpc::Create,
    SCInstVectorWaveReduction::Create,
    SCInstVectorWaveScan::Create,
};

// The counts of the graph (SCCFG) an instruction of each class adds to, by
// class code: the passes that skip their walks while none of their kind was
// made trust them.
enum : uint8_t { kCountsImageOrBuffer = 1, kCountsScalarLoad = 2, kCountsSelect = 4, kCountsPackedTwoHalf = 8 };

// Compares the factory pointer with the Create functions of the counted classes, so the result
// follows the order of kFactories without a second table to maintain. For example, class code 36
// holds SCInstScalarMemLoad::Create and gives 2, while code 7, SCInstExport::Create, matches
// nothing and gives 0. The null entry of code 0 also ends at 0.
uint8_t CountsOf(Factory factory) {
    constexpr Factory kImageOrBuffer[] = {
        SCInstImageAtomic::Create, SCInstImageGather4::Create, SCInstImageGather8::Create, SCInstImageLoad::Create,
        SCInstImageMisc::Create,   SCInstImageSample::Create,  SCInstImageStore::Create,   SCInstMemBufOther::Create,
        SCInstTbufLoad::Create,    SCInstTbufStore::Create,    SCInstUbufAtomic::Create,   SCInstUbufLoad::Create,
        SCInstUbufStore::Create,
    };
    for (Factory f : kImageOrBuffer)
        if (f == factory) return kCountsImageOrBuffer;
    if (factory == SCInstScalarMemLoad::Create) return kCountsScalarLoad;
    if (factory == SCInstVectorOp2Cndmask::Create) return kCountsSelect;
    // The class of every opcode packing two halves in a dword.
    if (factory == SCInstVectorOp3Packed::Create) return kCountsPackedTwoHalf;
    return 0;
}

// Made on first use, not at compile time: whether two function addresses
// are equal is not a constant expression where the compiler may not assume
// a function's address is non-null or unique (unoptimised and sanitised
// builds refuse it).
const std::array<uint8_t, std::size(kFactories)>& ClassCounts() {
    // A function-local static is initialised once, even when several threads arrive together, and
    // later calls only read the finished array.
    static const auto counts = [] {
        std::array<uint8_t, std::size(kFactories)> made{};
        for (size_t c = 0; c < made.size(); ++c) made[c] = CountsOf(kFactories[c]);
        return made;
    }();
    return counts;
}

} // namespace

SCInst* SCInst::Create(MachineSession& compiler, uint32_t opcode) {
    return CreateInArena(ir::InstArena(compiler), compiler, opcode);
}

// Draws the next instruction id from the session and passes it on. The id is drawn before the
// opcode is checked, so a call that returns null has asked for one too.
SCInst* SCInst::CreateInArena(Arena& arena, MachineSession& compiler, uint32_t opcode) {
    const int32_t id = static_cast<int32_t>(ir::NextInstId(compiler));
    return CreateWithId(arena, compiler, opcode, id);
}

// Looks up the opcode's class code, calls that class's factory with the caller's id, then adds to
// the current graph's counts. Create, CreateInArena and the clone operations all end here, so
// clones are counted like fresh instructions. Returns null for an opcode out of range or one whose
// class code is 0.
SCInst* SCInst::CreateWithId(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id) {
    if (opcode >= SCOpcodeInfo::kOpcodeCount) return nullptr;
    // The class code indexes both kFactories and ClassCounts() directly, so a row's code must stay
    // below 73 and the order of kFactories must agree with the codes in the opcode table.
    const uint32_t classCode = SCOpcodeInfo::Row(opcode).classCode;
    const Factory factory = kFactories[classCode];
    SCInst* inst = factory ? factory(arena, compiler, opcode, id) : nullptr;
    // This one is recognised by its opcode rather than its class, so it needs its own test beside
    // the class counts.
    constexpr uint32_t kOpcodeInterfaceRead = 280;
    const uint8_t counts = ClassCounts()[classCode];
    // Most classes have no count, and leaving here spares them the graph lookup. Opcode 280 must
    // pass even when its class count is 0, or interfaceReadsMade would miss it.
    if (inst == nullptr || (counts == 0 && opcode != kOpcodeInterfaceRead)) return inst;
    SCCFG* cfg = ir::CurrentCFG(compiler);
    // With no current graph there is nothing to count in, but the instruction is still valid and
    // is returned.
    if (cfg == nullptr) return inst;
    if (opcode == kOpcodeInterfaceRead) ++cfg->interfaceReadsMade;
    if (counts & kCountsImageOrBuffer) ++cfg->imageOrBufferAccessesMade;
    if (counts & kCountsScalarLoad) ++cfg->scalarMemoryLoadsMade;
    if (counts & kCountsSelect) ++cfg->laneSelectsMade;
    if (counts & kCountsPackedTwoHalf) ++cfg->packedTwoHalfMade;
    return inst;
}

// End of the CopyFieldsTo chain: a class that adds no fields of its own can inherit this empty
// version.
void SCInst::CopyFieldsTo(SCInst*) const {}

// Makes a new instruction of the same opcode with a fresh id, then copies the flags and the
// class's own fields. Operands and source location are left out; CloneWithNewTemps and
// CloneWithOperands add them afterwards.
SCInst* SCInst::Clone(Arena& arena, MachineSession& compiler) const {
    SCInst* clone = CreateInArena(arena, compiler, opcode);
    if (clone == nullptr) return nullptr;
    // The masked bits concern destinations, which the clone does not have yet at this point, so
    // they are not taken from the original.
    clone->flags = flags & ~static_cast<uint32_t>(FlagDstArray | kDstKindMarks);
    // Virtual call on the original: its class decides which fields are copied, and the clone has
    // the same class because it came from the same opcode.
    CopyFieldsTo(clone);
    return clone;
}

// Shared last step of both operand-copying clones. Each source slot takes its operand together
// with its size and byte offset, so a source that reads part of a register still reads the same
// part in the clone.
static void CopySourcesAndLocation(const SCInst& from, SCInst& to) {
    for (uint32_t i = 0; i < from.SrcSlotCount(); ++i) {
        to.SetSrcOperand(i, from.GetSrcOperand(i));
        to.SetSrcSlotSize(i, from.SrcSlotSize(i));
        to.SetSrcByteOffset(i, from.SrcSubLoc(i));
    }
    to.sourceLocation[0] = from.sourceLocation[0];
    to.sourceLocation[1] = from.sourceLocation[1];
}

// Clones with the same sources but fresh destinations, so original and clone can both exist
// without writing the same temporaries. Uses of the old destinations are not rewritten; that is
// left to the caller.
SCInst* SCInst::CloneWithNewTemps(Arena& arena, MachineSession& compiler) const {
    SCInst* clone = Clone(arena, compiler);
    if (clone == nullptr) return nullptr;
    for (uint32_t i = 0; i < GetDstCount(); ++i) {
        const SCOperand* d = GetDst(i);
        // An empty destination slot is skipped, and the later ones keep their index.
        if (d == nullptr) continue;
        switch (d->kind) {
        case OPERAND_VECTOR_TEMP:
        case OPERAND_SCALAR_TEMP:
        case OPERAND_LANE_MASK_TEMP:
            // The new number is drawn for the operand's own kind, while kind and size stay as they
            // were.
            clone->SetDst(i, d->kind, static_cast<int32_t>(ir::NextRegNumber(compiler, d->kind)), d->size);
            break;
        case OPERAND_KIND_12:
            // This kind takes its number from the scalar temporaries' numbering but keeps its own
            // kind in the operand.
            clone->SetDst(i, d->kind, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP)), d->size);
            break;
        case OPERAND_OBJECT_DESCRIPTOR: {
            // The lookup is a non-const member, hence the cast; it only reads the operand and the
            // graph here. It gives null when there is no current graph.
            ObjectDescriptor* od = const_cast<SCInst*>(this)->GetDstObjectDescriptor(compiler, i);
            // A copy keeps the original's place without joining its parent's
            // layout; scratch arrays are shared rather than copied.
            ObjectDescriptor* copy = od ? od->Clone(compiler, nullptr, nullptr) : nullptr;
            // Clone may hand back the same descriptor, as for a shared scratch array, and then
            // there is no placement to carry over.
            if (copy != nullptr && copy != od) {
                copy->parent = od->parent;
                copy->offset = od->offset;
                copy->fromEnd = od->fromEnd;
            }
            // The operand names a descriptor by its id, so the clone gets the copy's id and size.
            // Without a copy it goes on naming the original descriptor.
            if (copy != nullptr)
                clone->SetDst(i, d->kind, static_cast<int32_t>(copy->id), static_cast<int>(copy->size));
            else
                clone->SetDst(i, d->kind, d->number, d->size);
            break;
        }
        // Operands of the remaining kinds keep their number, so the clone writes the same
        // destination as the original.
        default: clone->SetDst(i, d->kind, d->number, d->size); break;
        }
    }
    CopySourcesAndLocation(*this, *clone);
    return clone;
}

// Clones with identical destinations as well as sources. Both instructions then write the same
// temporaries, so this suits a caller that replaces the original or wants the same result written
// in another place.
SCInst* SCInst::CloneWithOperands(Arena& arena, MachineSession& compiler) const {
    SCInst* clone = Clone(arena, compiler);
    if (clone == nullptr) return nullptr;
    for (uint32_t i = 0; i < GetDstCount(); ++i) {
        const SCOperand* d = GetDst(i);
        if (d != nullptr) clone->SetDst(i, d->kind, d->number, d->size);
    }
    CopySourcesAndLocation(*this, *clone);
    return clone;
}

// Resolves destination n to its descriptor by using the operand's number as the key into the
// current graph. Returns null for an empty slot, another operand kind or no current graph, so
// callers must check the result.
ObjectDescriptor* SCInst::GetDstObjectDescriptor(MachineSession& compiler, uint32_t n) {
    const SCOperand* d = GetDst(n);
    if (d == nullptr || d->kind != OPERAND_OBJECT_DESCRIPTOR) return nullptr;
    SCCFG* cfg = ir::CurrentCFG(compiler);
    return cfg ? cfg->ObjectDescriptorAt(static_cast<uint32_t>(d->number)) : nullptr;
}

} // namespace sc
