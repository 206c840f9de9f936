/*
 * Gives pixel inputs their parameter slots or registers and builds the interface records for the
 * shader stages. The shared state sits in the declarations of the entry block: flag bytes, a
 * location, and a packed word per component with its kind, semantic and index. Pairing marks two
 * declarations as partners and merges component words, and it has to precede assignment, which
 * reads those marks. Assignment numbers each declaration, splits the interpolated ones into
 * component groups and hands each group on to be recorded for the current stage. The remaining
 * functions find, create or partly replace declarations.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeAP = 20;
constexpr int32_t kTypeINC0 = 25;
constexpr int32_t kTypeINC1 = 26;
constexpr int32_t kTypeINFOG = 27;
constexpr int32_t kTypePRIMC = 39;
constexpr int32_t kTypePRIMT = 40;
constexpr int32_t kTypePIVO = 41;
constexpr int32_t kTypeLdsParam = 98;
constexpr int32_t kTypeBaryCoord = 99;
constexpr int32_t kTypeLineStipple = 113;

// Parameter slots run from 0 to 32.
constexpr int32_t kLastParameterSlot = 32;
constexpr int32_t kErrorNoInputRegister = 21;

constexpr uint8_t kFlagAPairable = 0x04;
// Holds both the pairable and the done bit. Compare for equality after masking, because one bit
// alone also gives a non-zero result.
constexpr uint8_t kFlagAPaired = 0x14;
constexpr uint8_t kFlagAPairingDone = 0x10;

bool Bit(uint8_t flags, unsigned bit) { return (flags >> bit) & 1u; }

// Masks hold one letter per component, x in the lowest byte: 'w' (0x77) is written, 'D' (0x44) is
// not. For 0x44777777, k = 3 yields 'D'.
uint8_t MaskLetter(uint64_t mask, int32_t k) { return static_cast<uint8_t>(mask >> (8 * k)); }

bool IsDeclaration(IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    return (inst->Flags() & IRInst::kFlagLive) && info && info->Flag(2, 4);
}

// A component the declaration declares: written and of a non-zero kind.
bool Declares(const IRInst* decl, int32_t k) {
    return MaskLetter(decl->GetOperand(0)->component, k) != 'D' && IRInst::PackedKind(decl->KindData(k)) != 0;
}

// Kinds 1, 1, 1, 2 from x to w give 0x06050505, which ModePatternCode maps to 1.
uint32_t ModeBytes(const IRInst* decl) {
    uint32_t bytes = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t kind = IRInst::PackedKind(decl->KindData(k));
        bytes |= (kind == 1 ? 5u : kind == 2 ? 6u : 4u) << (8 * k);
    }
    return bytes;
}

// Returns 0 when nothing is declared, which a caller cannot tell from a declared index of 0.
int32_t FirstDeclaredIndex(const IRInst* decl) {
    for (int32_t k = 0; k < 4; ++k)
        if (Declares(decl, k)) return static_cast<int32_t>(IRInst::PackedIndex(decl->KindData(k)));
    return 0;
}

// The next pointer is read after visit returns, so a visitor must not unlink the declaration it is
// given.
template <class Visit> void ForEachDeclaration(CFG* cfg, Visit visit) {
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (IsDeclaration(inst)) visit(inst);
}

// The fields every record carries.
InterfaceRecord BaseRecord(const Durnok::InterfaceEntry& entry) {
    // Value-initialised, so the fields that only RecordPixelInput fills stay zero for the other
    // stages.
    InterfaceRecord record{};
    record.code = entry.code;
    record.semanticLocation = entry.semanticLocation;
    record.declLocation = entry.declLocation;
    record.componentMask = entry.componentMask;
    record.valid = 1;
    // Repeats the location in each byte of the array; only its low eight bits survive the cast.
    for (uint8_t& byte : record.location) byte = static_cast<uint8_t>(entry.location);
    record.pairable = Bit(entry.flagsA, 2);
    record.paired = Bit(entry.flagsA, 4);
    return record;
}

} // namespace

// Semantics of 29 and above give -1, which a caller must reject before using the result as a code.
// The mapping is not one to one: 2, 7 and 8 all give 2.
int32_t InterfaceCode(uint32_t semantic) {
    static const int8_t kCodes[29] = {0, 1, 2,  3,  4, 5, 6, 2, 2,  6,  6,  0,  17, 18, 7,
                                      8, 9, 12, 20, 6, 6, 6, 6, 25, 26, 27, 28, 29, 30};
    return semantic < 29 ? kCodes[semantic] : -1;
}

// The constants read from w down to x: 0x05060606 is mode 6 in x, y and z with mode 5 in w. A
// pattern containing mode 4 gives 0.
uint32_t ModePatternCode(uint32_t modeBytes) {
    switch (modeBytes) {
    case 0x06050505u: return 1;
    case 0x05060606u: return 2;
    case 0x06060606u: return 3;
    default: return 0;
    }
}

void Durnok::RecordPixelInput(const InterfaceEntry& entry) {
    InterfaceRecord record = BaseRecord(entry);
    record.flat = Bit(entry.flagsB, 2);
    // The flag is stored inverted: a clear bit 0 means perspective.
    record.perspective = !Bit(entry.flagsB, 0);
    record.centroid = Bit(entry.flagsB, 1);
    record.flagA1 = Bit(entry.flagsA, 1);
    record.modePattern = ModePatternCode(entry.modeBytes);
    record.sample = Bit(entry.flagsB, 3);
    record.packedComponent = entry.packedComponent;
    AppendInterfaceRecord(record, true);
}

void Durnok::RecordInterfaceEntry(const InterfaceEntry& entry) {
    const uint32_t stage = StageKind();
    if (stage == 1) {
        RecordPixelInput(entry);
        return;
    }
    AppendInterfaceRecord(BaseRecord(entry), false);
    // Of the vertex-pipeline stages only those that hand their outputs on
    // through memory count the locations they use.
    const bool vertexPipeline = stage == 0 || stage == 4 || stage == 5;
    // Stage 4 notes nothing here, stages 0 and 5 do so only when RunsAsExportStage holds, and the
    // stages outside that group do so unconditionally.
    if (!vertexPipeline || ((stage == 0 || stage == 5) && RunsAsExportStage())) NoteUsedIndex(entry.location);
}

// Tests q before r, and looks at s only when p, q and r are all false: s alone gives 6, and no
// argument set gives 2.
int32_t Durnok::SelectBarycentric(bool p, bool q, bool r, bool s) {
    if (p) return q ? 3 : r ? 4 : 5;
    return q ? 0 : r ? 1 : s ? 6 : 2;
}

// Sorts the declarations first, then numbers them in that order. An interpolated input gets a
// parameter slot and interface records; the rest get a general register and no record. Barycentric
// declarations are not numbered here but go to PackInputPairs.
void Durnok::AssignPixelInputs(CFG* cfg) {
    FrontEndSession* compiler = compiler_;
    Arena* scratch = compiler->EnsureArena(CompileSession::kArenaScratch);
    auto* work = scratch->New<ArenaVector<IRInst*>>(scratch);
    auto* barycentrics = scratch->New<ArenaVector<IRInst*>>(scratch);
    IRInst* ap = nullptr;
    IRInst* fog = nullptr;
    IRInst* primitive = nullptr;
    IRInst* stipple = nullptr;
    ForEachDeclaration(cfg, [&](IRInst* decl) {
        switch (decl->GetOperand(0)->regType) {
        case kTypeAP: ap = decl; break;
        case kTypeINFOG: fog = decl; break;
        case kTypePRIMC:
        case kTypePRIMT: primitive = decl; break;
        case kTypeLineStipple: stipple = decl; break;
        case kTypeBaryCoord: barycentrics->PushBack(decl); break;
        default: work->PushBack(decl); break;
        }
    });
    // Appended in this fixed order after the ordinary inputs, so they are numbered last wherever
    // they were declared.
    for (IRInst* last : {fog, primitive, ap, stipple})
        if (last) work->PushBack(last);
    PackInputPairs(barycentrics);

    int32_t nextSlot = 0;
    int32_t nextRegister = 0;
    BitVector* free = cfg->FreeRegs(0);
    BitVector* free2 = cfg->FreeRegs(1);
    // Taking the smaller bound keeps the search below inside the bit vector even when LimitA is
    // larger.
    const int32_t registerLimit =
        LimitA() < static_cast<int32_t>(free->BitCount()) ? LimitA() : static_cast<int32_t>(free->BitCount());
    for (IRInst* decl : *work) {
        const bool interpolated = decl->InterpReadsInputRange() && CapabilityM();
        int32_t location;
        Operand* dst = decl->GetOperand(0);
        if (interpolated) {
            // With no evaluations pending, slots are handed out densely as 0, 1, 2. Otherwise the
            // declared index is the slot, so an input declared at index 5 gets slot 5 even if it
            // comes first.
            location = PendingCount() < 1 ? nextSlot++ : FirstDeclaredIndex(decl);
            if (location > kLastParameterSlot) compiler->Fail(CompileSession::kErrorGeneric, location);
            decl->SetOperandTypeNumber(0, location, kTypeLdsParam);
        } else if (dst->regType == kTypeR && (decl->Flags() & IRInst::kFlagNumberFinal)) {
            location = dst->regNum;
        } else {
            // Continues after the last register handed out and needs one that is free in both
            // sets. If 0 is taken and 1 is free in both, location is 1 and the next search starts
            // at 2.
            location = nextRegister;
            while (location < registerLimit && !(free->Test(location) && free2->Test(location))) ++location;
            if (location >= registerLimit) compiler->Fail(kErrorNoInputRegister, -1);
            nextRegister = location + 1;
            free->Clear(location);
            cfg->SetFlags(CFG::kFlagRegisterMapsChanged);
            // With the type R set below, this makes a later run take the branch above and keep the
            // number.
            decl->SetFlags(IRInst::kFlagNumberFinal);
            decl->SetOperandTypeNumber(0, location, kTypeR);
        }
        cfg->NoteInputSlot(location);
        if (!interpolated) continue;

        // Must come before the component loop, which reads LocationWord back for the records.
        if (decl->InputRegisterType() == kTypePIVO) decl->SetLocationWord(static_cast<uint32_t>(location));
        const uint8_t flagsA = decl->InterpFlagsA();
        const bool paired = (flagsA & kFlagAPaired) == kFlagAPaired;
        const uint32_t inputType = decl->InputRegisterType();
        // Components that have no record yet. If x and y share a semantic and index while z and w
        // share another, the groups are 0x3 and then 0xC, and two records result.
        uint32_t pending = 0xF;
        for (int32_t k = 0; k < 4; ++k) {
            if (!Declares(decl, k) || !((pending >> k) & 1u)) continue;
            const uint32_t word = decl->KindData(k);
            const uint32_t semantic = IRInst::PackedSemantic(word);
            const int32_t code = InterfaceCode(semantic);
            // A semantic outside the table would index past it; the
            // declaration came from the program, so refuse it plainly.
            if (code < 0) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(semantic));
            uint32_t semanticLocation = IRInst::PackedIndex(word);
            if (semantic == 7 || semantic == 8) {
                semanticLocation = decl->LocationWord();
                // Interleaves the two register types: locations 0 and 1 become 0 and 2 for INC0,
                // and 1 and 3 for INC1. Larger locations pass through unchanged.
                if (inputType == kTypeINC0 && semanticLocation == 1)
                    semanticLocation = 2;
                else if (inputType == kTypeINC1 && semanticLocation <= 1)
                    semanticLocation = semanticLocation * 2 + 1;
            } else if (paired) {
                // Partner index in the upper half, own index in the lower: partner 3 and own 1
                // give 0x00030001.
                semanticLocation = (decl->PartnerIndex() << 16) | IRInst::PackedIndex(word);
            }
            uint32_t group = 1u << k;
            // Gathers later components with the same semantic. A paired declaration may mix
            // indexes, since PairPixelInputs copies in words that carry the partner's index.
            for (int32_t j = k + 1; j < 4; ++j) {
                const uint32_t other = decl->KindData(j);
                if (Declares(decl, j) && IRInst::PackedSemantic(other) == semantic &&
                    (paired || IRInst::PackedIndex(other) == IRInst::PackedIndex(word)))
                    group |= 1u << j;
            }
            group &= pending;
            // The ap declaration has been given its location by now but produces no interface
            // record.
            if (decl != ap) {
                InterfaceEntry entry{};
                entry.location = location;
                entry.code = static_cast<uint32_t>(code);
                entry.semanticLocation = semanticLocation;
                entry.selector = static_cast<uint32_t>(decl->GetOperand(1)->component);
                entry.flagsA = flagsA;
                entry.flagsB = decl->InterpFlagsB();
                entry.componentMask = group;
                entry.declLocation = decl->LocationWord();
                entry.modeBytes = ModeBytes(decl);
                entry.packedComponent = cfg->PackComponentInfo(decl);
                RecordInterfaceEntry(entry);
            }
            pending &= ~group;
        }
    }
}

// Pairs greedily: each unpaired candidate takes the first other unpaired one with the same flat
// bit. Of three matching candidates, the first two pair up and the third stays alone.
void Durnok::PairPixelInputs(FrontEndSession* compiler) {
    if (compiler->TestOption(175) || !SupportsHalfPacking()) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    Arena* scratch = compiler->EnsureArena(CompileSession::kArenaScratch);
    auto* candidates = scratch->New<ArenaVector<IRInst*>>(scratch);
    ForEachDeclaration(cfg, [&](IRInst* decl) {
        if (!decl->InterpReadsInputRange()) return;
        const uint8_t a = decl->InterpFlagsA();
        const uint8_t b = decl->InterpFlagsB();
        VRegInfo* reg = decl->GetOperand(0)->vreg;
        bool mixed = false;
        // Compares the low four mode bits of y, z and w with those of x. Inputs that fail this
        // test, flat ones among them, are marked as not mixed.
        if (!(a & 0x03) && !(b & 0x14) && reg) {
            for (int32_t k = 1; k < 4; ++k)
                mixed |= (reg->InterpolationMode(k) & 0xF) != (reg->InterpolationMode(0) & 0xF);
        }
        if (reg) reg->SetMixedInterpolation(mixed);
        if ((a & kFlagAPairable) && !(a & 0x03) && !Bit(b, 4) && !mixed) candidates->PushBack(decl);
    });
    for (IRInst* x : *candidates) {
        if (x->InterpFlagsA() & kFlagAPairingDone) continue;
        for (IRInst* y : *candidates) {
            if (y == x || (y->InterpFlagsA() & kFlagAPairingDone)) continue;
            if (Bit(y->InterpFlagsB(), 2) != Bit(x->InterpFlagsB(), 2)) continue;
            x->SetPartnerIndex(static_cast<uint32_t>(FirstDeclaredIndex(y)));
            for (int32_t k = 0; k < 4; ++k) {
                // Fills only the gaps in x; a component that x declares itself keeps its own word.
                if (!Declares(y, k) || Declares(x, k)) continue;
                const uint32_t word = y->KindData(k);
                // Adding 256 before the shift sets bit 24 of the new word: semantic 5 with index 3
                // becomes 0x01050003.
                x->KindData(k) = ((IRInst::PackedSemantic(word) + 256u) << 16) | IRInst::PackedIndex(word);
            }
            // Both sides are marked, so neither the outer nor the inner loop picks them again.
            x->SetInterpFlagsA(x->InterpFlagsA() | kFlagAPairingDone);
            y->SetInterpFlagsA(y->InterpFlagsA() | kFlagAPairingDone);
            y->SetPartnerLocation(x->LocationWord());
            break;
        }
    }
}

// Returns the register's first definition if that is already an interpolation load, so a repeated
// request does not add a second one.
IRInst* Durnok::DeclareInput(CFG* cfg, int32_t type, int32_t number, FrontEndSession* compiler) {
    VRegInfo* reg = cfg->FindOrCreateVReg(type, number, 0);
    IRInst* decl = reg->FirstDef();
    if (decl && decl->Opcode() == IrLoadInterp) return decl;
    decl = IRInst::Create(IrLoadInterp, compiler, false);
    decl->SetOperandVReg(0, reg, compiler);
    // Words 4 and 5 lie past the four component words and keep the register's type and number.
    decl->KindData(4) = static_cast<uint32_t>(type);
    decl->KindData(5) = static_cast<uint32_t>(number);
    cfg->EntryBlock()->InsertDecl(decl);
    cfg->RegisterInstOperands(decl);
    return decl;
}

// Returns the first declaration with a component of this semantic and marks all its matching
// components: x and z give 0x44774477. Without a match the result is null and the mask stays all
// 'D'. SubstituteInputComponents takes a mask of the same form.
IRInst* Durnok::FindInputDeclBySemantic(uint32_t semantic, CFG* cfg, uint64_t* mask) {
    *mask = 0x44444444u;
    IRInst* found = nullptr;
    ForEachDeclaration(cfg, [&](IRInst* decl) {
        // The walk cannot be stopped from inside a visitor, so later declarations are ignored here
        // instead.
        if (found) return;
        for (int32_t k = 0; k < 4; ++k) {
            if (!Declares(decl, k) || IRInst::PackedSemantic(decl->KindData(k)) != semantic) continue;
            *mask = (*mask & ~(uint64_t{0xFF} << (8 * k))) | (uint64_t{'w'} << (8 * k));
            found = decl;
        }
    });
    return found;
}

// Makes readers of the components marked in mask read value instead, where selector byte k names
// the component of value that stands in for component k. An operand is redirected to value, left
// alone, or pointed at a merged copy, depending on which components it reads.
void Durnok::SubstituteInputComponents(IRInst* decl, VRegInfo* value, uint64_t mask, uint64_t selector, CFG* cfg,
                                       FrontEndSession* compiler) {
    uint32_t named = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (MaskLetter(mask, k) == 'w') {
            named |= 1u << k;
            decl->KindData(k) = 0x60000u;
        }
    // Computed after the named words have been overwritten, so it describes the declaration as it
    // now stands.
    uint32_t kept = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (IRInst::PackedKind(decl->KindData(k)) != 0) kept |= 1u << k;

    VRegInfo* reg = decl->GetOperand(0)->vreg;
    if (!reg) return;
    VRegInfo* merge = nullptr;
    Arena* scratch = compiler->EnsureArena(CompileSession::kArenaScratch);
    auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
    // A snapshot is needed because the loop changes the register's use list while it runs.
    reg->CopyUses(uses);
    for (uint32_t u = uses->Size(); u-- > 0;) {
        IRInst* use = uses->At(u);
        bool stillReads = false;
        for (int32_t i = 1; i <= use->OperandCount(); ++i) {
            Operand* operand = use->GetOperand(i);
            if (operand->vreg != reg) continue;
            uint32_t reads = 0;
            for (int32_t c = 0; c < 4; ++c) {
                const uint8_t component = static_cast<uint8_t>(operand->component >> (8 * c));
                if (component < 4) reads |= 1u << component;
            }
            // Everything this operand reads is being replaced, so it can read value directly.
            if ((reads & ~named) == 0) {
                uint32_t swizzle = operand->component;
                for (int32_t c = 0; c < 4; ++c) {
                    const uint8_t component = static_cast<uint8_t>(swizzle >> (8 * c));
                    if (component >= 4) continue;
                    // Composes the two swizzles: an operand byte of 2 with a selector whose byte 2
                    // is 0 becomes 0, so reading z turns into reading x of value.
                    const uint32_t replaced = static_cast<uint8_t>(selector >> (8 * component));
                    swizzle = (swizzle & ~(uint32_t{0xFF} << (8 * c))) | (replaced << (8 * c));
                }
                use->SetOperandVReg(i, value, compiler);
                operand = use->GetOperand(i);
                operand->component = swizzle;
                value->AddUse(i, use);
            } else if ((reads & ~kept) == 0) {
                // One operand that still reads the input is enough to keep the instruction in its
                // use list.
                stillReads = true;
            } else {
                // The operand needs more than either source offers alone. One merge register
                // serves all such operands, and since it keeps the input's component layout, their
                // swizzles stay valid.
                if (!merge) merge = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
                use->SetOperandVReg(i, merge, compiler);
                merge->AddUse(i, use);
            }
        }
        if (!stillReads) reg->RemoveUse(use);
    }
    if (!merge) return;
    Block* entry = cfg->EntryBlock();
    // Runs at the declaration point of the entry block, so value must already be available there
    // whenever a merge is needed.
    IRInst* fromValue = IRInst::CreateUnary(IrMovFloat, merge, mask, value, selector, compiler);
    uint64_t keptMask = 0x44444444u;
    for (int32_t k = 0; k < 4; ++k)
        if ((kept >> k) & 1u) keptMask = (keptMask & ~(uint64_t{0xFF} << (8 * k))) | (uint64_t{'w'} << (8 * k));
    // Created after the use loop, so this read of the input is not itself redirected to the merge
    // register.
    IRInst* fromInput = IRInst::CreateUnary(IrMovFloat, merge, keptMask, reg, IRInst::kIdentitySwizzle, compiler);
    entry->InsertInstAfter(entry->DeclPoint(), fromValue);
    entry->InsertInstAfter(fromValue, fromInput);
    cfg->RegisterInstOperands(fromValue);
    cfg->RegisterInstOperands(fromInput);
}

} // namespace sc
