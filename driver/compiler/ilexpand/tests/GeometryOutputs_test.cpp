// A geometry shader's outputs, emits and cuts on the direct path: a write of
// an output is a ring export of the channels it writes, ordered with the
// messages through the ring's state; an emit steps the emitted-vertex
// counter, which turns into a vertex beyond the ring past the declared
// maximum; the end of the program is the done message.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoGS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr const char* kGeometryHeader = "il_gs_2_0";
constexpr const char* kPoints = "dcl_input_primitive_point\ndcl_output_topology_point_list\n"
                                "dcl_max_output_vertex_count(2)\ndcl_output_position o0\ndcl_output_generic o1\n";
constexpr uint32_t kOpcodeRingExport = 278;
constexpr uint32_t kOpcodeMessage = 281;

std::vector<SCInst*> Instructions(SCCFG& cfg, uint32_t opcode) {
    std::vector<SCInst*> found;
    for (SCBlock* block = cfg.FirstBlock(); block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock())
            if (inst->opcode == opcode) found.push_back(inst);
    return found;
}

// The whole expansion of two vertices, the second only partly written: each
// write exports what it writes (the other channels 0 and off) at the
// counter's vertex, the descriptor of stream 0's ring and the wave's offset;
// each emit checks the counter against the maximum (2) and steps it.
TEST(GeometryOutputs, WritesAreRingExportsAndEmitsStepTheVertexCounter) {
    DirectRun run(Assemble(Program(kGeometryHeader, std::string(kPoints) + "mov o0, r1\nemit\n"
                                                                           "mov o1.x_z_, r2\nemit\ncut\n")));
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    ASSERT_FALSE(run.restarted()) << run.construct();
    EXPECT_EQ(run.cfg().Verify(), "");
    EXPECT_EQ(DumpIR(run.cfg()), "B0:\n"
                                 "  st0 = op307\n"
                                 "  s0 = op320\n"
                                 "  %48:0.xyzw = op297\n"
                                 "  st1 = op280 #0xd, #0x10, #0x0\n"
                                 "  st2 = op320\n"
                                 "  %0:-1.x___ = op824 #0x0\n"
                                 "  st3 = op320\n"
                                 "  k12:4 = op447 st3\n"
                                 "B1:\n"
                                 "  %69:0.xyzw = op824 %0:1.xyzw\n"
                                 "  %48:0.xyzw = op278 %69:0.xxxx, %69:0.yyyy, %69:0.zzzz, %69:0.wwww, st1, st2, "
                                 "#0x0, %0:-1.xxxx, %48:0.xyzw\n"
                                 "  %48:0.xyzw = op281 k12:4, %48:0.xyzw\n"
                                 "  m0 = op607 #0x1, %0:-1.xxxx\n"
                                 "  %0:-1.x___ = op609 #0xfff00000, %0:-1.xxxx, m0\n"
                                 "  %0:-1.x___ = op543 %0:-1.xxxx, #0x1\n"
                                 "  %69:1.x_z_ = op824 %0:2.xyzw\n"
                                 "  %48:0.xyzw = op278 %69:1.xxxx, #0x0, %69:1.zzzz, #0x0, st1, st2, #0x1, "
                                 "%0:-1.xxxx, %48:0.xyzw\n"
                                 "  %48:0.xyzw = op281 k12:4, %48:0.xyzw\n"
                                 "  m1 = op607 #0x1, %0:-1.xxxx\n"
                                 "  %0:-1.x___ = op609 #0xfff00000, %0:-1.xxxx, m1\n"
                                 "  %0:-1.x___ = op543 %0:-1.xxxx, #0x1\n"
                                 "  %48:0.xyzw = op281 k12:4, %48:0.xyzw\n"
                                 "B2:\n"
                                 "  %48:0.xyzw = op281 k12:4, %48:0.xyzw\n");
    const std::vector<SCInst*> exports = Instructions(run.cfg(), kOpcodeRingExport);
    ASSERT_EQ(exports.size(), 2u);
    const auto* position = static_cast<SCInstInternalExport*>(exports[0]);
    const auto* parameter = static_cast<SCInstInternalExport*>(exports[1]);
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(position->channelEnable[c], 1) << c;
        EXPECT_EQ(position->channelType[c], 0u) << "the position's channels";
        EXPECT_EQ(parameter->channelEnable[c], c % 2 == 0 ? 1 : 0) << c;
        EXPECT_EQ(parameter->channelType[c], 6u) << "a parameter's channels";
    }
    EXPECT_EQ(position->GetExportSlot(), 0u) << "stream 0";
    // Message kinds: emit 2, cut 3, done 1.
    std::vector<uint32_t> kinds;
    for (SCInst* inst : Instructions(run.cfg(), kOpcodeMessage))
        kinds.push_back(static_cast<SCInstInternalMessage*>(inst)->messageKind);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{2, 2, 3, 1}));
    // What the copy shader will read, and the stage's declared facts.
    auto* gs = static_cast<SCShaderInfoGS*>(run.compiler().ShaderInfo());
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->ringChannels[0], 0xF);
    EXPECT_EQ(gs->ringKinds[0], 6);
    EXPECT_EQ(gs->ringChannels[1], 0x5);
    EXPECT_EQ(gs->ringKinds[1], 41);
    EXPECT_EQ(gs->maxOutputVertexCount, 2u);
    EXPECT_EQ(gs->rasterStream, 0);
    EXPECT_EQ(gs->streamMask, 1u);
    EXPECT_EQ(gs->multiStream, 0u);
    EXPECT_EQ(gs->streamMaxSlot[0], 1);
}

// Vertices of several streams: the exports before a stream's emit go to that
// stream's ring (dword 16 + 4s of the global table, each read once), at the
// vertex of the stream's own counter, with the stream as their export slot;
// the stage's information keeps what each stream's vertices carry.
TEST(GeometryOutputs, EachStreamHasItsRingAndItsCounter) {
    DirectRun run(Assemble(Program(kGeometryHeader, std::string(kPoints) + "mov o0, r1\nemit_stream 0\n"
                                                                           "mov o1.xy__, r2\nemit_stream 2\n"
                                                                           "mov o0, r1\nmov o1, r2\nemit_stream 2\n"
                                                                           "mov o0.x___, r3\nemit_stream 0\n")));
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    ASSERT_FALSE(run.restarted()) << run.construct();
    EXPECT_EQ(run.cfg().Verify(), "");
    const std::vector<SCInst*> exports = Instructions(run.cfg(), kOpcodeRingExport);
    ASSERT_EQ(exports.size(), 5u);
    const uint32_t streams[5] = {0, 2, 2, 2, 0};
    for (size_t i = 0; i < exports.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* exp = static_cast<SCInstInternalExport*>(exports[i]);
        EXPECT_EQ(exp->GetExportSlot(), streams[i]);
        const SCInst* ring = exp->GetSrcOperand(4)->Definer();
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->GetSrcOperand(1)->payload, 16u + 4 * streams[i]) << "the stream's ring";
        // The same stream's exports share the ring and the counter; the
        // other stream's are apart.
        const auto* first = static_cast<SCInstInternalExport*>(exports[streams[i] == 0 ? 0 : 1]);
        EXPECT_EQ(ring, first->GetSrcOperand(4)->Definer());
        EXPECT_EQ(exp->GetSrcValue(7), first->GetSrcValue(7));
    }
    EXPECT_NE(exports[0]->GetSrcValue(7), exports[1]->GetSrcValue(7)) << "each stream counts its vertices";
    EXPECT_NE(exports[0]->GetSrcOperand(4)->Definer(), exports[1]->GetSrcOperand(4)->Definer());
    std::vector<uint32_t> messageStreams;
    for (SCInst* inst : Instructions(run.cfg(), kOpcodeMessage))
        messageStreams.push_back(static_cast<SCInstInternalMessage*>(inst)->messageArg);
    EXPECT_EQ(messageStreams, (std::vector<uint32_t>{0, 2, 2, 0, 0}));

    auto* gs = static_cast<SCShaderInfoGS*>(run.compiler().ShaderInfo());
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->streamMask, 5u);
    EXPECT_EQ(gs->multiStream, 1u);
    EXPECT_EQ(gs->rasterStream, 0);
    EXPECT_EQ(gs->streamMaxSlot[0], 0);
    EXPECT_EQ(gs->streamMaxSlot[1], -1);
    EXPECT_EQ(gs->streamMaxSlot[2], 1);
    EXPECT_EQ(gs->streamRingChannels[0][0], 0xF);
    EXPECT_EQ(gs->streamRingChannels[0][1], 0x0) << "stream 0 carries no parameter";
    EXPECT_EQ(gs->streamRingChannels[2][0], 0xF);
    EXPECT_EQ(gs->streamRingChannels[2][1], 0xF);
    EXPECT_EQ(gs->ringChannels[1], 0xF);
}

// How each form ends: emitcut is one message of kind 4; writes after the
// last emit reach no vertex and go, unless a loop's next iteration emits
// them; a write of an undeclared output or of
// one the copy shader cannot send moves the compile to the front-end path;
// a stream past 3 and emit outside the geometry stage are malformed IL.
TEST(GeometryOutputs, FormsAndRefusals) {
    const struct {
        const char* header;
        const char* body;
        const char* outcome;
        size_t exports;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {kGeometryHeader, "mov o0, r1\nemitcut\n", "ok", 1, {4, 1}},
        {kGeometryHeader, "mov o0, r1\nemit\nmov o1, r1\n", "ok", 1, {2, 1}},
        {kGeometryHeader, "whileloop\nbreak_logicalz r0.x\nemit\nmov o0, r1\nendloop\n", "ok", 1, {2, 1}},
        {kGeometryHeader, "emit_stream 0\ncut_stream 0\n", "ok", 0, {2, 3, 1}},
        {kGeometryHeader, "emit_stream 1\n", "ok", 0, {2, 1}},
        {kGeometryHeader, "emit_stream 3\nmov o0, r1\ncut_stream 3\n", "ok", 1, {2, 3, 1}},
        {kGeometryHeader, "emit_stream 4\n", "error 125", 0, {}},
        // A write kept for the next iteration: its stream is known only
        // when the shader writes one.
        {kGeometryHeader, "whileloop\nbreak_logicalz r0.x\nemit_stream 1\nmov o0, r1\nendloop\n", "ok", 1, {2, 1}},
        {kGeometryHeader,
         "whileloop\nbreak_logicalz r0.x\nemit_stream 0\nemit_stream 1\nmov o0, r1\nendloop\n",
         "error 126",
         0,
         {}},
        {kGeometryHeader, "mov o2, r1\nemit\n", "restart", 0, {}},
        // The copy shader sends clip and cull distances as position
        // exports, two vectors of them at most.
        {kGeometryHeader, "dcl_output_clipdistance o3\nmov o3, r1\nemit\n", "ok", 1, {2, 1}},
        {kGeometryHeader, "dcl_output_culldistance o3\nmov o3, r1\nemit\n", "ok", 1, {2, 1}},
        {kGeometryHeader,
         "dcl_output_clipdistance o2\ndcl_output_culldistance o3\ndcl_output_clipdistance o4\nmov o3, r1\nemit\n",
         "restart",
         0,
         {}},
        // The point size and the array indices go to the miscellaneous
        // vector.
        {kGeometryHeader, "dcl_output_pointsize o3\nmov o3, r1\nemit\n", "ok", 1, {2, 1}},
        {kGeometryHeader, "dcl_output_rendertarget_array_index o3\nmov o3, r1\nemit\n", "ok", 1, {2, 1}},
        {kGeometryHeader, "dcl_output_generic o3\nmov o3, r1\nemit\n", "ok", 1, {2, 1}},
        {"il_ps_2_0", "emit\n", "error 125", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string declarations = std::string(c.header) == kGeometryHeader ? kPoints : "";
        DirectRun run(Assemble(Program(c.header, declarations + c.body)));
        std::string outcome = "ok";
        if (run.restarted())
            outcome = "restart";
        else if (run.code() != 0)
            outcome = "error " + std::to_string(run.code());
        EXPECT_EQ(outcome, c.outcome);
        if (outcome != "ok") continue;
        EXPECT_EQ(run.cfg().Verify(), "");
        EXPECT_EQ(Instructions(run.cfg(), kOpcodeRingExport).size(), c.exports);
        std::vector<uint32_t> kinds;
        for (SCInst* inst : Instructions(run.cfg(), kOpcodeMessage))
            kinds.push_back(static_cast<SCInstInternalMessage*>(inst)->messageKind);
        EXPECT_EQ(kinds, c.kinds);
    }
}

// The viewport index is the miscellaneous vector's w, or on the newest
// family packed with the layer by the copy shader: the direct path sends it
// on every family.
TEST(GeometryOutputs, TheViewportIndexOnEachFamily) {
    const std::string body = std::string(kPoints) + "dcl_output_viewport_array_index o3\nmov o3, r1\nemit\n";
    for (uint32_t chip : {14u, 16u, 17u}) {
        SCOPED_TRACE(chip);
        DirectRun run(Assemble(Program(kGeometryHeader, body)), chip);
        EXPECT_FALSE(run.restarted());
        EXPECT_EQ(run.code(), 0);
    }
}

// A write a loop keeps for its next iteration's emit reaches the vertex of
// the shader's one stream, even when that stream is not 0 and the write
// comes after the stream's first emit.
TEST(GeometryOutputs, AWriteKeptInALoopTakesTheShadersOneStream) {
    DirectRun run(Assemble(Program(kGeometryHeader, std::string(kPoints) + "whileloop\nbreak_logicalz r0.x\n"
                                                                           "emit_stream 2\nmov o0, r1\nendloop\n")));
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    ASSERT_FALSE(run.restarted()) << run.construct();
    const std::vector<SCInst*> exports = Instructions(run.cfg(), kOpcodeRingExport);
    ASSERT_EQ(exports.size(), 1u);
    const auto* exp = static_cast<SCInstInternalExport*>(exports[0]);
    EXPECT_EQ(exp->GetExportSlot(), 2u);
    const SCInst* ring = exp->GetSrcOperand(4)->Definer();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetSrcOperand(1)->payload, 24u) << "stream 2's ring";
    auto* gs = static_cast<SCShaderInfoGS*>(run.compiler().ShaderInfo());
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->streamMask, 4u);
    EXPECT_EQ(gs->streamRingChannels[2][0], 0xF);
    EXPECT_EQ(gs->streamRingChannels[0][0], 0x0);
}

// Stream output the driver asks for (its flag 0x20) of a geometry stage is
// its copy shader's to write, so the geometry stage compiles with it; a
// vertex stage that feeds the geometry stage has no form of its own: the
// compile ends with 126 instead of dropping it. The same programs without
// the flag compile, and so do the vertex and domain stages running as the
// hardware vertex stage, which write their stream output themselves.
TEST(GeometryOutputs, StreamOutputIsRefusedNeverDropped) {
    struct Case {
        std::string text;
        uint32_t hwStage;
        bool refused;
    };
    const Case cases[] = {
        {Program(kGeometryHeader, std::string(kPoints) + "mov o0, r1\nemit\n"), 3, false},
        {Program("il_vs_2_0", "dcl_input_generic v0\ndcl_output_position o0\nmov o0, v0\n"), 2, true},
        {Program("il_vs_2_0", "dcl_input_generic v0\ndcl_output_position o0\nmov o0, v0\n"), 4, false},
        {Program("il_ds_2_0", "dcl_output_position o0\nmov o0, r0\n"), 4, false},
    };
    for (const Case& c : cases) {
        for (const uint32_t flags : {0x20u, 0x0u}) {
            SCOPED_TRACE(c.text + " flags " + std::to_string(flags) + " stage " + std::to_string(c.hwStage));
            CompileParams params{};
            params.flags = flags;
            params.hwStage = c.hwStage;
            DirectRun run(Assemble(c.text), 14, &params);
            EXPECT_FALSE(run.restarted()) << run.construct();
            EXPECT_EQ(run.code(), flags != 0 && c.refused ? 126 : 0);
        }
    }
    // Several streams rasterised at once (the driver's mask form) and one
    // stream named are both taken.
    for (const uint32_t streamWord : {2u, 1u}) {
        SCOPED_TRACE(streamWord);
        CompileParams params{};
        params.flags = 0x20;
        params.hwStage = 3;
        params.streamWord = streamWord;
        params.rasterizedStream = streamWord == 2 ? 3u : 0u;
        DirectRun run(Assemble(cases[0].text), 14, &params);
        EXPECT_EQ(run.code(), 0);
    }
}

} // namespace
} // namespace sc
