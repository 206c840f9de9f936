// Scalar loads through the whole assembler: the wait-counter walk puts the
// wait in front of the first read, the encoders write both, and the project's
// disassembler lists them on each generation.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "TestOperands.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCInstScalarMem.h"
#include "core/CompilerBase.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kOpLoad = 426;
constexpr uint32_t kOpBufferLoad = 371;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpEndProgram = 404;

// After the access: a move reading s4, the end of the program; the listing,
// "failed" when the assembler could not encode it, or the compile's error.
std::string ReadS4AndEnd(IRTestHarness& h, SCBlock* block, int backend) {
    SCInst* move = SCInst::Create(h.compiler(), kOpScalarMove);
    move->SetDst(0, OPERAND_SCALAR_REG, 20, 4);
    move->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 4, 4));
    h.Add(block, move);
    SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
    end->SetSrcImmed(0, 0);
    h.Add(block, end);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    try {
        if (assembler->Run()) return "failed";
    } catch (const CompilerUnwind&) {
        return "error " + std::to_string(h.compiler().ErrorCode());
    }
    return ListWords(assembler->Program(), assembler->ProgramDwords(), backend);
}

// A load of `bytes` into s4 from the base s8 at the offset, a move reading
// s4, the end of the program.
std::string LoadProgram(uint32_t chip, int backend, uint32_t opcode, uint16_t bytes,
                        SCOperand* (*offset)(IRTestHarness&)) {
    IRTestHarness h(chip);
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* load = SCInstScalarMemLoad::Create(ir::InstArena(h.compiler()), h.compiler(), opcode,
                                               static_cast<int32_t>(ir::NextInstId(h.compiler())));
    load->SetDst(0, OPERAND_SCALAR_REG, 4, bytes);
    load->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, opcode == kOpLoad ? 8 : 16));
    load->SetSrcSlotSize(0, opcode == kOpLoad ? 8 : 16);
    load->SetSrcOperand(1, offset(h));
    load->SetSrcSlotSize(1, 4);
    h.Add(block, load);
    return ReadS4AndEnd(h, block, backend);
}

SCOperand* Offset16(IRTestHarness& h) {
    SCOperand* op = Reg(h, OPERAND_IMMEDIATE, 0, 4);
    op->payload = 16;
    return op;
}
SCOperand* OffsetRegister(IRTestHarness& h) { return Reg(h, OPERAND_SCALAR_REG, 3, 4); }

TEST(ScalarMemory, LoadIsWaitedForBeforeItsResultIsRead) {
    struct {
        uint32_t chip;
        int backend;
        const char* listing;
    } const cases[] = {
        // The oldest generation's field holds the offset in dwords.
        {IRTestHarness::kChipFamily1, ZR4_YB,
         "s_load_dword s4, s[8:9], 0x04 | s_waitcnt lgkmcnt(0) | s_mov_b32 s20, s4 | s_endpgm"},
        {IRTestHarness::kChipFamily4, ZR4_YD,
         "s_load_dword s4, s[8:9], 0x10 | s_waitcnt lgkmcnt(0) | s_mov_b32 s20, s4 | s_endpgm"},
        {IRTestHarness::kChipFamily7, ZR4_ARDO4,
         "s_load_dword s4, s[8:9], 0x10 | s_waitcnt lgkmcnt(0) | s_mov_b32 s20, s4 | s_endpgm"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadProgram(c.chip, c.backend, kOpLoad, 4, Offset16), c.listing) << c.chip;
}

TEST(ScalarMemory, OffsetFormsAndWidths) {
    EXPECT_EQ(LoadProgram(IRTestHarness::kChipFamily7, ZR4_ARDO4, kOpBufferLoad, 8, OffsetRegister),
              "s_buffer_load_dwordx2 s[4:5], s[8:11], s3 | s_waitcnt lgkmcnt(0) | s_mov_b32 s20, s4 | s_endpgm");
    // No buffer load of three dwords exists.
    EXPECT_EQ(LoadProgram(IRTestHarness::kChipFamily7, ZR4_ARDO4, kOpBufferLoad, 12, OffsetRegister), "failed");
}

// An atomic that returns the old value writes it over its data registers:
// the result must name them, or the program would read a register the
// atomic never wrote.
TEST(ScalarMemory, ReturningAtomicReturnsIntoItsData) {
    struct {
        const char* what;
        int32_t result; // -1 no result
        const char* listing;
    } const cases[] = {
        // The old value arrives later: its reader waits for it.
        {"returns into its data", 4,
         "s_buffer_atomic_add s4, s[8:11], 0x10 glc | s_waitcnt lgkmcnt(0) | s_mov_b32 s20, s4 | s_endpgm"},
        {"returns nothing", -1, "s_buffer_atomic_add s4, s[8:11], 0x10 | s_mov_b32 s20, s4 | s_endpgm"},
        {"result elsewhere", 6, "failed"},
    };
    for (const auto& c : cases) {
        IRTestHarness h(IRTestHarness::kChipFamily7);
        SCBlock* block = h.Graph(1, {})[0];
        auto* atomic = static_cast<SCInstScalarMemAtomic*>(SCInstScalarMemAtomic::Create(
            ir::InstArena(h.compiler()), h.compiler(), 369, static_cast<int32_t>(ir::NextInstId(h.compiler()))));
        atomic->atomicOp = 3;
        if (c.result >= 0) atomic->SetDst(0, OPERAND_SCALAR_REG, c.result, 4);
        // A buffer atomic: the resource quad s[8:11].
        atomic->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        atomic->SetSrcSlotSize(0, 16);
        atomic->SetSrcOperand(1, Offset16(h));
        atomic->SetSrcSlotSize(1, 4);
        atomic->SetSrcOperand(3, Reg(h, OPERAND_SCALAR_REG, 4, 4));
        atomic->SetSrcSlotSize(3, 4);
        h.Add(block, atomic);
        const std::string listing = ReadS4AndEnd(h, block, ZR4_ARDO4);
        EXPECT_EQ(listing, c.listing) << c.what;
    }
}

} // namespace
} // namespace sc
