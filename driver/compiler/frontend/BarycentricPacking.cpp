/*
 * Gives barycentric input declarations their registers, putting the two kinds of a pair into one
 * register where both are declared. A first pass notes which kinds occur, registers are then taken
 * lowest first, and a last pass writes number and mask back to the declarations.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kErrorNoInputRegister = 21;
// Barycentric kinds 0-5 come in pairs of two components each; kind 6 has
// three components of its own.
constexpr int32_t kKindCount = 7;
constexpr int32_t kOwnRegisterKind = 6;
// One byte per component, lowest first: 0x77 for a component in use and 0x44 for one that is not.
// The low pair is thus components 0 and 1.
constexpr uint64_t kLowPair = 0x44447777u;
constexpr uint64_t kHighPair = 0x77774444u;
constexpr uint64_t kFirstThree = 0x44777777u;

} // namespace

void Durnok::PackInputPairs(ArenaVector<IRInst*>* declarations) {
    if (!declarations || declarations->Size() == 0) return;
    FrontEndSession* compiler = compiler_;
    CFG* cfg = compiler->GetFrontEndCFG();
    bool present[kKindCount] = {};
    for (IRInst* decl : *declarations) {
        const int32_t kind = decl->GetOperand(0)->regNum;
        // The kind indexes the tables below; a barycentric number no
        // interpolation mode gives is refused rather than read past them.
        if (kind < 0 || kind >= kKindCount) compiler->Fail(CompileSession::kErrorGeneric, kind);
        present[kind] = true;
    }
    BitVector* free = cfg->FreeRegs(0);
    BitVector* free2 = cfg->FreeRegs(1);
    // The smaller bound wins, so the search never tests a bit beyond the first set's size.
    const int32_t limit =
        LimitA() < static_cast<int32_t>(free->BitCount()) ? LimitA() : static_cast<int32_t>(free->BitCount());
    auto take = [&] {
        int32_t number = 0;
        while (number < limit && !(free->Test(number) && free2->Test(number))) ++number;
        if (number >= limit) compiler->Fail(kErrorNoInputRegister, -1);
        // A register must be free in both sets to be taken, so clearing it in one is enough to
        // keep the next search from finding it.
        free->Clear(number);
        return number;
    };
    int32_t number[kKindCount] = {};
    uint64_t mask[kKindCount] = {};
    for (int32_t kind = 0; kind < kOwnRegisterKind; kind += 2) {
        // If only the odd kind is declared, it gets the low half of a register. With kinds 0, 1
        // and 3, the first two share one register as low and high pair, and 3 takes the low pair
        // of the next.
        const int32_t first = present[kind] ? kind : kind + 1;
        if (!present[first]) continue;
        number[first] = take();
        mask[first] = kLowPair;
        if (first == kind && present[kind + 1]) {
            number[kind + 1] = number[kind];
            mask[kind + 1] = kHighPair;
        }
    }
    if (present[kOwnRegisterKind]) {
        number[kOwnRegisterKind] = take();
        mask[kOwnRegisterKind] = kFirstThree;
    }
    cfg->SetFlags(CFG::kFlagRegisterMapsChanged);
    for (IRInst* decl : *declarations) {
        // The kind has to be read before the next call, which overwrites it with the register
        // number. Declarations of the same kind end up with the same register.
        const int32_t kind = decl->GetOperand(0)->regNum;
        decl->SetOperandTypeNumber(0, number[kind], kTypeR);
        decl->SetOperandSwizzle(0, mask[kind]);
        decl->SetFlags(IRInst::kFlagNumberFinal);
    }
}

} // namespace sc
