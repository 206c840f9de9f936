// The compute ids on the front-end path compute what the direct path's do:
// the two paths build them differently (the front end multiplies and adds
// where the direct path multiplies-and-adds in 24 bits), so each lane's
// stored values are compared, not the code.
#include "TranslationHarness.h"

#include "LaneExports.h"
#include "SCEvaluator.h"
#include "ir/SCBlock.h"
#include "ir/SCInstInternal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpcodeInputDefinition = 320;
constexpr int32_t kTypeGroupIdInput = 82;
constexpr uint32_t kInternalBuffer = 4103;
constexpr uint32_t kOpcodeUserData = 297;
constexpr uint32_t kOpcodeScalarLoad = 371;

// What a lane's run stored: the address and the data of each buffer store
// in program order.
struct LaneStores {
    int32_t code = -1;
    bool ran = false;
    std::string error;
    std::vector<std::vector<uint32_t>> lanes;
};

struct Dispatch {
    std::array<uint32_t, 3> group; // the group's shape the driver gives
    std::array<uint32_t, 3> groups; // the dispatch's group counts
    std::array<uint32_t, 3> groupId;
};

// Lane l is thread l of its group, laid out x first.
std::array<uint32_t, 3> ThreadOf(int lane, const Dispatch& d) {
    const auto l = static_cast<uint32_t>(lane);
    return {l % d.group[0], (l / d.group[0]) % d.group[1], l / (d.group[0] * d.group[1]) % d.group[2]};
}

SCInst* GroupIdDefinition(SCCFG* cfg) {
    for (SCBlock* block = cfg->FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            auto* def = dynamic_cast<SCInstInternalOp0*>(inst);
            if (def && inst->opcode == kOpcodeInputDefinition && def->op0ArgB == kTypeGroupIdInput) return inst;
        }
    return nullptr;
}

// Runs lanes 0 .. lanes - 1 of the straight-line program one instruction
// at a time once the stage is expanded, each lane's thread id in v0-v2;
// what a buffer store would store is read from its sources.
LaneStores RunLanes(const std::string& text, uint32_t chip, bool frontEnd, const Dispatch& dispatch, int lanes) {
    struct Context {
        Compiler* compiler;
        const Dispatch* dispatch;
        int lanes;
        LaneStores* result;
    };
    LaneStores result;
    StageRun run(text, chip, frontEnd);
    run.compiler->SetStageEntry(kTableComputeOutput, &run.output);
    Context context{run.compiler, &dispatch, lanes, &result};
    run.compiler->SetCompileRecorder(
        [](void* opaque, const char* step, bool) {
            auto* c = static_cast<Context*>(opaque);
            if (c->result->ran || std::strcmp(step, "wide phi splitting") != 0) return;
            SCCFG* cfg = c->compiler->MachineCFG();
            if (!cfg) return;
            c->result->ran = true;
            const Dispatch& d = *c->dispatch;
            SCInst* gid = GroupIdDefinition(cfg);
            for (int lane = 0; lane < c->lanes; ++lane) {
                SCEvaluator e;
                e.SetLane(lane);
                const std::array<uint32_t, 3> tid = ThreadOf(lane, d);
                for (int32_t r = 0; r < 3; ++r) e.SetRegister(r, tid[static_cast<uint32_t>(r)]);
                if (gid) e.SetDwords(gid->GetDst(0), {d.groupId[0], d.groupId[1], d.groupId[2]});
                e.SetConstantBuffer(kInternalBuffer,
                                    {d.groups[0], d.groups[1], d.groups[2], 0, d.group[0], d.group[1], d.group[2], 0});
                std::vector<uint32_t> stored;
                for (SCBlock* block = cfg->FirstBlock(); block; block = block->NextBlock())
                    for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
                        if (SCEvaluator::IsMemoryAccess(inst->opcode)) {
                            for (uint32_t slot : {0u, 2u}) {
                                uint64_t value = 0;
                                if (!e.ReadSource(*inst, slot, value) && c->result->error.empty())
                                    c->result->error = "store source " + std::to_string(slot) + ": " + e.Error();
                                stored.push_back(static_cast<uint32_t>(value));
                            }
                            continue;
                        }
                        // The wave's inputs are given above; the buffer loads
                        // read the driver's constants.
                        if (inst->opcode == kOpcodeInputDefinition || inst->opcode == kOpcodeUserData) continue;
                        if (inst->opcode == kOpcodeScalarLoad) e.SetDescriptor(inst->GetSrcOperand(0), kInternalBuffer);
                        if (!e.RunInst(*inst) && c->result->error.empty())
                            c->result->error = std::to_string(inst->opcode) + ": " + e.Error();
                    }
                c->result->lanes.push_back(stored);
            }
        },
        &context);
    result.code = CompileStage(run, frontEnd);
    if (const char* refusal = run.compiler->LastRefusal()) result.error = refusal;
    return result;
}

// What each id is for the lane: the thread's id in its group, the group's
// id, the absolute id and their flattened forms.
struct Ids {
    std::array<uint32_t, 3> tid, gid, abs;
    uint32_t tidFlat, gidFlat, absFlat;
};

Ids IdsOf(int lane, const Dispatch& d) {
    Ids ids{};
    ids.tid = ThreadOf(lane, d);
    ids.gid = d.groupId;
    for (uint32_t c = 0; c < 3; ++c) ids.abs[c] = ids.gid[c] * d.group[c] + ids.tid[c];
    ids.tidFlat = ids.tid[0] + ids.tid[1] * d.group[0] + ids.tid[2] * d.group[0] * d.group[1];
    ids.gidFlat = ids.gid[0] + ids.gid[1] * d.groups[0] + ids.gid[2] * d.groups[0] * d.groups[1];
    ids.absFlat = ids.gidFlat * d.group[0] * d.group[1] * d.group[2] + ids.tidFlat;
    return ids;
}

// Each id (and two read together, which share their parts), stored
// component by component at addresses 0, 4 and 8; what each lane stores.
struct IdProgram {
    const char* body;
    std::vector<uint32_t> (*expect)(const Ids&);
};

std::vector<uint32_t> Triple(const std::array<uint32_t, 3>& v) { return {0, v[0], 4, v[1], 8, v[2]}; }

const IdProgram kPrograms[] = {
    {"uav_raw_store_id(0) mem0.x___, l0.x, vTidInGrp.x\nuav_raw_store_id(0) mem0.x___, l0.y, vTidInGrp.y\n"
     "uav_raw_store_id(0) mem0.x___, l0.z, vTidInGrp.z\n",
     [](const Ids& i) { return Triple(i.tid); }},
    {"uav_raw_store_id(0) mem0.x___, l0.x, vThreadGrpId.x\nuav_raw_store_id(0) mem0.x___, l0.y, vThreadGrpId.y\n"
     "uav_raw_store_id(0) mem0.x___, l0.z, vThreadGrpId.z\n",
     [](const Ids& i) { return Triple(i.gid); }},
    {"uav_raw_store_id(0) mem0.x___, l0.x, vAbsTid.x\nuav_raw_store_id(0) mem0.x___, l0.y, vAbsTid.y\n"
     "uav_raw_store_id(0) mem0.x___, l0.z, vAbsTid.z\n",
     [](const Ids& i) { return Triple(i.abs); }},
    {"uav_raw_store_id(0) mem0.x___, l0.x, vTidInGrpFlat.x\n",
     [](const Ids& i) {
         return std::vector<uint32_t>{0, i.tidFlat};
     }},
    {"uav_raw_store_id(0) mem0.x___, l0.x, vThreadGrpIdFlat.x\n",
     [](const Ids& i) {
         return std::vector<uint32_t>{0, i.gidFlat};
     }},
    {"uav_raw_store_id(0) mem0.x___, l0.x, vAbsTidFlat.x\n",
     [](const Ids& i) {
         return std::vector<uint32_t>{0, i.absFlat};
     }},
    {"iadd r0.x___, vAbsTidFlat.x, vTidInGrpFlat.x\nuav_raw_store_id(0) mem0.x___, l0.x, r0.x\n"
     "uav_raw_store_id(0) mem0.x___, l0.y, vAbsTid.y\n",
     [](const Ids& i) {
         return std::vector<uint32_t>{0, i.absFlat + i.tidFlat, 4, i.abs[1]};
     }},
};

// A whole wave of each shape: declared in three, two and one dimensions,
// one thread wide, with and without the dispatch's group counts, and not
// declared (the driver's constants give both). Each lane stores on the
// front-end path what it stores on the direct path, and what the id is.
TEST(ComputeIdValues, EachLaneStoresTheDirectPathsIds) {
    struct Shape {
        const char* declarations;
        Dispatch dispatch;
    };
    const Shape shapes[] = {
        {"dcl_num_thread_per_group 8, 4, 2\ndcl_total_num_thread_group 3, 5, 7\n", {{8, 4, 2}, {3, 5, 7}, {2, 4, 6}}},
        {"dcl_num_thread_per_group 8, 4, 2\n", {{8, 4, 2}, {3, 5, 7}, {2, 4, 6}}},
        {"dcl_num_thread_per_group 16, 4\n", {{16, 4, 1}, {9, 2, 3}, {7, 1, 2}}},
        {"dcl_num_thread_per_group 64\n", {{64, 1, 1}, {5, 5, 5}, {4, 3, 2}}},
        {"dcl_num_thread_per_group 1\n", {{1, 1, 1}, {3, 5, 7}, {2, 4, 6}}},
        {"", {{4, 4, 4}, {6, 2, 3}, {5, 1, 2}}},
    };
    constexpr int kLanes = 64;
    for (const Shape& shape : shapes)
        for (const IdProgram& p : kPrograms) {
            const std::string program = std::string("il_cs_2_0\n") + shape.declarations +
                                        "dcl_raw_uav_id(0)\ndcl_literal l0, 0, 4, 8, 12\n" + p.body + "endmain\nend\n";
            SCOPED_TRACE(program);
            std::vector<std::vector<uint32_t>> expect;
            for (int lane = 0; lane < kLanes; ++lane) expect.push_back(p.expect(IdsOf(lane, shape.dispatch)));
            for (uint32_t chip : {11u, 16u}) {
                const LaneStores direct = RunLanes(program, chip, false, shape.dispatch, kLanes);
                const LaneStores frontEnd = RunLanes(program, chip, true, shape.dispatch, kLanes);
                ASSERT_EQ(direct.code, 0) << chip << " " << direct.error;
                ASSERT_EQ(frontEnd.code, 0) << chip << " " << frontEnd.error;
                ASSERT_TRUE(direct.ran && frontEnd.ran) << chip;
                EXPECT_EQ(direct.error, "") << chip;
                EXPECT_EQ(frontEnd.error, "") << chip;
                EXPECT_EQ(frontEnd.lanes, direct.lanes) << chip;
                EXPECT_EQ(frontEnd.lanes, expect) << chip;
            }
        }
}

} // namespace
} // namespace sc
