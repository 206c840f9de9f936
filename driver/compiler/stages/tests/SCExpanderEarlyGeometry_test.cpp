// The early stage's geometry visits: the abstract output-memory state of a
// geometry shader becomes the ring buffer's state (or the data share's on the
// newest stage path), through its declaration, its phis and the emit and cut
// messages that carry it on; other stages keep their instructions.
#include "IRTestHarness.h"
#include "SCExpanderEarly.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kEntryValue = 297;
constexpr uint32_t kMessage = 281;
constexpr uint32_t kPhi = 311;
constexpr uint32_t kScalarMessage = 478;
constexpr uint32_t kOutputState = 40;
constexpr uint32_t kGeometryStage = 2;

// A geometry program's emits and cut: the state declared at entry, an emit
// and a cut message in turn, each reading the state the one before left.
struct Program {
    SCInst* decl = nullptr;
    SCInstInternalMessage* emit = nullptr;
    SCInstInternalMessage* cut = nullptr;
};

Program EmitThenCut(IRTestHarness& h, SCBlock* b) {
    Program p;
    SCInst* wave = h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 4));
    p.decl = h.Add(b, h.Def(kEntryValue, kOutputState, 4));
    p.emit = static_cast<SCInstInternalMessage*>(h.Add(b, h.Def(kMessage, kOutputState, 4)));
    p.emit->SetSrcOperand(0, wave->GetDst(0));
    p.emit->SetSrcOperand(1, p.decl->GetDst(0));
    p.emit->messageKind = 2;
    p.emit->messageArg = 1;
    p.emit->flags |= 1u << 26;
    p.cut = static_cast<SCInstInternalMessage*>(h.Add(b, h.Def(kMessage, kOutputState, 4)));
    p.cut->SetSrcOperand(0, wave->GetDst(0));
    p.cut->SetSrcOperand(1, p.emit->GetDst(0));
    p.cut->messageKind = 3;
    return p;
}

// On the ring path (families with a geometry stage of their own) the state
// is the buffer's (kind 22), on the newest path the data share's (kind 19);
// each message becomes a scalar message with its kind, stream and flag bits,
// and the chain of states runs through the new instructions.
TEST(EarlyGeometry, EmitsAndCutsCarryTheStateOfTheMemoryTheOutputsGoTo) {
    const struct {
        bool newestPath;
        const char* listing;
    } cases[] = {
        {false, "B0:\n  st0 = op297\n  k22:0 = op297\n  k22:0 = op478 st0, k22:0\n  k22:0 = op478 st0, k22:0\n"},
        {true, "B0:\n  st0 = op297\n  k19:0 = op297\n  k19:0 = op478 st0, k19:0\n  k19:0 = op478 st0, k19:0\n"},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        h.compiler().SetCurrentStage(kGeometryStage);
        SCStageDescriptor descriptor{};
        if (c.newestPath) descriptor.flags |= SCStageDescriptor::NewestPath;
        h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
        SCBlock* b = h.Graph(1, {})[0];
        EmitThenCut(h, b);
        SCExpanderEarly early(h.compiler());
        EXPECT_TRUE(early.Run()) << c.newestPath;
        EXPECT_EQ(h.cfg().Verify(), "") << c.newestPath;
        EXPECT_EQ(DumpIR(h.cfg()), c.listing) << c.newestPath;
        // The chain: each message reads the state the instruction before it
        // wrote, and carries the message's own fields.
        SCInst* decl = b->FirstInst()->NextInBlock();
        auto* emit = dynamic_cast<SCInstScalarOppMisc*>(decl->NextInBlock());
        ASSERT_NE(emit, nullptr);
        auto* cut = dynamic_cast<SCInstScalarOppMisc*>(emit->NextInBlock());
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(emit->opcode, kScalarMessage);
        EXPECT_EQ(emit->GetSrcOperand(1), decl->GetDst(0));
        EXPECT_EQ(cut->GetSrcOperand(1), emit->GetDst(0));
        EXPECT_EQ(emit->oppArgA, 2u);
        EXPECT_EQ(emit->oppArgB, 1u);
        EXPECT_EQ(cut->oppArgA, 3u);
        EXPECT_NE(emit->flags & (1u << 26), 0u);
        EXPECT_EQ(cut->flags & (1u << 26), 0u);
        h.compiler().SetShaderInfo(nullptr);
    }
}

// A state that meets from two paths: the phi becomes one of the memory's
// state, reading what each path left; its reader follows it.
TEST(EarlyGeometry, APhiOfTheStateBecomesOneOfTheMemorysState) {
    IRTestHarness h;
    UseTestTarget(h);
    h.compiler().SetCurrentStage(kGeometryStage);
    SCStageDescriptor descriptor{};
    h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
    std::vector<SCBlock*> blocks = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    Program p = EmitThenCut(h, blocks[1]);
    SCInst* other = h.Add(blocks[2], h.Def(kEntryValue, kOutputState, 4));
    SCInst* phi = h.Add(blocks[3], h.Def(kPhi, kOutputState, 4));
    phi->SetSrcOperand(0, p.cut->GetDst(0));
    phi->SetSrcOperand(1, other->GetDst(0));
    SCInst* reader = h.Add(blocks[3], h.Def(kMessage, kOutputState, 4));
    reader->SetSrcOperand(0, p.cut->GetSrcOperand(0));
    reader->SetSrcOperand(1, phi->GetDst(0));
    SCExpanderEarly early(h.compiler());
    EXPECT_TRUE(early.Run());
    EXPECT_EQ(h.cfg().Verify(), "");
    SCInst* newPhi = blocks[3]->FirstInst();
    ASSERT_NE(newPhi, nullptr);
    EXPECT_EQ(newPhi->opcode, kPhi);
    EXPECT_EQ(newPhi->GetDst(0)->kind, 22u);
    ASSERT_EQ(newPhi->SrcSlotCount(), 2u);
    EXPECT_EQ(newPhi->GetSrcOperand(0)->kind, 22u);
    EXPECT_EQ(newPhi->GetSrcOperand(1)->kind, 22u);
    SCInst* message = newPhi->NextInBlock();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->opcode, kScalarMessage);
    EXPECT_EQ(message->GetSrcOperand(1), newPhi->GetDst(0));
    EXPECT_EQ(message->NextInBlock(), nullptr);
    h.compiler().SetShaderInfo(nullptr);
}

// Outside the geometry stage the messages and the state stay as they are,
// and an entry value of another kind is never touched.
TEST(EarlyGeometry, OtherStagesAndOtherDeclarationsAreLeftAlone) {
    for (uint32_t stage : {0u, 1u, 3u, 4u, 5u}) {
        IRTestHarness h;
        UseTestTarget(h);
        h.compiler().SetCurrentStage(stage);
        SCBlock* b = h.Graph(1, {})[0];
        EmitThenCut(h, b);
        const std::string before = DumpIR(h.cfg());
        SCExpanderEarly early(h.compiler());
        EXPECT_FALSE(early.Run()) << stage;
        EXPECT_EQ(DumpIR(h.cfg()), before) << stage;
    }
    IRTestHarness h;
    UseTestTarget(h);
    h.compiler().SetCurrentStage(kGeometryStage);
    SCBlock* b = h.Graph(1, {})[0];
    h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 4));
    SCExpanderEarly early(h.compiler());
    EXPECT_FALSE(early.Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  st0 = op297\n");
}

} // namespace
