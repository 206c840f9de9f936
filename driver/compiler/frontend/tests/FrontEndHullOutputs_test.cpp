// A hull shader's control-point outputs on the front-end path, where the
// patch data stays in the data share: each written component is stored at
// the output control point's place, point * stride + 16 u + the patch's
// base + 4 c, and the end of the shader gives the stride (16 bytes per
// output register up to the highest written, 4 more under option 81) and
// the patch's size, then fences the data share.
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr int32_t kTypeOutputControlPoint = 101;
constexpr int32_t kTypeDataShare = 85;

uint32_t ConstantOf(const IRInst* inst, int32_t n) {
    uint32_t value = 0xDEADBEEFu;
    EXPECT_TRUE(inst && inst->ReadsConstant(n, inst->GetOperand(0)->component, &value));
    return value;
}

const IRInst* Def(const IRInst* inst, int32_t n, int32_t opcode) {
    const IRInst* def = inst ? inst->GetOperandDef(n) : nullptr;
    EXPECT_TRUE(def && def->Opcode() == opcode) << (def ? def->Opcode() : -1) << " for " << opcode;
    return def && def->Opcode() == opcode ? def : nullptr;
}

TEST(FrontEndHullOutputs, EachWrittenComponentIsStoredAtItsControlPointsPlace) {
    for (bool banks : {false, true}) {
        SCOPED_TRACE(banks ? "option 81" : "");
        FrontEndHarness h;
        // Options belong to a stage.
        h.compiler()->SetCurrentStage(kStageHull);
        if (banks) h.compiler()->SetOption(81);
        ASSERT_EQ(h.BuildStage("il_hs_2_0\ndcl_num_ocp 3\nhs_cp_phase\nmov o0, r0\nmov o2.x_z_, r1\nendphase\n"
                               "endmain\nend\n"),
                  0);
        // The value form links each operand to its definition.
        ASSERT_EQ(h.RunValueNumbering(false), 0);
        const uint32_t stride = banks ? 52 : 48;
        const std::vector<IRInst*> stores = InstructionsOf(h.cfg(), IrLDSWrite);
        ASSERT_EQ(stores.size(), 6u);
        // o0's four components, then o2's x and z.
        const uint32_t outputs[6] = {0, 0, 0, 0, 2, 2};
        const uint32_t components[6] = {0, 1, 2, 3, 0, 2};
        for (size_t i = 0; i < stores.size(); ++i) {
            SCOPED_TRACE(i);
            const IRInst* store = stores[i];
            EXPECT_EQ(store->GetOperand(0)->vreg->RegType(), kTypeDataShare);
            EXPECT_EQ(store->GetOperand(2)->component, 0x01010101u * components[i]);
            const IRInst* at = Def(store, 1, IrAddInt);
            EXPECT_EQ(ConstantOf(at, 2), 4 * components[i]);
            const IRInst* place = Def(at, 1, IrAddInt);
            const IRInst* local = Def(place, 1, IrAddInt);
            const IRInst* point = Def(local, 1, IrMulInt24);
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(point->GetOperand(1)->vreg->RegType(), kTypeOutputControlPoint);
            EXPECT_EQ(ConstantOf(Def(point, 2, IrMovFloat), 1), stride);
            EXPECT_EQ(ConstantOf(Def(local, 2, IrMovFloat), 1), 16 * outputs[i]);
            // The patch's base: the region's base and the patch times the
            // patch's size, three points of the stride.
            const IRInst* base = Def(place, 2, IrAddInt);
            const IRInst* patch = Def(base, 2, IrMulInt24);
            EXPECT_EQ(ConstantOf(Def(patch, 2, IrMovFloat), 1), 3 * stride);
        }
        const std::vector<IRInst*> fences = InstructionsOf(h.cfg(), IrFence);
        ASSERT_EQ(fences.size(), 1u);
        EXPECT_EQ(fences[0]->GetOperand(1)->vreg->RegType(), kTypeDataShare);
        EXPECT_EQ(fences[0]->GetBlock()->Successor(0), h.cfg()->ExitBlock());
    }
}

} // namespace
