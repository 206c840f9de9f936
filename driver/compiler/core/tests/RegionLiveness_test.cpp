// The region liveness before SSA form, beside a dense fixed point over the
// same blocks in which a partial write's read of the value before it counts
// everywhere. The main program's sets hold that read only where some write
// of the value reaches, so wherever a write reaches (every join phi
// placement asks about) they equal the dense ones.
#include "StageRun.h"

#include "core/ssa/SSAValues.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sc {
namespace {

using ssa::DstValue;
using ssa::kTypeR;
using ssa::SrcValue;
using ssa::WrittenCount;

bool IsTemp(const VRegInfo* v) { return v != nullptr && v->TempNumber() >= 0 && v->RegType() == kTypeR; }

// Per block of the main region, by value id: reads before a write (plain
// and a partial write's), writes, and what the dense point and the reach
// of writes give.
struct Oracle {
    std::vector<SCBlock*> blocks;
    std::map<const SCBlock*, size_t> place;
    std::vector<std::vector<bool>> plainUse, keepUse, def, plainIn, fullIn, reachIn;
    // The temporaries' ids, and that of r5.
    std::vector<bool> temps;
    int64_t r5 = -1;

    Oracle(const FuncRegion& main, size_t values) {
        for (SCBlock* b = main.header; b != nullptr; b = b->NextBlock()) {
            place[b] = blocks.size();
            blocks.push_back(b);
            if (b == main.closing) break;
        }
        const size_t n = blocks.size();
        for (auto* sets : {&plainUse, &keepUse, &def, &plainIn, &fullIn, &reachIn})
            sets->assign(n, std::vector<bool>(values, false));
        temps.assign(values, false);
        for (size_t i = 0; i < n; ++i)
            for (SCInst* inst = blocks[i]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    const VRegInfo* v = SrcValue(inst, s);
                    if (!IsTemp(v)) continue;
                    temps[v->Id()] = true;
                    if (!def[i][v->Id()]) plainUse[i][v->Id()] = true;
                }
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                    const VRegInfo* v = DstValue(inst, d);
                    if (!IsTemp(v)) continue;
                    temps[v->Id()] = true;
                    if (v->RegNum() == 5) r5 = v->Id();
                    if (!def[i][v->Id()] && !plainUse[i][v->Id()] && WrittenCount(inst->GetDst(d)->number) < 4)
                        keepUse[i][v->Id()] = true;
                    def[i][v->Id()] = true;
                }
            }
        Backward(plainIn, false);
        Backward(fullIn, true);
        // Some write of the value lies on a way into the block.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 0; i < n; ++i)
                for (uint32_t s = 0; s < blocks[i]->SuccessorCount(); ++s) {
                    const auto to = place.find(blocks[i]->Successor(s));
                    if (to == place.end()) continue;
                    for (size_t v = 0; v < values; ++v)
                        if ((def[i][v] || reachIn[i][v]) && !reachIn[to->second][v])
                            changed = reachIn[to->second][v] = true;
                }
        }
    }

    // Every block in every sweep until none changes.
    void Backward(std::vector<std::vector<bool>>& in, bool withKeeps) {
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = blocks.size(); i-- > 0;)
                for (size_t v = 0; v < in[i].size(); ++v) {
                    bool out = false;
                    for (uint32_t s = 0; s < blocks[i]->SuccessorCount(); ++s) {
                        const SCBlock* succ = blocks[i]->Successor(s);
                        const auto to = place.find(succ);
                        // A way out of the region carries the live-in its
                        // block got when its own region was done.
                        const auto* known = to == place.end() ? Compiler::SSAData(succ) : nullptr;
                        out =
                            out || (to != place.end() ? in[to->second][v] : known != nullptr && known->liveIn.Test(v));
                    }
                    const bool live = plainUse[i][v] || (withKeeps && keepUse[i][v]) || (out && !def[i][v]);
                    if (live && !in[i][v]) changed = in[i][v] = true;
                }
        }
    }
};

// Live out of a block: live into one of the blocks after it (the liveness
// keeps no live-out sets, which no step reads).
bool LiveOut(const SCBlock* b, uint32_t v) {
    for (uint32_t s = 0; s < b->SuccessorCount(); ++s) {
        const auto* data = Compiler::SSAData(b->Successor(s));
        if (data != nullptr && data->liveIn.Test(v)) return true;
    }
    return false;
}

// Every block's lists strictly ascending: each membership test is a binary
// search, which a repeat or a step down leads astray.
void ExpectAscendingLists(const FuncRegion& region, const std::string& name) {
    for (const SCBlock* b = region.header; b != nullptr; b = b->NextBlock()) {
        const ssa::SCBlockSSAPhaseData& data = *Compiler::SSAData(b);
        for (const ssa::ValueIdList* list : {&data.defs, &data.liveIn})
            EXPECT_EQ(std::adjacent_find(list->begin(), list->end(), std::greater_equal<uint32_t>()), list->end())
                << name << ": block " << b->id;
        if (b == region.closing) break;
    }
}

FuncRegion* MainRegion(SCCFG& cfg) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->mainMarker) return f;
    return nullptr;
}

// Every temporary live into and out of every block of the oracle's region
// as it says: where a plain read needs it, or a partial write's read where
// some write reaches.
void ExpectOracleSets(const Oracle& oracle, size_t values, const std::string& name) {
    auto expectedIn = [&](size_t i, size_t v) {
        return oracle.plainIn[i][v] || (oracle.fullIn[i][v] && oracle.reachIn[i][v]);
    };
    for (size_t i = 0; i < oracle.blocks.size(); ++i) {
        const SCBlock* b = oracle.blocks[i];
        const ssa::SCBlockSSAPhaseData& data = *Compiler::SSAData(b);
        for (size_t v = 0; v < values; ++v) {
            if (!oracle.temps[v]) continue;
            bool expectedOut = false;
            for (uint32_t s = 0; s < b->SuccessorCount(); ++s) {
                const auto to = oracle.place.find(b->Successor(s));
                expectedOut = expectedOut || (to != oracle.place.end() && expectedIn(to->second, v));
            }
            EXPECT_EQ(data.liveIn.Test(v), expectedIn(i, v)) << name << ": value " << v << " into block " << i;
            EXPECT_EQ(LiveOut(b, v), expectedOut) << name << ": value " << v << " out of block " << i;
        }
    }
}

struct PartialCase {
    const char* name;
    const char* body;
    // Whether r5 is live into the main entry: under the dense point, and
    // in the region's sets.
    bool denseAtEntry;
    bool atEntry;
};

TEST(RegionLiveness, APartialWriteReadsOnlyWhereAWriteReaches) {
    const PartialCase cases[] = {
        {"a flag set in part in the second loop, nothing wrote it before",
         "dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nwhileloop\nbreak_logicalnz r1.x\niadd r1, r1, l0\nendloop\n"
         "whileloop\nbreak_logicalnz r1.y\nmov r5.x___, l0.y\niadd r1, r1, r5.x\nendloop\nmov r2, r1\n",
         true, false},
        {"kept in part round a loop: the header's phi keeps what the last round wrote",
         "dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nwhileloop\nmov r5.x___, r1.x\nbreak_logicalnz r1.y\n"
         "mov r5._y__, r1.z\niadd r1, r1, l0\nendloop\nmov r5.__zw, l0.w\nmov r2, r5\n",
         true, false},
        {"written in part in one arm, then again after the join",
         "dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nif_logicalnz r1.x\nmov r5.x___, l0.y\nendif\n"
         "mov r5._yzw, l0.z\nmov r2, r5\n",
         true, false},
        {"read before any write: live from the entry",
         "dcl_literal l0, 1, 2, 3, 4\niadd r2, r5, l0\nwhileloop\nbreak_logicalnz r2.x\nmov r5.x___, l0.y\n"
         "iadd r2, r2, r5\nendloop\n",
         true, true},
        {"written whole before the loop: no read reaches the entry",
         "dcl_literal l0, 1, 2, 3, 4\nmov r5, l0\nwhileloop\nbreak_logicalnz r5.y\nmov r5.x___, l0.y\n"
         "iadd r5._y__, r5, l0\nendloop\nmov r2, r5\n",
         false, false},
        // Every arm reads nine values in three instructions: the main
        // program's (value, block) read pairs outnumber the instructions
        // made (48 against 42), past the room its lists take ahead.
        {"more reads than instructions made, past the lists' room",
         "dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nmov r2, l0.y\nmov r3, l0.z\nmov r4, l0.w\nmov r5, l0\n"
         "mov r6, l0.y\nmov r7, l0.z\nmov r8, l0.w\nmov r9, l0\nmov r10, l0\nwhileloop\nbreak_logicalnz r1.x\n"
         "if_logicalnz r2.x\nmad r10, r1, r2, r3\nmad r11, r4, r5, r6\nmad r12, r7, r8, r9\nendif\n"
         "break_logicalnz r2.y\n"
         "if_logicalnz r2.x\nmad r10, r1, r2, r3\nmad r11, r4, r5, r6\nmad r12, r7, r8, r9\nendif\n"
         "break_logicalnz r3.y\n"
         "if_logicalnz r2.x\nmad r10, r1, r2, r3\nmad r11, r4, r5, r6\nmad r12, r7, r8, r9\nendif\n"
         "break_logicalnz r4.y\n"
         "if_logicalnz r2.x\nmad r10, r1, r2, r3\nmad r11, r4, r5, r6\nmad r12, r7, r8, r9\nendif\n"
         "mov r5.x___, r10.y\niadd r1, r1, l0\nendloop\nmov r2, r5\nmov r3, r12\n",
         false, false},
        {"live across an arm that writes only a value walked before it",
         "dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nmov r5, l0\nif_logicalnz r1.x\nmov r1, l0.y\nendif\n"
         "mov r2, r5\nmov r3, r1\n",
         false, false},
    };
    for (const PartialCase& c : cases) {
        StageRun run(PixelProgram(c.body));
        const int32_t code = run.Run([&](Compiler& compiler) {
            compiler.BuildSubroutineInterfaces();
            const FuncRegion* main = MainRegion(*compiler.MachineCFG());
            ASSERT_NE(main, nullptr);
            const size_t values = compiler.RegisterIdsIssued();
            const Oracle oracle(*main, values);
            ASSERT_GE(oracle.r5, 0) << c.name;
            ExpectOracleSets(oracle, values, c.name);
            ExpectAscendingLists(*main, c.name);
            EXPECT_EQ(oracle.fullIn[0][oracle.r5], c.denseAtEntry) << c.name;
            EXPECT_EQ(Compiler::SSAData(main->header)->liveIn.Test(oracle.r5), c.atEntry) << c.name;
        });
        EXPECT_EQ(code, 0) << c.name;
    }
}

// Calls kept as calls (internal option 63).
constexpr uint32_t kCallsKept = 63;

// A subroutine's entry holds what its caller wrote: there a partial write's
// read counts everywhere, so the sets equal the dense ones in every block
// and the value kept round the loop comes in as an input the entry defines.
TEST(RegionLiveness, ASubroutinesPartialWriteReadsWhatItsCallerWrote) {
    StageRun run("il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nmov r5, l0\n"
                 "call 1\nmov o0, r5\nendmain\nfunc 1\nwhileloop\nbreak_logicalnz r1.x\nmov r5.x___, l0.y\n"
                 "iadd r1, r1, l0\nendloop\nret\nendfunc\nend\n",
                 14, {kCallsKept});
    const int32_t code = run.Run([&](Compiler& compiler) {
        compiler.BuildSubroutineInterfaces();
        const FuncRegion* body = nullptr;
        for (FuncRegion* f = compiler.MachineCFG()->FirstFunction(); f != nullptr;
             f = compiler.MachineCFG()->NextFunction(f))
            if (!f->mainMarker) body = f;
        ASSERT_NE(body, nullptr);
        const size_t values = compiler.RegisterIdsIssued();
        const Oracle oracle(*body, values);
        ASSERT_GE(oracle.r5, 0);
        EXPECT_TRUE(oracle.def[0][oracle.r5]) << "r5 is no input of the subroutine";
        ExpectAscendingLists(*body, "subroutine");
        for (size_t i = 0; i < oracle.blocks.size(); ++i) {
            const SCBlock* b = oracle.blocks[i];
            for (size_t v = 0; v < values; ++v) {
                if (!oracle.temps[v]) continue;
                bool expectedOut = false;
                for (uint32_t s = 0; s < b->SuccessorCount(); ++s) {
                    const auto to = oracle.place.find(b->Successor(s));
                    expectedOut = expectedOut || (to != oracle.place.end() && oracle.fullIn[to->second][v]);
                }
                EXPECT_EQ(Compiler::SSAData(b)->liveIn.Test(v), oracle.fullIn[i][v])
                    << "value " << v << " into block " << i;
                EXPECT_EQ(LiveOut(b, v), expectedOut) << "value " << v << " out of block " << i;
            }
        }
    });
    EXPECT_EQ(code, 0);
}

// The id of temporary r`number`.
int64_t TempId(SCCFG& cfg, int32_t number) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const VRegInfo* v = DstValue(inst, d);
                if (IsTemp(v) && v->RegNum() == number) return v->Id();
            }
    return -1;
}

// A way out of a region into a block whose liveness is known carries that
// block's live-in, less what the block before the way writes, and on back
// to the writes before it. No graph the expansion builds has one: a way
// from the main program's else arm into the subroutine's body is added
// once every region is done, and the main program computed again. The arm
// writes r9 (the higher id) before r3, so its definitions come sorted or
// the carried r3 is missed among them.
TEST(RegionLiveness, AWayOutIntoARegionDoneBeforeCarriesItsLiveIn) {
    StageRun run("il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 1, 2, 3, 4\nmov r1, l0\nmov r2, l0\nmov r3, l0\n"
                 "if_logicalnz r1.x\ncall 1\nelse\nmov r9, l0.y\nmov r3, l0.y\nendif\nmov o0, r1\nendmain\n"
                 "func 1\niadd r4, r1, r2\niadd r4, r4, r3\nmov r1, r4\nret\nendfunc\nend\n",
                 14, {kCallsKept});
    const int32_t code = run.Run([&](Compiler& compiler) {
        compiler.BuildSubroutineInterfaces();
        SCCFG& cfg = *compiler.MachineCFG();
        FuncRegion* main = MainRegion(cfg);
        const FuncRegion* body = nullptr;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
            if (!f->mainMarker) body = f;
        ASSERT_NE(main, nullptr);
        ASSERT_NE(body, nullptr);
        const int64_t r2Id = TempId(cfg, 2), r3Id = TempId(cfg, 3), r9Id = TempId(cfg, 9);
        ASSERT_GE(r2Id, 0);
        ASSERT_GE(r3Id, 0);
        ASSERT_GT(r9Id, r3Id);
        const auto r2 = static_cast<uint32_t>(r2Id), r3 = static_cast<uint32_t>(r3Id);
        SCBlock* arm = nullptr;
        for (SCBlock* b = main->header; b != nullptr && arm == nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (const VRegInfo* v = DstValue(inst, 0); v != nullptr && v->Id() == r9Id) arm = b;
        SCBlock* target = nullptr;
        for (SCBlock* b = body->header; b != nullptr && target == nullptr; b = b->NextBlock()) {
            const ssa::SCBlockSSAPhaseData* data = Compiler::SSAData(b);
            if (data != nullptr && data->liveIn.Test(r2) && data->liveIn.Test(r3)) target = b;
            if (b == body->closing) break;
        }
        ASSERT_NE(arm, nullptr);
        ASSERT_NE(target, nullptr) << "nothing of the subroutine takes r2 and r3 in";
        EXPECT_FALSE(Compiler::SSAData(arm)->liveIn.Test(r2)) << "only the call reads r2";

        SCBlock::AddSuccessor(arm, target);
        compiler.ComputeRegionLiveness(main);
        const size_t values = compiler.RegisterIdsIssued();
        const Oracle oracle(*main, values);
        ExpectAscendingLists(*main, "main");
        EXPECT_TRUE(Compiler::SSAData(arm)->liveIn.Test(r2));
        EXPECT_FALSE(Compiler::SSAData(arm)->liveIn.Test(r3)) << "the arm writes r3";
        for (size_t i = 0; i < oracle.blocks.size(); ++i)
            for (size_t v = 0; v < values; ++v) {
                if (!oracle.temps[v]) continue;
                EXPECT_EQ(Compiler::SSAData(oracle.blocks[i])->liveIn.Test(v),
                          oracle.plainIn[i][v] || (oracle.fullIn[i][v] && oracle.reachIn[i][v]))
                    << "value " << v << " into block " << i;
            }
    });
    EXPECT_EQ(code, 0);
}

// The scan takes room ahead for a way and a quarter out of each block of
// the graph (the expansion makes about one; a chain of ifs, 1.2); a block
// with many ways out, as a jump table's fork, takes more. Ways are added by
// hand from the last block back to the arms, to exactly the room and to one
// past it, and the liveness computed again: its sets are the oracle's
// either way.
TEST(RegionLiveness, WaysOutUpToTheirRoomAndPastIt) {
    std::string body = "dcl_literal l0, 1, 2, 3, 4\nmov r1, l0\n";
    for (int n = 2; n <= 10; ++n)
        body += "if_logicalnz r1.x\niadd r" + std::to_string(n) + ", r" + std::to_string(n - 1) + ", l0\nendif\n";
    body += "mov r11, r10\n";
    for (const uint32_t past : {0u, 1u}) {
        const std::string name = past == 0 ? "at the room" : "one past the room";
        StageRun run(PixelProgram(body));
        const int32_t code = run.Run([&](Compiler& compiler) {
            compiler.BuildSubroutineInterfaces();
            SCCFG& cfg = *compiler.MachineCFG();
            FuncRegion* main = MainRegion(cfg);
            ASSERT_NE(main, nullptr);
            std::vector<SCBlock*> blocks;
            uint32_t ways = 0;
            for (SCBlock* b = main->header; b != nullptr; b = b->NextBlock()) {
                blocks.push_back(b);
                ways += b->SuccessorCount();
                if (b == main->closing) break;
            }
            const uint32_t blocksAhead = static_cast<uint32_t>(cfg.blockCount) + 1;
            const uint32_t room = blocksAhead + blocksAhead / 4;
            ASSERT_LT(ways, room) << name;
            // The fork: the block ahead of the exit, which leads back to the
            // ifs' arms, the last arm first. The last way the scan takes is
            // then the one to the first arm it adds, and only that way
            // carries the value that arm reads (the arm before it wrote it;
            // no later arm reads it).
            ASSERT_GE(blocks.size(), 3u) << name;
            SCBlock* fork = blocks[blocks.size() - 2];
            ASSERT_EQ(fork->SuccessorCount(), 1u) << name;
            std::vector<SCBlock*> arms;
            for (size_t i = 1; i + 2 < blocks.size(); ++i)
                if (blocks[i - 1]->SuccessorCount() == 2 && blocks[i]->FirstInst() != nullptr)
                    arms.push_back(blocks[i]);
            for (size_t n = arms.size(); n-- > 0 && ways < room + past;) {
                SCBlock::AddSuccessor(fork, arms[n]);
                ++ways;
            }
            ASSERT_EQ(ways, room + past) << name;
            compiler.ComputeRegionLiveness(main);
            const size_t values = compiler.RegisterIdsIssued();
            const Oracle oracle(*main, values);
            ExpectAscendingLists(*main, name);
            ExpectOracleSets(oracle, values, name);
        });
        EXPECT_EQ(code, 0) << name;
    }
}

} // namespace
} // namespace sc
