#include "LaneExports.h"
#include "SCWaveEvaluator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

using namespace sc;

namespace {

// The compiler's tessellation layout table, the constant buffer a hull's
// threads read their patch's strides and offsets from.
constexpr uint32_t kLayoutBuffer = 4103;

// Pixel programs made from a seed: writes of some or all components of
// four registers, through swizzles, in ifs and counted-down loops (with
// breaks and continues) nested three deep. Every loop ends after three
// rounds of its own counter, whatever else the program does. With
// switches, a switch on a register's whole part is a statement too.
class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed, bool switches = false) : state_(seed), switches_(switches) {}

    std::string Program() {
        return "il_ps_2_0\ndcl_output_generic o0\n"
               "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
               "mov r0, l0\nmov r1, l0.yxwz\nmov r2, l0.zzzz\nmov r3, l0.wwww\n" +
               Body(0, false) + "add r0, r0, r1\nadd r2, r2, r3\nadd o0, r0, r2\nendmain\nend\n";
    }

    // A program whose statements also write outputs o0 and o1 (a vertex or
    // domain stage's position and a parameter, a pixel stage's colours), so
    // they are written in arms, in loops and a component at a time; o2
    // takes the registers at the end. `header` names the stage and declares
    // the outputs. With `shadowed` each of o0 and o1 is a temporary
    // instead, copied to its output at the end: the same program with its
    // outputs written once, after all control flow.
    std::string OutputProgram(bool shadowed, const std::string& header) {
        outputs_ = true;
        std::string body = "mov o0, l0\nmov o1, l0.wzyx\n" + Body(0, false);
        if (shadowed) body = Shadowed(body) + "mov o0, r10\nmov o1, r11\n";
        return header +
               "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
               "mov r0, l0\nmov r1, l0.yxwz\nmov r2, l0.zzzz\nmov r3, l0.wwww\n" +
               body + "add r0, r0, r1\nadd r2, r2, r3\nadd o2, r0, r2\nendmain\nend\n";
    }

    // A geometry program of the same statements, emit among them (at most
    // 64 in all) and one at the end; after each the outputs are written
    // whole again. With `shadowed` o0 and o1 are temporaries copied to
    // their outputs before each emit.
    std::string GeometryProgram(bool shadowed) {
        outputs_ = true;
        emits_ = true;
        const std::string first = "mov o0, l0\nmov o1, l0.wzyx\n";
        std::string body = first + Body(0, false);
        // An emit leaves the outputs undefined: each vertex starts with them
        // written whole.
        for (size_t at = body.find("emit\n"); at != std::string::npos; at = body.find("emit\n", at + 5 + first.size()))
            body.insert(at + 5, first);
        body += "emit\n";
        if (shadowed) {
            body = Shadowed(body);
            for (size_t at = body.find("emit\n"); at != std::string::npos; at = body.find("emit\n", at + 26))
                body.insert(at, "mov o0, r10\nmov o1, r11\n");
        }
        return "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
               "dcl_max_output_vertex_count(64)\ndcl_output_position o0\ndcl_output_generic o1\n"
               "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
               "mov r0, l0\nmov r1, l0.yxwz\nmov r2, l0.zzzz\nmov r3, l0.wwww\n" +
               body + "cut\nendmain\nend\n";
    }

    // A hull program of three control points on triangles: its
    // control-point phase writes outputs o0 and o1 as OutputProgram's
    // statements do (o2 takes the registers at the end), and a fork phase
    // of `instances` (run in rounds over the threads where more) writes the
    // three edge factors and the inside one (o0 to o3, a component each)
    // among its statements. With `shadowed` every output is a temporary,
    // copied to it at the end of its phase.
    std::string HullProgram(bool shadowed, uint32_t instances) {
        outputs_ = true;
        std::string points = "mov o0, l0\nmov o1, l0.wzyx\n" + Body(0, false);
        if (shadowed) points = Shadowed(points) + "mov o0, r10\nmov o1, r11\n";
        factors_ = true;
        std::string factors = FactorWrites("mov o0.x___, l0.x\nmov o1.x___, l0.y\nmov o2.x___, l0.z\n"
                                           "mov o3.x___, l0.w\n" +
                                           Body(0, false));
        if (shadowed)
            factors = Shadowed(factors) + "mov o0.x___, r10.x\nmov o1.x___, r11.x\nmov o2.x___, r12.x\n"
                                          "mov o3.x___, r13.x\n";
        const std::string start = "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                  "mov r0, l0\nmov r1, l0.yxwz\nmov r2, l0.zzzz\nmov r3, l0.wwww\n";
        return "il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\ndcl_ts_domain_id(1)\nhs_cp_phase\n" + start + points +
               "add r0, r0, r1\nadd r2, r2, r3\nadd o2, r0, r2\nendphase\nhs_fork_phase " + std::to_string(instances) +
               "\ndcl_output_edge_tessfactor o0.x___\ndcl_output_edge_tessfactor o1.x___\n"
               "dcl_output_edge_tessfactor o2.x___\ndcl_output_inside_tessfactor o3.x___\n" +
               start + factors + "endphase\nendmain\nend\n";
    }

private:
    uint32_t Next(uint32_t n) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % n;
    }
    std::string Mask() {
        static const char* const kMasks[] = {"",      ".x___", "._y__", ".__z_", ".___w",
                                             ".xy__", ".__zw", ".x_z_", ".xyz_"};
        return kMasks[Next(9)];
    }
    std::string Swizzle() {
        static const char* const kSwizzles[] = {"", ".xxxx", ".yyyy", ".wzyx", ".yxwz", ".zzzz"};
        return kSwizzles[Next(6)];
    }
    std::string Register() { return "r" + std::to_string(Next(4)); }
    // What a statement writes: in a vertex program an output two times in
    // five (no extra draw in a pixel one, whose programs stay as they were).
    // Among a hull's factors, o0 to o3.
    std::string Destination() {
        if (!outputs_) return Register();
        const uint32_t pick = Next(5);
        if (pick < 2 && factors_) return "o" + std::to_string(pick + 2 * Next(2));
        return pick < 2 ? "o" + std::to_string(pick) : Register();
    }
    // A factor is one component: a statement writing one writes its x.
    static std::string FactorWrites(const std::string& text) {
        return std::regex_replace(text, std::regex(" (o[0-3])(\\.[xyzw_]{4})?,"), " $1.x___,");
    }
    static std::string Shadowed(std::string text) {
        for (size_t at = text.find(" o"); at != std::string::npos; at = text.find(" o", at + 1))
            if (text[at + 2] >= '0' && text[at + 2] <= '3')
                text.replace(at + 1, 2, "r1" + std::string(1, text[at + 2]));
        return text;
    }
    std::string Source() { return Next(3) == 0 ? "l0" + Swizzle() : Register() + Swizzle(); }
    std::string Statement(int depth, bool inLoop) {
        const uint32_t kind = Next(depth > 2 ? 3 : switches_ ? 7 : 6);
        if (kind == 6) {
            std::string text = "ftoi r8, " + Register() + "\nswitch r8.x\n";
            for (const char* label : {"case 1\n", "case 2\n", "default\n"})
                text += label + Body(depth + 1, false) + "break\n";
            return text + "endswitch\n";
        }
        if (kind == 0 && inLoop && Next(3) == 0)
            return "lt r9, " + Source() + ", " + Source() + "\ncontinue_logicalnz r9.y\n";
        if (kind <= 1) return "add " + Destination() + Mask() + ", " + Source() + ", " + Source() + "\n";
        if (kind == 2 && emits_ && Next(4) == 0) return "emit\n";
        if (kind == 2) return "mov " + Destination() + Mask() + ", " + Source() + "\n";
        if (kind == 3) {
            std::string text =
                "lt r9, " + Source() + ", " + Source() + "\nif_logicalnz r9.x\n" + Body(depth + 1, inLoop);
            if (Next(2)) text += "else\n" + Body(depth + 1, inLoop);
            return text + "endif\n";
        }
        if (kind == 4) {
            // Each loop has a counter of its own (r4 to r6 by depth).
            const std::string counter = "r" + std::to_string(4 + depth);
            return "mov " + counter + ", l0.xxxx\nwhileloop\nlt r9, " + counter +
                   ", l0.wwww\nif_logicalz r9.x\nbreak\n"
                   "endif\nadd " +
                   counter + ", " + counter + ", l0.xxxx\n" + Body(depth + 1, true) + "endloop\n";
        }
        return "mul " + Destination() + Mask() + ", " + Source() + ", l0.zzzz\n";
    }
    std::string Body(int depth, bool inLoop) {
        std::string text;
        for (uint32_t n = 1 + Next(3); n > 0; --n) text += Statement(depth, inLoop);
        return text;
    }

    uint32_t state_;
    bool switches_;
    bool outputs_ = false;
    bool emits_ = false;
    bool factors_ = false;
};

// The program compiles on both paths, and the front-end path's exports are
// the direct path's.
void ExpectTheSameExports(const std::string& program, uint32_t chip) {
    const LaneRun direct = EvaluateOnOnePath(program, chip, false);
    ASSERT_EQ(direct.code, 0) << program;
    ASSERT_TRUE(direct.evaluated) << program;
    ASSERT_EQ(direct.error, "") << program;
    const LaneRun frontEnd = EvaluateOnOnePath(program, chip, true);
    // Every such shape is translated: none ends the compile.
    ASSERT_EQ(frontEnd.code, 0) << chip << "\n" << program;
    EXPECT_EQ(frontEnd.error, "") << program;
    EXPECT_EQ(frontEnd.exports, direct.exports) << chip << "\n" << program;
}

// Reduced from a generated program. After the loop r1 is one value read a
// component at a time; the inner switch's case 2 never runs, so value
// numbering meets the join's phi of z with that way unnumbered and its
// other way reading r1.z. Numbered as the whole of r1, that phi made the
// outer join's z phi the same as its x phi, and z exported r1.x.
TEST(GeneratedPrograms, AJoinOfOneLiveWayKeepsTheComponentItReads) {
    const std::string program = "il_ps_2_0\ndcl_output_generic o0\n"
                                "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                "mov r1, l0.yxwz\nftoi r8, l0.yyyy\nmov r4, l0.xxxx\n"
                                "whileloop\nlt r9, r4, l0.wwww\nif_logicalz r9.x\nbreak\nendif\n"
                                "add r4, r4, l0.xxxx\nif_logicalz r8.x\nadd r1._y__, l0.wwww, l0.zzzz\nendif\n"
                                "endloop\n"
                                "ftoi r8, l0.wwww\nswitch r8.x\ncase 2\nbreak\ndefault\n"
                                "switch r8.x\ncase 1\nadd r1, l0.zzzz, l0.wwww\nbreak\n"
                                "case 2\nadd r1.__z_, l0.wzyx, l0.wwww\nbreak\n"
                                "default\nadd r1.___w, l0.zzzz, l0.xxxx\nbreak\nendswitch\n"
                                "break\nendswitch\nmov o0, r1\nendmain\nend\n";
    // r1 as it came in, but w = 0.5 + 1.
    const std::vector<std::array<uint32_t, 4>> right = {{0x40000000, 0x3F800000, 0x40400000, 0x3FC00000}};
    for (uint32_t chip : {11u, 16u})
        for (bool frontEnd : {false, true}) {
            const LaneRun run = EvaluateOnOnePath(program, chip, frontEnd);
            ASSERT_EQ(run.code, 0) << chip << frontEnd;
            EXPECT_EQ(run.error, "") << chip << frontEnd;
            EXPECT_EQ(run.exports, right) << chip << frontEnd;
        }
}

// Every generated program compiles on the front-end path and exports what
// the direct path's exports, on an older family and the newest. Comparing
// the paths on such programs found registers written a component at a time
// whose writes were lost on one path or both, and merges the translator
// refused.
TEST(GeneratedPrograms, ExportWhatTheDirectPathExports) {
    constexpr uint32_t kPrograms = 600;
    for (uint32_t chip : {11u, 16u})
        for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
            SCOPED_TRACE(seed);
            ExpectTheSameExports(ProgramMaker(seed * 7919u).Program(), chip);
            if (HasFatalFailure()) return;
        }
}

// Switches among the statements, each case a body of its own; besides the
// sweep, the seeds that found faults (2999: a phi at a join whose other
// way never runs, numbered as the whole of the value it reads one
// component of).
TEST(GeneratedPrograms, WithSwitchesExportWhatTheDirectPathExports) {
    constexpr uint32_t kPrograms = 300;
    for (uint32_t chip : {11u, 16u}) {
        for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
            SCOPED_TRACE(seed);
            ExpectTheSameExports(ProgramMaker(seed * 7919u, true).Program(), chip);
            if (HasFatalFailure()) return;
        }
        for (uint32_t state : {2999u}) {
            SCOPED_TRACE(state);
            ExpectTheSameExports(ProgramMaker(state, true).Program(), chip);
        }
    }
}

// Vertex, domain and pixel programs that write their outputs under control
// flow export, on both paths, what the same programs export with each
// output written once at the end from a temporary. Only the pixel stage's
// outputs were joined as temporaries are: a vertex position written in an
// if's arms was exported with every channel off on the direct path. With
// switches among the statements (fewer programs) they found an output and a
// temporary of one value sharing a machine value on the front-end path.
TEST(GeneratedPrograms, OutputsWrittenUnderControlFlowExportWhatTheirLastWritesHold) {
    const std::string vertexOutputs = "dcl_output_position o0\ndcl_output_generic o1\ndcl_output_generic o2\n";
    const std::string stages[] = {"il_vs_2_0\n" + vertexOutputs, "il_ds_2_0\n" + vertexOutputs,
                                  "il_ps_2_0\ndcl_output_generic o0\ndcl_output_generic o1\ndcl_output_generic o2\n"};
    // The seeds with switches: a sweep and the one that found the shared
    // value (212).
    std::vector<uint32_t> seeds[2];
    for (uint32_t seed = 1; seed <= 300; ++seed) seeds[0].push_back(seed);
    for (uint32_t seed = 1; seed <= 200; ++seed) seeds[1].push_back(seed);
    seeds[1].push_back(212);
    for (const bool switches : {false, true})
        for (const std::string& stage : stages)
            for (uint32_t chip : {11u, 16u})
                for (const uint32_t seed : seeds[switches ? 1 : 0]) {
                    SCOPED_TRACE(stage.substr(0, 9) + " " + std::to_string(seed) + (switches ? " with switches" : ""));
                    const std::string program = ProgramMaker(seed * 7919u, switches).OutputProgram(false, stage);
                    const LaneRun shadowed =
                        EvaluateOnOnePath(ProgramMaker(seed * 7919u, switches).OutputProgram(true, stage), chip, false);
                    ASSERT_EQ(shadowed.code, 0) << program;
                    ASSERT_EQ(shadowed.error, "") << program;
                    for (bool frontEnd : {false, true}) {
                        const LaneRun run = EvaluateOnOnePath(program, chip, frontEnd);
                        ASSERT_EQ(run.code, 0) << chip << frontEnd << "\n" << program;
                        ASSERT_TRUE(run.evaluated) << program;
                        EXPECT_EQ(run.error, "") << program;
                        EXPECT_EQ(run.exports, shadowed.exports) << chip << frontEnd << "\n" << program;
                    }
                    if (HasFailure()) return;
                }
}

// The same for geometry programs, whose output writes are ring exports at
// the vertex the emit counter gives: the ring each lane leaves holds, on
// both paths, what the program leaves on the direct path with its outputs
// copied from temporaries before each emit, with and without switches (the
// emits in loops bounded by the declared vertex count on both).
TEST(GeneratedPrograms, GeometryOutputsWrittenUnderControlFlowReachTheRingAsTheirLastWritesBeforeEachEmit) {
    const auto geometry = [](StageRun& run) { run.compiler->SetStageEntry(kTableGeometryOutput, &run.output); };
    for (const bool switches : {false, true})
        for (uint32_t chip : {11u, 16u})
            for (uint32_t seed = 1; seed <= (switches ? 200u : 300u); ++seed) {
                SCOPED_TRACE(std::to_string(seed) + (switches ? " with switches" : ""));
                const std::string program = ProgramMaker(seed * 7919u, switches).GeometryProgram(false);
                const LaneRun shadowed = EvaluateOnOnePath(ProgramMaker(seed * 7919u, switches).GeometryProgram(true),
                                                           chip, false, geometry, nullptr, "wide phi splitting");
                ASSERT_EQ(shadowed.code, 0) << program;
                ASSERT_EQ(shadowed.error, "") << program;
                ASSERT_FALSE(shadowed.ring.empty()) << program;
                for (const bool frontEnd : {false, true}) {
                    const LaneRun run =
                        EvaluateOnOnePath(program, chip, frontEnd, geometry, nullptr, "wide phi splitting");
                    ASSERT_EQ(run.code, 0) << chip << frontEnd << "\n" << program;
                    ASSERT_TRUE(run.evaluated) << program;
                    EXPECT_EQ(run.error, "") << program;
                    EXPECT_EQ(run.ring, shadowed.ring) << chip << frontEnd << "\n" << program;
                    if (HasFailure()) return;
                }
            }
}

} // namespace

namespace {

// Two lanes' (or a hull's three control points') stores: what the
// program's lanes left in the data share and the buffers is what the
// shadowed program's left, and they left something.
void ExpectTheSameStores(const LaneRun& run, const LaneRun& shadowed, const std::string& program) {
    ASSERT_EQ(run.code, 0) << program;
    ASSERT_TRUE(run.evaluated) << program;
    EXPECT_EQ(run.error, "") << program;
    bool stored = false;
    for (size_t lane = 0; lane < shadowed.memory.size(); ++lane)
        stored = stored || !shadowed.memory[lane].empty() || !shadowed.dataShare[lane].empty();
    EXPECT_TRUE(stored) << program;
    EXPECT_EQ(run.memory, shadowed.memory) << program;
    EXPECT_EQ(run.dataShare, shadowed.dataShare) << program;
}

} // namespace

// An export stage's outputs (the ring stores on the older family, the data
// share on the newest; a vertex or a domain program) and a local stage's
// (the data share of the merged program) written under control flow store, lane by lane, what the same
// programs store with each output written once at the end. The front-end
// path does not translate these stages yet: the direct path only.
TEST(GeneratedPrograms, ExportAndLocalStageOutputsWrittenUnderControlFlowStoreTheirLastWrites) {
    struct Stage {
        const char* kind;
        uint32_t hardwareStage, chip;
    };
    const std::string outputs = "dcl_output_position o0\ndcl_output_generic o1\ndcl_output_generic o2\n";
    const Stage stages[] = {{"il_vs_2_0\n", 2, 11},
                            {"il_vs_2_0\n", 2, 16},
                            {"il_vs_2_0\n", 0, 16},
                            {"il_ds_2_0\n", 2, 11},
                            {"il_ds_2_0\n", 2, 16}};
    for (const bool switches : {false, true})
        for (const Stage& stage : stages) {
            const std::string header = stage.kind + outputs;
            CompileParams params{};
            params.hwStage = stage.hardwareStage;
            params.userDataRegisterCount = 12;
            const auto prepare = [&](StageRun& run) { run.input.params = &params; };
            for (uint32_t seed = 1; seed <= (switches ? 100u : 200u); ++seed) {
                SCOPED_TRACE(header.substr(0, 9) + std::to_string(stage.hardwareStage) + " on " +
                             std::to_string(stage.chip) + ", seed " + std::to_string(seed) +
                             (switches ? " with switches" : ""));
                const std::string program = ProgramMaker(seed * 7919u, switches).OutputProgram(false, header);
                const LaneRun shadowed =
                    EvaluateOnOnePath(ProgramMaker(seed * 7919u, switches).OutputProgram(true, header), stage.chip,
                                      false, prepare, nullptr, "loop-invariant motion", 2);
                ASSERT_EQ(shadowed.code, 0) << program;
                ASSERT_EQ(shadowed.error, "") << program;
                ExpectTheSameStores(
                    EvaluateOnOnePath(program, stage.chip, false, prepare, nullptr, "loop-invariant motion", 2),
                    shadowed, program);
                if (HasFailure()) return;
            }
        }
}

// A hull's control-point outputs and factors written under control flow
// store what the same program stores with each written once at the end of
// its phase, with a fork phase of one instance and of five (two rounds, the
// second guarded), for each of the three control points' threads (the layout's
// descriptor in the user-data register of the family: 4 on the older, 12 on
// the newest). The direct path only, as above.
TEST(GeneratedPrograms, HullOutputsAndFactorsWrittenUnderControlFlowStoreTheirLastWrites) {
    const auto thread = [](SCEvaluator& lane) {
        lane.SetRegister(1, static_cast<uint64_t>(lane.Lane()) << 8);
        for (const int32_t user : {4, 12}) lane.SetDescriptorRegister(user, kLayoutBuffer);
        lane.SetConstantBuffer(kLayoutBuffer, {3, 3, 16, 48, 64, 96, 0, 0});
    };
    for (const uint32_t instances : {1u, 5u})
        for (const bool switches : {false, true})
            for (uint32_t chip : {11u, 16u})
                for (uint32_t seed = 1; seed <= (switches ? 75u : 150u); ++seed) {
                    SCOPED_TRACE(std::to_string(chip) + ", seed " + std::to_string(seed) + ", " +
                                 std::to_string(instances) + " instances" + (switches ? " with switches" : ""));
                    const std::string program = ProgramMaker(seed * 7919u, switches).HullProgram(false, instances);
                    const LaneRun shadowed =
                        EvaluateOnOnePath(ProgramMaker(seed * 7919u, switches).HullProgram(true, instances), chip,
                                          false, nullptr, thread, "loop-invariant motion", 3);
                    ASSERT_EQ(shadowed.code, 0) << program;
                    ASSERT_EQ(shadowed.error, "") << program;
                    ExpectTheSameStores(
                        EvaluateOnOnePath(program, chip, false, nullptr, thread, "loop-invariant motion", 3), shadowed,
                        program);
                    if (HasFailure()) return;
                }
}

namespace {

// What each lane of a wave left in the data share, the whole back end's
// control flow lowered (the wave runs right before register allocation),
// for a vertex program compiled as a hardware stage on the newest family.
struct WaveStores {
    int32_t code = -1;
    bool evaluated = false;
    std::string error;
    std::vector<std::map<uint64_t, uint32_t>> dataShare;
};

WaveStores RunWave(const std::string& text, uint32_t hardwareStage) {
    struct Context {
        Compiler* compiler;
        WaveStores* result;
    };
    WaveStores result;
    StageRun run(text, 16, false);
    CompileParams params{};
    params.hwStage = hardwareStage;
    params.userDataRegisterCount = 12;
    run.input.params = &params;
    Context context{run.compiler, &result};
    run.compiler->SetCompileRecorder(
        [](void* opaque, const char* step, bool) {
            auto* c = static_cast<Context*>(opaque);
            if (c->result->evaluated || std::strcmp(step, "register allocation") != 0) return;
            c->result->evaluated = true;
            SCWaveEvaluator wave;
            if (!wave.Run(*c->compiler->MachineCFG(), ~0ull)) c->result->error = wave.Error();
            for (int lane = 0; lane < SCWaveEvaluator::kLanes; ++lane)
                c->result->dataShare.push_back(wave.Lane(lane).DataShare());
        },
        &context);
    result.code = run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        run.compiler->FinishStage(&run.input);
    });
    return result;
}

} // namespace

// The same after the back end has lowered the control flow for the whole
// wave: every lane of an export or local stage on the newest family leaves
// in the data share what it leaves when the program writes its outputs once
// at the end, and the first lanes what the structured program's lanes left.
TEST(GeneratedPrograms, ExportAndLocalStageOutputsWrittenUnderControlFlowLeaveTheirLastWritesForTheWholeWave) {
    const std::string header = "il_vs_2_0\ndcl_output_position o0\ndcl_output_generic o1\ndcl_output_generic o2\n";
    for (const bool switches : {false, true})
        for (const uint32_t hardwareStage : {2u, 0u})
            for (uint32_t seed = 1; seed <= (switches ? 40u : 80u); ++seed) {
                SCOPED_TRACE(std::to_string(hardwareStage) + ", seed " + std::to_string(seed) +
                             (switches ? " with switches" : ""));
                const std::string program = ProgramMaker(seed * 7919u, switches).OutputProgram(false, header);
                const WaveStores shadowed =
                    RunWave(ProgramMaker(seed * 7919u, switches).OutputProgram(true, header), hardwareStage);
                const WaveStores run = RunWave(program, hardwareStage);
                ASSERT_EQ(shadowed.code, 0) << program;
                ASSERT_EQ(run.code, 0) << program;
                ASSERT_TRUE(shadowed.evaluated && run.evaluated) << program;
                ASSERT_EQ(shadowed.error, "") << program;
                EXPECT_EQ(run.error, "") << program;
                EXPECT_FALSE(shadowed.dataShare[63].empty()) << program;
                EXPECT_EQ(run.dataShare, shadowed.dataShare) << program;
                CompileParams params{};
                params.hwStage = hardwareStage;
                params.userDataRegisterCount = 12;
                const LaneRun lanes = EvaluateOnOnePath(
                    program, 16, false, [&](StageRun& r) { r.input.params = &params; }, nullptr,
                    "loop-invariant motion", 2);
                for (size_t lane = 0; lane < 2; ++lane)
                    EXPECT_EQ(run.dataShare[lane], lanes.dataShare[lane]) << program;
                if (HasFailure()) return;
            }
}
