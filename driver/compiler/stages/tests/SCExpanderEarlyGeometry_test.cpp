// The early stage's geometry visits: the abstract output-memory state of a
// geometry shader becomes the ring buffer's state (or the data share's on the
// newest stage path), through its declaration, its phis and the emit and cut
// messages that carry it on; other stages keep their instructions.
#include "IRTestHarness.h"
#include "SCExpanderEarly.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCShaderInfo.h"
#include "SCShaderInfoGS.h"
#include "SCInstExportBase.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kEntryValue = 297;
constexpr uint32_t kMessage = 281;
constexpr uint32_t kPhi = 311;
constexpr uint32_t kScalarMessage = 478;
constexpr uint32_t kOutputState = 40;
constexpr uint32_t kGeometryStage = 2;

// A geometry program's emits and cut: the state declared at entry, an emit
// and a cut message in turn, each reading the state the one before left.
struct Program {
    SCInst* decl = nullptr;
    SCInstInternalMessage* emit = nullptr;
    SCInstInternalMessage* cut = nullptr;
};

Program EmitThenCut(IRTestHarness& h, SCBlock* b) {
    Program p;
    SCInst* wave = h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 4));
    p.decl = h.Add(b, h.Def(kEntryValue, kOutputState, 4));
    p.emit = static_cast<SCInstInternalMessage*>(h.Add(b, h.Def(kMessage, kOutputState, 4)));
    p.emit->SetSrcOperand(0, wave->GetDst(0));
    p.emit->SetSrcOperand(1, p.decl->GetDst(0));
    p.emit->messageKind = 2;
    p.emit->messageArg = 1;
    p.emit->flags |= 1u << 26;
    p.cut = static_cast<SCInstInternalMessage*>(h.Add(b, h.Def(kMessage, kOutputState, 4)));
    p.cut->SetSrcOperand(0, wave->GetDst(0));
    p.cut->SetSrcOperand(1, p.emit->GetDst(0));
    p.cut->messageKind = 3;
    return p;
}

// On the ring path (families with a geometry stage of their own) the state
// is the buffer's (kind 22), on the newest path the data share's (kind 19);
// each message becomes a scalar message with its kind, stream and flag bits,
// and the chain of states runs through the new instructions.
TEST(EarlyGeometry, EmitsAndCutsCarryTheStateOfTheMemoryTheOutputsGoTo) {
    const struct {
        bool newestPath;
        const char* listing;
    } cases[] = {
        {false, "B0:\n  st0 = op297\n  k22:0 = op297\n  k22:0 = op478 st0, k22:0\n  k22:0 = op478 st0, k22:0\n"},
        {true, "B0:\n  st0 = op297\n  k19:0 = op297\n  k19:0 = op478 st0, k19:0\n  k19:0 = op478 st0, k19:0\n"},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        h.compiler().SetCurrentStage(kGeometryStage);
        SCStageDescriptor descriptor{};
        if (c.newestPath) descriptor.flags |= SCStageDescriptor::NewestPath;
        h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
        SCBlock* b = h.Graph(1, {})[0];
        EmitThenCut(h, b);
        SCExpanderEarly early(h.compiler());
        EXPECT_TRUE(early.Run()) << c.newestPath;
        EXPECT_EQ(h.cfg().Verify(), "") << c.newestPath;
        EXPECT_EQ(DumpIR(h.cfg()), c.listing) << c.newestPath;
        // The chain: each message reads the state the instruction before it
        // wrote, and carries the message's own fields.
        SCInst* decl = b->FirstInst()->NextInBlock();
        auto* emit = dynamic_cast<SCInstScalarOppMisc*>(decl->NextInBlock());
        ASSERT_NE(emit, nullptr);
        auto* cut = dynamic_cast<SCInstScalarOppMisc*>(emit->NextInBlock());
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(emit->opcode, kScalarMessage);
        EXPECT_EQ(emit->GetSrcOperand(1), decl->GetDst(0));
        EXPECT_EQ(cut->GetSrcOperand(1), emit->GetDst(0));
        EXPECT_EQ(emit->oppArgA, 2u);
        EXPECT_EQ(emit->oppArgB, 1u);
        EXPECT_EQ(cut->oppArgA, 3u);
        EXPECT_NE(emit->flags & (1u << 26), 0u);
        EXPECT_EQ(cut->flags & (1u << 26), 0u);
        h.compiler().SetShaderInfo(nullptr);
    }
}

// A state that meets from two paths: the phi becomes one of the memory's
// state, reading what each path left; its reader follows it.
TEST(EarlyGeometry, APhiOfTheStateBecomesOneOfTheMemorysState) {
    IRTestHarness h;
    UseTestTarget(h);
    h.compiler().SetCurrentStage(kGeometryStage);
    SCStageDescriptor descriptor{};
    h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
    std::vector<SCBlock*> blocks = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    Program p = EmitThenCut(h, blocks[1]);
    SCInst* other = h.Add(blocks[2], h.Def(kEntryValue, kOutputState, 4));
    SCInst* phi = h.Add(blocks[3], h.Def(kPhi, kOutputState, 4));
    phi->SetSrcOperand(0, p.cut->GetDst(0));
    phi->SetSrcOperand(1, other->GetDst(0));
    SCInst* reader = h.Add(blocks[3], h.Def(kMessage, kOutputState, 4));
    reader->SetSrcOperand(0, p.cut->GetSrcOperand(0));
    reader->SetSrcOperand(1, phi->GetDst(0));
    SCExpanderEarly early(h.compiler());
    EXPECT_TRUE(early.Run());
    EXPECT_EQ(h.cfg().Verify(), "");
    SCInst* newPhi = blocks[3]->FirstInst();
    ASSERT_NE(newPhi, nullptr);
    EXPECT_EQ(newPhi->opcode, kPhi);
    EXPECT_EQ(newPhi->GetDst(0)->kind, 22u);
    ASSERT_EQ(newPhi->SrcSlotCount(), 2u);
    EXPECT_EQ(newPhi->GetSrcOperand(0)->kind, 22u);
    EXPECT_EQ(newPhi->GetSrcOperand(1)->kind, 22u);
    SCInst* message = newPhi->NextInBlock();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->opcode, kScalarMessage);
    EXPECT_EQ(message->GetSrcOperand(1), newPhi->GetDst(0));
    EXPECT_EQ(message->NextInBlock(), nullptr);
    h.compiler().SetShaderInfo(nullptr);
}

// Outside the geometry stage the messages and the state stay as they are,
// and an entry value of another kind is never touched.
TEST(EarlyGeometry, OtherStagesAndOtherDeclarationsAreLeftAlone) {
    for (uint32_t stage : {0u, 1u, 3u, 4u, 5u}) {
        IRTestHarness h;
        UseTestTarget(h);
        h.compiler().SetCurrentStage(stage);
        SCBlock* b = h.Graph(1, {})[0];
        EmitThenCut(h, b);
        const std::string before = DumpIR(h.cfg());
        SCExpanderEarly early(h.compiler());
        EXPECT_FALSE(early.Run()) << stage;
        EXPECT_EQ(DumpIR(h.cfg()), before) << stage;
    }
    IRTestHarness h;
    UseTestTarget(h);
    h.compiler().SetCurrentStage(kGeometryStage);
    SCBlock* b = h.Graph(1, {})[0];
    h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 4));
    SCExpanderEarly early(h.compiler());
    EXPECT_FALSE(early.Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  st0 = op297\n");
}

} // namespace

namespace {

constexpr uint32_t kRingExport = 278;
constexpr uint32_t kBufferStore = 39;

// A ring export of output slot `slot` (a register when negative) for vertex
// `vertex` (the emitted-vertex counter's register when negative) of the
// channels `channels`, reading the ring's state the declaration at entry
// gives, in a geometry shader of `vertices` declared vertices.
struct RingProgram {
    SCInst* state = nullptr;
    SCInstInternalExport* exp = nullptr;
    SCInst* reader = nullptr;
};

// The harness compiles a geometry stage of `vertices` declared vertices.
void GeometryStage(IRTestHarness& h, SCStageDescriptor& descriptor, uint32_t vertices) {
    UseTestTarget(h);
    h.compiler().SetCurrentStage(kGeometryStage);
    auto* gs = static_cast<SCShaderInfoGS*>(CreateShaderInfo(h.compiler(), descriptor));
    h.compiler().SetShaderInfo(gs);
    gs->maxOutputVertexCount = vertices;
}

RingProgram RingExport(IRTestHarness& h, SCBlock* b, int32_t slot, int32_t vertex, uint32_t channels) {
    RingProgram p;
    SCInst* ring = h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 16));
    SCInst* offset = h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 4));
    SCInst* value = h.Add(b, h.Def(kEntryValue, OPERAND_VECTOR_TEMP, 16));
    SCInst* index = h.Add(b, h.Def(kEntryValue, OPERAND_VECTOR_TEMP, 4));
    p.state = h.Add(b, h.Def(kEntryValue, 22, 4));
    p.exp = static_cast<SCInstInternalExport*>(h.Add(b, h.Def(kRingExport, 22, 4)));
    for (uint32_t c = 0; c < 4; ++c) {
        if (channels >> c & 1u) {
            p.exp->SetSrcOperandSub(c, value->GetDst(0), 4 * c, 4, h.compiler(), 0);
            p.exp->channelEnable[c] = 1;
        } else {
            p.exp->SetSrcImmed(c, 0);
        }
    }
    p.exp->SetSrcOperand(4, ring->GetDst(0));
    p.exp->SetSrcOperand(5, offset->GetDst(0));
    if (slot >= 0)
        p.exp->SetSrcImmed(6, static_cast<uint32_t>(slot));
    else
        p.exp->SetSrcOperand(6, index->GetDst(0));
    if (vertex >= 0)
        p.exp->SetSrcImmed(7, static_cast<uint32_t>(vertex));
    else
        p.exp->SetSrcOperand(7, index->GetDst(0));
    p.exp->SetSrcOperand(8, p.state->GetDst(0));
    p.reader = h.Add(b, h.Def(kMessage, 22, 4));
    p.reader->SetSrcOperand(0, offset->GetDst(0));
    p.reader->SetSrcOperand(1, p.exp->GetDst(0));
    return p;
}

// The ring keeps a lane's dwords slot by slot, channel by channel, vertex
// by vertex: channel i of slot L of vertex k at 4k + 4V(4L + i). A constant
// slot or vertex folds into the immediate offsets, the others are the lane's
// address (24-bit multiplies); each enabled channel is one store, chained
// through the ring's state, and the state's readers read the last store's.
TEST(EarlyGeometry, RingExportsBecomeStoresAtTheirVerticesPlaces) {
    const struct {
        const char* what;
        int32_t slot, vertex;
        uint32_t vertices, channels;
        std::vector<uint32_t> offsets; // of the stores, in order
        const char* address; // the instructions before the stores
    } cases[] = {
        {"constant slot and vertex", 1, 2, 3, 0x5, {56, 80}, "  t2 = op824 #0x0\n"},
        {"constant slot", 0, -1, 3, 0xF, {0, 12, 24, 36}, "  t2 = op839 t1, #0x4\n"},
        {"constant vertex", -1, 2, 3, 0x2, {20}, "  t2 = op839 t1, #0x30\n"},
        {"neither", -1, -1, 4, 0x8, {48}, "  t2 = op839 t1, #0x4\n  t3 = op761 t1, #0x40, t2\n"},
        {"the last offset the field holds", 0, 1020, 1, 0x9, {4080, 4092}, "  t2 = op824 #0x0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness h;
        SCStageDescriptor descriptor{};
        GeometryStage(h, descriptor, c.vertices);
        SCBlock* b = h.Graph(1, {})[0];
        RingProgram p = RingExport(h, b, c.slot, c.vertex, c.channels);
        SCExpanderEarly early(h.compiler());
        EXPECT_TRUE(early.Run());
        EXPECT_EQ(h.cfg().Verify(), "");
        const std::string listing = DumpIR(h.cfg());
        EXPECT_NE(listing.find(c.address), std::string::npos) << listing;
        std::vector<uint32_t> offsets;
        SCOperand* state = p.state->GetDst(0);
        SCInst* last = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode != kBufferStore) continue;
            auto* store = static_cast<SCInstUbufStore*>(inst);
            offsets.push_back(store->offset);
            EXPECT_EQ(store->offen, 1);
            EXPECT_EQ(store->idxen, 0);
            EXPECT_EQ(store->glc, 1);
            EXPECT_EQ(store->slc, 1);
            EXPECT_EQ(store->GetSrcOperand(4), state) << "each store reads the state the one before left";
            EXPECT_EQ(store->GetSrcOperand(3), p.exp->GetSrcOperand(4)) << "the ring's descriptor";
            EXPECT_EQ(store->GetSrcOperand(1), p.exp->GetSrcOperand(5)) << "the wave's offset";
            state = store->GetDst(0);
            last = store;
        }
        EXPECT_EQ(offsets, c.offsets);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(p.reader->GetSrcOperand(1), last->GetDst(0));
        EXPECT_FALSE(p.exp->IsLinked());
        h.compiler().SetShaderInfo(nullptr);
    }
}

// An offset past the 12-bit field is added to the lane's address, and the
// store's own offset is 0; a constant channel is moved into a vector
// register, which the store's data must be.
TEST(EarlyGeometry, AnOffsetPastTheFieldGoesIntoTheAddress) {
    IRTestHarness h;
    SCStageDescriptor descriptor{};
    GeometryStage(h, descriptor, 1);
    SCBlock* b = h.Graph(1, {})[0];
    RingProgram p = RingExport(h, b, 0, 1021, 0x9);
    p.exp->SetSrcImmed(3, 0x3F800000u);
    SCExpanderEarly early(h.compiler());
    EXPECT_TRUE(early.Run());
    EXPECT_EQ(h.cfg().Verify(), "");
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  st0 = op297\n  st1 = op297\n  t0 = op297\n  t1 = op297\n  k22:0 = op297\n"
                               "  t2 = op824 #0x0\n  k22:0 = op39 t2, st1, t0[0:4], st0, k22:0\n"
                               "  t3 = op545 t2, #0x1000\n  t4 = op824 #0x3f800000\n"
                               "  k22:0 = op39 t3, st1, t4, st0, k22:0\n  k22:0 = op478 st1, k22:0\n");
    std::vector<uint32_t> offsets;
    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kBufferStore) offsets.push_back(static_cast<SCInstUbufStore*>(inst)->offset);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{4084, 0}));
    h.compiler().SetShaderInfo(nullptr);
}

// Outside the geometry stage a ring export is left as it is, but reported
// as a change.
TEST(EarlyGeometry, ARingExportOfAnotherStageIsLeftAlone) {
    for (uint32_t stage : {1u, 3u, 4u}) {
        IRTestHarness h;
        UseTestTarget(h);
        h.compiler().SetCurrentStage(stage);
        SCBlock* b = h.Graph(1, {})[0];
        RingExport(h, b, 0, 0, 0xF);
        const std::string before = DumpIR(h.cfg());
        SCExpanderEarly early(h.compiler());
        EXPECT_TRUE(early.Run()) << stage;
        EXPECT_EQ(DumpIR(h.cfg()), before) << stage;
    }
}

// A vertex or domain stage that feeds a geometry stage: channel i of output
// slot p goes to dword 4p + i of the lane's vertex, one store each; every
// export's first store reads the ring's state at entry (declared once), the
// others the store before them.
TEST(EarlyGeometry, ExportStageOutputsBecomeStoresToTheGeometryRing) {
    for (uint32_t stage : {0u, 5u}) {
        IRTestHarness h(IRTestHarness::kChipFamily4);
        UseTestTarget(h);
        h.compiler().SetCurrentStage(stage);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* ring = h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 16));
        SCInst* offset = h.Add(b, h.Def(kEntryValue, OPERAND_SCALAR_TEMP, 4));
        SCInst* value = h.Add(b, h.Def(kEntryValue, OPERAND_VECTOR_TEMP, 16));
        for (uint32_t slot : {3u, 1u}) {
            auto* exp = static_cast<SCInstInternalExport*>(h.Add(b, h.Def(kRingExport, kOutputState, 4)));
            exp->GetDst(0)->number = static_cast<int32_t>(slot);
            for (uint32_t c = 0; c < 4; ++c) {
                exp->SetSrcOperandSub(c, value->GetDst(0), 4 * c, 4, h.compiler(), 0);
                exp->channelEnable[c] = slot == 3 || c < 2 ? 1 : 0;
            }
            exp->SetSrcOperand(4, ring->GetDst(0));
            exp->SetSrcOperand(5, offset->GetDst(0));
        }
        SCExpanderEarly early(h.compiler());
        EXPECT_TRUE(early.Run()) << stage;
        EXPECT_EQ(h.cfg().Verify(), "") << stage;
        EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  st0 = op297\n  st1 = op297\n  t0 = op297\n  k22:0 = op297\n"
                                   "  k22:3 = op39 #0x0, st1, t0[0:4], st0, k22:0\n"
                                   "  k22:3 = op39 #0x0, st1, t0[4:4], st0, k22:3\n"
                                   "  k22:3 = op39 #0x0, st1, t0[8:4], st0, k22:3\n"
                                   "  k22:3 = op39 #0x0, st1, t0[12:4], st0, k22:3\n"
                                   "  k22:1 = op39 #0x0, st1, t0[0:4], st0, k22:0\n"
                                   "  k22:1 = op39 #0x0, st1, t0[4:4], st0, k22:1\n")
            << stage;
        std::vector<uint32_t> offsets;
        SCInst* base = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == kEntryValue && inst->GetDst(0)->kind == 22u) base = inst;
            if (inst->opcode != kBufferStore) continue;
            auto* store = static_cast<SCInstUbufStore*>(inst);
            offsets.push_back(store->offset);
            EXPECT_EQ(store->offen, 0);
            EXPECT_EQ(store->idxen, 0);
        }
        EXPECT_EQ(offsets, (std::vector<uint32_t>{48, 52, 56, 60, 16, 20})) << stage;
        ASSERT_NE(base, nullptr);
        // The first stores of both exports read the state at entry.
        uint32_t fromEntry = 0;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == kBufferStore && inst->GetSrcOperand(4) == base->GetDst(0)) ++fromEntry;
        EXPECT_EQ(fromEntry, 2u) << stage;
    }
}

// The newest family writes them to the data share instead: the lane's
// vertex of S dwords (the record's vertex size, here slots up to 3, so 64
// bytes) at the wave's base the export carries, channel i of slot p at
// byte 4i + 16p, each export's stores chained from the data share's state
// at entry. An export without the base ends the compile.
TEST(EarlyGeometry, OnTheNewestFamilyExportStageOutputsGoToTheDataShare) {
    IRTestHarness h(IRTestHarness::kChipFamily7);
    UseTestTarget(h);
    h.compiler().SetCurrentStage(0);
    SCStageDescriptor descriptor{};
    descriptor.hwStageWord = 2;
    CreateShaderInfo(h.compiler(), descriptor);
    h.compiler().ShaderInfo()->maxOutputSlot = 3;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* base = h.Add(b, h.Def(kEntryValue, OPERAND_VECTOR_TEMP, 4));
    SCInst* value = h.Add(b, h.Def(kEntryValue, OPERAND_VECTOR_TEMP, 16));
    for (uint32_t slot : {3u, 1u}) {
        auto* exp = static_cast<SCInstInternalExport*>(h.Add(b, h.Def(kRingExport, kOutputState, 4)));
        exp->GetDst(0)->number = static_cast<int32_t>(slot);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcOperandSub(c, value->GetDst(0), 4 * c, 4, h.compiler(), 0);
            exp->channelEnable[c] = slot == 3 || c < 2 ? 1 : 0;
        }
        exp->SetSrcOperand(4, base->GetDst(0));
    }
    SCExpanderEarly early(h.compiler());
    EXPECT_TRUE(early.Run());
    EXPECT_EQ(h.cfg().Verify(), "");
    EXPECT_EQ(DumpIR(h.cfg()),
              "B0:\n  t0 = op297\n  t1 = op297\n  k19:0 = op297\n"
              "  t2 = op792 #0xffffffff, #0x0\n  t3 = op791 #0xffffffff, t2\n  t4 = op773 t3, #0x40, t0\n"
              "  k19:3 = op135 t4, t1[0:4], k19:0\n  k19:3 = op135 t4, t1[4:4], k19:3\n"
              "  k19:3 = op135 t4, t1[8:4], k19:3\n  k19:3 = op135 t4, t1[12:4], k19:3\n"
              "  t5 = op792 #0xffffffff, #0x0\n  t6 = op791 #0xffffffff, t5\n  t7 = op773 t6, #0x40, t0\n"
              "  k19:1 = op135 t7, t1[0:4], k19:0\n  k19:1 = op135 t7, t1[4:4], k19:1\n");
    std::vector<uint32_t> offsets;
    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == 135) offsets.push_back(static_cast<SCInstDataShare*>(inst)->offset0);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{48, 52, 56, 60, 16, 20}));

    IRTestHarness bare(IRTestHarness::kChipFamily7);
    UseTestTarget(bare);
    bare.compiler().SetCurrentStage(0);
    SCBlock* only = bare.Graph(1, {})[0];
    auto* exp = static_cast<SCInstInternalExport*>(bare.Add(only, bare.Def(kRingExport, kOutputState, 4)));
    exp->channelEnable[0] = 1;
    SCExpanderEarly refused(bare.compiler());
    EXPECT_EQ(bare.compiler().RunGuarded([&] { refused.Run(); }), CompileSession::kErrorGeneric);
}

} // namespace
