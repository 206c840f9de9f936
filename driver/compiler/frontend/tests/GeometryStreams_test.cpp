#include "InterfaceHarness.h"

#include "frontend/Literals.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kStageGeometry = 2;
constexpr uint32_t kFlagStreamOut = 0x20;

// A geometry stage whose record lists stream-output entries (location,
// stream) and rasterises stream 0.
struct Streams {
    explicit Streams(std::vector<std::array<uint32_t, 2>> entryList = {}) : s(11, kStageGeometry) {
        for (const auto& e : entryList) entries.push_back({e[0], e[1], 0, 0, 0});
        params.flags = kFlagStreamOut;
        params.streamWord = 1;
        params.rasterizedStream = 0;
        params.hwStage = 3;
        params.streamOutCount = static_cast<uint32_t>(entries.size());
        params.streamOutEntries = reinterpret_cast<const uint32_t(*)[5]>(entries.data());
        input.params = &params;
        s.h.compiler()->SetStageEntry(kStageGeometry, &input);
        s.hw()->BeginStage();
        s.hw()->InitStreamMasks(s.h.compiler());
    }
    IRInst* Ring(Block* block, uint32_t location) {
        IRInst* ring = IRInst::Create(IrExportRingYB, s.h.compiler(), true);
        ring->SetLocationWord(location);
        ring->SetStreamWord(99);
        block->Append(ring);
        return ring;
    }
    IRInst* Emit(Block* block, uint32_t stream, int32_t opcode = IrEmit) {
        IRInst* emit = IRInst::Create(opcode, s.h.compiler(), true);
        emit->SetStreamWord(stream);
        block->Append(emit);
        return emit;
    }

    std::vector<std::array<uint32_t, 5>> entries;
    ShaderInput input{};
    CompileParams params{};
    StageInterface s;
};

TEST(GeometryStreams, MasksFromTheRecordAndTheOutputDeclarations) {
    Streams g({{1, 1}, {3, 1}, {0xFFFFFFFFu, 2}, {2, 0}, {9, 7}});
    Durnok* hw = g.s.hw();
    EXPECT_EQ(hw->StreamLocationMask(1), 0xAu);
    EXPECT_EQ(hw->HighestStreamLocation(1), 3);
    EXPECT_EQ(hw->StreamLocationMask(2), 0u);
    EXPECT_EQ(hw->HighestStreamLocation(2), -1);
    EXPECT_TRUE(hw->TestIndexedMaskBit(0, 2));
    EXPECT_FALSE(hw->TestIndexedMaskBit(0, 9));

    // A carried location gets one record per register, its components
    // or-ed; a location neither carried nor rasterised gets none; the
    // rasterised stream carries every location it declares.
    hw->RecordStreamOutput(1, 5, 3, 0x1, 7);
    hw->RecordStreamOutput(1, 5, 3, 0x4, 7);
    hw->RecordStreamOutput(1, 6, 3, 0x2, 8);
    hw->RecordStreamOutput(1, 5, 2, 0x1, 7);
    hw->RecordStreamOutput(0, 9, 5, 0xF, 1);
    ASSERT_EQ(hw->GetIndexedWord(1), 2u);
    EXPECT_EQ(hw->StreamRecord(1, 0).componentMask, 0x5u);
    EXPECT_EQ(hw->StreamRecord(1, 0).location[3], 3);
    EXPECT_EQ(hw->StreamRecord(1, 0).pairable, 7);
    EXPECT_EQ(hw->StreamRecord(1, 1).code, 6u);
    EXPECT_TRUE(hw->TestIndexedMaskBit(0, 5));
    EXPECT_EQ(hw->HighestStreamLocation(0), 5);
    EXPECT_EQ(hw->GetIndexedWord(0), 1u);
}

TEST(GeometryStreams, AStreamHolds48Records) {
    Streams g;
    for (uint32_t location = 0; location < 48; ++location) g.s.hw()->RecordStreamOutput(0, 1, location, 1, 0);
    EXPECT_EQ(g.s.hw()->GetIndexedWord(0), 48u);
    const int32_t result = g.s.Run([&] { g.s.hw()->RecordStreamOutput(0, 1, 48, 1, 0); });
    EXPECT_EQ(result, CompileSession::kErrorGeneric);
}

TEST(GeometryStreams, SingleActiveStreamAndCounts) {
    Streams g({{4, 1}});
    Durnok* hw = g.s.hw();
    g.s.hw()->NoteUsedIndex(6);
    EXPECT_EQ(hw->SingleActiveStream(g.s.h.compiler()), 0) << "one stream only";
    EXPECT_EQ(hw->IndexedOrUsedCount(1), 7);
    g.s.cfg()->SetFlags(CFG::kFlagSeveralStreams);
    EXPECT_EQ(hw->IndexedOrUsedCount(1), 5);
    EXPECT_EQ(hw->IndexedOrUsedCount(2), 0);
    EXPECT_EQ(hw->SingleActiveStream(g.s.h.compiler()), -1) << "none active";
    hw->SetStreamMaskBit(2);
    EXPECT_EQ(hw->SingleActiveStream(g.s.h.compiler()), 2);
    hw->SetStreamMaskBit(3);
    EXPECT_EQ(hw->SingleActiveStream(g.s.h.compiler()), -1) << "two active";
}

// The streams are kept apart exactly when stream output gives a stream
// other than the first a location.
TEST(GeometryStreams, StreamsAreKeptApartBySecondStreamOutput) {
    const struct {
        std::vector<std::array<uint32_t, 2>> entries;
        bool streamOut;
        bool apart;
    } cases[] = {
        {{}, true, false},        {{{0, 0}, {3, 0}}, true, false},   {{{0, 0}, {2, 1}}, true, true},
        {{{5, 3}}, true, true},   {{{0xFFFFFFFFu, 2}}, true, false}, // an entry without a location
        {{{2, 1}}, false, false}, // entries, but no stream output
    };
    for (const auto& c : cases) {
        Streams g(c.entries);
        if (!c.streamOut) g.params.flags = 0;
        EXPECT_EQ(g.s.hw()->KeepsStreamsApart(g.s.h.compiler()), c.apart) << c.entries.size() << c.streamOut;
    }
}

// The copy shader's outputs are the rasterised stream's records, each an
// interface entry; in stream mode 2 those of every stream the mask names;
// without a rasterised stream none.
TEST(GeometryStreams, StreamCopiesAreTheRasterisedStreamsRecords) {
    const struct {
        uint32_t streamWord;
        int32_t rasterized;
        std::vector<uint32_t> registers; // of the records copied, in order
    } cases[] = {
        {1, 0, {0, 2, 4, 6}},
        {1, 1, {10, 12, 14, 16}},
        {2, 0x6, {10, 12, 14, 16, 20, 22, 24, 26}},
        {1, -1, {}},
    };
    for (const auto& c : cases) {
        Streams g({{4, 0}, {2, 1}, {6, 2}});
        g.params.streamWord = c.streamWord;
        g.params.rasterizedStream = static_cast<uint32_t>(c.rasterized);
        Durnok* hw = g.s.hw();
        hw->SetStreamMaskBit(0);
        hw->SetStreamMaskBit(1);
        hw->SetStreamMaskBit(2);
        hw->SelectRasterizedStream();
        // The declarations: a rasterised stream carries each output, the
        // others the locations their stream output names (a stream's
        // registers are numbered by tens).
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t location : {0u, 2u, 4u, 6u}) hw->RecordStreamOutput(s, 10 * s + location, location, 0xF, 0);
        EXPECT_EQ(hw->GetIndexedWord(3), 0u);
        const uint32_t before = hw->InterfaceRecordCount(false);
        hw->EmitStreamCopies(g.s.h.compiler());
        std::vector<uint32_t> copied;
        for (uint32_t i = before; i < hw->InterfaceRecordCount(false); ++i)
            copied.push_back(hw->GetInterfaceRecord(false, i).code);
        EXPECT_EQ(copied, c.registers) << c.streamWord << " " << c.rasterized;
    }
}

// Each ring export takes the stream of the next emit it reaches, when that
// stream carries its location; otherwise it goes.
TEST(GeometryStreams, ExportsTakeTheStreamOfTheNextEmit) {
    Streams g({{1, 1}, {1, 2}, {2, 2}});
    CFG* cfg = g.s.cfg();
    // entry -> split -> {left, right} -> join -> exit; left emits to
    // stream 2, right to stream 1; a dead end reaches no emit.
    Block* entry = cfg->EntryBlock();
    Block* split = cfg->NewBlockAfter(entry);
    Block* left = cfg->NewBlockAfter(split);
    Block* right = cfg->NewBlockAfter(left);
    Block* join = cfg->NewBlockAfter(right);
    Block* deadEnd = cfg->NewBlockAfter(join);
    entry->AddSuccessor(split);
    split->AddSuccessor(left);
    split->AddSuccessor(right);
    left->AddSuccessor(join);
    right->AddSuccessor(join);
    join->AddSuccessor(cfg->ExitBlock());
    entry->AddSuccessor(deadEnd);

    IRInst* inBlock = g.Ring(left, 2);
    IRInst* notCarried = g.Ring(left, 3);
    g.Emit(left, 2, IrEmitThenCut);
    IRInst* afterEmit = g.Ring(left, 1);
    IRInst* carriedByRight = g.Ring(right, 1);
    IRInst* notCarriedByRight = g.Ring(right, 2);
    g.Emit(right, 1);
    IRInst* beforeSplit = g.Ring(split, 1);
    IRInst* early = g.Ring(entry, 1);
    IRInst* lost = g.Ring(deadEnd, 1);
    IRInst* afterLast = g.Ring(join, 1);

    g.s.hw()->AssignExportStreams(g.s.h.compiler());
    EXPECT_EQ(inBlock->StreamWord(), 2u);
    EXPECT_FALSE(notCarried->IsLinked());
    EXPECT_EQ(carriedByRight->StreamWord(), 1u);
    EXPECT_FALSE(notCarriedByRight->IsLinked());
    // At the end of a block whose successors reach different streams, the
    // first successor's stream.
    EXPECT_EQ(beforeSplit->StreamWord(), 2u);
    EXPECT_TRUE(beforeSplit->IsLinked());
    EXPECT_EQ(early->StreamWord(), 2u);
    // After the last emit of a path nothing writes the export.
    EXPECT_FALSE(afterEmit->IsLinked());
    EXPECT_FALSE(afterLast->IsLinked());
    EXPECT_FALSE(lost->IsLinked());
}

// A loop whose body emits at its end: an export at the body's start
// reaches the emit of the same iteration.
TEST(GeometryStreams, ExportsInALoopBody) {
    Streams g({{0, 3}});
    CFG* cfg = g.s.cfg();
    Block* entry = cfg->EntryBlock();
    Block* head = cfg->NewBlockAfter(entry);
    Block* body = cfg->NewBlockAfter(head);
    Block* tail = cfg->NewBlockAfter(body);
    entry->AddSuccessor(head);
    head->AddSuccessor(body);
    head->AddSuccessor(cfg->ExitBlock());
    body->AddSuccessor(tail);
    tail->AddSuccessor(head);
    IRInst* inHead = g.Ring(head, 0);
    IRInst* inBody = g.Ring(body, 0);
    g.Emit(tail, 3);
    g.s.hw()->AssignExportStreams(g.s.h.compiler());
    EXPECT_EQ(inBody->StreamWord(), 3u);
    EXPECT_EQ(inHead->StreamWord(), 3u) << "the loop's head reaches the body's emit first";
}

// One block's instructions as descriptor classes (without "Ir").
std::string Classes(Block* block) {
    std::string out;
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        out += (out.empty() ? "" : ",") + std::string(inst->Info()->ClassName() + 2);
    return out;
}

IRInst* After(IRInst* inst, int steps = 1) {
    while (steps-- > 0) inst = static_cast<IRInst*>(inst->next);
    return inst;
}

uint32_t LiteralOf(IRInst* inst, int32_t operand) {
    uint64_t words[4];
    EXPECT_TRUE(Literals::SourceComponents(inst, operand, words));
    return Literals::Value(words[0]);
}

// A geometry body block after the entry block; the stage's counters are
// made in the entry block.
struct Finishing : Streams {
    Finishing() {
        body = s.cfg()->NewBlockAfter(s.cfg()->EntryBlock());
        s.cfg()->EntryBlock()->AddSuccessor(body);
        body->AddSuccessor(s.cfg()->ExitBlock());
    }
    IRInst* RingTo(uint32_t stream) {
        IRInst* ring = Ring(body, 1);
        ring->SetStreamWord(stream);
        return ring;
    }
    int32_t Finish() {
        return s.Run([&] { s.hw()->FinishGeometryStage(s.h.compiler()); });
    }
    Block* body;
};

// Without the emit limit: one counter per stream at 0, read by the ring
// exports of the stream and advanced by one after each of its emits.
TEST(GeometryFinish, CountersWithoutTheEmitLimit) {
    Finishing g;
    IRInst* ring0 = g.RingTo(0);
    IRInst* emit0 = g.Emit(g.body, 0);
    IRInst* ring1 = g.RingTo(1);
    IRInst* emit1 = g.Emit(g.body, 1, IrEmitThenCut);
    ASSERT_EQ(g.Finish(), 0);
    EXPECT_EQ(Classes(g.body), "ExportRingYB,Emit,AddInt,ExportRingYB,EmitThenCut,AddInt");
    int zeros = 0;
    for (IRInst* inst = g.s.cfg()->EntryBlock()->FirstInstruction(); inst != g.s.cfg()->EntryBlock()->ExitMarker();
         inst = After(inst))
        if (inst->Opcode() == IrMovFloat) {
            ++zeros;
            EXPECT_EQ(inst->GetOperand(0)->component, 0x44444477u);
        }
    EXPECT_EQ(zeros, 4) << "a counter per stream";
    VRegInfo* q0 = ring0->GetOperand(3)->vreg;
    VRegInfo* q1 = ring1->GetOperand(3)->vreg;
    ASSERT_NE(q0, nullptr);
    ASSERT_NE(q1, nullptr);
    EXPECT_NE(q0, q1);
    EXPECT_EQ(ring0->GetOperand(3)->component, 0u) << "x in every channel";
    // The last operand links the export into the ring handle's chain (MEM
    // 0), as the messages read it.
    for (IRInst* ring : {ring0, ring1}) {
        ASSERT_EQ(ring->OperandCount(), 4);
        EXPECT_EQ(ring->GetOperand(4)->vreg, g.s.cfg()->FindOrCreateVReg(48, 0, 0));
        EXPECT_EQ(ring->GetOperand(4)->component, 0x03020100u);
    }
    for (auto [emit, counter] : {std::pair{emit0, q0}, std::pair{emit1, q1}}) {
        IRInst* add = After(emit);
        EXPECT_EQ(add->GetOperand(0)->vreg, counter);
        EXPECT_EQ(add->GetOperand(1)->vreg, counter);
        EXPECT_EQ(LiteralOf(add, 2), 1u);
    }
}

// With the emit limit and one active stream: after each emit the counter
// is compared with the limit less one, every stream's counter becomes the
// discard value when no room is left, then the emit's counter advances.
// Several streams compare one total counter instead, which is also tested
// before the emit and read by it.
TEST(GeometryFinish, EmitLimitGuardsEveryCounter) {
    for (const bool several : {false, true}) {
        Finishing g;
        g.s.cfg()->SetFlags(several ? CFG::kFlagLimitEmitsToo : CFG::kFlagLimitEmits);
        if (several) {
            g.s.cfg()->SetFlags(CFG::kFlagSeveralStreams);
            g.s.hw()->SetStreamMaskBit(0);
            g.s.hw()->SetStreamMaskBit(1);
        }
        g.s.cfg()->SetEmitLimit(5);
        IRInst* ring = g.RingTo(1);
        IRInst* emit = g.Emit(g.body, 1);
        ASSERT_EQ(g.Finish(), 0) << several;
        VRegInfo* q1 = ring->GetOperand(3)->vreg;
        if (!several) {
            EXPECT_EQ(Classes(g.body), "ExportRingYB,Emit,SetGTUint,CndEInt,CndEInt,CndEInt,CndEInt,AddInt");
        } else {
            EXPECT_EQ(Classes(g.body),
                      "ExportRingYB,SetGTUint,Emit,SetGTUint,CndEInt,CndEInt,CndEInt,CndEInt,AddInt,AddInt");
            IRInst* room = After(ring);
            EXPECT_EQ(LiteralOf(room, 1), 5u);
            VRegInfo* total = room->GetOperand(2)->vreg;
            EXPECT_EQ(emit->GetOperand(emit->OperandCount())->vreg, room->GetOperand(0)->vreg) << "the emit reads it";
            EXPECT_EQ(emit->GetOperand(emit->OperandCount())->component, 0u);
            EXPECT_EQ(After(emit)->GetOperand(2)->vreg, total) << "the total is compared";
            EXPECT_EQ(After(emit, 6)->GetOperand(0)->vreg, total) << "the total advances";
        }
        IRInst* keep = After(emit);
        EXPECT_EQ(LiteralOf(keep, 1), 4u) << several;
        if (!several) EXPECT_EQ(keep->GetOperand(2)->vreg, q1);
        VRegInfo* seen[4] = {};
        for (int t = 0; t < 4; ++t) {
            IRInst* select = After(keep, 1 + t);
            seen[t] = select->GetOperand(0)->vreg;
            EXPECT_EQ(select->GetOperand(1)->vreg, keep->GetOperand(0)->vreg);
            EXPECT_EQ(LiteralOf(select, 2), 0xFFF00000u);
            EXPECT_EQ(select->GetOperand(3)->vreg, seen[t]);
        }
        EXPECT_EQ(seen[1], q1);
        EXPECT_TRUE(seen[0] != seen[1] && seen[1] != seen[2] && seen[2] != seen[3]);
        IRInst* last = After(keep, several ? 6 : 5);
        EXPECT_EQ(last->Opcode(), IrAddInt);
        EXPECT_EQ(last->GetOperand(0)->vreg, q1) << "the emit's own counter advances last";
    }
}

TEST(GeometryFinish, RefusedShapes) {
    {
        // A stream word past the four streams has no counter.
        Finishing g;
        g.Emit(g.body, 4);
        EXPECT_EQ(g.Finish(), CompileSession::kErrorGeneric);
    }
    {
        Finishing g;
        g.RingTo(7);
        EXPECT_EQ(g.Finish(), CompileSession::kErrorGeneric);
    }
}

// Under option 170 each limited emit is guarded by a return: its block is
// split in front of it and an if between the halves returns once the
// emits counted so far reach the limit; the return is lowered like any
// other, so what follows runs only while there is room. Without the limit
// the option changes nothing.
TEST(GeometryFinish, OptionReturnPastLimitReturnsInFrontOfTheEmit) {
    {
        Finishing g;
        g.s.h.compiler()->SetOption(170);
        g.Emit(g.body, 0);
        ASSERT_EQ(g.Finish(), 0);
        EXPECT_EQ(Classes(g.body), "Emit,AddInt") << "no limit asked for";
        EXPECT_EQ(g.s.cfg()->PendingTransferCount(), 0u);
    }
    Finishing g;
    g.s.h.compiler()->SetOption(170);
    g.s.cfg()->SetFlags(CFG::kFlagLimitEmits);
    g.s.cfg()->SetEmitLimit(5);
    IRInst* ring = g.Ring(g.body, 1);
    ring->SetStreamWord(0);
    IRInst* emit = g.Emit(g.body, 0);
    IRInst* second = g.Emit(g.body, 0);
    ASSERT_EQ(g.Finish(), 0);
    EXPECT_EQ(Classes(g.body), "ExportRingYB") << "what comes before the first emit stays";
    EXPECT_EQ(g.s.cfg()->PendingTransferCount(), 2u);
    // body, then per emit: the test, the if, its arms and footer, the rest.
    std::string kinds;
    for (Block* b = g.body; b; b = g.s.cfg()->NextBlock(b))
        kinds += std::string(b->KindName()) + "(" + Classes(b) + ") ";
    EXPECT_EQ(kinds,
              "SIMPLE(ExportRingYB) SIMPLE(SetGTUint) IF_HEADER(Cmp1D) SIMPLE(DynamicReturn) SIMPLE() IF_FOOTER() "
              "SIMPLE(Emit,SetGTUint,CndEInt,CndEInt,CndEInt,CndEInt,AddInt,AddInt) SIMPLE(SetGTUint) "
              "IF_HEADER(Cmp1D) SIMPLE(DynamicReturn) SIMPLE() IF_FOOTER() "
              "SIMPLE(Emit,SetGTUint,CndEInt,CndEInt,CndEInt,CndEInt,AddInt,AddInt) EXIT() ");
    // The guard compares the limit with the count of emits, which each
    // emit advances after its stream's counter is settled.
    IRInst* room = emit->GetBlock()->Predecessor(0)->Predecessor(0)->Predecessor(0)->Predecessor(0)->FirstInstruction();
    ASSERT_EQ(room->Opcode(), IrSetGTUint);
    EXPECT_EQ(LiteralOf(room, 1), 5u);
    VRegInfo* emitted = room->GetOperand(2)->vreg;
    EXPECT_EQ(After(emit, 6)->GetOperand(0)->vreg, emitted);
    EXPECT_NE(emitted, ring->GetOperand(3)->vreg);
    EXPECT_EQ(second->GetBlock()->Predecessor(0)->GetKind(), Block::Kind::kIfFooter);
    const char* fault = "";
    EXPECT_TRUE(g.s.cfg()->Verify(false, &fault)) << fault;
    ASSERT_EQ(g.s.Run([&] { g.s.cfg()->LowerControlTransfers(); }), 0);
    EXPECT_EQ(g.s.cfg()->TransfersLowered(), 2);
    EXPECT_TRUE(g.s.cfg()->Verify(true, &fault)) << fault;
}

} // namespace

namespace {

// A whole program whose stream output names a location of stream 1: the
// graph keeps its streams apart, each ring export goes to the stream of the
// emit it reaches, and the rasterised stream keeps its position and
// parameter; without that stream output the streams stay together and the
// second stream's emit sends nothing.
TEST(GeometryStreams, SecondStreamOutputKeepsTheProgramsStreamsApart) {
    const std::string program = "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                                "dcl_max_output_vertex_count(3)\ndcl_output_position o0\ndcl_output_generic o1\n"
                                "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                                "mov o0, l0\nmov o1, l0\nemit_stream 0\nmov o1, l0.yxzw\nemit_stream 1\nendmain\nend\n";
    for (const bool secondStream : {true, false}) {
        SCOPED_TRACE(secondStream);
        std::vector<std::array<uint32_t, 5>> entries = {{1, secondStream ? 1u : 0u, 0, 0, 0}};
        CompileParams params{};
        params.flags = kFlagStreamOut;
        params.streamWord = 1;
        params.rasterizedStream = 0;
        params.hwStage = 3;
        params.streamOutCount = 1;
        params.streamOutEntries = reinterpret_cast<const uint32_t(*)[5]>(entries.data());
        ShaderInput input{};
        input.params = &params;
        FrontEndHarness h(false, 11);
        h.compiler()->SetStageEntry(kStageGeometry, &input);
        ASSERT_EQ(h.BuildStage(program), 0);
        CFG* cfg = h.cfg();
        EXPECT_EQ((cfg->Flags() & CFG::kFlagSeveralStreams) != 0, secondStream);
        std::vector<std::array<uint32_t, 2>> exports; // location, stream
        for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrExportRingYB && (inst->Flags() & IRInst::kFlagLive))
                    exports.push_back({inst->LocationWord(), secondStream ? inst->StreamWord() : 0u});
        const std::vector<std::array<uint32_t, 2>> apart = {{0, 0}, {1, 0}, {1, 1}};
        // Together, the write before the inactive stream's emit keeps its
        // export: the vertex it would belong to is never sent.
        const std::vector<std::array<uint32_t, 2>> together = {{0, 0}, {1, 0}, {1, 0}};
        EXPECT_EQ(exports, secondStream ? apart : together);
    }
}

} // namespace
