// Flat-family atomics encoded by their visitor operations and listed by the
// project's disassembler: the returning form, the scalar base of global
// accesses, and offsets the generation's format cannot hold.
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "TestOperands.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstHsaMem.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

// Checks an atomic add by encoding it and comparing the listing as text. Each row of the table
// gives a chip, a disassembler back end and an Access; Encode builds the one instruction the
// Access describes in a one-block graph, and EncodeAlone answers its listing or "failed". A
// rejected encoding is thus compared in the same way as an accepted one. Chip and back end are
// passed separately, so a row must pair the two that belong together.
constexpr uint32_t kOpFlatAtomic = 150;
constexpr uint32_t kOpGlobalAtomic = 182;
constexpr uint32_t kAtomicAdd = 3;

struct Access {
    bool global;
    bool returns;
    bool scalarBase;
    int32_t offset;
};

// One atomic add of v8 at the address v[4:5] (or v4 past s[10:11]),
// encoded alone; "failed" when the stage would fail.
std::string Encode(uint32_t chip, int backend, const Access& a) {
    IRTestHarness h(chip);
    SCBlock* block = h.Graph(1, {})[0];
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    // The cast to the common base lets one body fill in the operands of both kinds.
    auto* inst =
        static_cast<SCInstFlatBase*>(a.global ? SCInstGlobalAtomic::Create(arena, h.compiler(), kOpGlobalAtomic, id)
                                              : SCInstFlatAtomic::Create(arena, h.compiler(), kOpFlatAtomic, id));
    inst->atomicOp = kAtomicAdd;
    inst->offset = a.offset;
    if (a.returns) inst->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
    // The address follows the scalar base when there is one, so it is source 1 then and source 0
    // otherwise. The data stays at source 2 in both layouts, which leaves source 1 unset when
    // there is no base.
    uint32_t slot = 0;
    if (a.scalarBase) {
        inst->SetSrcOperand(slot, Reg(h, OPERAND_SCALAR_REG, 10, 8));
        inst->SetSrcSlotSize(slot++, 8);
    }
    // Beside a 64-bit scalar base the vector part is a 32-bit value in v4; alone it is the whole
    // 64-bit address in v[4:5].
    inst->SetSrcOperand(slot, Reg(h, OPERAND_VECTOR_REG, 4, a.scalarBase ? 4 : 8));
    inst->SetSrcSlotSize(slot, a.scalarBase ? 4 : 8);
    inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 8, 4));
    inst->SetSrcSlotSize(2, 4);
    h.Add(block, inst);
    return EncodeAlone(h, block, inst, backend);
}

TEST(FlatMemory, AtomicForms) {
    struct {
        const char* what;
        uint32_t chip;
        int backend;
        Access access;
        const char* listing;
    } const cases[] = {
        {"returning: glc and a destination",
         IRTestHarness::kChipFamily4,
         ZR4_YD,
         {false, true, false, 0},
         "flat_atomic_add v1, v[4:5], v8 glc"},
        {"not returning", IRTestHarness::kChipFamily4, ZR4_YD, {false, false, false, 0}, "flat_atomic_add v[4:5], v8"},
        {"no offset field before the newest generation",
         IRTestHarness::kChipFamily4,
         ZR4_YD,
         {false, false, false, 8},
         "failed"},
        {"offset on the newest",
         IRTestHarness::kChipFamily7,
         ZR4_ARDO4,
         {false, false, false, 8},
         "flat_atomic_add v[4:5], v8 inst_offset:8"},
        {"global with a scalar base",
         IRTestHarness::kChipFamily7,
         ZR4_ARDO4,
         {true, true, true, -16},
         "global_atomic_add v1, v4, v8, s[10:11] inst_offset:-16 glc"},
        {"global without one",
         IRTestHarness::kChipFamily7,
         ZR4_ARDO4,
         {true, false, false, 0},
         "global_atomic_add v[4:5], v8, off"},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.chip, c.backend, c.access), c.listing) << c.what;
}

} // namespace
} // namespace sc
