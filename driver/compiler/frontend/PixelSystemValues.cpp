/*
 * Connects the system values a pixel program reads to the input registers that supply them, and
 * fills in the packed words of their declarations. Values that need fixing up go through a
 * temporary, which takes over the uses of the register and is filled by code appended to the entry
 * block. Front face, primitive type, coverage and the type 20 value share one register, a
 * component each, and `marked` collects the components in use until the words are written.
 * Position is handled last, by SetupPixelPosition, which chains its adjustments on one temporary.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "Literals.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeAP = 20;
constexpr int32_t kTypeFrontFace = 30;
constexpr int32_t kTypeWP = 38;
constexpr int32_t kTypePRIMC = 39;
constexpr int32_t kTypePRIMT = 40;
constexpr int32_t kTypeCoverageMask = 108;
constexpr int32_t kTypeBaryCoord = 99;
constexpr int32_t kTypeLineStipple = 113;
constexpr uint32_t kSemanticPosition = 0;
constexpr uint32_t kSemanticCoverage = 5;
constexpr uint32_t kSemanticFrontFace = 17;

// The three adjustments a position declaration may ask for.
constexpr uint8_t kFlagCentreOffset = 0x20;
constexpr uint8_t kFlagFlipY = 0x40;
constexpr uint8_t kFlagHalfPixel = 0x80;

// Gives a declaration only when the register's first definition is an interpolant load. A null
// register, one without definitions and one defined in another way all give null, and
// SetPackedWords then does nothing.
IRInst* Declaration(VRegInfo* reg) {
    IRInst* decl = reg ? reg->FirstDef() : nullptr;
    return decl && decl->Opcode() == IrLoadInterp ? decl : nullptr;
}

void SetPackedWords(VRegInfo* reg, uint32_t word) {
    if (IRInst* decl = Declaration(reg))
        for (int32_t k = 0; k < 4; ++k) decl->KindData(k) = word;
}

// Appends `inst` to the entry block, registered.
IRInst* Emit(CFG* cfg, IRInst* inst) {
    cfg->AppendInst(inst, cfg->EntryBlock());
    return inst;
}

IRInst* Move(VRegInfo* dst, uint64_t mask, VRegInfo* src, uint64_t swizzle, FrontEndSession* compiler) {
    return IRInst::CreateUnary(IrMovFloat, dst, mask, src, swizzle, compiler);
}

VRegInfo* NewTemp(CFG* cfg, FrontEndSession* compiler) {
    return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
}

// The register every read of `reg` reads instead: a temporary written
// from `reg` at the end of the entry block.
VRegInfo* Redirect(CFG* cfg, VRegInfo* reg, uint64_t mask, uint64_t swizzle, FrontEndSession* compiler) {
    VRegInfo* temp = NewTemp(cfg, compiler);
    // The uses must move before the copy is emitted. The other way round, the copy's own read of
    // `reg` would be replaced too, and `temp` would be copied from itself.
    cfg->ReplaceAllUses(reg, temp);
    Emit(cfg, Move(temp, mask, reg, swizzle, compiler));
    return temp;
}

} // namespace

void Durnok::SetupPixelSystemValues(CFG* cfg, FrontEndSession* compiler) {
    if (VRegInfo* stipple = cfg->FindVReg(kTypeLineStipple, 0)) {
        SetPackedWords(stipple, 0x3160000u);
        // The mask 0x44447777 writes x and y, and the swizzle 0x01010100 feeds them from x and y
        // in turn.
        Redirect(cfg, stipple, 0x44447777u, 0x01010100u, compiler);
    }
    if (VRegInfo* coordinates = cfg->FindVReg(kTypePRIMC, 0)) {
        SetPackedWords(coordinates, 0x3130000u);
        VRegInfo* temp = NewTemp(cfg, compiler);
        cfg->ReplaceAllUses(coordinates, temp);
        // The interpolation word of the coordinates picks the barycentrics
        // (0: e 0, g 1; 2: both; 3: e only; other: neither); the record
        // carries none yet, so it reads as 0.
        constexpr uint32_t kInterpolationWord = 0;
        // With the word at 0, e is false and g is true, so g alone is requested.
        const bool e = kInterpolationWord == 2 || kInterpolationWord == 3;
        const bool g = kInterpolationWord == 0 || kInterpolationWord == 2;
        VRegInfo* bary = cfg->FindOrCreateVReg(kTypeBaryCoord, SelectBarycentric(e, false, g, false), 0);
        EmitBarycentricInterpolation(temp, coordinates, bary, 0x01010000u, true, cfg->EntryBlock()->ExitMarker(),
                                     compiler);
        // They arrive in z and w; the program reads them as x and y.
        Emit(cfg, Move(temp, 0x44447777u, temp, 0x03030302u, compiler));
    }

    uint32_t marked = 0;
    VRegInfo* face = cfg->FindVReg(kTypeFrontFace, 0);
    auto frontFace = [&] {
        // Declares on first need, and also when the register exists without an interpolant load,
        // so the code that writes the packed words below can count on a declaration.
        if (!face || !Declaration(face)) face = DeclareInput(cfg, kTypeFrontFace, 0, compiler)->GetOperand(0)->vreg;
        return face;
    };
    // A system value read from a register of its own reads component
    // `k` of the front-face register; one declared on an input component
    // is substituted there.
    auto route = [&](VRegInfo* from, uint32_t semantic, int32_t k) {
        // Replicates k into the four swizzle bytes, so k = 2 gives 0x02020202. A register takes
        // precedence over the search by semantic, and when neither is found the component stays
        // unmarked.
        const uint32_t swizzle = 0x01010101u * static_cast<uint32_t>(k);
        if (from) {
            marked |= 1u << k;
            cfg->ReplaceAllUsesWithSwizzle(from, frontFace(), swizzle);
            return;
        }
        uint64_t mask = 0;
        if (IRInst* decl = FindInputDeclBySemantic(semantic, cfg, &mask)) {
            marked |= 1u << k;
            SubstituteInputComponents(decl, frontFace(), mask, swizzle, cfg, compiler);
        }
    };
    route(face, kSemanticFrontFace, 0);

    if (VRegInfo* type = cfg->FindVReg(kTypePRIMT, 0)) {
        VRegInfo* f = frontFace();
        marked |= 1u << 1;
        VRegInfo* temp = NewTemp(cfg, compiler);
        cfg->ReplaceAllUses(type, temp);
        // The type in y of the front-face register becomes two flags in the top bit. The select
        // takes its second source when the first is 0, so 0 gives x = 0x80000000 and y = 0, 1
        // gives x = 0 and y = 0x80000000, and 2 gives 0 in both.
        IRInst* select = IRInst::Create(IrCndEInt, compiler, false);
        select->SetOperandVReg(0, temp, compiler);
        select->SetOperandSwizzle(0, 0x44444477u);
        select->SetOperandVReg(1, f, compiler);
        select->SetOperandSwizzle(1, 0x01010101u);
        const uint32_t top[4] = {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u};
        const uint32_t zero[4] = {0, 0, 0, 0};
        select->SetSrcLiteralInt4(cfg, 2, top);
        select->SetSrcLiteralInt4(cfg, 3, zero);
        Emit(cfg, select);
        // Shifting by 31 keeps just the lowest bit of the type. The mask writes y alone, so the
        // select's result in x survives.
        IRInst* shift = IRInst::Create(IrLshlInt, compiler, false);
        shift->SetOperandVReg(0, temp, compiler);
        shift->SetOperandSwizzle(0, 0x44447744u);
        shift->SetOperandVReg(1, f, compiler);
        shift->SetOperandSwizzle(1, 0x01010101u);
        const uint32_t bits[4] = {31, 31, 31, 31};
        shift->SetSrcLiteralInt4(cfg, 2, bits);
        Emit(cfg, shift);
    }
    route(cfg->FindVReg(kTypeCoverageMask, 0), kSemanticCoverage, 2);
    // The ~0u is never looked up: route searches by semantic only for a null register, and this
    // call is not made then.
    if (VRegInfo* ap = cfg->FindVReg(kTypeAP, 0)) route(ap, ~0u, 3);

    // Has to wait until the routing is done and `marked` is complete. With components 0 and 2 in
    // use the words are 0x3090000, 0x60000, 0x3050000 and 0x60000. Each path that marks a
    // component also calls frontFace(), so the declaration exists here.
    if (marked) {
        static const uint32_t kSemantics[4] = {9, 20, 5, 21};
        IRInst* decl = Declaration(frontFace());
        for (int32_t k = 0; k < 4; ++k)
            decl->KindData(k) = (marked >> k) & 1u ? (3u << 24) | (kSemantics[k] << 16) : 0x60000u;
    }
    SetupPixelPosition(cfg, compiler);
}

// Returns the position declaration, or null if there is none. The window-position register is
// preferred and gets its packed words set, while an input found by semantic keeps the words it
// has. With no adjustment bit set, no code is emitted.
IRInst* Durnok::SetupPixelPosition(CFG* cfg, FrontEndSession* compiler) {
    IRInst* decl = nullptr;
    if (VRegInfo* wp = cfg->FindVReg(kTypeWP, 0)) {
        decl = Declaration(wp);
        SetPackedWords(wp, 0x30A0000u);
    } else {
        uint64_t mask = 0;
        decl = FindInputDeclBySemantic(kSemanticPosition, cfg, &mask);
    }
    if (!decl) return nullptr;
    const uint8_t flags = decl->InterpFlagsA();
    if (!(flags & (kFlagCentreOffset | kFlagFlipY | kFlagHalfPixel))) return decl;
    VRegInfo* position = decl->GetOperand(0)->vreg;
    // The four components are copied so that z and w reach the readers unchanged, while the steps
    // below rewrite x and y in place.
    VRegInfo* temp = Redirect(cfg, position, IRInst::kWriteAll, IRInst::kIdentitySwizzle, compiler);
    if (flags & kFlagCentreOffset) {
        IRInst* add = IRInst::Create(IrAddFloat, compiler, false);
        add->SetOperandVReg(0, temp, compiler);
        add->SetOperandSwizzle(0, 0x44447777u);
        add->SetOperandVReg(1, temp, compiler);
        // Values the translator of literal operands resolves (kind 1).
        const uint64_t offsets[4] = {Literals::Word(Literals::kSmall, 11), Literals::Word(Literals::kSmall, 12),
                                     Literals::Word(Literals::kSmall, 11), Literals::Word(Literals::kSmall, 12)};
        add->SetSrcLiteral(cfg, 2, offsets);
        Emit(cfg, add);
    }
    // The steps build on each other's result, so their order counts: y = 10 flipped and then moved
    // by half a pixel gives -10.5, while the reverse order would give -9.5.
    if (flags & kFlagFlipY) {
        IRInst* flip = Move(temp, 0x44447744u, temp, 0x01010101u, compiler);
        flip->SetSrcNegate(1, true);
        Emit(cfg, flip);
    }
    if (flags & kFlagHalfPixel) {
        IRInst* add = IRInst::Create(IrAddFloat, compiler, false);
        add->SetOperandVReg(0, temp, compiler);
        add->SetOperandSwizzle(0, 0x44447777u);
        add->SetOperandVReg(1, temp, compiler);
        const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        add->SetSrcLiteralFloat4(cfg, 2, half);
        // Negating the literal makes the add subtract 0.5, so 3.0 becomes 2.5.
        add->SetSrcNegate(2, true);
        Emit(cfg, add);
    }
    return decl;
}

} // namespace sc
