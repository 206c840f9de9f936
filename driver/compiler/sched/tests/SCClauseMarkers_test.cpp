// Clause markers after allocation, written as programs of notes (their
// kinds), vector-memory loads (L) and moves (M).
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCScheduler.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sc {
namespace {

// Builds a block from the tokens, runs the marker pass on it directly, without a dependence DAG,
// and prints the block back in the same notation. Destinations count up from v1 while moves read
// v200 and loads read scalar registers, so no instruction depends on another's result and only the
// marker rules decide the outcome. A token other than L or M must be a number, which becomes the
// note's kind. The flag picks between the two modes that the two tests cover.
std::string Tidied(const std::string& program, bool tightenRegions) {
    IRTestHarness h;
    SCBlock* block = h.Graph(1, {})[0];
    std::istringstream in(program);
    std::string token;
    int32_t vgpr = 1;
    while (in >> token) {
        SCInst* inst = nullptr;
        if (token == "L") {
            inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                          static_cast<int32_t>(ir::NextInstId(h.compiler())));
            inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
            inst->SetSrcSlotSize(0, 16);
        } else if (token == "M") {
            inst = SCInst::Create(h.compiler(), 824);
            inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 200));
        } else {
            auto* note = static_cast<SCInstInternalNote*>(SCInst::Create(h.compiler(), 308));
            note->noteKind = static_cast<uint32_t>(std::stoi(token));
            h.Add(block, note);
            continue;
        }
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr++, 4);
        h.Add(block, inst);
    }
    SCScheduler::TidyClauseMarkers(*block, tightenRegions);
    EXPECT_EQ(h.cfg().Verify(), "") << program;
    std::string out;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        // Text depends on the opcode alone: a note prints its kind, a move M, and whatever remains
        // L.
        const std::string text = inst->opcode == 308 ? std::to_string(static_cast<SCInstInternalNote*>(inst)->noteKind)
                                 : inst->opcode == 824 ? "M"
                                                       : "L";
        out += (out.empty() ? "" : " ") + text;
    }
    return out;
}

TEST(ClauseMarkers, AfterAllocation) {
    struct Case {
        const char* name;
        const char* program;
        const char* result;
    };
    // Markers close in on the loads: in "8 M L L M 9 M" the 8 moves down past the first M and the
    // 9 up past the last one inside. A move between two loads removes both markers instead. When 8
    // is opened twice, the first one goes and the second keeps its 9.
    const Case cases[] = {
        {"a run as marked", "8 L L 9 M", "8 L L 9 M"},
        {"the run broken", "8 L M L 9", "L M L"},
        {"other instructions inside", "8 M L L M 9 M", "M 8 L L 9 M M"},
        {"no access inside", "8 M 9", "M"},
        {"opened twice", "8 L 8 L 9", "L 8 L 9"},
        {"a close on its own", "9 L", "L"},
        {"never closed", "8 L L", "L L"},
        {"other notes stay", "2 8 L 9 3", "2 8 L 9 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tidied(c.program, false), c.result) << c.name;
}

TEST(ClauseMarkers, RegionsTightenedUnderOption120) {
    struct Case {
        const char* name;
        const char* program;
        const char* result;
    };
    // Here a move between loads does not break the region: "2 M L M L M 3 M" keeps its middle M
    // and sheds only the outer two. A region without loads keeps its pair, side by side after the
    // move, whereas a clause without loads loses its markers in the other mode.
    const Case cases[] = {
        {"clause markers go", "8 L L 9", "L L"},
        {"both edges", "2 M L M L M 3 M", "M 2 L M L 3 M M"},
        {"the other region kind", "4 M M L 5", "M M 4 L 5"},
        {"a region of nothing else", "2 M 3", "M 2 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tidied(c.program, true), c.result) << c.name;
}

} // namespace
} // namespace sc
