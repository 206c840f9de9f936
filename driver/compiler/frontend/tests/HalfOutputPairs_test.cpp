// Pairs of 16-bit outputs of a vertex or domain stage share one export.
#include "InterfaceHarness.h"

#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace sc;

namespace {

constexpr uint32_t kStageVertex = 0;
constexpr uint32_t kStageDomain = 5;
constexpr uint32_t kTypeParameter = 41;
constexpr int32_t kOpcodePerm = 855;
constexpr uint64_t kWriteXY = 0x44447777u;
constexpr uint64_t kWriteZ = 0x44774444u;

struct HalfOutputs {
    HalfOutputs(uint32_t chip, uint32_t stage, uint32_t role) : s(chip, stage) {
        params.hwStage = role;
        input.params = &params;
        s.h.compiler()->SetStageEntry(stage, &input);
    }
    // A half output at parameter `location` reading R `source`.
    IRInst* Output(uint32_t location, uint64_t mask, int32_t source, bool half = true) {
        IRInst* out = s.Export(kTypeParameter, location, {Word(0, 6, location), 0, 0, 0}, mask, source);
        if (half) out->SetInterpFlagsA(Durnok::kHalfOutputBit);
        return out;
    }
    int32_t Pack() {
        return s.Run([&] { s.hw()->PackHalfOutputPairs(s.h.compiler()); });
    }
    std::vector<IRInst*> Perms() {
        std::vector<IRInst*> out;
        Block* exit = s.cfg()->ExitBlock();
        for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == kOpcodePerm) out.push_back(inst);
        return out;
    }

    ShaderInput input{};
    CompileParams params{};
    StageInterface s;
};

// Half outputs pair in program order, an odd last one alone: the first of
// a pair reads the permuted low halves of both values (the selector takes
// the first's low half low and the second's high), writes what either
// wrote and names the second as its partner; the second goes.
TEST(HalfOutputPairs, HalfOutputsPairInProgramOrder) {
    HalfOutputs o(14, kStageVertex, 4);
    IRInst* a = o.Output(3, kWriteXY, 1);
    IRInst* b = o.Output(4, kWriteZ, 2);
    IRInst* c = o.Output(5, kWriteXY, 3);
    IRInst* plain = o.Output(6, kWriteXY, 4, false);
    o.s.cfg()->MarkInst(b);
    ASSERT_EQ(o.Pack(), 0);
    EXPECT_EQ(ExitClasses(o.s.cfg()), "Perm,Export,Export,Export");
    const std::vector<IRInst*> perms = o.Perms();
    ASSERT_EQ(perms.size(), 1u);
    IRInst* perm = perms[0];
    EXPECT_EQ(perm->GetOperand(1)->vreg->RegNum(), 1);
    EXPECT_EQ(perm->GetOperand(2)->vreg->RegNum(), 2);
    uint32_t selector = 0;
    EXPECT_TRUE(perm->ReadsConstant(3, IRInst::kWriteAll, &selector));
    EXPECT_EQ(selector, 0x01000504u);
    EXPECT_EQ(a->GetOperand(1)->vreg, perm->GetDstValue());
    EXPECT_EQ(WriteMaskLetters(a->GetOperand(0)->component), "wwwD");
    EXPECT_EQ(a->PartnerIndex(), 4u);
    EXPECT_FALSE(b->IsLinked());
    EXPECT_FALSE(o.s.cfg()->IsMarked(b));
    // The third is packed alone, which leaves it as it was.
    EXPECT_TRUE(c->IsLinked());
    EXPECT_EQ(c->GetOperand(1)->vreg->RegNum(), 3);
    EXPECT_NE(c->InterpFlagsA() & Durnok::kPackedBit, 0);
    EXPECT_EQ(plain->InterpFlagsA() & Durnok::kPackedBit, 0);
}

// With the record's list the pairs are what it names (byte 1 and bits 3-10
// of the word at byte 4, when bit 2 of byte 4 is set), half outputs or not;
// an entry naming an output the shader does not write is passed over.
TEST(HalfOutputPairs, TheRecordsListNamesThePairs) {
    HalfOutputs o(14, kStageDomain, 5);
    IRInst* a = o.Output(3, kWriteXY, 1, false);
    IRInst* b = o.Output(4, kWriteZ, 2, false);
    IRInst* c = o.Output(5, kWriteXY, 3);
    IRInst* d = o.Output(6, kWriteZ, 4);
    const uint8_t entries[3][8] = {
        {0, 6, 0, 0, static_cast<uint8_t>(0x04 | (4 << 3)), 0, 0, 0}, // 6 with 4
        {0, 3, 0, 0, static_cast<uint8_t>(0x04 | (9 << 3)), 0, 0, 0}, // 9 is not written
        {0, 5, 0, 0, static_cast<uint8_t>(0x00 | (3 << 3)), 0, 0, 0}, // no pair
    };
    o.params.outputPairCount = 3;
    o.params.outputPairs = entries;
    ASSERT_EQ(o.Pack(), 0);
    ASSERT_EQ(o.Perms().size(), 1u);
    EXPECT_EQ(d->GetOperand(1)->vreg, o.Perms()[0]->GetDstValue());
    EXPECT_EQ(d->PartnerIndex(), 4u);
    EXPECT_FALSE(b->IsLinked());
    EXPECT_TRUE(a->IsLinked());
    EXPECT_TRUE(c->IsLinked());
    EXPECT_EQ(c->GetOperand(1)->vreg->RegNum(), 3);
}

// Nothing is packed on the two oldest families, under option 175, for a
// vertex shader whose outputs go to the data share (role 0), nor for one
// whose outputs go through memory (role 2 or 7) on a family that cannot.
TEST(HalfOutputPairs, WhereOutputsAreNotPacked) {
    struct Case {
        const char* what;
        uint32_t chip, stage, role;
        bool option175;
    };
    const Case cases[] = {
        {"the oldest family", 11, kStageVertex, 4, false},
        {"the second family", 12, kStageVertex, 4, false},
        {"option 175", 14, kStageVertex, 4, true},
        {"to the data share", 14, kStageVertex, 0, false},
        {"through memory", 14, kStageVertex, 2, false},
        {"a domain stage through memory", 15, kStageDomain, 7, false},
    };
    for (const Case& c : cases) {
        HalfOutputs o(c.chip, c.stage, c.role);
        if (c.option175) o.s.h.compiler()->SetOption(175);
        o.Output(3, kWriteXY, 1);
        o.Output(4, kWriteZ, 2);
        ASSERT_EQ(o.Pack(), 0) << c.what;
        EXPECT_TRUE(o.Perms().empty()) << c.what;
        EXPECT_EQ(ExitClasses(o.s.cfg()), "Export,Export") << c.what;
    }
    // A rasterising vertex stage packs, and so does the newest family's
    // domain stage through memory, which can.
    for (const auto& [chip, stage, role] : {std::tuple{14u, kStageVertex, 4u}, std::tuple{16u, kStageDomain, 7u}}) {
        HalfOutputs packed(chip, stage, role);
        packed.Output(3, kWriteXY, 1);
        packed.Output(4, kWriteZ, 2);
        ASSERT_EQ(packed.Pack(), 0) << chip;
        EXPECT_EQ(packed.Perms().size(), 1u) << chip;
    }
}

} // namespace
