// The append counter on the front-end path, run as a wave before register
// allocation: the direct path's counter access, each running lane taking
// the slot of the view's counter its rank among the running lanes gives
// it, and the counter moving by the number of them.
#include "TranslationHarness.h"

#include "SCWaveEvaluator.h"
#include "ir/SCBlock.h"
#include "ir/SCInstHsaMem.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kStart = 1000;
constexpr uint32_t kOptionWaveConsume = 91;

struct WaveResult {
    int32_t code = -1;
    bool ran = false;
    std::string error;
    SCWaveEvaluator wave;
    // Each buffer access of the program at the wave's run: its opcode, its
    // atomic's sub-operation and whether it returns.
    std::vector<std::array<uint32_t, 3>> accesses;
};

void RunWave(const std::string& text, uint32_t chip, bool frontEnd, uint64_t live, bool perWave, WaveResult* result) {
    struct Context {
        Compiler* compiler;
        uint64_t live;
        WaveResult* result;
    };
    StageRun run(text, chip, frontEnd);
    if (perWave)
        run.compiler->SetOption(kOptionWaveConsume);
    else
        run.compiler->ClearOption(kOptionWaveConsume);
    Context context{run.compiler, live, result};
    run.compiler->SetCompileRecorder(
        [](void* opaque, const char* step, bool) {
            auto* c = static_cast<Context*>(opaque);
            if (c->result->ran || std::strcmp(step, "register allocation") != 0) return;
            SCCFG* cfg = c->compiler->MachineCFG();
            if (!cfg) return;
            c->result->ran = true;
            for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
                for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                    if (auto* access = dynamic_cast<SCInstMemBuf*>(inst))
                        c->result->accesses.push_back({access->opcode, access->atomicOp, access->glc});
            c->result->wave.SetBufferDword(0, kStart);
            if (!c->result->wave.Run(*cfg, c->live)) c->result->error = c->result->wave.Error();
        },
        &context);
    result->code = run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        if (frontEnd) run.compiler->RunFrontEndPath();
        run.compiler->FinishStage(&run.input);
    });
    if (const char* refusal = run.compiler->LastRefusal()) result->error = refusal;
}

// Append: the lane's rank up from the counter; consume for the wave at
// once: the lowest rank the lowest freed slot; lane by lane: the counter
// less one each, in lane order.
void ExpectSlots(bool append, bool perWave, uint32_t chip, uint64_t live) {
    const std::string program = std::string("il_ps_2_0\ndcl_raw_uav_id(3)\n") +
                                (append ? "append_buf_alloc" : "append_buf_consume") +
                                "_id(3) r0.x___\nmov o0, r0.xxxx\nendmain\nend\n";
    WaveResult result, direct;
    RunWave(program, chip, true, live, perWave, &result);
    RunWave(program, chip, false, live, perWave, &direct);
    const std::string what = std::string(append ? "append" : "consume") + (perWave ? " wave " : " lanes ") +
                             std::to_string(chip) + " " + std::to_string(live);
    ASSERT_EQ(result.code, 0) << what << " " << result.error;
    ASSERT_TRUE(result.ran) << what;
    ASSERT_EQ(result.error, "") << what;
    ASSERT_EQ(direct.code, 0) << what << " " << direct.error;
    // The direct path's counter access, and nothing else in memory.
    EXPECT_EQ(result.accesses, direct.accesses) << what;
    EXPECT_EQ(result.accesses.size(), 1u) << what;
    const auto count = static_cast<uint32_t>(std::popcount(live));
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        if (((live >> l) & 1u) == 0) continue;
        const auto rank = static_cast<uint32_t>(std::popcount(live & ((1ull << l) - 1)));
        const uint32_t want = append ? kStart + rank : perWave ? kStart - count + rank : kStart - 1 - rank;
        const auto& exports = result.wave.Lane(l).Exports();
        ASSERT_EQ(exports.size(), 1u) << what << " lane " << l;
        EXPECT_EQ(exports[0][0], want) << what << " lane " << l;
        EXPECT_EQ(exports[0][3], want) << what << " lane " << l;
    }
    ASSERT_EQ(result.wave.Buffer().size(), 1u) << what;
    EXPECT_EQ(result.wave.Buffer().at(0), append ? kStart + count : kStart - count) << what;
}

TEST(AppendCounterTranslation, EachRunningLaneTakesItsRankOrderedSlot) {
    for (uint32_t chip : {11u, 16u})
        for (uint64_t live : {~0ull, 0xF00F0FF05A5AA5A4ull, 1ull << 63})
            for (bool append : {true, false})
                for (bool perWave : {true, false}) ExpectSlots(append, perWave, chip, live);
}

} // namespace
} // namespace sc
