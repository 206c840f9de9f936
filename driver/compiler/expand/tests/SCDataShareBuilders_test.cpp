/*
 * Runs the builders for data-share, message and control-flow instructions and checks the
 * instruction each one returns. The first test is a table: every row holds a closure that builds
 * from one shared value, and a single loop compares class, opcode, slot count, offsets, flag and
 * source identity. The later tests use separate calls, with two different values where the slot
 * order has to show. Nothing is run or emitted; the checks read the fields of the instruction just
 * built.
 */
#include "BuilderFixture.h"
#include "SCDataShareBuilders.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarAlu.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sc;

namespace {

class DataShareBuilders : public BuilderFixture {};

// One expected result. The closure receives the session and the value instruction; the numbers are
// what the built instruction must hold, with flag compared against the gds field.
struct ShareRow {
    const char* name;
    std::function<SCInst*(MachineSession&, SCInst*)> build;
    uint32_t opcode;
    uint32_t sources;
    uint32_t offset0;
    uint32_t offset1;
    uint8_t flag;
};

TEST_F(DataShareBuilders, LoadsStoresAndAtomicsCarryTheirOffsetsAndFlag) {
    SCInst* x = Value();
    // This is the destination operand of the same instruction the rows receive, so a builder given
    // the instruction and one given the operand must both end at this one pointer.
    SCOperand* o = x->GetDst(0);
    const SCRegTemplate t{OPERAND_VECTOR_TEMP, 4, -1};
    const ShareRow rows[] = {
        {"LoadFlagged", [o](MachineSession& c, SCInst* a) { return BuildDataShareLoadFlagged(c, 1, a, o, 16, 1); }, 113,
         2, 16, 0, 1},
        {"PairOperand",
         [o](MachineSession& c, SCInst* a) {
             // The opcode comes from the caller here, which is why this row expects 123 and not
             // the 113 of the loads. The 8 becomes offset0.
             return BuildVectorOpPairOperand(c, 123, 2, SCSlotInst{0, a}, o, 8);
         },
         123, 2, 8, 0, 0},
        {"LoadOffset", [o](MachineSession& c, SCInst* a) { return BuildDataShareLoadOffset(c, 1, a, o, 0xfffc); }, 113,
         2, 0xfffc, 0, 0},
        {"LoadPairInst",
         [](MachineSession& c, SCInst* a) {
             return BuildDataShareLoadPairInst(c, 1, SCSlotInst{0, a}, a, 4);
         },
         113, 2, 4, 0, 0},
        {"Load2Inst", [](MachineSession& c, SCInst* a) { return BuildDataShareLoad2Inst(c, 1, a, a, 12); }, 113, 2, 12,
         0, 0},
        {"StoreAt", [o, t](MachineSession& c, SCInst* a) { return BuildDataShareStoreAt(c, t, a, o, 20); }, 135, 3, 20,
         0, 0},
        {"StoreRef",
         [o, t](MachineSession& c, SCInst* a) {
             // The flag comes before the offset in this call: 1 is the flag and 24 the offset, the
             // reverse of LoadFlagged, where 16 comes before 1. Slots 0 and 1 are bound by name,
             // so the operand lands in slot 2 and the count is 3.
             return BuildDataShareStoreRef(c, t, SCSlotInst{0, a}, SCSlotRef{1, {a->GetDst(0), 0, 4}}, o, 1, 24);
         },
         135, 3, 24, 0, 1},
        {"StoreRefAt",
         [o, t](MachineSession& c, SCInst* a) {
             // With no flag argument in the call, the row expects gds to be 0.
             return BuildDataShareStoreRefAt(c, t, a, {a->GetDst(0), 0, 4}, o, 28);
         },
         135, 3, 28, 0, 0},
        {"Store4", [o, t](MachineSession& c, SCInst* a) { return BuildDataShareStore4(c, t, a, a, o, o); }, 135, 4, 0,
         0, 0},
        {"AtomicReturn",
         [t](MachineSession& c, SCInst* a) {
             // Both offsets are given, 32 and then 36, followed by the flag. The other rows expect
             // offset1 to be 0, so a builder that swapped or dropped the second offset would show
             // up here.
             return BuildDataShareAtomicReturn(c, 1, t, SCSlotInst{0, a}, SCSlotInst{1, a}, 32, 36, 1);
         },
         106, 2, 32, 36, 1},
    };
    for (const ShareRow& r : rows) {
        SCInst* inst = r.build(c(), x);
        auto* ds = dynamic_cast<SCInstDataShare*>(inst);
        // Stops the test on a wrong class, because the offset and flag checks below read through
        // this pointer.
        ASSERT_NE(ds, nullptr) << r.name;
        EXPECT_EQ(inst->opcode, r.opcode) << r.name;
        EXPECT_EQ(inst->SrcSlotCount(), r.sources) << r.name;
        EXPECT_EQ(ds->offset0, r.offset0) << r.name;
        EXPECT_EQ(ds->offset1, r.offset1) << r.name;
        EXPECT_EQ(ds->gds, r.flag) << r.name;
        // The value and the operand are the same thing in this test, so every source that is not
        // an immediate must be that one operand. Immediates are skipped, such as the zero a store
        // puts in slot 1.
        for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i)
            if (!inst->GetSrcOperand(i)->IsImmediate())
                EXPECT_EQ(inst->GetSrcOperand(i), o) << r.name << " source " << i;
    }
}

TEST_F(DataShareBuilders, StoresPutTheirZeroAndOperandsInOrderAndTheAtomicHasTwoResults) {
    SCInst* x = Value();
    SCInst* y = Value();
    const SCRegTemplate t{OPERAND_VECTOR_TEMP, 4, -1};
    // Expected layout: the address in slot 0, a zero the builder adds itself in slot 1, and the
    // data operand in slot 2.
    SCInst* at = BuildDataShareStoreAt(c(), t, x, y->GetDst(0), 0);
    EXPECT_EQ(at->GetSrcOperand(0), x->GetDst(0));
    EXPECT_EQ(at->GetSrcOperand(1)->kind, OPERAND_IMMEDIATE);
    EXPECT_EQ(at->GetSrcOperand(1)->payload, 0u);
    EXPECT_EQ(at->GetSrcOperand(2), y->GetDst(0));
    // Slot 2 is bound before slot 0 and slot 1 is left unbound. The highest bound slot makes the
    // source count 3, so the trailing operand goes to slot 3 and not into the gap.
    SCInst* ref =
        BuildDataShareStoreRef(c(), t, SCSlotInst{2, x}, SCSlotRef{0, {y->GetDst(0), 0, 4}}, x->GetDst(0), 0, 0);
    EXPECT_EQ(ref->GetSrcOperand(0), y->GetDst(0)) << "the reference goes to the slot it names";
    EXPECT_EQ(ref->GetSrcOperand(2), x->GetDst(0));
    EXPECT_EQ(ref->GetSrcOperand(3), x->GetDst(0)) << "the operand follows at the source count";
    // The count of 2 dwords sizes the first result, giving 8 bytes, while the template describes
    // the second one, a scalar of 4 bytes.
    SCInst* atomic =
        BuildDataShareAtomicReturn(c(), 2, {OPERAND_SCALAR_TEMP, 4, -1}, SCSlotInst{0, x}, SCSlotInst{1, y}, 0, 0, 0);
    ASSERT_EQ(atomic->GetDstCount(), 2u);
    EXPECT_EQ(atomic->GetDst(0)->kind, OPERAND_VECTOR_TEMP);
    EXPECT_EQ(atomic->GetDst(0)->size, 8);
    EXPECT_EQ(atomic->GetDst(1)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(atomic->GetDst(1)->size, 4);
    EXPECT_EQ(atomic->GetSrcOperand(1), y->GetDst(0));
}

TEST_F(DataShareBuilders, MessagesAndControlFlowKeepTheirCode) {
    SCInst* x = Value();
    SCOperand* o = x->GetDst(0);
    SCInst* reg = BuildMessageToRegister(c(), 5, x, 3);
    SCInst* scalar = BuildMessageScalar(c(), 2, x, o, 4);
    // Takes the operand and the 4 in the opposite order to BuildMessageScalar; the two must still
    // produce the same sources and the same argument.
    SCInst* alt = BuildMessageScalarAlt(c(), 2, x, 4, o);
    EXPECT_EQ(reg->GetDst(0)->kind, 18u);
    EXPECT_EQ(reg->GetDst(0)->number, 5);
    EXPECT_EQ(reg->GetDst(0)->size, 4);
    EXPECT_EQ(Sources(reg), "= op478 t0");
    // The register form was built with 3 and the two scalar forms with 4, so the expected argument
    // depends on which instruction is being looked at.
    for (SCInst* m : {reg, scalar, alt}) {
        auto* misc = dynamic_cast<SCInstScalarOppMisc*>(m);
        ASSERT_NE(misc, nullptr);
        EXPECT_EQ(misc->oppArgA, m == reg ? 3u : 4u);
    }
    EXPECT_EQ(Sources(alt), Sources(scalar));
    EXPECT_EQ(Sources(scalar), "= op478 t0, t0");
    EXPECT_EQ(scalar->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(scalar->GetDst(0)->size, 8);
    // The last argument is the condition, not a source: 7 is read back through GetCondition, while
    // slot 1 of the immediate form holds zero.
    SCInst* imm = BuildControlCFImm(c(), 1, x, 7);
    SCInst* two = BuildControlCF2(c(), 2, x, x, 9);
    EXPECT_EQ(Sources(imm), "= op291 t0, #0x0");
    EXPECT_EQ(Sources(two), "= op291 t0, t0");
    EXPECT_EQ(imm->GetCondition(), 7u);
    EXPECT_EQ(two->GetCondition(), 9u);
    // These instructions produce no value, yet they keep a destination of kind none. It still
    // takes its size from the dword count, so the 2 given to the second build means 8 bytes.
    for (SCInst* cf : {imm, two}) {
        EXPECT_EQ(cf->GetDst(0)->kind, OPERAND_NONE);
        EXPECT_EQ(cf->GetDst(0)->number, 0);
    }
    EXPECT_EQ(two->GetDst(0)->size, 8);
}

} // namespace
