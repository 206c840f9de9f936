// The min/max denormal fix-up: a float minimum or maximum flushing its
// inputs (denormal code 1) whose result reaches a reader that takes it
// unflushed is followed by a multiplication by 1.0 of its size, which every
// former reader then reads; the newest family's own min/max are left.
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace MinMaxDenormals_test {
namespace {

// The opcodes that set up the cases: kOpMaxF32 and kOpMinF64 are the instructions under test,
// kOpAddF32, kOpExport and kOpExemptReader read their result, and kOpEndProgram closes the block.
constexpr uint32_t kOpMaxF32 = 778;
constexpr uint32_t kOpMinF64 = 785;
constexpr uint32_t kOpAddF32 = 540;
constexpr uint32_t kOpExport = 277;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpExemptReader = 613;

// A one-block program in a harness of its own. The constructor places the minimum or maximum
// first, each Reader call appends one instruction reading its result, and End must come last
// because Add appends to the block.
struct MinMaxProgram {
    // v2 = opcode(v0, v1) of `size` bytes and denormal code `mode`.
    explicit MinMaxProgram(uint32_t opcode, uint32_t mode = 1, int size = 4,
                           uint32_t chip = IRTestHarness::kChipFamily4)
        : h(chip) {
        block = h.Graph(1, {})[0];
        minMax = h.Add(block, SCInst::Create(h.compiler(), opcode));
        minMax->SetDst(0, OPERAND_VECTOR_REG, 2, size);
        minMax->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0, static_cast<uint16_t>(size)));
        // The second source is v4, so at 8 bytes the sources take v0-v1 and v4-v5 and the result
        // v2-v3, with no overlap.
        minMax->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, 4, static_cast<uint16_t>(size)));
        // The code is set through AsVectorAlu without a null test, so `opcode` has to be a vector
        // ALU opcode.
        minMax->AsVectorAlu()->denormMode = mode;
    }
    SCInst* Reader(uint32_t opcode, uint32_t mode = 0) {
        SCInst* r = h.Add(block, SCInst::Create(h.compiler(), opcode));
        // An export gets no destination; other readers write v8, clear of the registers the
        // minimum or maximum uses.
        if (opcode != kOpExport) r->SetDst(0, OPERAND_VECTOR_REG, 8, 4);
        // The reader shares the operand object the minimum or maximum defines, which lets the test
        // follow the rewiring by comparing pointers.
        r->SetSrcOperand(0, minMax->GetDst(0));
        // A reader that is no vector ALU instruction has no denormal code to set, so `mode` is
        // dropped for it.
        if (SCInstVectorAlu* alu = r->AsVectorAlu()) alu->denormMode = mode;
        return r;
    }
    void End() {
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    IRTestHarness h;
    SCBlock* block;
    SCInst* minMax;
};

// Each case gets a fresh program, so the temporary the pass creates is t0 in every expected text.
// The constants are 1.0 in the width of the operation: 0x3f800000 for 4 bytes, 0x3ff0000000000000
// for 8.
TEST(MinMaxDenormals, AResultReachingAnUnflushedReaderIsMultipliedByOne) {
    struct Case {
        const char* what;
        uint32_t opcode, mode;
        int size;
        uint32_t chip;
        std::vector<std::pair<uint32_t, uint32_t>> readers; // opcode, denormal code
        const char* multiply; // null: unchanged
    };
    const uint32_t older = IRTestHarness::kChipFamily4, newest = IRTestHarness::kChipFamily7;
    const Case cases[] = {
        {"an export takes it as it is", kOpMaxF32, 1, 4, older, {{kOpExport, 0}}, "op832 t0, #0x3f800000"},
        {"a double minimum: the 8-byte multiplication",
         kOpMinF64,
         1,
         8,
         older,
         {{kOpExport, 0}},
         "op833 t0, #0x3ff0000000000000"},
        {"an add flushing what it reads needs none", kOpMaxF32, 1, 4, older, {{kOpAddF32, 1}}, nullptr},
        {"an add keeping denormals (code 2) needs it",
         kOpMaxF32,
         1,
         4,
         older,
         {{kOpAddF32, 2}},
         "op832 t0, #0x3f800000"},
        {"an exempt reader alone needs none", kOpMaxF32, 1, 4, older, {{kOpExemptReader, 0}}, nullptr},
        {"one of two readers needing it: one multiplication",
         kOpMaxF32,
         1,
         4,
         older,
         {{kOpExemptReader, 0}, {kOpExport, 0}},
         "op832 t0, #0x3f800000"},
        {"a maximum keeping denormals (code 2) is left", kOpMaxF32, 2, 4, older, {{kOpExport, 0}}, nullptr},
        {"the newest family's maximum applies the float mode itself",
         kOpMaxF32,
         1,
         4,
         newest,
         {{kOpExport, 0}},
         nullptr},
    };
    for (const Case& c : cases) {
        MinMaxProgram p(c.opcode, c.mode, c.size, c.chip);
        std::vector<SCInst*> readers;
        for (const auto& [opcode, mode] : c.readers) readers.push_back(p.Reader(opcode, mode));
        p.End();
        // Taken after End, so the comparison for an unchanged case covers the whole block,
        // terminator included.
        const std::string before = DumpIR(p.h.cfg());
        // The return value has to tell whether the graph changed, in both directions.
        EXPECT_EQ(p.h.cfg().FixMinMaxDenormals(), c.multiply != nullptr) << c.what;
        if (c.multiply == nullptr) {
            EXPECT_EQ(DumpIR(p.h.cfg()), before) << c.what;
            continue;
        }
        // The multiplication follows the minimum or maximum, which now
        // writes a temporary; every former reader reads the product.
        const SCInst* multiply = p.minMax->NextInBlock();
        ASSERT_NE(multiply, nullptr);
        // The product takes over v2, the register the minimum or maximum wrote before, so the
        // value still arrives where it used to.
        EXPECT_EQ(DumpInst(*multiply), "v2 = " + std::string(c.multiply)) << c.what;
        EXPECT_EQ(p.minMax->GetDst(0)->kind, uint32_t{OPERAND_VECTOR_TEMP}) << c.what;
        // The first reader directly after the product shows that only one multiplication went in.
        // With an exempt reader and an export, the block becomes maximum, multiplication, exempt
        // reader, export, end.
        EXPECT_EQ(multiply->NextInBlock(), readers.front()) << c.what;
        // The exempt reader is moved to the product as well, although it alone would not have
        // called for one.
        for (const SCInst* reader : readers) EXPECT_EQ(reader->GetSrcOperand(0), multiply->GetDst(0)) << c.what;
    }
}

} // namespace
} // namespace MinMaxDenormals_test
} // namespace sc
