/*
 * Builds a small exit block for each table row, runs CollectExportAllocations over it once, then
 * checks the two allocation instructions through the graph's accessors, the block's instruction
 * order and each export's operands. The exports must exist before the pass runs, since it is the
 * pass that links them to an allocation.
 */
#include "InterfaceHarness.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kTypeEP = 6;
constexpr uint32_t kTypeES = 7;
constexpr uint32_t kTypeEC = 10;
constexpr uint32_t kTypeGeneric = 41;

// Every export reads one of the two allocations at the start of the exit
// block: position-like exports the position allocation, the others the
// parameter allocation; each counts its readers less one.
TEST(ExportAllocation, ExportsReadTheirAllocationWhichCountsThem) {
    struct Case {
        const char* name;
        uint32_t stage;
        std::vector<uint32_t> exportTypes;
        // Depends on the stage: the pixel row expects IrAllocColor, the vertex and domain rows
        // IrAllocInterp.
        int32_t parameterOpcode;
        // Readers less one, held at zero: two generics give 1, while one reader and none both give
        // 0, so a zero does not show that an allocation is unread.
        uint32_t positionCount;
        uint32_t parameterCount;
    };
    const Case cases[] = {
        {"vertex: position and two parameters", 0, {kTypeEP, kTypeGeneric, kTypeGeneric}, IrAllocInterp, 0, 1},
        {"vertex: position and point size", 0, {kTypeEP, kTypeES}, IrAllocInterp, 1, 0},
        {"vertex without exports", 0, {}, IrAllocInterp, 0, 0},
        {"domain: one parameter", 5, {kTypeGeneric}, IrAllocInterp, 0, 0},
        {"pixel: two colours", 1, {kTypeEC, kTypeEC}, IrAllocColor, 0, 1},
    };
    for (const Case& c : cases) {
        StageInterface s(11, c.stage);
        std::vector<IRInst*> exports;
        uint32_t location = 0;
        for (uint32_t type : c.exportTypes)
            exports.push_back(s.Export(type, location++, {Word(1, 6, location), 0, 0, 0}, IRInst::kWriteAll));
        ASSERT_EQ(s.Run([&] { s.cfg()->CollectExportAllocations(); }), 0) << c.name;
        IRInst* position = s.cfg()->PositionAllocation();
        IRInst* parameter = s.cfg()->ParameterAllocation();
        // Both allocations are expected even in the row without exports; asserting here keeps the
        // dereferences below from running on null.
        ASSERT_TRUE(position && parameter) << c.name;
        EXPECT_EQ(s.cfg()->ExitBlock()->FirstInstruction(), position) << c.name;
        EXPECT_EQ(position->next, parameter) << c.name;
        EXPECT_EQ(position->Opcode(), IrAllocPos);
        EXPECT_EQ(parameter->Opcode(), c.parameterOpcode) << c.name;
        EXPECT_EQ(position->AllocationCount(), c.positionCount) << c.name;
        EXPECT_EQ(parameter->AllocationCount(), c.parameterCount) << c.name;
        for (size_t i = 0; i < exports.size(); ++i) {
            const bool positionLike = c.exportTypes[i] == kTypeEP || c.exportTypes[i] == kTypeES;
            // The allocation is the export's last operand, so its index is the operand count,
            // whatever number of sources precede it.
            EXPECT_EQ(exports[i]->GetOperandDef(exports[i]->OperandCount()), positionLike ? position : parameter)
                << c.name << " export " << i;
        }
        EXPECT_NE(s.cfg()->Flags() & CFG::kFlagExportsAllocated, 0u);
    }
}

} // namespace
