// The end of the back end on its own: a straight-line pixel program of
// temporaries (literal moves, an add, a colour export) through register
// allocation and the assembler pass, listed by the project's disassembler.
// The register counts the stage information ends with cover exactly the
// registers the listing uses.
#include "ColourExport.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCInstExportBase.h"
#include "SCRegisterAllocator.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "core/CompilerBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sc {
namespace {

// Both tests build instructions on temporaries in one block, run the register allocator over the
// harness's graph and then the assembler, and compare the finished dwords. The allocator has to
// come first, because the assembler encodes the physical register numbers it hands out.
// SCAssembler::Run returns true when the stage fails, hence the EXPECT_FALSE around it, while a
// failed allocation arrives as a CompilerUnwind exception.
constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpAdd = 540;
constexpr uint32_t kOpEndProgram = 404;

TEST(AllocatedProgram, PixelProgramBecomesMachineCode) {
    IRTestHarness h(IRTestHarness::kChipFamily7);
    h.compiler().SetCurrentStage(1);
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
    h.compiler().SetShaderInfo(info);
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* values[4];
    // Even moves load 0 and odd ones 0x3f800000, the bits of 1.0f, so the listing reads 0, 1.0, 0,
    // 1.0 for v0 to v3.
    for (uint32_t i = 0; i < 4; ++i) {
        values[i] = h.Add(block, h.Def(kOpMove, OPERAND_VECTOR_TEMP, 4));
        values[i]->SetSrcImmed(0, (i & 1) != 0 ? 0x3f800000u : 0u);
    }
    SCInst* sum = h.Add(block, h.Def(kOpAdd, OPERAND_VECTOR_TEMP, 4));
    sum->SetSrcOperand(0, values[0]->GetDst(0));
    sum->SetSrcOperand(1, values[1]->GetDst(0));
    // values[0] is not exported, so its last use is the add and the sum can take over v0.
    // values[1] is read by the add and again by the export, so it has to keep v1 until the first
    // pack.
    AppendColourExportAndEnd(h, block, {sum, values[1], values[2], values[3]});

    try {
        SCRegisterAllocator(h.compiler(), &h.cfg()).Run();
    } catch (const CompilerUnwind&) {
        // FAIL returns from the test, so the assembler never runs on a graph whose allocation
        // stopped midway.
        FAIL() << "allocation ended with " << h.compiler().ErrorCode();
    }
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    EXPECT_FALSE(assembler->Run());
    EXPECT_EQ(ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4),
              "v_mov_b32 v0, 0 | v_mov_b32 v1, 1.0 | v_mov_b32 v2, 0 | v_mov_b32 v3, 1.0 | v_add_f32 v0, v0, v1 | "
              "v_cvt_pkrtz_f16_f32 v0, v0, v1 | v_cvt_pkrtz_f16_f32 v1, v2, v3 | "
              "exp mrt0, v0, v0, v1, v1 done compr vm | s_endpgm");
    // v0-v3, no scalar register.
    EXPECT_EQ(info->numVgprs, 4u);
    EXPECT_EQ(info->numSgprs, 0u);
    h.compiler().SetShaderInfo(nullptr);
}

// The float-mode writes: the selector in the 16-bit field, the value from
// the literal word right after it or from a scalar register (s0 here).
TEST(AllocatedProgram, ModeWritesBecomeRegisterWrites) {
    struct Case {
        uint32_t chip;
        std::vector<const char*> words; // in order, other words between them
    };
    // The generations differ in the opcode, bits 23 to 27: the literal form is 20 in ba003801 and
    // 21 in ba803801, the register form 18 in b9003801 and 19 in b9803801. The low 16 bits carry
    // the selector unchanged.
    const Case cases[] = {
        {IRTestHarness::kChipFamily7, {"ba003801 000001c3", "ba0005c1 00000001", "b9003801"}},
        {IRTestHarness::kChipFamily1, {"ba803801 000001c3", "ba8005c1 00000001", "b9803801"}},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        h.compiler().SetCurrentStage(1);
        SCStageDescriptor descriptor{};
        SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
        h.compiler().SetShaderInfo(info);
        SCBlock* block = h.Graph(1, {})[0];
        const auto setFromImmediate = [&](uint32_t selector, uint32_t value) {
            SCInst* set = h.Add(block, SCInst::Create(h.compiler(), 482));
            set->SetDst(0, OPERAND_HW_REG, 1, 4);
            set->SetSrcImmed16(0, static_cast<uint16_t>(selector));
            set->SetSrcImmed(1, value);
        };
        setFromImmediate(0x3801, 0x1c3);
        setFromImmediate(0x5c1, 1);
        // The value goes through a temporary so that the write has to read a register the
        // allocator picked. It is the only scalar temporary in the program, which is why the
        // expected word can name s0.
        SCInst* move = h.Add(block, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        move->SetSrcImmed(0, 0x1c0);
        SCInst* set = h.Add(block, SCInst::Create(h.compiler(), 481));
        set->SetDst(0, OPERAND_HW_REG, 1, 4);
        set->SetSrcImmed16(0, 0x3801);
        set->SetSrcOperand(1, move->GetDst(0));
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
        auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        try {
            SCRegisterAllocator(h.compiler(), &h.cfg()).Run();
            EXPECT_FALSE(assembler->Run()) << c.chip;
        } catch (const CompilerUnwind&) {
            FAIL() << "the compile ended with " << h.compiler().ErrorCode() << " on " << c.chip;
        }
        std::string words;
        for (uint32_t i = 0; i < assembler->ProgramDwords(); ++i) {
            // Eight hex digits, a space and the terminator take 10 of the 12 bytes. The fixed
            // width and single space let one search string span two adjacent words, which proves
            // that a literal directly follows its instruction.
            char word[12];
            std::snprintf(word, sizeof word, "%08x ", assembler->Program()[i]);
            words += word;
        }
        size_t at = 0;
        for (const char* expected : c.words) {
            // Searching on from the previous match enforces the order. The match itself is not
            // skipped, which works because consecutive patterns differ.
            at = words.find(expected, at);
            ASSERT_NE(at, std::string::npos) << c.chip << ": " << expected << " in " << words;
        }
        h.compiler().SetShaderInfo(nullptr);
    }
}

} // namespace
} // namespace sc
