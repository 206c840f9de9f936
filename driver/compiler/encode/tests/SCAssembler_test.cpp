#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCShaderInfoPS.h"
#include "SCStageDescriptor.h"
#include "core/CompilerBase.h"
#include "zr4/zr4_disasm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sc {
namespace {

// The machine IR of a test program and the assembler run over it.
class ProgramBench {
public:
    explicit ProgramBench(uint32_t chip = IRTestHarness::kChipFamily7) : h(chip) {}

    SCInst* Sopp(SCBlock* block, uint32_t opcode, uint32_t imm = 0) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetSrcImmed(0, imm);
        return h.Add(block, inst);
    }
    void Nops(SCBlock* block, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) Sopp(block, 457);
    }
    // A branch to the target; the long form builds its address in s[10:11].
    SCInst* Branch(SCBlock* block, uint32_t opcode, SCBlock* target) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
        inst->SetSrcBlock(0, target);
        return h.Add(block, inst);
    }
    bool Assemble() {
        assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        return assembler->Run();
    }
    std::vector<uint32_t> Words(SCBlock* block) {
        const auto* data = SCAssembler::Data(block);
        return {data->code.begin(), data->code.end()};
    }
    // The project's disassembler's line of the instruction at word i.
    std::string Line(const std::vector<uint32_t>& words, size_t i) {
        const uint32_t w[2] = {words[i], i + 1 < words.size() ? words[i + 1] : 0};
        char* text = disasm_instruction(zr4_thread_context(), ZR4_ARDO4, w, 0, 0, ZR4_DISASM_NO_RAW_WORDS);
        std::string line = text ? text : "";
        std::free(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        // Columns are padded with spaces; one separates the fields here.
        std::string out;
        for (char c : line)
            if (c != ' ' || out.empty() || out.back() != ' ') out += c;
        return out;
    }

    IRTestHarness h;
    SCAssembler* assembler = nullptr;
};

class AssemblerTest : public ::testing::Test, public ProgramBench {};

TEST_F(AssemblerTest, StraightProgramIsTheBlocksWords) {
    auto blocks = h.Graph(2, {{0, 1}});
    Sopp(blocks[0], 457, 3);
    Sopp(blocks[1], 404);
    EXPECT_FALSE(Assemble());
    ASSERT_EQ(assembler->ProgramDwords(), 2u);
    EXPECT_EQ(assembler->Program()[0], 0xBF800003u);
    EXPECT_EQ(assembler->Program()[1], 0xBF810000u);
    const std::vector<uint32_t> program(assembler->Program(), assembler->Program() + 2);
    EXPECT_EQ(Line(program, 0), "s_nop 0x0003");
    EXPECT_EQ(Line(program, 1), "s_endpgm");
    // The no-op of four wait states steps the hazards four times.
    EXPECT_EQ(assembler->hazardSteps, 5u);
}

// A backward branch from the end of block 1 to block 0, which holds `fill`
// one-word instructions.
struct BranchCase {
    uint32_t opcode;
    uint32_t fill;
    bool longForm;
};

class BranchReach : public AssemblerTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(BranchReach, LastShortAndFirstLongDistance) {
    const BranchCase c = GetParam();
    auto blocks = h.Graph(3, {{0, 1}, {1, 0}, {1, 2}});
    Nops(blocks[0], c.fill);
    Branch(blocks[1], c.opcode, blocks[0]);
    Sopp(blocks[2], 404);
    EXPECT_FALSE(Assemble());
    const std::vector<uint32_t> words = Words(blocks[1]);
    const auto* data = SCAssembler::Data(blocks[1]);
    EXPECT_EQ(data->startDword, static_cast<int32_t>(c.fill));
    EXPECT_EQ(data->endDword - data->startDword, static_cast<int32_t>(words.size()));
    EXPECT_EQ(SCAssembler::Data(blocks[2])->startDword, data->endDword);
    const int32_t distance = -data->endDword;
    if (!c.longForm) {
        // The last distance a 16-bit field reaches.
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(distance, -0x8000);
        EXPECT_EQ(words[0] & 0xFFFFu, 0x8000u);
        EXPECT_EQ(Line(words, 0).rfind(c.opcode == 364 ? "s_branch" : "s_cbranch_scc0", 0), 0u) << Line(words, 0);
        return;
    }
    const bool conditional = c.opcode != 364;
    ASSERT_EQ(words.size(), conditional ? 7u : 5u);
    size_t at = 0;
    if (conditional) {
        EXPECT_EQ(Line(words, 0).rfind("s_cbranch_scc1", 0), 0u) << Line(words, 0);
        EXPECT_EQ(words[0] & 0xFFFFu, 6u);
        EXPECT_EQ(Line(words, 1), "s_nop 0x0000");
        at = 2;
    }
    EXPECT_EQ(Line(words, at), "s_getpc_b64 s[10:11]");
    EXPECT_EQ(Line(words, at + 1).rfind("s_sub_u32 s10, s10,", 0), 0u) << Line(words, at + 1);
    EXPECT_EQ(words[at + 2], static_cast<uint32_t>(-(distance + 4)) * 4u);
    EXPECT_EQ(Line(words, at + 3), "s_subb_u32 s11, s11, 0");
    EXPECT_EQ(Line(words, at + 4), "s_setpc_b64 s[10:11]");
    // The address the jump computes is block 0's: word after the get, minus the literal.
    const int64_t getAddress = 4 * static_cast<int64_t>(data->startDword + at + 1);
    EXPECT_EQ(getAddress - words[at + 2], 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, BranchReach,
                         ::testing::Values(BranchCase{364, 0x7FFF, false}, BranchCase{364, 0x8000, true},
                                           BranchCase{378, 0x7FFF, false}, BranchCase{378, 0x8000, true}));

TEST_F(AssemblerTest, ForwardBranchShrinksToOneWord) {
    auto blocks = h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
    Branch(blocks[0], 380, blocks[2]);
    Nops(blocks[1], 3);
    Sopp(blocks[2], 404);
    EXPECT_FALSE(Assemble());
    EXPECT_EQ(Words(blocks[0]), std::vector<uint32_t>{0xBF870003u});
    EXPECT_EQ(SCAssembler::Data(blocks[2])->startDword, 4);
}

TEST_F(AssemblerTest, LoopHeaderAlignment) {
    struct Case {
        uint32_t before; // words ahead of the header
        uint32_t body; // words of the header's first successor
        uint32_t nops;
    };
    for (const Case& c :
         {Case{3, 4, 5}, Case{8, 4, 0}, Case{9, 4, 7}, Case{11, 40, 0}, Case{13, 40, 3}, Case{12, 40, 0}}) {
        ProgramBench t;
        auto blocks = t.h.Graph(3, {{0, 1}, {1, 2}});
        t.Nops(blocks[0], c.before);
        t.Nops(blocks[1], 1);
        t.Nops(blocks[2], c.body);
        auto* loop = ir::InstArena(t.h.compiler()).New<WhileLoop>(blocks[1], blocks[2], blocks[1], 1);
        blocks[1]->region = loop;
        EXPECT_FALSE(t.Assemble());
        EXPECT_EQ(t.Words(blocks[0]).size(), c.before + c.nops) << c.before << " " << c.body;
        EXPECT_EQ(SCAssembler::Data(blocks[1])->startDword, static_cast<int32_t>(c.before + c.nops));
    }
}

TEST_F(AssemblerTest, LongRunsStartOnAnEvenDword) {
    // More than eight two-dword instructions from an odd dword get one no-op first.
    for (uint32_t run : {8u, 9u}) {
        ProgramBench t;
        auto blocks = t.h.Graph(1, {});
        t.Nops(blocks[0], 1);
        for (uint32_t i = 0; i < run; ++i) {
            SCInst* med3 = SCInst::Create(t.h.compiler(), 795);
            med3->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
            med3->SetSrcImmed(0, 1);
            med3->SetSrcImmed(1, 2);
            med3->SetSrcImmed(2, 3);
            t.h.Add(blocks[0], med3);
        }
        EXPECT_FALSE(t.Assemble());
        const std::vector<uint32_t> words = t.Words(blocks[0]);
        ASSERT_EQ(words.size(), 1 + 2 * run + (run > 8 ? 1 : 0));
        EXPECT_EQ(words[1] == 0xBF800000u, run > 8) << run;
        EXPECT_EQ(t.Line(words, run > 8 ? 2 : 1), "v_med3_f32 v1, 1, 2, 3") << run;
    }
}

TEST_F(AssemblerTest, BarriersUnderOption110) {
    auto blocks = h.Graph(2, {{0, 1}});
    Sopp(blocks[0], 344);
    Sopp(blocks[0], 344);
    Sopp(blocks[1], 344);
    Sopp(blocks[1], 404);
    h.compiler().SetOption(110);
    EXPECT_FALSE(Assemble());
    EXPECT_EQ(Words(blocks[0]), (std::vector<uint32_t>{0xBF8A0000u, 0xBF800000u, 0xBF8A0000u}));
    // The block after a barrier starts with the no-op too.
    EXPECT_EQ(Words(blocks[1]), (std::vector<uint32_t>{0xBF800000u, 0xBF8A0000u, 0xBF810000u}));
}

TEST_F(AssemblerTest, BarriersWithoutOptionNeedNoWait) {
    auto blocks = h.Graph(1, {});
    Sopp(blocks[0], 344);
    Sopp(blocks[0], 344);
    EXPECT_FALSE(Assemble());
    EXPECT_EQ(Words(blocks[0]), (std::vector<uint32_t>{0xBF8A0000u, 0xBF8A0000u}));
}

TEST(AssemblerErrors, OpcodeTheGenerationLacksEndsTheCompile) {
    IRTestHarness h(IRTestHarness::kChipFamily1);
    auto blocks = h.Graph(1, {});
    SCInst* swap = SCInst::Create(h.compiler(), 967);
    swap->SetDst(0, OPERAND_VECTOR_REG, 0, 4);
    swap->SetDst(1, OPERAND_VECTOR_REG, 1, 4);
    h.Add(blocks[0], swap);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    EXPECT_THROW(assembler->Run(), CompilerUnwind);
    EXPECT_EQ(h.compiler().ErrorCode(), SCAssembler::kErrorOpcodeUnavailable);
}

TEST_F(AssemblerTest, InstructionWithoutWordsFailsTheEncoding) {
    // A branch-class instruction whose immediate does not fit its field, and a
    // laid-out branch without a target, produce no code that could be claimed.
    auto blocks = h.Graph(1, {});
    Sopp(blocks[0], 457, 0x10000);
    EXPECT_TRUE(Assemble());
}

TEST_F(AssemblerTest, InstructionAfterTheFinalBranchFailsTheEncoding) {
    auto blocks = h.Graph(2, {{0, 1}});
    Branch(blocks[0], 364, blocks[1]);
    Sopp(blocks[0], 457);
    Sopp(blocks[1], 404);
    EXPECT_TRUE(Assemble());
}

TEST_F(AssemblerTest, BranchWithoutTargetFailsTheEncoding) {
    auto blocks = h.Graph(1, {});
    SCInst* branch = SCInst::Create(h.compiler(), 364);
    h.Add(blocks[0], branch);
    EXPECT_TRUE(Assemble());
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// A pixel stage whose waves without live lanes jump to the program's last word.
class SkipBranchTest : public ::testing::Test, public ProgramBench {
protected:
    SkipBranchTest() : info(h.compiler(), descriptor) {
        h.compiler().SetShaderInfo(&info);
        h.compiler().SetOption(52);
    }
    ~SkipBranchTest() override { h.compiler().SetShaderInfo(nullptr); }

    SCStageDescriptor descriptor{};
    // The pixel stage's own record: the assembler writes its export patch.
    SCShaderInfoPS info;
};

TEST_F(SkipBranchTest, BranchLandsOnTheLastWord) {
    auto blocks = h.Graph(2, {{0, 1}});
    Nops(blocks[0], 2);
    Sopp(blocks[1], 404);
    EXPECT_FALSE(Assemble());
    ASSERT_EQ(assembler->ProgramDwords(), 4u);
    EXPECT_EQ(assembler->Program()[0], 0xBF880002u);
    EXPECT_EQ(info.code, assembler->Program());
    EXPECT_EQ(info.codeBytes, 16u);
}

TEST_F(SkipBranchTest, LastReachableWord) {
    struct Case {
        uint32_t fill;
        bool reaches;
    };
    for (const Case& c : {Case{0x7FFE, true}, Case{0x7FFF, false}}) {
        ProgramBench b;
        SCStageDescriptor d{};
        SCShaderInfoPS ps(b.h.compiler(), d);
        b.h.compiler().SetShaderInfo(&ps);
        b.h.compiler().SetOption(52);
        auto blocks = b.h.Graph(1, {});
        b.Nops(blocks[0], c.fill);
        b.Sopp(blocks[0], 404);
        if (c.reaches) {
            EXPECT_FALSE(b.Assemble());
            EXPECT_EQ(b.assembler->Program()[0], 0xBF880000u | c.fill);
        } else {
            EXPECT_THROW(b.Assemble(), CompilerUnwind);
            EXPECT_EQ(b.h.compiler().ErrorCode(), SCAssembler::kErrorSkipOutOfRange);
        }
        b.h.compiler().SetShaderInfo(nullptr);
    }
}

} // namespace
} // namespace sc
