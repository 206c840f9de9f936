// Inputs preloaded in vector registers move down into the gaps left below
// them, from the first register packing may move, never onto a register an
// instruction writes; each moved input's record names its new register.
#include "IRTestHarness.h"
#include "SCShaderInfoVS.h"
#include "SCStageDescriptor.h"
#include "SCTargetInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kFetchInput = 297;
constexpr uint32_t kOtherInstruction = 824;

// An input occupies the vector registers from reg to reg + registers - 1.
struct Input {
    int32_t reg;
    int registers;
    bool recorded; // the stage's input table names it
};

struct Case {
    const char* what;
    uint32_t stage; // the stage the target answers for: v4 movable for 0 and 5, v8 for the others
    std::vector<Input> inputs;
    std::vector<int32_t> written; // registers another instruction writes
    // Sets the vertex stage's vsFlag, under which inputs are expected to start at multiples of
    // four.
    bool quads;
    // Expected first registers, in the order of `inputs` and not of register number: with {8, 4}
    // the second input ends up below the first.
    std::vector<int32_t> after;
    bool moved;
    uint32_t chip = IRTestHarness::kChipFamily4;
    std::vector<int32_t> removed = {}; // first registers of four-register inputs only their records name
};

TEST(InputRegisterPacking, InputsCloseTheGapsBelowThem) {
    // Expected positions follow from a running next free register. With v5 written, a
    // four-register input cannot start at v4 or v5, so it takes v6 to v9 and the next one v10 to
    // v13. With a removed input's record on v4 to v7, the inputs at v12 and v16 go to v8 and v12.
    // With multiples of four, a two-register input on v4 and v5 leaves v6 and v7 empty and the
    // next starts at v8, where it would otherwise fit at v6.
    const Case cases[] = {
        {"v8 and v12 move to v4 and v8", 0, {{8, 4, true}, {12, 4, true}}, {}, false, {4, 8}, true},
        {"a written register in between: the next starts after it",
         0,
         {{8, 4, true}, {12, 4, true}},
         {5},
         false,
         {6, 10},
         true},
        {"no record: the input keeps its register, the next fills below it",
         0,
         {{8, 4, false}, {16, 4, true}},
         {},
         false,
         {8, 4},
         true},
        {"already packed: no change", 0, {{0, 1, true}, {3, 1, true}, {4, 4, true}}, {}, false, {0, 3, 4}, false},
        {"below the first movable register nothing moves", 2, {{1, 1, true}, {6, 1, true}}, {}, false, {1, 6}, false},
        {"a geometry stage packs from v8", 2, {{12, 2, true}}, {}, false, {8}, true},
        {"a geometry half of a merged program keeps its registers: the first are the other half's",
         2,
         {{12, 2, true}},
         {},
         false,
         {12},
         false,
         IRTestHarness::kChipFamily7},
        {"a removed input's record keeps its registers: the next input moves past them",
         0,
         {{12, 4, true}, {16, 4, true}},
         {},
         false,
         {8, 12},
         true,
         IRTestHarness::kChipFamily4,
         {4}},
        {"records of removed inputs fill the gap: nothing moves",
         0,
         {{12, 4, true}},
         {},
         false,
         {12},
         false,
         IRTestHarness::kChipFamily4,
         {4, 8}},
        {"vertex inputs on multiples of four", 0, {{8, 2, true}, {12, 4, true}}, {}, true, {4, 8}, true},
        {"multiples of four: after two registers the next starts at a multiple",
         0,
         {{4, 2, true}, {12, 4, true}},
         {},
         true,
         {4, 8},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh harness and fresh records for each case keep registers and input records from
        // carrying over into the next.
        IRTestHarness h(c.chip);
        ShaderOutput records[15] = {};
        h.compiler().SetCurrentStage(c.stage);
        for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, &records[e]);
        // The target is told the stage separately from the compiler; it is what answers with the
        // first movable register, so both must name the same stage.
        ir::Target(h.compiler()).SetEntryStage({c.stage, 4, false, 0});
        SCStageDescriptor descriptor;
        descriptor.hwStageWord = c.stage == 2 ? 3 : 4;
        SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
        ASSERT_NE(info, nullptr);
        // The cast holds only while the cases that set quads use stage 0, whose information record
        // is the vertex one.
        if (c.quads) static_cast<SCShaderInfoVS*>(info)->vsFlag = 1;
        std::vector<SCBlock*> blocks = h.Graph(2, {{0, 1}});
        std::vector<SCInst*> defs;
        for (const Input& in : c.inputs) {
            // The size is in bytes, four to a register.
            SCInst* def = h.Add(blocks[0], h.Def(kFetchInput, OPERAND_VECTOR_REG, 4 * in.registers));
            def->GetDst(0)->number = in.reg;
            defs.push_back(def);
            if (in.recorded) {
                SCShaderIoRecord& record = info->inputs[info->inputCount++];
                record.inputSlot = static_cast<uint32_t>(in.reg);
                // The definition is already in defs, so this is its index plus one; the checks at
                // the end use it to find the record after inputSlot has changed.
                record.usageIndex = static_cast<uint32_t>(defs.size());
                // Holds the register count less one: 3 stands for four registers.
                record.componentCount = static_cast<uint32_t>(in.registers - 1);
                record.valid = 1;
            }
        }
        // Inputs optimisation removed keep their records.
        for (int32_t r : c.removed) {
            // No definition goes with this record and no usageIndex is set, so only inputSlot and
            // componentCount tell the pass that the four registers are taken.
            SCShaderIoRecord& record = info->inputs[info->inputCount++];
            record.inputSlot = static_cast<uint32_t>(r);
            record.componentCount = 3;
            record.valid = 1;
        }
        // These writes sit in the second block, away from the inputs, so the pass has to look
        // beyond the entry block to find them.
        for (int32_t r : c.written)
            h.Add(blocks[1], h.Def(kOtherInstruction, OPERAND_VECTOR_REG, 4))->GetDst(0)->number = r;
        EXPECT_EQ(h.cfg().PackInputVectorRegisters(), c.moved);
        for (size_t i = 0; i < defs.size(); ++i) {
            EXPECT_EQ(defs[i]->GetDst(0)->number, c.after[i]) << "input " << i;
            // An input without a record matches nothing here, so only its operand's register is
            // checked.
            for (uint32_t k = 0; k < info->inputCount; ++k)
                if (info->inputs[k].usageIndex == i + 1)
                    EXPECT_EQ(info->inputs[k].inputSlot, static_cast<uint32_t>(c.after[i])) << "record " << i;
        }
    }
}

} // namespace
