// Element offsets in the indexed arrays, computed on the direct path and
// run by the test-side evaluator.
#include "DirectRun.h"
#include "SCEvaluator.h"
#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/RegisterSetRecord.h"
#include "ilexpand/ExpansionInfo.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kTempRegister1 = (4u << 16) | 1u; // r1, no modifier
constexpr uint32_t kTempRegister2 = (4u << 16) | 2u; // r2

struct AddressBench {
    AddressBench() {
        std::string error;
        ILAssembler assembler;
        EXPECT_TRUE(assembler.Assemble("il_ps_2_0\nendmain\nend\n", tokens, error)) << error;
        run = std::make_unique<DirectRun>(tokens);
        records.Init(&run->compiler());
    }

    // Runs the expansion of an empty program again to stand where an
    // instruction would be expanded, then asks for the address; the value
    // of r1 and r2 given, the offset computed (-1 when the compile ended,
    // with its error in `code`).
    int64_t Offset(int32_t arrayId, bool subIndex, bool allowMissing, std::array<uint32_t, 4> r1,
                   std::array<uint32_t, 4> r2 = {}) {
        Compiler& compiler = run->compiler();
        VRegInfo* result = nullptr;
        SCBlock* block = nullptr;
        SCInst* before = nullptr;
        code = compiler.RunGuarded([&] {
            ILReader reader(&compiler, tokens.data(), static_cast<uint32_t>(tokens.size()));
            ExpansionInfo expansion(&reader, &compiler);
            expansion.Run();
            block = compiler.MachineCFG()->MainFuncEntry()->Successor(0);
            before = block->LastInst();
            result = expansion.ExpandIndexedElementAddress(&kTempRegister1, subIndex ? &kTempRegister2 : nullptr,
                                                           arrayId, records, allowMissing);
        });
        if (code != 0) return -1;
        SCEvaluator evaluator;
        CFG* cfg = compiler.GetFrontEndCFG();
        evaluator.SetVector(cfg->FindOrCreateVReg(0, 1, 0), r1);
        evaluator.SetVector(cfg->FindOrCreateVReg(0, 2, 0), r2);
        for (SCInst* inst = before ? before->NextInBlock() : block->FirstInst(); inst; inst = inst->NextInBlock()) {
            EXPECT_TRUE(evaluator.RunInst(*inst)) << evaluator.Error();
        }
        return evaluator.Vector(result)[0];
    }

    std::vector<uint32_t> tokens;
    std::unique_ptr<DirectRun> run;
    RegisterSetRecord records;
    int32_t code = 0;
};

TEST(ElementAddress, OffsetsInTheIndexedArrays) {
    AddressBench bench;
    bench.records.Add(3, 4, 1);
    bench.records.Add(7, 10, 2);
    // The first array starts at 0.
    EXPECT_EQ(bench.Offset(3, false, false, {2, 9, 0, 0}), 2);
    // Two registers per element: 5 x 2 + sub-index 1 + the 4 before.
    EXPECT_EQ(bench.Offset(7, false, false, {5, 1, 0, 0}), 15);
    EXPECT_EQ(bench.Offset(7, true, false, {5, 9, 0, 0}, {1, 0, 0, 0}), 15);
    // An array without a record: after all of them, or error 37.
    EXPECT_EQ(bench.Offset(9, false, true, {3, 0, 0, 0}), 3 + 14);
    EXPECT_EQ(bench.Offset(9, false, false, {3, 0, 0, 0}), -1);
    EXPECT_EQ(bench.code, 37);
    EXPECT_EQ(bench.run->compiler().ErrorValue(), 9);
}

} // namespace
