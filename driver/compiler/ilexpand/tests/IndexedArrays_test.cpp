// Indexed arrays on the direct path, compiled through the compile entry and
// run as a whole wave before register allocation: each lane's elements live
// in its own scratch memory, written and read at fixed indices, at indices
// a register gives and at an offset from one, whole or through a mask; on
// every family, with and without the scratch bounds checks.
#include "DirectRun.h"
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOptionScratchBoundsChecks = 194;

using Exports = std::vector<std::array<uint32_t, 4>>;
using LaneCheck = std::function<void(uint32_t family, bool checks, uint32_t lane, const Exports&)>;

std::string Where(uint32_t family, bool checks, uint32_t lane) {
    return "family " + std::to_string(family) + (checks ? " checked" : "") + " lane " + std::to_string(lane);
}

// The program run on every family's first chip, the bounds checks off
// (lanes `live`) and on (lanes `liveChecked`): each live lane's exports.
void ForEveryLive(const char* program, uint64_t live, uint64_t liveChecked, size_t exports, const LaneCheck& check) {
    for (uint32_t family = 1; family <= 7; ++family) {
        for (const bool checks : {false, true}) {
            LaneRun run;
            run.atStageStart = [checks](Compiler& compiler) {
                if (checks)
                    compiler.SetOption(kOptionScratchBoundsChecks);
                else
                    compiler.ClearOption(kOptionScratchBoundsChecks);
            };
            const uint64_t lanes = checks ? liveChecked : live;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(program, FirstChipOf(family), lanes, &run));
            for (uint32_t lane = 0; lane < SCWaveEvaluator::kLanes; ++lane) {
                if (((lanes >> lane) & 1u) == 0) continue;
                ASSERT_EQ(run.exports[lane].size(), exports) << Where(family, checks, lane);
                check(family, checks, lane, run.exports[lane]);
            }
        }
    }
}

// Lane l: i = l & 7, j = l & 3. x0[i] = l + (16, 32, 48, 64); x0[j + 4] =
// l in every component, which is x0[i] itself when l & 4; then x0[i].z = 0.
// Exports x0[i], x0[j + 4] and x1[1], which fixed indices filled.
const char* const kProgram = "il_ps_2_0\n"
                             "dcl_indexed_temp_array x0[8]\n"
                             "dcl_indexed_temp_array x1[2]\n"
                             "dcl_literal l0, 7, 3, 0, 0\n"
                             "dcl_literal l1, 16, 32, 48, 64\n"
                             "lane_id r1\n"
                             "iand r2, r1.x, l0.x\n"
                             "iand r3, r1.x, l0.y\n"
                             "mov x1[0], l1\n"
                             "mov x1[1], l1.wzyx\n"
                             "iadd r4, r1.x, l1\n"
                             "mov x0[r2.x], r4\n"
                             "mov x0[r3.x + 4], r1.x\n"
                             "mov x0[r2.x].__z_, l0.z\n"
                             "mov r5, x0[r2.x]\n"
                             "mov r6, x0[r3.x + 4]\n"
                             "mov r7, x1[1]\n"
                             "mov o0, r5\n"
                             "mov o1, r6\n"
                             "mov o2, r7\n"
                             "endmain\nend\n";

TEST(IndexedArrays, EachLaneReadsWhatItWroteToItsElements) {
    ForEveryLive(kProgram, ~0ull, 0xF00F0FF05A5AA5A5ull, 3,
                 [](uint32_t family, bool checks, uint32_t lane, const Exports& exports) {
                     const bool same = (lane & 4u) != 0;
                     const std::array<uint32_t, 4> first =
                         same ? std::array<uint32_t, 4>{lane, lane, 0, lane}
                              : std::array<uint32_t, 4>{lane + 16, lane + 32, 0, lane + 64};
                     const std::array<uint32_t, 4> second = same ? std::array<uint32_t, 4>{lane, lane, 0, lane}
                                                                 : std::array<uint32_t, 4>{lane, lane, lane, lane};
                     const std::array<uint32_t, 4> third{64, 48, 32, 16};
                     EXPECT_EQ(exports[0], first) << Where(family, checks, lane);
                     EXPECT_EQ(exports[1], second) << Where(family, checks, lane);
                     EXPECT_EQ(exports[2], third) << Where(family, checks, lane);
                 });
}

// Stores under control flow: odd lanes write x0[1] in the if, even ones in
// the else, after which every lane reads it; then a loop writes x0[k] = k
// for k = 3 down to 0 through an index register and the lane reads x0[l & 3].
TEST(IndexedArrays, StoresUnderControlFlowReachTheLoadsAfterIt) {
    const char* program = "il_ps_2_0\n"
                          "dcl_indexed_temp_array x0[4]\n"
                          "dcl_literal l0, 1, 3, 4, 100\n"
                          "dcl_literal l1, 0, 0xFFFFFFFF, 0, 0\n"
                          "lane_id r1\n"
                          "iand r2, r1.x, l0.x\n"
                          "mov x0[1], l0.w\n"
                          "if_logicalnz r2.x\n"
                          "iadd x0[1].x___, r1.x, l0.w\n"
                          "else\n"
                          "mov x0[1].x___, r1.x\n"
                          "endif\n"
                          "mov r3, x0[1]\n"
                          "mov r4.x___, l0.y\n"
                          "whileloop\n"
                          "ilt r5.x___, r4.x, l1.x\n"
                          "break_logicalnz r5.x\n"
                          "mov x0[r4.x], r4.x\n"
                          "iadd r4.x___, r4.x, l1.y\n"
                          "endloop\n"
                          "iand r6, r1.x, l0.y\n"
                          "mov r7, x0[r6.x]\n"
                          "mov o0, r3\n"
                          "mov o1, r7\n"
                          "endmain\nend\n";
    const uint64_t live = 0x0FF0F00F5AA5A55Aull;
    ForEveryLive(program, live, live, 2, [](uint32_t family, bool checks, uint32_t lane, const Exports& exports) {
        const uint32_t x = (lane & 1u) != 0 ? lane + 100 : lane;
        EXPECT_EQ(exports[0], (std::array<uint32_t, 4>{x, 100, 100, 100})) << Where(family, checks, lane);
        const uint32_t k = lane & 3u;
        EXPECT_EQ(exports[1], (std::array<uint32_t, 4>{k, k, k, k})) << Where(family, checks, lane);
    });
}

// Two arrays side by side, x0[2] and then x1[2] (7 and 8 in every
// component). Lane l writes 100 + l to x0[l & 3] and reads it back, then
// reads x0[3] and both of x1's elements. Under the bounds checks an index
// past x0's end (2 and 3) neither writes (x1 keeps 7 and 8) nor reads (0),
// and x0[3] reads 0; without them x0[2] and x0[3] are x1's elements. Only
// the bounds say so: each array's memory state is its own. The newest
// family reaches scratch through the flat scratch form, which the checks
// leave as it is (they guard the buffer form of the older families).
TEST(IndexedArrays, AnAccessPastItsArrayReadsZeroAndLeavesTheNextOne) {
    const char* program = "il_ps_2_0\n"
                          "dcl_indexed_temp_array x0[2]\n"
                          "dcl_indexed_temp_array x1[2]\n"
                          "dcl_literal l0, 3, 100, 7, 8\n"
                          "lane_id r1\n"
                          "iand r2, r1.x, l0.x\n"
                          "mov x1[0], l0.z\n"
                          "mov x1[1], l0.w\n"
                          "iadd r3, r1.x, l0.y\n"
                          "mov x0[r2.x], r3\n"
                          "mov r4, x0[r2.x]\n"
                          "mov r5, x0[3]\n"
                          "mov r6, x1[0]\n"
                          "mov r7, x1[1]\n"
                          "mov o0, r4\n"
                          "mov o1, r5\n"
                          "mov o2, r6\n"
                          "mov o3, r7\n"
                          "endmain\nend\n";
    const uint64_t live = 0xFFFF0000F0F0A5A5ull;
    ForEveryLive(program, live, live, 4, [](uint32_t family, bool checks, uint32_t lane, const Exports& exports) {
        const uint32_t index = lane & 3u, stored = lane + 100;
        const bool past = index >= 2;
        const bool bounded = checks && family != 7;
        auto all = [](uint32_t v) { return std::array<uint32_t, 4>{v, v, v, v}; };
        EXPECT_EQ(exports[0], all(past && bounded ? 0 : stored)) << Where(family, checks, lane);
        EXPECT_EQ(exports[1], all(bounded ? 0 : index == 3 ? stored : 8)) << Where(family, checks, lane);
        EXPECT_EQ(exports[2], all(index == 2 && !bounded ? stored : 7)) << Where(family, checks, lane);
        EXPECT_EQ(exports[3], all(index == 3 && !bounded ? stored : 8)) << Where(family, checks, lane);
    });
}

// Each array's accesses read and write its own memory state, numbered by
// its place among the declared arrays (x3 first, then x1): each store
// starts from the entry's state of its array, not from the other array's
// store before it, and each load reads the state its own array's store
// left.
TEST(IndexedArrays, EachArrayOrdersOnlyItsOwnAccesses) {
    const char* program = "il_ps_2_0\n"
                          "dcl_indexed_temp_array x3[1]\n"
                          "dcl_indexed_temp_array x1[1]\n"
                          "dcl_literal l0, 5, 6, 0, 0\n"
                          "mov x3[0].x___, l0.x\n"
                          "mov x1[0].x___, l0.y\n"
                          "mov r0.x___, x3[0].x\n"
                          "mov r1.x___, x1[0].x\n"
                          "mov o0, r0.x\n"
                          "mov o1, r1.x\n"
                          "endmain\nend\n";
    constexpr uint32_t kStateKind = 24, kOpEntryDefinition = 297;
    for (uint32_t family : {4u, 7u}) {
        std::vector<int32_t> stored, loaded;
        LaneRun run;
        run.prepare = [&](SCCFG& cfg, SCWaveEvaluator&) {
            for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
                for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                    if (!inst->IsMemory()) continue;
                    for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                        const SCOperand* state = inst->GetSrcOperand(k);
                        if (state == nullptr || state->kind != kStateKind) continue;
                        const SCInst* def = state->Definer();
                        ASSERT_NE(def, nullptr) << family;
                        if (inst->IsStore()) {
                            EXPECT_EQ(def->opcode, kOpEntryDefinition) << family << " store of " << state->number;
                            EXPECT_EQ(inst->GetDst(0)->number, state->number) << family;
                            stored.push_back(state->number);
                        } else {
                            EXPECT_TRUE(def->IsStore()) << family << " load of " << state->number;
                            loaded.push_back(state->number);
                        }
                    }
                }
        };
        ASSERT_NO_FATAL_FAILURE(RunOnWave(program, FirstChipOf(family), ~0ull, &run));
        EXPECT_EQ(stored, (std::vector<int32_t>{0, 1})) << family;
        EXPECT_EQ(loaded, (std::vector<int32_t>{0, 1})) << family;
        ASSERT_EQ(run.exports[0].size(), 2u) << family;
        EXPECT_EQ(run.exports[0][0][0], 5u) << family;
        EXPECT_EQ(run.exports[0][1][0], 6u) << family;
    }
}

// An array the program never declared has no place: reading or writing an
// element of it is a malformed program.
TEST(IndexedArrays, AnUndeclaredArrayIsMalformed) {
    const char* const bodies[] = {
        "dcl_indexed_temp_array x0[2]\nmov r0, x1[0]\nmov o0, r0\n",
        "dcl_indexed_temp_array x0[2]\nmov x1[1], r0\n",
    };
    for (const char* body : bodies) {
        DirectRun run(Assemble(Program("il_ps_2_0", body)));
        EXPECT_EQ(run.code(), 125) << body;
    }
}

// A fixed element's bytes are counted in 32 bits: the last element whose
// bytes fit compiles, the next is refused rather than read as element 0.
TEST(IndexedArrays, AFixedElementPastTheCountableBytesIsRefused) {
    for (const uint32_t element : {0x0FFFFFFFu, 0x10000000u}) {
        const std::string body =
            "dcl_indexed_temp_array x0[4]\nmov r0, x0[" + std::to_string(element) + "]\nmov o0, r0\n";
        DirectRun run(Assemble(Program("il_ps_2_0", body.c_str())));
        EXPECT_EQ(run.code(), element == 0x0FFFFFFFu ? 0 : 126) << element;
    }
}

} // namespace
} // namespace sc
