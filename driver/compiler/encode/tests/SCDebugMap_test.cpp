// The records of the outputs each instruction writes: the index limits of
// the readers' tables, copies to a replacement, and the assembler marking
// what it encoded.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCAssembler.h"
#include "support/SCDebugMap.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

TEST(DebugMap, IndicesPastTheTablesAreOutOfRange) {
    IRTestHarness h;
    Arena& arena = ir::PassArena(h.compiler());
    SCDebugMap* map = SCDebugMap::Create(arena);
    struct Case {
        int32_t kind, first, second;
        bool outOfRange;
    };
    const Case cases[] = {{0, 31, 0, false},  {0, 32, 0, true},   {0, 3, 40, false}, {1, 31, 31, false},
                          {1, 32, 0, true},   {2, 0, 32, true},   {3, 0, 31, false}, {3, 0, 32, true},
                          {4, 99, 99, false}, {-1, 40, 40, false}};
    ArenaVector<SCDebugMapEntry> got(&arena);
    int32_t id = 0;
    for (const Case& c : cases) {
        map->AddOutput(++id, c.kind, c.first, c.second, 0xF);
        ASSERT_EQ(map->GetEntries(id, got), 1u);
        EXPECT_EQ(got.At(0).outOfRange != 0, c.outOfRange) << c.kind << " " << c.first << " " << c.second;
        EXPECT_EQ(got.At(0).emitted, 0);
    }
}

TEST(DebugMap, RecordsKeepTheirOrderAndCopiesTheirOwnFlag) {
    IRTestHarness h;
    Arena& arena = ir::PassArena(h.compiler());
    SCDebugMap* map = SCDebugMap::Create(arena);
    ArenaVector<SCDebugMapEntry> got(&arena);
    got.PushBack(SCDebugMapEntry{});
    EXPECT_EQ(map->GetEntries(7, got), 0u);
    EXPECT_EQ(got.Size(), 0u) << "a vector for an id without records is left empty";
    map->AddOutput(7, 0, 1, 0, 0x1);
    map->AddOutput(7, 1, 2, 3, 0x6);
    map->MarkEmitted(7);
    // The replacement's copies keep the emitted flag; marking it leaves the
    // old id as it is.
    map->AddOutput(8, 2, 4, 5, 0x8);
    ASSERT_EQ(map->GetEntries(7, got), 2u);
    for (uint32_t i = 0; i < got.Size(); ++i) map->Add(9, got.At(i));
    map->MarkEmitted(8);
    ASSERT_EQ(map->GetEntries(9, got), 2u);
    EXPECT_EQ(got.At(0).kind, 0);
    EXPECT_EQ(got.At(1).kind, 1);
    EXPECT_EQ(got.At(1).mask, 0x6u);
    EXPECT_EQ(got.At(0).emitted, 1);
    map->MarkEmitted(42); // no records: nothing happens
    ASSERT_EQ(map->GetEntries(8, got), 1u);
    EXPECT_EQ(got.At(0).emitted, 1);
}

// A program of one move (returned) and the end of the program.
SCInst* MoveAndEnd(IRTestHarness& h) {
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* kept = SCInst::Create(h.compiler(), 824);
    kept->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
    kept->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 2, 4));
    h.Add(block, kept);
    SCInst* end = SCInst::Create(h.compiler(), 404);
    end->SetSrcImmed(0, 0);
    h.Add(block, end);
    return kept;
}

// The assembler marks every instruction it encodes; an instruction removed
// before encoding keeps its records unmarked.
TEST(DebugMap, TheAssemblerMarksWhatItEncodes) {
    IRTestHarness h;
    SCInst* kept = MoveAndEnd(h);
    SCDebugMap* map = SCDebugMap::Create(ir::PassArena(h.compiler()));
    map->AddOutput(kept->id, 0, 0, 0, 0xF);
    map->AddOutput(kept->id + 1000, 0, 1, 0, 0xF); // an instruction that is gone
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    assembler->debugMap = map;
    ASSERT_FALSE(assembler->Run());
    ArenaVector<SCDebugMapEntry> got(&ir::PassArena(h.compiler()));
    ASSERT_EQ(map->GetEntries(kept->id, got), 1u);
    EXPECT_EQ(got.At(0).emitted, 1);
    ASSERT_EQ(map->GetEntries(kept->id + 1000, got), 1u);
    EXPECT_EQ(got.At(0).emitted, 0);
}

// Each stage's shader information owns a map from its start; the
// assembler marks that one without being handed it.
TEST(DebugMap, TheShaderInformationsMapIsTheOneMarked) {
    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
    h.compiler().SetShaderInfo(info);
    ASSERT_NE(info->outputMap, nullptr);
    SCInst* kept = MoveAndEnd(h);
    info->outputMap->AddOutput(kept->id, 1, 2, 3, 0x3);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    EXPECT_FALSE(assembler->Run());
    ArenaVector<SCDebugMapEntry> got(&ir::PassArena(h.compiler()));
    EXPECT_EQ(info->outputMap->GetEntries(kept->id, got), 1u);
    EXPECT_EQ(got.Size() == 1 ? got.At(0).emitted : 0, 1);
    h.compiler().SetShaderInfo(nullptr);
}

} // namespace
} // namespace sc
