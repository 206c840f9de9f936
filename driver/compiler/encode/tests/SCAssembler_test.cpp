#include "CFRegion.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCOpcodes.h"
#include "SCShaderInfoPS.h"
#include "SCStageDescriptor.h"
#include "SharedHeaderLoops.h"
#include "TestOperands.h"
#include "core/CompilerBase.h"
#include "zr4/zr4_disasm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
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

// Records an earlier pass left in the instructions decide nothing: a program
// of two loops sharing a header assembles to the same words whatever they hold.
TEST(AssemblerLeftovers, EarlierPassRecordsDoNotChangeTheWords) {
    std::vector<uint32_t> words[2];
    for (int leftovers = 0; leftovers < 2; ++leftovers) {
        ProgramBench t;
        auto b = SharedHeaderLoops(t.h);
        for (SCBlock* block : b) t.Nops(block, 11);
        t.Sopp(b[4], 404);
        if (leftovers == 1)
            for (SCBlock* block : b)
                for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                    auto* record = ir::PassArena(t.h.compiler()).New<SCInstAssemblerPhaseData>();
                    record->longForm = record->alignEven = true;
                    inst->passData = record;
                }
        EXPECT_FALSE(t.Assemble());
        words[leftovers].assign(t.assembler->Program(), t.assembler->Program() + t.assembler->ProgramDwords());
    }
    EXPECT_EQ(words[1], words[0]);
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

// The block-address pseudo leaves its target's byte address in its pair:
// three instructions, never a jump, whatever the distance; what followed it
// in its block is encoded after them.
TEST_F(AssemblerTest, BlockAddressIsTheTargetsAddressInThePair) {
    for (const bool backward : {false, true}) {
        ProgramBench t;
        auto blocks = t.h.Graph(3, {{0, 1}, {1, 2}});
        t.Nops(blocks[0], 3);
        SCBlock* target = backward ? blocks[0] : blocks[2];
        SCInst* address = t.Branch(blocks[1], 302, target);
        t.Sopp(blocks[1], 457, 1);
        t.Sopp(blocks[2], 404);
        EXPECT_FALSE(t.Assemble());
        SCBlock* split = blocks[1]->NextBlock();
        ASSERT_NE(split, blocks[2]) << "the block was not split after the pseudo";
        EXPECT_EQ(address->NextInBlock(), nullptr);
        const std::vector<uint32_t> words = t.Words(blocks[1]);
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(ListWords(words.data(), 4, ZR4_ARDO4),
                  backward ? "s_getpc_b64 s[10:11] | s_sub_u32 s10, s10, 0x00000010 | s_subb_u32 s11, s11, 0"
                           : "s_getpc_b64 s[10:11] | s_add_u32 s10, s10, 0x00000010 | s_addc_u32 s11, s11, 0");
        const int64_t getAddress = 4 * static_cast<int64_t>(SCAssembler::Data(blocks[1])->startDword + 1);
        const int64_t literal = backward ? -static_cast<int64_t>(words[2]) : words[2];
        EXPECT_EQ(getAddress + literal, 4 * SCAssembler::Data(target)->startDword) << backward;
        EXPECT_EQ(t.Words(split), std::vector<uint32_t>{0xBF800001u});
    }
}

// A call of a block: the newest generation calls in one word while the
// distance fits, the older ones always jump through the pair with the swap.
TEST_F(AssemblerTest, CallOfABlockByGeneration) {
    struct Case {
        uint32_t chip;
        int backend;
        const char* listing;
    };
    for (const Case& c :
         {Case{IRTestHarness::kChipFamily7, ZR4_ARDO4, "s_call_b64 s[10:11], label_0002"},
          Case{
              IRTestHarness::kChipFamily4, ZR4_YD,
              "s_getpc_b64 s[10:11] | s_add_u32 s10, s10, 0x00000014 | s_addc_u32 s11, s11, 0 | s_swappc_b64 s[10:11], "
              "s[10:11]"}}) {
        ProgramBench t(c.chip);
        auto blocks = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        SCInst* call = SCInst::Create(t.h.compiler(), SCOpCallBlock);
        call->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
        call->SetSrcBlock(0, blocks[2]);
        t.h.Add(blocks[0], call);
        t.Sopp(blocks[1], 404);
        t.Sopp(blocks[2], 404);
        EXPECT_FALSE(t.Assemble());
        const std::vector<uint32_t> words = t.Words(blocks[0]);
        EXPECT_EQ(ListWords(words.data(), static_cast<uint32_t>(words.size()), c.backend), c.listing) << c.chip;
        // The return address the hardware leaves is that of the word after the call.
        EXPECT_EQ(SCAssembler::Data(blocks[1])->startDword, static_cast<int32_t>(words.size()));
    }
}

// A fork of the lanes in a pair: one word while in reach, the register form
// through VCC when its distance or option 113 asks for the long one.
TEST_F(AssemblerTest, ForkShortAndLong) {
    for (const bool option113 : {false, true}) {
        ProgramBench t;
        if (option113) t.h.compiler().SetOption(113);
        auto blocks = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        SCInst* fork = SCInst::Create(t.h.compiler(), 375);
        fork->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
        fork->SetSrcOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 4, 8));
        fork->SetSrcBlock(1, blocks[2]);
        t.h.Add(blocks[0], fork);
        t.Sopp(blocks[1], 404);
        t.Sopp(blocks[2], 404);
        EXPECT_FALSE(t.Assemble());
        const std::vector<uint32_t> words = t.Words(blocks[0]);
        EXPECT_EQ(ListWords(words.data(), static_cast<uint32_t>(words.size()), ZR4_ARDO4),
                  option113 ? "s_mov_b64 vcc, s[4:5] | s_nop 0x0000 | s_getpc_b64 s[10:11] | s_add_u32 s10, s10, "
                              "0x00000014 | s_addc_u32 s11, s11, 0 | s_cbranch_g_fork s[4:5], s[10:11]"
                            : "s_cbranch_i_fork s[4:5], label_0002");
    }
}

// Random layouts of blocks ending in every laid-out form, some far apart:
// each form's words, decoded, reach its target block's first word, whether
// relaxation left it long or made it short.
TEST(AssemblerBranchLayout, EveryFormReachesItsTargetInRandomLayouts) {
    constexpr uint32_t kForms[] = {364, 378, 302, SCOpCallBlock, 375};
    std::mt19937 random(20261220);
    uint32_t shortForms = 0, longForms = 0;
    for (int round = 0; round < 24; ++round) {
        const uint32_t chip = round % 2 == 0 ? IRTestHarness::kChipFamily7 : IRTestHarness::kChipFamily4;
        const int backend = round % 2 == 0 ? ZR4_ARDO4 : ZR4_YD;
        ProgramBench t(chip);
        const int n = 6;
        std::vector<std::pair<int, int>> edges;
        for (int b = 0; b + 1 < n; ++b) edges.push_back({b, b + 1});
        auto blocks = t.h.Graph(n, edges);
        std::vector<SCInst*> finals(n, nullptr);
        std::vector<int> targets(n, -1);
        for (int b = 0; b + 1 < n; ++b) {
            // Fills of up to 0x5000 words put some targets out of a short form's reach.
            t.Nops(blocks[b], random() % 3 == 0 ? 0x3000 + random() % 0x2000 : random() % 8);
            const uint32_t opcode = kForms[random() % std::size(kForms)];
            targets[b] = static_cast<int>(random() % n);
            SCInst* inst = SCInst::Create(t.h.compiler(), opcode);
            inst->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
            if (opcode == 375) {
                inst->SetSrcOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 4, 8));
                inst->SetSrcBlock(1, blocks[targets[b]]);
            } else {
                inst->SetSrcBlock(0, blocks[targets[b]]);
            }
            finals[b] = t.h.Add(blocks[b], inst);
            if (opcode != 302 && opcode != 364) SCBlock::AddSuccessor(blocks[b], blocks[targets[b]]);
        }
        t.Sopp(blocks[n - 1], 404);
        ASSERT_FALSE(t.Assemble()) << "round " << round;
        for (int b = 0; b + 1 < n; ++b) {
            const auto* data = SCAssembler::Data(blocks[b]);
            const std::vector<uint32_t> words = t.Words(blocks[b]);
            ASSERT_EQ(static_cast<int32_t>(words.size()), data->endDword - data->startDword);
            const int32_t target = SCAssembler::Data(blocks[targets[b]])->startDword;
            const uint32_t opcode = finals[b]->opcode;
            const uint32_t end = static_cast<uint32_t>(words.size());
            const std::string last = ListWords(&words[end - 1], 1, backend);
            const bool isLong = opcode == 302 || last.rfind("s_setpc_b64", 0) == 0 ||
                                last.rfind("s_swappc_b64", 0) == 0 || last.rfind("s_cbranch_g_fork", 0) == 0;
            const std::string where = "round " + std::to_string(round) + ", block " + std::to_string(b) + ", " +
                                      std::to_string(opcode) + ": " + last;
            if (!isLong) {
                ++shortForms;
                // The hardware adds the signed field to the address of the next word.
                const auto field = static_cast<int16_t>(words[end - 1] & 0xFFFFu);
                EXPECT_EQ(data->endDword + field, target) << where;
                continue;
            }
            ++longForms;
            // The long forms end with the get, the add or subtract with its
            // literal and the carry, and (but for a block address) the jump.
            const uint32_t get = end - (opcode == 302 ? 4 : 5);
            ASSERT_EQ(ListWords(&words[get], 1, backend), "s_getpc_b64 s[10:11]") << where;
            const bool subtracts = ListWords(&words[get + 1], 2, backend).rfind("s_sub_u32", 0) == 0;
            const int64_t literal = subtracts ? -static_cast<int64_t>(words[get + 2]) : words[get + 2];
            EXPECT_EQ(4 * static_cast<int64_t>(data->startDword + get + 1) + literal, 4 * static_cast<int64_t>(target))
                << where;
            if (opcode == 378) {
                // The inverted branch around the jump lands on the block's end.
                EXPECT_EQ(words[end - 7] & 0xFFFFu, 6u) << where;
                EXPECT_EQ(ListWords(&words[end - 7], 1, backend).rfind("s_cbranch_scc1", 0), 0u) << where;
            }
        }
    }
    EXPECT_GT(shortForms, 0u);
    EXPECT_GT(longForms, 0u);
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
