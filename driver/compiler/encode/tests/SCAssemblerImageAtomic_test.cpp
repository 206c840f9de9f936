// Image atomics encoded alone: the instruction each opcode and sub-operation
// picks per generation, checked against the generations' instruction words
// (address v4, data v0, resource s[4:11]), the returning form's glc, and the
// forms no encoding has (an atomic enabling no component among them).
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstImage.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace sc {
namespace {

constexpr uint32_t kKindUavMemory = 21;

struct Atomic {
    uint32_t opcode;
    uint32_t subOperation;
    bool returns;
    int32_t returnedRegister; // where the old value is written
    bool enabled = true; // false: no component enabled
};

// The machine words in hex, or "failed" when the stage would fail.
std::string Words(uint32_t chip, const Atomic& a) {
    IRTestHarness h(chip);
    SCBlock* block = h.Graph(1, {})[0];
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    auto* inst = static_cast<SCInstImage*>(SCInstImageAtomic::Create(arena, h.compiler(), a.opcode, id));
    const bool pair = a.opcode == 210 || a.opcode == 213;
    inst->atomicOp = a.subOperation;
    inst->channelEnable[0] = a.enabled ? 1 : 0;
    inst->channelEnable[1] = a.enabled && pair ? 1 : 0;
    if (a.returns) {
        inst->SetDst(0, OPERAND_VECTOR_REG, a.returnedRegister, 4);
        inst->SetDst(1, kKindUavMemory, 0, 4);
    } else {
        inst->SetDst(0, kKindUavMemory, 0, 4);
    }
    inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4, 4));
    inst->SetSrcImmed(1, 0);
    inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 0, pair ? 8 : 4));
    inst->SetSrcOperand(3, Reg(h, OPERAND_SCALAR_REG, 4, 32));
    h.Add(block, inst);

    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    assembler->PrepareBlocks();
    assembler->currentBlock = block;
    ArenaVector<uint32_t> code(&ir::PassArena(h.compiler()));
    assembler->emitter->AttachCode(&code);
    inst->Accept(*assembler);
    if (assembler->encodeFailed) return "failed";
    std::string out;
    char word[12];
    for (uint32_t i = 0; i < code.Size(); ++i) {
        std::snprintf(word, sizeof word, i ? " %08X" : "%08X", code.Data()[i]);
        out += word;
    }
    return out;
}

TEST(ImageAtomicEncoding, OperationsAreTheGenerationsInstructions) {
    constexpr uint32_t kOldest = IRTestHarness::kChipFamily1;
    constexpr uint32_t kMiddle = IRTestHarness::kChipFamily4;
    constexpr uint32_t kNewest = IRTestHarness::kChipFamily7;
    const struct {
        const char* what;
        uint32_t chip;
        Atomic atomic;
        const char* words;
    } cases[] = {
        {"add, oldest", kOldest, {216, 3, false, 0}, "F0440100 00010004"},
        {"add, newest", kNewest, {216, 3, false, 0}, "F0480100 00010004"},
        {"unsigned minimum", kMiddle, {216, 2, false, 0}, "F0540100 00010004"},
        {"signed minimum", kMiddle, {214, 2, false, 0}, "F0500100 00010004"},
        {"signed maximum, oldest", kOldest, {214, 1, false, 0}, "F0580100 00010004"},
        {"exchange", kNewest, {216, 8, false, 0}, "F0400100 00010004"},
        {"decrement", kOldest, {216, 4, false, 0}, "F0700100 00010004"},
        {"xor", kNewest, {216, 11, false, 0}, "F0680100 00010004"},
        {"compare-exchange of a pair", kNewest, {210, 0, false, 0}, "F0440300 00010004"},
        {"float compare-exchange, oldest", kOldest, {213, 0, false, 0}, "F0740300 00010004"},
        {"float maximum, oldest", kOldest, {211, 1, false, 0}, "F07C0100 00010004"},
        // The newer generations have no float image atomics.
        {"float maximum, newest", kNewest, {211, 1, false, 0}, "failed"},
        {"float compare-exchange, newest", kNewest, {213, 0, false, 0}, "failed"},
        {"reverse subtract, newest", kNewest, {216, 6, false, 0}, "failed"},
        {"reverse subtract, oldest", kOldest, {216, 6, false, 0}, "F04C0100 00010004"},
        // The old value comes back over the data.
        {"add returning the old value", kNewest, {216, 3, true, 0}, "F0482100 00010004"},
        {"old value elsewhere than the data", kNewest, {216, 3, true, 8}, "failed"},
        {"no component enabled", kNewest, {216, 3, false, 0, false}, "failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(Words(c.chip, c.atomic), c.words) << c.what;
}

} // namespace
} // namespace sc
