// The append counter on the direct path, compiled through the compile entry
// and run as a wave before register allocation: each running lane takes a
// slot of the view's counter, ordered by its rank among the running lanes,
// and the counter moves by the number of them.
#include "DirectRun.h"
#include "WaveRun.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kStart = 1000;
constexpr uint32_t kOptionWaveConsume = 91;

std::string CounterProgram(const char* op) {
    return std::string("il_ps_2_0\ndcl_raw_uav_id(3)\n") + op +
           "_id(3) r0.x___\nlane_id r1\nmov o0, r0.xxxx\nmov o1, r1\nendmain\nend\n";
}

// What each live lane should get: its rank among the live lanes counted up
// from the counter (append), the slots below the counter (consume).
struct Expected {
    uint32_t slot;
    uint32_t counter;
};
Expected Reference(bool append, bool perWave, uint64_t live, int lane) {
    const auto rank = static_cast<uint32_t>(std::popcount(live & ((1ull << lane) - 1)));
    const auto count = static_cast<uint32_t>(std::popcount(live));
    if (append) return {kStart + rank, kStart + count};
    // Lane by lane each takes the counter less one; for the wave at once
    // the lowest rank takes the lowest of the freed slots.
    return {perWave ? kStart - count + rank : kStart - 1 - rank, kStart - count};
}

// A consume is made for the whole wave under internal option 91, else
// lane by lane; an append always for the whole wave.
void ExpectSlots(const char* op, bool append, bool perWave, uint32_t chip, uint64_t live) {
    LaneRun run;
    run.prepare = [](SCCFG&, SCWaveEvaluator& wave) { wave.SetBufferDword(0, kStart); };
    run.atStageStart = [perWave](Compiler& compiler) {
        if (perWave)
            compiler.SetOption(kOptionWaveConsume);
        else
            compiler.ClearOption(kOptionWaveConsume);
    };
    ASSERT_NO_FATAL_FAILURE(RunOnWave(CounterProgram(op), chip, live, &run));
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        if (((live >> l) & 1u) == 0) continue;
        const auto& exports = run.exports[static_cast<size_t>(l)];
        ASSERT_EQ(exports.size(), 2u) << op << " " << chip << " lane " << l;
        ASSERT_EQ(exports[1][0], static_cast<uint32_t>(l));
        const Expected want = Reference(append, perWave, live, l);
        EXPECT_EQ(exports[0][0], want.slot) << op << " " << chip << " lane " << l;
        EXPECT_EQ(exports[0][3], want.slot) << op << " " << chip << " lane " << l;
    }
    ASSERT_EQ(run.buffer.size(), 1u);
    EXPECT_EQ(run.buffer.at(0), Reference(append, perWave, live, 0).counter) << op << " " << chip;
}

TEST(AppendCounter, EachRunningLaneTakesItsRankOrderedSlot) {
    for (uint32_t chip : {14u, 16u})
        for (uint64_t live : {~0ull, 0xF00F0FF05A5AA5A4ull, 1ull << 63}) {
            ExpectSlots("append_buf_alloc", true, true, chip, live);
            ExpectSlots("append_buf_alloc", true, false, chip, live);
            ExpectSlots("append_buf_consume", false, true, chip, live);
            ExpectSlots("append_buf_consume", false, false, chip, live);
        }
}

// The counter is reached through its view's descriptor, read once for the
// view's other accesses too, and counts as a write of the view; a counter
// of an undeclared view or one a register picks is not built.
TEST(AppendCounter, TheViewsDescriptorAndWhatIsNotBuilt) {
    DirectRun run(Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(3)\n"
                                                "append_buf_alloc_id(3) r0.x___\n"
                                                "uav_raw_store_id(3) mem.x___, r0.x, r0.x\n")));
    ASSERT_EQ(run.code(), 0);
    uint32_t reads = 0, counters = 0;
    for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == 280 && inst->GetSrcOperand(0)->payload == 2 && inst->GetSrcOperand(1)->payload == 3)
                ++reads;
            if (inst->opcode == 268) ++counters;
        }
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(counters, 1u);
    EXPECT_EQ(run.compiler().ShaderInfo()->uavWritten[0], 1u << 3);

    std::vector<uint32_t> picked =
        Assemble(Program("il_ps_2_0", "dcl_raw_uav_id(3)\nappend_buf_alloc_id(3) r0.x___\n"));
    for (uint32_t& token : picked)
        if ((token & 0xFFFFu) == 256) token |= 1u << 28;
    const struct {
        const char* what;
        std::vector<uint32_t> tokens;
    } refused[] = {
        {"undeclared view", Assemble(Program("il_ps_2_0", "append_buf_consume_id(3) r0.x___\n"))},
        {"picked by a register", picked},
    };
    for (const auto& c : refused) {
        DirectRun refusedRun(c.tokens);
        EXPECT_EQ(refusedRun.code(), CompileSession::kErrorNotSupported) << c.what;
    }
}

} // namespace
} // namespace sc
