// The early stage's scalar visits: the stage-kind query and scalar loads of
// three dwords.
#include "IRTestHarness.h"
#include "SCExpanderEarly.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kStageKind = 499;

// The query becomes a move of the kind the stage's descriptor gives; without
// a descriptor it stays for the encoder to refuse. Other instructions of the
// class are left alone.
TEST(EarlyScalar, TheStageKindQueryIsAMoveOfTheDescriptorsKind) {
    for (uint32_t kind : {0u, 5u, 0xffffffffu}) {
        IRTestHarness h;
        UseTestTarget(h);
        SCStageDescriptor descriptor{};
        descriptor.stageKind = kind;
        h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* query = h.Add(b, h.Def(kStageKind, OPERAND_SCALAR_TEMP, 4));
        ASSERT_NE(dynamic_cast<SCInstScalarOpk*>(query), nullptr);
        SCExpanderEarly early(h.compiler());
        EXPECT_TRUE(early.Run()) << kind;
        EXPECT_EQ(h.cfg().Verify(), "");
        char immediate[16];
        std::snprintf(immediate, sizeof immediate, "#0x%x", kind);
        EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  st0 = op447 " + std::string(immediate) + "\n") << kind;
        h.compiler().SetShaderInfo(nullptr);
    }
    IRTestHarness h;
    UseTestTarget(h);
    SCBlock* b = h.Graph(1, {})[0];
    h.Add(b, h.Def(kStageKind, OPERAND_SCALAR_TEMP, 4));
    SCExpanderEarly early(h.compiler());
    EXPECT_FALSE(early.Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  st0 = op499\n");
}

// A scalar buffer load of 9 to 12 bytes is split (under the option) into
// loads of two dwords and one, recombined into the register the readers
// read; at 8 and 16 bytes, and for loads of other opcodes, nothing happens.
TEST(EarlyScalar, ThreeDwordScalarLoadsAreSplit) {
    struct Case {
        uint32_t opcode;
        uint16_t bytes;
        bool split;
    };
    const Case cases[] = {{371, 12, true},  {371, 9, true},   {371, 8, false},
                          {371, 16, false}, {371, 13, false}, {426, 12, false}};
    for (const Case& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        h.compiler().SetOption(192);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* descriptor = h.Add(b, h.Def(307, OPERAND_SCALAR_TEMP, 16));
        for (uint32_t i = 0; i < 4; ++i) descriptor->SetSrcImmed(i, i);
        SCInst* load = h.Add(b, h.Def(c.opcode, OPERAND_SCALAR_TEMP, c.bytes));
        SetSrcFromInst(load, 0, descriptor);
        load->SetSrcImmed(1, 32);
        SCExpanderEarly early(h.compiler());
        EXPECT_EQ(early.Run(), c.split) << c.opcode << " " << c.bytes;
        EXPECT_EQ(h.cfg().Verify(), "");
        uint32_t loads = 0;
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) loads += i->opcode == c.opcode;
        EXPECT_EQ(loads, c.split ? 2u : 1u) << c.opcode << " " << c.bytes;
        if (c.split) EXPECT_EQ(b->LastInst()->opcode, 307u) << DumpIR(h.cfg());
    }
}

} // namespace
