#include "LaneExports.h"
#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

// A triangle-strip geometry program of at most three vertices, with `body`
// as its main.
std::string GeometryProgram(const std::string& body) {
    return "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
           "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n" +
           body + "endmain\nend\n";
}

// A geometry stage's code goes to its own output record.
void TakeGeometryCode(StageRun& run) { run.compiler->SetStageEntry(kTableGeometryOutput, &run.output); }

// The program as the front end's emit chains leave it: a cut among its last
// lines (nothing but another cut after it) goes, and an emit-then-cut there
// becomes an emit. The end of the program ends the strip anyway.
std::string WithoutTheLastCut(const std::string& program) {
    std::string text = program;
    const std::string end = "endmain\n";
    for (;;) {
        const size_t at = text.rfind(end);
        const size_t line = text.rfind('\n', at - 2) + 1;
        const std::string last = text.substr(line, at - line);
        if (last == "cut\n" || last.rfind("cut_stream ", 0) == 0) {
            text.erase(line, at - line);
            continue;
        }
        if (last == "emitcut\n") text.replace(line, last.size(), "emit\n");
        if (last.rfind("emit_cut_sream ", 0) == 0) text.replace(line, 14, "emit_stream");
        return text;
    }
}

// The front end's code of `program` is the direct path's code of the program
// without its last cut, on an older family and the newest.
void ExpectTheDirectPathsCodeWithoutTheLastCut(const std::string& program) {
    ExpectTheDirectPathsCodeOf(program, WithoutTheLastCut(program), TakeGeometryCode);
}

// `program` run as a wave on the front-end path and `directProgram` on the
// direct path, both compiled and run to the end without an error; `seed`
// gives the lane its inputs.
void RunOnBothPaths(const std::string& program, const std::string& directProgram, uint32_t chip, LaneRun& direct,
                    LaneRun& frontEnd, const std::function<void(SCEvaluator&)>& seed = nullptr) {
    const auto geometry = [](StageRun& run) { TakeGeometryCode(run); };
    direct = EvaluateOnOnePath(directProgram, chip, false, geometry, seed, "wide phi splitting");
    frontEnd = EvaluateOnOnePath(program, chip, true, geometry, seed, "wide phi splitting");
    ASSERT_EQ(direct.code, 0);
    ASSERT_EQ(frontEnd.code, 0);
    ASSERT_TRUE(direct.evaluated && frontEnd.evaluated);
    EXPECT_EQ(direct.error, "");
    EXPECT_EQ(frontEnd.error, "");
}

// The ring handle's first state and the messages: each emit, cut and
// emitcut sends its message with the wave's id, and the end of the program
// says the wave is done, in the direct path's code words (the newest
// family's id a field of the merged wave information). The front end sends
// no cut right before the end of the program.
TEST(GeometryRingTranslation, MessagesCompileToTheDirectPathsCode) {
    for (const char* body :
         {"emit\ncut\n", "emitcut\n", "cut\n", "emit\nemit\nemit\nemit\ncut\n", "", "cut\nemit\n", "emitcut\nemit\n"}) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCodeWithoutTheLastCut(GeometryProgram(body));
    }
}

// The emit chains run only under option 160 with option 181 off: with
// either turned the other way the front end keeps the last cut, and its code
// is the direct path's of the whole program.
TEST(GeometryRingTranslation, TheLastCutStaysWithoutItsOptions) {
    const std::string program = GeometryProgram("emit\ncut\n");
    struct Case {
        uint32_t option;
        bool set;
    };
    for (const Case& c : {Case{160, false}, Case{181, true}})
        for (uint32_t chip : {11u, 16u}) {
            SCOPED_TRACE(std::to_string(c.option) + " on " + std::to_string(chip));
            const StageCode frontEnd = CompileToCode(program, chip, true, [&](StageRun& run) {
                TakeGeometryCode(run);
                if (c.set)
                    run.compiler->SetOption(c.option);
                else
                    run.compiler->ClearOption(c.option);
            });
            const StageCode direct = CompileToCode(program, chip, false, TakeGeometryCode);
            const StageCode dropped = CompileToCode(WithoutTheLastCut(program), chip, false, TakeGeometryCode);
            ASSERT_EQ(frontEnd.code, 0) << frontEnd.construct;
            ASSERT_EQ(direct.code, 0);
            EXPECT_EQ(frontEnd.words, direct.words);
            EXPECT_NE(frontEnd.words, dropped.words);
        }
}

// Writes of the output are ring exports of the written components at the
// vertex the counter gives, and the emit bounds the counter.
TEST(GeometryRingTranslation, OutputWritesCompileToTheDirectPathsCode) {
    const std::string literal = "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n";
    for (const char* body : {"mov o0, l0\nemit\ncut\n", "mov o0, l0\nemit\nmov o0.xy__, l0.yxzw\nemit\ncut\n"}) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCodeWithoutTheLastCut(GeometryProgram(literal + body));
    }
}

// The corpus's geometry programs, on an older family (vertices in the ring)
// and the newest (vertices in the data share, the stage merged with the one
// before it).
TEST(GeometryRingTranslation, CorpusPassthrough) {
    for (const char* name : {"gs_passthrough", "gs_streams", "gs_clip_distances"}) {
        SCOPED_TRACE(name);
        ExpectTheDirectPathsCodeWithoutTheLastCut(CorpusProgramText(name));
    }
}

// The corpus program with each input vertex's attribute read replaced by a
// literal of its own (the lane runs have no input ring to read vertices
// from): the same messages, ring exports and control flow.
std::string WithLiteralVertices(const std::string& program) {
    std::string text = program;
    std::string literals;
    for (int v = 0; v < 3; ++v)
        for (int a = 0; a < 3; ++a) {
            const std::string read = "vicp[" + std::to_string(v) + "][" + std::to_string(a) + "]";
            const std::string literal = "l" + std::to_string(10 + 3 * v + a);
            bool used = false;
            for (size_t at = text.find(read); at != std::string::npos; at = text.find(read, at)) {
                text.replace(at, read.size(), literal);
                used = true;
            }
            if (!used) continue;
            char words[64];
            const uint32_t base = 0x3F800000u + static_cast<uint32_t>(3 * v + a) * 0x100000u;
            std::snprintf(words, sizeof words, "0x%08X, 0x%08X, 0x%08X, 0x%08X", base, base + 1, base + 2, base + 3);
            literals += "dcl_literal " + literal + ", " + words + "\n";
        }
    const size_t body = text.find("mov ");
    text.insert(body, literals);
    return text;
}

// The corpus's geometry programs run lane by lane (their vertices
// literals): the ring each leaves on the front-end path, its last cut gone,
// is the direct path's, and holds something. The two-stream program's
// inactive stream reaches no vertex on the front-end path, which the direct
// path still writes (see AnInactiveStreamSendsNothing): its ring is the
// direct path's of the program without that stream.
TEST(GeometryRingTranslation, CorpusRingsAreTheDirectPathsLaneByLane) {
    const std::string inactive = "mov o2.xyz_, l0\nemit_stream 1\n";
    for (const char* name : {"gs_passthrough", "gs_streams", "gs_clip_distances", "gs_stream_out"})
        for (uint32_t chip : {11u, 16u}) {
            SCOPED_TRACE(std::string(name) + " on " + std::to_string(chip));
            const std::string program = WithLiteralVertices(CorpusProgramText(name));
            ASSERT_EQ(program.find("vicp"), std::string::npos);
            std::string reference = program;
            if (const size_t at = reference.find(inactive); at != std::string::npos)
                reference.erase(at, inactive.size());
            LaneRun direct, frontEnd;
            RunOnBothPaths(program, reference, chip, direct, frontEnd);
            if (HasFatalFailure()) return;
            EXPECT_FALSE(frontEnd.ring.empty());
            EXPECT_EQ(frontEnd.ring, direct.ring);
        }
}

// Every vertex a primitive with adjacency has, at the first attribute and a
// later one: on the newest family two vertices share an offset register
// (v0, v1, v4), each its half of it; one instruction reading two vertices
// reads both halves.
const char* const kVertexReads[] = {"vicp[0][0]", "vicp[1][0]", "vicp[2][3]",     "vicp[3][3]",
                                    "vicp[4][0]", "vicp[5][2]", "vicp[4][1].wzyx"};

// A program of a triangle with adjacency that emits `read` as its position.
std::string VertexReadProgram(const std::string& read) {
    return "il_gs_2_0\ndcl_input_primitive_triangle_adj\ndcl_output_topology_triangle_strip\n"
           "dcl_max_output_vertex_count(3)\ndcl_output_position o0\nmov o0, " +
           read + "\nemit\nendmain\nend\n";
}

TEST(GeometryRingTranslation, VertexReadsOfEveryVertex) {
    for (const char* read : kVertexReads) {
        SCOPED_TRACE(read);
        ExpectTheDirectPathsCode(VertexReadProgram(read), TakeGeometryCode);
    }
    ExpectTheDirectPathsCode("il_gs_2_0\ndcl_input_primitive_triangle_adj\ndcl_output_topology_triangle_strip\n"
                             "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
                             "add o0, vicp[4][1], vicp[5][1]\nemit\nendmain\nend\n",
                             TakeGeometryCode);
}

// The same reads run lane by lane: each reads the vertex's offset from the
// register the wave starts it in (v0, v1, v3-v6 on an older family, from the
// ring in memory; halves of v0, v1 and v4 on the newest, from the data
// share), so the ring the front end leaves is the direct path's, and a
// vertex's read finds another vertex's data than the first's.
TEST(GeometryRingTranslation, VertexReadsFindEachVertexsOffsetLaneByLane) {
    // Each vertex's offset in dwords, and the stage before's outputs: every
    // dword its own number as a float.
    const uint32_t offsets[6] = {16, 48, 80, 112, 144, 176};
    std::vector<uint32_t> data(4096);
    for (uint32_t i = 0; i < data.size(); ++i) {
        const float value = static_cast<float>(i + 1);
        std::memcpy(&data[i], &value, sizeof value);
    }
    const auto seed = [&](SCEvaluator& e) {
        e.SetRegister(0, offsets[0] | static_cast<uint64_t>(offsets[1]) << 32);
        e.SetRegister(2, 0xBAD00002u | static_cast<uint64_t>(offsets[2]) << 32);
        e.SetRegister(4, offsets[3] | static_cast<uint64_t>(offsets[4]) << 32);
        e.SetRegister(6, offsets[5]);
        // The ring's descriptor is dword 12 of the driver's table.
        e.SetConstantBuffer(SCEvaluator::TableBuffer(4 * 12), data);
    };
    const auto packedSeed = [&](SCEvaluator& e) {
        const auto pair = [&](int v) { return offsets[v] | offsets[v + 1] << 16; };
        e.SetRegister(0, pair(0) | static_cast<uint64_t>(pair(2)) << 32);
        e.SetRegister(2, 0xBAD00002u | 0xBAD00003ull << 32);
        e.SetRegister(4, pair(4));
        for (uint32_t i = 0; i < data.size(); ++i) e.SetDataShareDword(4ull * i, data[i]);
    };
    for (uint32_t chip : {11u, 16u}) {
        std::map<std::array<uint32_t, 3>, uint32_t> first;
        for (const char* read : kVertexReads) {
            SCOPED_TRACE(std::string(read) + " on " + std::to_string(chip));
            const std::string program = VertexReadProgram(read);
            LaneRun direct, frontEnd;
            RunOnBothPaths(program, program, chip, direct, frontEnd,
                           chip == 16 ? std::function<void(SCEvaluator&)>(packedSeed) : seed);
            if (HasFatalFailure()) return;
            EXPECT_FALSE(frontEnd.ring.empty());
            EXPECT_EQ(frontEnd.ring, direct.ring);
            if (first.empty())
                first = direct.ring;
            else
                EXPECT_NE(direct.ring, first);
        }
    }
}

// The outputs the copy shader sends besides the position and the
// parameters: the clip and cull distances (position exports after the
// position) and the point size, layer and viewport (its miscellaneous
// vector) travel in the ring with their own kinds.
TEST(GeometryRingTranslation, DistancesAndMiscellaneousOutputs) {
    const std::string literal = "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n";
    for (const char* outputs :
         {"dcl_output_clipdistance o1\ndcl_output_culldistance o2\nmov o1, l0\nmov o2.xy__, l0\n",
          "dcl_output_pointsize o1\nmov o1.x___, l0.y\n",
          "dcl_output_rendertarget_array_index o1\ndcl_output_viewport_array_index o2\nmov o1.x___, l0.w\n"
          "mov o2.x___, l0.x\n"}) {
        SCOPED_TRACE(outputs);
        ExpectTheDirectPathsCode(GeometryProgram(literal + std::string(outputs) + "mov o0, l0\nemit\n"),
                                 TakeGeometryCode);
    }
}

// A third register of distances has no position export left in the copy
// shader: the direct path hands the program to the front end, whose
// translation refuses it by name instead of dropping it.
TEST(GeometryRingTranslation, AThirdDistanceVectorIsRefused) {
    const std::string text =
        GeometryProgram("dcl_output_clipdistance o1\ndcl_output_culldistance o2\ndcl_output_clipdistance o3\n"
                        "mov o0, vicp[0][0]\nmov o1, vicp[0][1]\nmov o2, vicp[0][1]\nmov o3, vicp[0][1]\nemit\n");
    for (uint32_t chip : {11u, 16u}) ExpectRefusedByName(text, chip, "front-end translation", TakeGeometryCode);
}

// The ring exports and messages form one chain: an output written before
// the last write of its vertex keeps what it writes (the front end's dead
// instruction removal walks back from the message along the chain), and a
// write after the program's last emit reaches no vertex and sends nothing,
// as on the direct path.
TEST(GeometryRingTranslation, ExportsAlongTheChainOfTheRingHandle) {
    const std::string header = "dcl_output_generic o1\ndcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0\n";
    for (const char* body : {"add r0, vicp[0][0], vicp[1][0]\nmov o0, r0\nmov o1, vicp[2][0]\nemit\n",
                             "mul r0, vicp[0][1], l0\nmov o1, r0\nmov o0, vicp[0][0]\nemit\nmov o1, l0\n"}) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(GeometryProgram(header + body), TakeGeometryCode);
    }
    // The direct path keeps the reads of writes it drops; the front end
    // drops them with the writes: the program is the one without them.
    const std::string emits = header + "mov o0, vicp[0][0]\nemit\n";
    for (uint32_t chip : {11u, 16u}) {
        const StageCode trailing = CompileToCode(
            GeometryProgram(emits + "add o1, vicp[1][0], l0\nmov o0, vicp[1][1]\n"), chip, true, TakeGeometryCode);
        const StageCode without = CompileToCode(GeometryProgram(emits), chip, true, TakeGeometryCode);
        ASSERT_EQ(trailing.code, 0) << chip << " naming " << trailing.construct;
        EXPECT_FALSE(trailing.words.empty()) << chip;
        EXPECT_EQ(trailing.words, without.words) << chip;
    }
}

// The corpus's two-stream program without stream output: stream 1 is not
// active, so its emit sends nothing and the write before it reaches no
// vertex. The direct path still sends stream 1's message; the front end's
// program is the one without the stream, whose code is the direct path's.
TEST(GeometryRingTranslation, AnInactiveStreamSendsNothing) {
    const std::string text = CorpusProgramText("gs_stream_out");
    const std::string cut = "mov o2.xyz_, l0\nemit_stream 1\n";
    const size_t at = text.find(cut);
    ASSERT_NE(at, std::string::npos);
    const std::string firstStream = text.substr(0, at) + text.substr(at + cut.size());
    ExpectTheDirectPathsCode(firstStream, TakeGeometryCode);
    for (uint32_t chip : {11u, 16u}) {
        const StageCode both = CompileToCode(text, chip, true, TakeGeometryCode);
        const StageCode first = CompileToCode(firstStream, chip, true, TakeGeometryCode);
        ASSERT_EQ(both.code, 0) << chip << " naming " << both.construct;
        EXPECT_EQ(both.words, first.words) << chip;
    }
}

// A message of another stream than the first ends the translation by name
// where the stage's finishing left every export on the first stream (the
// graph does not keep its streams apart): its exports' stream is unknown.
TEST(GeometryRingTranslation, OtherStreamsAreRefused) {
    const std::string text = "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                             "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
                             "mov o0, vicp[0][0]\nemit_stream 1\ncut_stream 1\nendmain\nend\n";
    // Both streams active: the driver names them as a mask.
    static CompileParams params{};
    params.hwStage = 3;
    params.userDataRegisterCount = 16;
    params.streamWord = 2;
    params.rasterizedStream = 3;
    for (uint32_t chip : {11u, 16u})
        ExpectRefusedByName(text, chip, "front-end translation", [](StageRun& run) {
            run.input.params = &params;
            TakeGeometryCode(run);
        });
}

} // namespace

namespace {

// An emit inside an if: the ring handle's chain is one value, so what the
// join merges of it is the handle, as on the direct path. The older family
// gives the direct path's code words; the newest compiles (its words differ:
// the copy of the wave's offset register before the vertex read stays).
// The cut after the if is the program's last message: the front end drops it.
TEST(GeometryRingTranslation, EmitInsideAnIf) {
    const std::string program = GeometryProgram("dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                                "if_logicalnz vicp[0][0].x\nmov o0, l0\nemit\nendif\ncut\n");
    const StageCode direct = CompileToCode(WithoutTheLastCut(program), 11, false, TakeGeometryCode);
    const StageCode frontEnd = CompileToCode(program, 11, true, TakeGeometryCode);
    ASSERT_EQ(frontEnd.code, 0) << frontEnd.construct;
    EXPECT_FALSE(frontEnd.words.empty());
    EXPECT_EQ(frontEnd.words, direct.words);
    const StageCode newest = CompileToCode(program, 16, true, TakeGeometryCode);
    EXPECT_EQ(newest.code, 0) << newest.construct;
    EXPECT_FALSE(newest.words.empty());
}

// An emit inside a loop: the stage's finishing bounds it by the declared
// vertex count, as the direct path does, so a loop emitting n vertices
// leaves n vertices in the ring on both paths, lane by lane, and the
// vertices past the declared three land beyond the ring on both. The bound
// (the test whether vertices are left and each stream counter's select)
// is the direct path's compare into a lane mask and select on it.
TEST(GeometryRingTranslation, EmitInsideALoopKeepsTheDeclaredVertices) {
    constexpr uint32_t kBeyondRing = 0xFFF00000u;
    const struct {
        const char* count;
        uint32_t kept;
    } cases[] = {{"0x3F800000", 1}, {"0x40000000", 2}, {"0x40400000", 3}, {"0x40800000", 3}, {"0x40A00000", 3}};
    for (const auto& c : cases)
        for (uint32_t chip : {11u, 16u}) {
            SCOPED_TRACE(std::string(c.count) + " on " + std::to_string(chip));
            const std::string program =
                GeometryProgram("dcl_literal l0, 0, 0x3F800000, " + std::string(c.count) +
                                ", 0\nmov r1, l0.xxxx\nwhileloop\nlt r2, r1, l0.zzzz\nif_logicalz r2.x\nbreak\nendif\n"
                                "mov o0, r1\nemit\nadd r1, r1, l0.yyyy\nendloop\n");
            LaneRun direct, frontEnd;
            RunOnBothPaths(program, program, chip, direct, frontEnd);
            if (HasFatalFailure()) return;
            std::set<uint32_t> vertices;
            for (const auto& [key, value] : frontEnd.ring)
                if (key[1] < kBeyondRing) {
                    vertices.insert(key[1]);
                    // Vertex v holds the loop counter of its iteration.
                    const float counter = static_cast<float>(key[1]);
                    uint32_t bits = 0;
                    std::memcpy(&bits, &counter, sizeof bits);
                    EXPECT_EQ(value, bits) << key[1];
                }
            EXPECT_EQ(vertices.size(), c.kept);
            if (!vertices.empty()) {
                EXPECT_EQ(*vertices.rbegin(), c.kept - 1);
            }
            EXPECT_EQ(frontEnd.ring, direct.ring);
            const StageCode code = CompileToCode(program, chip, true, TakeGeometryCode);
            EXPECT_EQ(code.code, 0) << code.construct;
            EXPECT_FALSE(code.words.empty());
        }
}

} // namespace
