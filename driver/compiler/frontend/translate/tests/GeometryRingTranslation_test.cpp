#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <string>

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

// The ring handle's first state and the messages: each emit, cut and
// emitcut sends its message with the wave's id, and the end of the program
// says the wave is done, in the direct path's code words (the newest
// family's id a field of the merged wave information).
TEST(GeometryRingTranslation, MessagesCompileToTheDirectPathsCode) {
    for (const char* body : {"emit\ncut\n", "emitcut\n", "cut\n", "emit\nemit\nemit\nemit\ncut\n", ""}) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(GeometryProgram(body), TakeGeometryCode);
    }
}

// Writes of the output are ring exports of the written components at the
// vertex the counter gives, and the emit bounds the counter.
TEST(GeometryRingTranslation, OutputWritesCompileToTheDirectPathsCode) {
    const std::string literal = "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n";
    for (const char* body : {"mov o0, l0\nemit\ncut\n", "mov o0, l0\nemit\nmov o0.xy__, l0.yxzw\nemit\ncut\n"}) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(GeometryProgram(literal + body), TakeGeometryCode);
    }
}

TEST(GeometryRingTranslation, CorpusPassthrough) {
    for (const char* name : {"gs_passthrough", "gs_streams"}) {
        const std::string text = CorpusProgramText(name);
        const StageCode direct = CompileToCode(text, 11, false, TakeGeometryCode);
        const StageCode frontEnd = CompileToCode(text, 11, true, TakeGeometryCode);
        ASSERT_EQ(frontEnd.code, 0) << frontEnd.construct;
        EXPECT_FALSE(frontEnd.words.empty());
        EXPECT_EQ(frontEnd.words, direct.words) << name;
    }
}

// A message or ring export of another stream than the first ends the
// translation by name.
TEST(GeometryRingTranslation, OtherStreamsAreRefused) {
    const std::string text = "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                             "dcl_max_output_vertex_count(3)\ndcl_output_position o0\n"
                             "mov o0, vicp[0][0]\nemit_stream 1\ncut_stream 1\nendmain\nend\n";
    ExpectRefusedByName(text, 11, "front-end translation", [](StageRun& run) { TakeGeometryCode(run); });
}

} // namespace
