#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kFetchVertex = 87;
constexpr int32_t kBitExtractUint = 182;
constexpr int32_t kCut = 241;
constexpr int32_t kTypeSystemInput = 34;

// An input vertex's attribute is a vertex fetch of the attribute from the
// vertex's offset: component c of input register r for v[4r + c] of the
// vertices (0.x, 0.y, 0.w, 1.x, 1.y, 1.z); on the family whose offsets come
// two to a component (chip 16), the half of component v / 2 extracted first.
// Both reads of one instruction share the fetch; a vertex past the sixth is
// malformed.
TEST(FrontEndGeometry, InputVerticesAreFetchedFromTheirOffsets) {
    struct Case {
        uint32_t chip;
        int vertex;
        int32_t reg;
        uint32_t swizzle; // of the offset the fetch (or the extract) reads
        bool extracted;
    };
    const Case cases[] = {
        {14, 0, 0, 0x00000000u, false},
        {14, 2, 0, 0x03030303u, false},
        {14, 5, 1, 0x02020202u, false},
        {16, 3, 0, 0x01010101u, true},
    };
    for (const Case& c : cases) {
        FrontEndHarness h(false, c.chip);
        const std::string read = "vicp[" + std::to_string(c.vertex) + "][3]";
        ASSERT_EQ(h.BuildStage(TriangleGeometryProgram("add o0, " + read + ", " + read + ".yxzw\nemit\n")), 0)
            << c.vertex;
        const std::vector<IRInst*> fetches = InstructionsOf(h.cfg(), kFetchVertex);
        ASSERT_EQ(fetches.size(), 1u) << c.vertex;
        IRInst* fetch = fetches[0];
        EXPECT_EQ(fetch->FetchAttribute(), 3u);
        const Operand* offset = fetch->GetOperand(1);
        if (c.extracted) {
            IRInst* extract = offset->vreg->FirstDef();
            ASSERT_NE(extract, nullptr);
            ASSERT_EQ(extract->Opcode(), kBitExtractUint);
            offset = extract->GetOperand(1);
        }
        EXPECT_EQ(offset->vreg->RegType(), kTypeSystemInput) << c.vertex;
        EXPECT_EQ(offset->vreg->RegNum(), c.reg) << c.vertex;
        EXPECT_EQ(offset->component, c.swizzle) << c.vertex;
    }
    FrontEndHarness past;
    EXPECT_EQ(past.BuildStage(TriangleGeometryProgram("mov o0, vicp[6][0]\nemit\n")), CompilerBase::kErrorMalformedIL);
}

// emit, cut and emitcut are messages of stream 0; one inside a loop or an
// if marks the graph (0x40000, 0x20000; 0x200000 while the first message
// was inside a loop, which a later emit outside loops clears and a later cut
// does not).
TEST(FrontEndGeometry, MessagesMarkTheConstructsTheyAreIn) {
    struct Case {
        const char* body;
        uint32_t flags; // of 0x20000, 0x40000 and 0x200000
        int emits;
        int cuts;
        int both;
    };
    const Case cases[] = {
        {"mov o0, l0\nemit\ncut\n", 0, 1, 1, 0},
        {"if_logicalnz l0.y\nmov o0, l0\nemitcut\nendif\n", 0x20000, 0, 0, 1},
        {"whileloop\nmov o0, l0\nemit\nbreak\nendloop\ncut\n", 0x240000, 1, 1, 0},
        {"whileloop\nmov o0, l0\nemit\nbreak\nendloop\nmov o0, l0\nemit\n", 0x40000, 2, 0, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(TriangleGeometryProgram(c.body)), 0) << c.body;
        EXPECT_EQ(h.cfg()->Flags() & 0x260000u, c.flags) << c.body;
        EXPECT_EQ(InstructionsOf(h.cfg(), IrEmit).size(), static_cast<size_t>(c.emits)) << c.body;
        EXPECT_EQ(InstructionsOf(h.cfg(), kCut).size(), static_cast<size_t>(c.cuts)) << c.body;
        EXPECT_EQ(InstructionsOf(h.cfg(), IrEmitThenCut).size(), static_cast<size_t>(c.both)) << c.body;
        for (IRInst* emit : InstructionsOf(h.cfg(), IrEmit)) EXPECT_EQ(emit->StreamWord(), 0u);
    }
}

} // namespace

namespace {

// The stream forms name their stream: a message of an active stream is
// made with it (the record's mask of active streams in stream mode 2, else
// stream 0 alone), one of another stream makes nothing; each message marks
// its stream used, and stream 0 with it. A stream past the fourth is
// malformed.
TEST(FrontEndGeometry, StreamFormsReachTheirActiveStreams) {
    struct Case {
        const char* body;
        uint32_t streamWord; // of the record: 2 names the active streams
        uint32_t activeStreams;
        std::vector<uint32_t> streams; // of the messages made, in order
        uint32_t used;
    };
    const Case cases[] = {
        {"mov o0, l0\nemit_stream 0\ncut_stream 0\n", 0, 0, {0, 0}, 0x1},
        {"mov o0, l0\nemit_stream 2\nemit_cut_sream 1\n", 0, 0, {}, 0x1},
        {"mov o0, l0\nemit_stream 2\nemit_stream 1\ncut_stream 3\nemit_cut_sream 2\n", 2, 0x5, {2, 2}, 0x5},
        {"mov o0, l0\nemit\nemit_stream 3\n", 2, 0x8, {0, 3}, 0x9},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        CompileParams params{};
        params.streamWord = c.streamWord;
        params.rasterizedStream = c.activeStreams;
        params.hwStage = 3;
        ShaderInput input{};
        input.params = &params;
        h.compiler()->SetStageEntry(2, &input);
        ASSERT_EQ(h.BuildStage(TriangleGeometryProgram(c.body)), 0) << c.body;
        std::vector<uint32_t> streams;
        for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrEmit || inst->Opcode() == kCut || inst->Opcode() == IrEmitThenCut)
                    streams.push_back(inst->StreamWord());
        EXPECT_EQ(streams, c.streams) << c.body;
        uint32_t used = 0;
        for (uint32_t s = 0; s < 4; ++s)
            if (h.compiler()->HardwareObject()->TestFlagMaskBit(s)) used |= 1u << s;
        EXPECT_EQ(used, c.used) << c.body;
    }
    FrontEndHarness past;
    EXPECT_EQ(past.BuildStage(TriangleGeometryProgram("emit_stream 4\n")), CompilerBase::kErrorMalformedIL);
    FrontEndHarness last;
    EXPECT_EQ(last.BuildStage(TriangleGeometryProgram("emit_stream 3\n")), 0);
}

} // namespace

namespace {

// A write of a declared output is a ring export of the written components
// behind the instruction, which writes a temporary the export reads; the
// emit after it reads the chain the exports form, so the dead-instruction
// sweep keeps every write and the fetch it exports (they were all swept,
// leaving emits of nothing).
TEST(FrontEndGeometry, OutputWritesAreRingExportsTheSweepKeeps) {
    for (uint32_t chip : {14u, 16u}) {
        FrontEndHarness h(false, chip);
        ASSERT_EQ(
            h.BuildStage(TriangleGeometryProgram("mov o0, vicp[0][0]\nemit\nmov o0.xy__, vicp[1][0]\nemit\ncut\n")), 0);
        ASSERT_EQ(h.RunValueNumbering(true), 0);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->RemoveDeadInstructions(); }), 0);
        const std::vector<IRInst*> rings = InstructionsOf(h.cfg(), IrExportRingYB);
        ASSERT_EQ(rings.size(), 2u) << chip;
        const uint64_t masks[2] = {0x77777777u, 0x44447777u};
        for (size_t i = 0; i < rings.size(); ++i) {
            IRInst* ring = rings[i];
            EXPECT_EQ(ring->GetOperand(0)->component, masks[i]) << chip << " " << i;
            EXPECT_EQ(ring->KindData(5), 0u) << chip;
            EXPECT_EQ(ring->KindData(4), 6u) << chip; // the position
            ASSERT_NE(ring->GetOperandDef(1), nullptr) << chip;
            EXPECT_EQ(ring->GetOperandDef(1)->Opcode(), kFetchVertex) << chip << " " << i;
            auto* next = static_cast<IRInst*>(ring->next);
            EXPECT_EQ(next->Opcode(), IrEmit) << chip << " " << i;
            EXPECT_EQ(next->GetOperandDef(1), ring) << chip << " " << i;
        }
        EXPECT_NE(rings[0]->GetOperandDef(1), rings[1]->GetOperandDef(1)) << chip;
    }
}

// A write no message follows (after the last emit, or before an emit of a
// stream that is not active) sends nothing: the sweep removes its export
// with the value, so no kept instruction reads a removed one (the graph
// check failed on the export the mark alone kept).
TEST(FrontEndGeometry, AnExportNoMessageFollowsGoesWithItsValue) {
    struct Case {
        const char* body;
        size_t rings; // left after the sweep
    };
    for (const Case& c : {Case{"mov o0, vicp[0][0]\nemit\nmov o0, l0\n", 1}, Case{"mov o0, l0\nemit_stream 1\n", 0}}) {
        for (uint32_t chip : {14u, 16u}) {
            FrontEndHarness h(false, chip);
            ASSERT_EQ(h.BuildStage(TriangleGeometryProgram(c.body)), 0) << c.body;
            ASSERT_EQ(h.RunValueNumbering(true), 0) << c.body;
            ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->RemoveDeadInstructions(); }), 0) << c.body;
            const std::vector<IRInst*> rings = InstructionsOf(h.cfg(), IrExportRingYB);
            EXPECT_EQ(rings.size(), c.rings) << c.body << chip;
            const char* fault = nullptr;
            EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.body << chip << ": " << (fault ? fault : "");
        }
    }
}

} // namespace
