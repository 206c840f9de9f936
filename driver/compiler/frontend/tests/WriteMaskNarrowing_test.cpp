#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;

std::string SwizzleOf(uint64_t word) {
    static const char kNames[] = "xyzw_";
    std::string out;
    for (int c = 0; c < 4; ++c) {
        const auto select = static_cast<unsigned>((word >> (8 * c)) & 0xFFu);
        out += kNames[select < 4 ? select : 4];
    }
    return out;
}

// The instructions that write temporaries, and the colour write, as their
// class (without "Ir"), write mask and the swizzles of their temporary
// sources, e.g. "AddFloat:wDDD MovFloat:wwww(xxxx)", with a bar after a
// partial write that reads the value it completes.
std::string Listing(CFG* cfg) {
    std::string out;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            const VRegInfo* dst = inst->GetDstValue();
            if (!dst || dst->RegType() != kTypeR) continue;
            std::string sources;
            const bool extra = (inst->Flags() & IRInst::kFlagExtraLastSource) != 0;
            for (int32_t i = 1; i <= inst->OperandCount() - (extra ? 1 : 0); ++i) {
                const Operand* source = inst->GetOperand(i);
                if (!source || !source->vreg || source->vreg->RegType() != kTypeR) continue;
                sources += (sources.empty() ? "" : ",") + SwizzleOf(source->component);
            }
            if (!out.empty()) out += ' ';
            const std::string name = inst->Info()->ClassName();
            out += (name.rfind("Ir", 0) == 0 ? name.substr(2) : name) + ":" +
                   WriteMaskLetters(inst->GetOperand(0)->component);
            if (!sources.empty()) out += "(" + sources + ")";
            if (extra) out += "|";
        }
    return out;
}

} // namespace

// From the colour write back, each instruction keeps the components some
// reader needs; a source channel that feeds nothing selects nothing. A
// partial write nothing reads writes nothing, the value it completes keeps
// what is read of it, a phi carries all its components, and a program that
// reads everything it writes is left as it was.
TEST(WriteMaskNarrowing, MasksKeepWhatReadersNeed) {
    struct Case {
        const char* what;
        const char* body;
        const char* before;
        const char* after;
        bool progress;
    };
    const Case cases[] = {
        {"one component read", "add r0, v0, l0\nmov o0, r0.xxxx\n", "AddFloat:wwww MovFloat:wwww(xxxx)",
         "AddFloat:wDDD MovFloat:wwww(xxxx)", true},
        {"two components read", "mul r0, v0, l0\nmov o0, r0.xyxy\n", "MulFloat:wwww MovFloat:wwww(xyxy)",
         "MulFloat:wwDD MovFloat:wwww(xyxy)", true},
        {"through a chain", "add r0, v0, l0\nmul r1, r0, r0\nmov o0, r1.zzzz\n",
         "AddFloat:wwww MulFloat:wwww(xyzw,xyzw) MovFloat:wwww(zzzz)",
         "AddFloat:DDwD MulFloat:DDwD(__z_,__z_) MovFloat:wwww(zzzz)", true},
        {"partial write unread", "mov r0, v0\nmov r0._y__, l0.x\nmov o0, r0.xxxx\n",
         "MovFloat:wwww MovFloat:DwDD| MovFloat:wwww(xxxx)", "MovFloat:wDDD MovFloat:DDDD MovFloat:wwww(xxxx)", true},
        // The sum's y passes nothing through: it no longer reads the move
        // before it, which writes nothing.
        {"partial write covers what is read", "mov r0, v0\nadd r0._y__, r0, l0\nmov o0, r0.yyyy\n",
         "MovFloat:wwww AddFloat:DwDD(xyzw)| MovFloat:wwww(yyyy)",
         "MovFloat:DwDD AddFloat:DwDD(_y__) MovFloat:wwww(yyyy)", true},
        // The colour write reads x through the partial write of y, which
        // keeps reading the move that supplies it.
        {"partial write passes on what it does not write", "mov r0, v0\nmov r0._y__, l0.x\nmov o0, r0.xyxy\n",
         "MovFloat:wwww MovFloat:DwDD| MovFloat:wwww(xyxy)", "MovFloat:wDDD MovFloat:DwDD| MovFloat:wwww(xyxy)", true},
        {"phi stays whole", "mov r0, v0\nif_logicalnz v0.x\nadd r0, r0, l0\nendif\nmov o0, r0.xxxx\n",
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wwww(xyzw,xyzw) MovFloat:wwww(xxxx)",
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wwww(xyzw,xyzw) MovFloat:wwww(xxxx)", false},
        // The if's test reads y of the sum: a marked reader without a
        // register result needs what it reads.
        {"read by an if", "add r1, v0, l0\nmov r0, v0\nif_logicalnz r1.y\nmov r0, l0\nendif\nmov o0, r0\n",
         "AddFloat:wwww MovFloat:wwww MovFloat:wwww Phi:wwww(xyzw,xyzw) MovFloat:wwww(xyzw)",
         "AddFloat:DwDD MovFloat:wwww MovFloat:wwww Phi:wwww(xyzw,xyzw) MovFloat:wwww(xyzw)", true},
        {"everything read", "add r0, v0, l0\nmov o0, r0\n", "AddFloat:wwww MovFloat:wwww(xyzw)",
         "AddFloat:wwww MovFloat:wwww(xyzw)", false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        h.compiler()->ClearOption(76);
        h.compiler()->ClearOption(65);
        bool progress = false;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            ASSERT_TRUE(h.cfg()->RunSSAPipeline());
            IRInst* colour = h.cfg()->Export(CFG::kColourExport);
            ASSERT_NE(colour, nullptr);
            colour->SetFlags(IRInst::kFlagMarked);
            h.cfg()->MarkInst(colour);
            EXPECT_EQ(Listing(h.cfg()), c.before) << c.what;
            progress = h.cfg()->NarrowWriteMasks();
            const char* broken = "";
            EXPECT_TRUE(h.cfg()->Verify(false, &broken)) << c.what << ": " << broken;
        }),
                  0)
            << c.what;
        EXPECT_EQ(Listing(h.cfg()), c.after) << c.what;
        EXPECT_EQ(progress, c.progress) << c.what;
        // The colour write reads the definition that still writes what it
        // reads: past a partial write that no longer writes anything.
        const IRInst* read = h.cfg()->Export(CFG::kColourExport)->GetOperandDef(1);
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_NE(WriteMaskLetters(read->GetOperand(0)->component), "DDDD") << c.what;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
        // The sweep after it drops what writes nothing and keeps the value
        // form whole.
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->RemoveDeadInstructions(); }), 0) << c.what;
        EXPECT_EQ(Listing(h.cfg()).find(":DDDD"), std::string::npos) << c.what << ": " << Listing(h.cfg());
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.what << " after the sweep: " << fault;
    }
}

// A marked export that writes nothing, and is none of the graph's recorded
// exports, is no output: it is unmarked and the sweep removes it. One that
// writes a component stays marked.
TEST(WriteMaskNarrowing, ExportsWritingNothingAreUnmarked) {
    struct Case {
        const char* what;
        uint64_t mask;
        bool kept;
    };
    const Case cases[] = {
        {"writes nothing", 0x44444444u, false},
        {"writes x", 0x44444477u, true},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram("add r0, v0, l0\nmov o0, r0\n")), 0) << c.what;
        h.compiler()->ClearOption(76);
        IRInst* exportInst = nullptr;
        bool progress = false;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            ASSERT_TRUE(h.cfg()->RunSSAPipeline());
            IRInst* colour = h.cfg()->Export(CFG::kColourExport);
            colour->SetFlags(IRInst::kFlagMarked);
            h.cfg()->MarkInst(colour);
            // A new export is marked as it is made.
            exportInst = IRInst::Create(IrExportFloat, h.compiler(), true);
            exportInst->SetOperandSwizzle(0, c.mask);
            h.cfg()->ExitBlock()->Append(exportInst);
            ASSERT_TRUE(h.cfg()->IsMarked(exportInst)) << c.what;
            progress = h.cfg()->NarrowWriteMasks();
            EXPECT_EQ(h.cfg()->IsMarked(exportInst), c.kept) << c.what;
            h.cfg()->RemoveDeadInstructions();
        }),
                  0)
            << c.what;
        EXPECT_EQ(progress, !c.kept) << c.what;
        EXPECT_EQ(exportInst->IsLinked(), c.kept) << c.what;
        // The recorded colour write stays whatever it writes.
        EXPECT_TRUE(h.cfg()->IsMarked(h.cfg()->Export(CFG::kColourExport))) << c.what;
    }
}

// A move of float literals into a vertex fetch's value that writes exactly
// the 0.0 and 1.0 the fetch's format fills its missing components with
// (fill codes 5 and 102) becomes a plain copy of the fetch: it reads the
// fetch whole and completes nothing. Another value, a swapped fill, a NaN,
// a literal of no known kind (a declared one's bits) or a component the
// fetch does not write keeps the move.
TEST(WriteMaskNarrowing, AMoveOfTheFormatsFillsBecomesACopyOfTheFetch) {
    struct Case {
        const char* what;
        const char* mask;
        float values[4];
        uint32_t fills;
        bool fetchWritesW;
        bool typed;
        bool folded;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"0.0 in z, 1.0 in w", "__zw", {0.5f, 0.5f, 0.0f, 1.0f}, 0x66050000u, true, true, true},
        {"-0.0 in z", "__z_", {2.0f, 2.0f, -0.0f, 2.0f}, 0x00050000u, true, true, true},
        {"the fills swapped", "__zw", {0.5f, 0.5f, 0.0f, 1.0f}, 0x05660000u, true, true, false},
        {"2.0 in w", "___w", {0.0f, 0.0f, 0.0f, 2.0f}, 0x66000000u, true, true, false},
        {"a NaN in x", "x___", {nan, 0.0f, 0.0f, 0.0f}, 0x00000005u, true, true, false},
        {"a declared literal", "__zw", {0.5f, 0.5f, 0.0f, 1.0f}, 0x66050000u, true, false, false},
        {"a component the fetch does not write", "__zw", {0.5f, 0.5f, 0.0f, 1.0f}, 0x66050000u, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndHarness h;
        // l0 = (0.5, 0.5, 0.0, 1.0) as declared bits.
        ASSERT_EQ(h.BuildStage(std::string("il_gs_2_0\ndcl_input_primitive_triangle\n"
                                           "dcl_output_topology_triangle_strip\ndcl_max_output_vertex_count(3)\n"
                                           "dcl_output_position o0\n"
                                           "dcl_literal l0, 0x3F000000, 0x3F000000, 0x00000000, 0x3F800000\n"
                                           "mov r0, vicp[0][0]\nmov r0.") +
                               c.mask + ", l0\nmov o0, r0\nemit\nendmain\nend\n"),
                  0);
        h.compiler()->ClearOption(76);
        h.compiler()->SetOption(65);
        IRInst* fetch = nullptr;
        IRInst* move = nullptr;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            ASSERT_TRUE(h.cfg()->RunSSAPipeline());
            for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
                for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                     inst = static_cast<IRInst*>(inst->next)) {
                    if (inst->Opcode() == IrFetchVertex) fetch = inst;
                    if (inst->Opcode() == IrMovFloat && (inst->Flags() & IRInst::kFlagExtraLastSource) &&
                        inst->GetOperandDef(1) && inst->GetOperandDef(1)->Opcode() == IrLoadConst)
                        move = inst;
                }
            ASSERT_NE(fetch, nullptr) << h.Describe();
            ASSERT_NE(move, nullptr) << h.Describe();
            // With copies propagated the move completes the fetch itself.
            ASSERT_EQ(move->GetOperandDef(move->OperandCount()), fetch) << h.Describe();
            if (c.typed) {
                move->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
                move->SetSrcLiteralFloat4(h.cfg(), 1, c.values);
            }
            fetch->SetFillCodes(c.fills);
            if (!c.fetchWritesW) fetch->SetOperandSwizzle(0, 0x44777777u);
            // The narrowing's reset folds every such move before it works
            // out what is read.
            EXPECT_EQ(move->FoldDefaultFillMove(h.cfg()), c.folded);
        }),
                  0);
        EXPECT_EQ(!(move->Flags() & IRInst::kFlagExtraLastSource), c.folded);
        EXPECT_EQ(move->GetOperandDef(1) == fetch, c.folded);
        if (c.folded) {
            EXPECT_EQ(move->GetOperand(1)->vreg, fetch->GetDstValue());
            EXPECT_EQ(move->GetOperand(1)->component, IRInst::kIdentitySwizzle);
            EXPECT_EQ(WriteMaskLetters(move->GetOperand(0)->component), "wwww");
        }
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << fault;
    }
}

// A sample on a dimension whose coordinates carry a w of their own
// ("2d_plus_w" 11, "cubemap_plus_w" 12) whose coordinate w nothing wrote
// reads nothing in that channel; a w the program writes, and any w on
// another dimension, stays read. The expansion samples neither dimension
// yet: the declaration of a 2d resource is given the dimension.
TEST(WriteMaskNarrowing, AnUnwrittenCoordinateWOfAPlusWSampleReadsNothing) {
    struct Case {
        const char* what;
        uint32_t dimension;
        const char* coordinates;
        bool unused;
    };
    // r0 is read before anything writes it (its value is one nothing
    // wrote); the coordinates complete it in x, y and z.
    const char* unwrittenW = "add r2, r0, v0\nmov r0.xyz_, v0\n";
    const Case cases[] = {
        {"2d_plus_w, w never written", 11, unwrittenW, true},
        {"cubemap_plus_w, w never written", 12, unwrittenW, true},
        {"2d_plus_w, w written", 11, "add r2, r0, v0\nmov r0.xyz_, v0\nmov r0.___w, v0.x\n", false},
        {"2d, w never written", 2, unwrittenW, false},
        {"cubemaparray, w never written", 13, unwrittenW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndHarness h;
        ASSERT_EQ(
            h.BuildStage(std::string("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                     "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n") +
                         c.coordinates + "sample_resource(0)_sampler(0) r1, r0\nmov o0, r1\nendmain\nend\n"),
            0);
        ASSERT_TRUE(h.cfg()->Declarations().resourceDeclared[0]);
        h.cfg()->Declarations().resources[0].dimension = c.dimension;
        h.compiler()->ClearOption(76);
        h.compiler()->SetOption(65);
        IRInst* sample = nullptr;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            ASSERT_TRUE(h.cfg()->RunSSAPipeline());
            const std::vector<IRInst*> samples = InstructionsOf(h.cfg(), IrFetchTextureMap);
            ASSERT_EQ(samples.size(), 1u) << h.Describe();
            sample = samples[0];
            IRInst* colour = h.cfg()->Export(CFG::kColourExport);
            colour->SetFlags(IRInst::kFlagMarked);
            h.cfg()->MarkInst(colour);
            h.cfg()->NarrowWriteMasks();
        }),
                  0);
        const auto swizzle = static_cast<uint32_t>(sample->GetOperand(1)->component);
        EXPECT_EQ(((swizzle >> 24) & 0xFFu) == 4u, c.unused) << std::hex << swizzle;
        // The other channels read what they read.
        EXPECT_EQ(swizzle & 0x00FFFFFFu, 0x00020100u) << std::hex << swizzle;
    }
}

namespace {

// A pixel program's value form with its 32-bit operations of `from` made
// the 16-bit opcode `to`, the colour write marked.
void ToHalfPrecision(FrontEndHarness& h, int32_t from, int32_t to) {
    ASSERT_TRUE(h.cfg()->RunSSAPipeline());
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == from) inst->SetOpcodeInfo(to, h.compiler());
    IRInst* colour = h.cfg()->Export(CFG::kColourExport);
    ASSERT_NE(colour, nullptr);
    colour->SetFlags(IRInst::kFlagMarked);
    h.cfg()->MarkInst(colour);
}

// Under packed math 16-bit arithmetic writing three or four components
// splits into an x/y half and a z/w half completing it; the masks are then
// narrowed, and two one-component operations of one opcode on lanes 0/1 or
// 2/3, the second completing the first, become one packed operation of the
// lower lane's sources and then the upper's, which the readers read. Lanes
// 1 and 2 do not pair, nor does a pair whose lower half is read in between,
// nor a two-component write split.
TEST(WriteMaskNarrowing, HalfPrecisionSplitsAndPacks) {
    constexpr int32_t kAddFloat = 17;
    constexpr int32_t kMulAddFloat = 19;
    constexpr int32_t kAddFlt16 = 601;
    constexpr int32_t kMadF16 = 612;
    constexpr int32_t kLshlInt = 195;
    constexpr int32_t kLshrInt = 194;
    constexpr int32_t kI16shl = 635;
    constexpr int32_t kU16shr = 637;
    struct Case {
        const char* what;
        const char* body;
        int32_t from, to;
        const char* split; // after the split
        const char* packed; // after narrowing and packing
        bool splits, packs;
    };
    const Case cases[] = {
        {"four components split, all read", "add r0, v0, l0\nmov o0, r0\n", kAddFloat, kAddFlt16,
         "AddFlt16:wwDD AddFlt16:DDww| MovFloat:wwww(xyzw)", "AddFlt16:wwDD AddFlt16:DDww| MovFloat:wwww(xyzw)", true,
         false},
        {"three components split", "add r0.xyz_, v0, l0\nmov o0, r0.xyzx\n", kAddFloat, kAddFlt16,
         "AddFlt16:wwDD AddFlt16:DDwD| MovFloat:wwww(xyzx)", "AddFlt16:wwDD AddFlt16:DDwD| MovFloat:wwww(xyzx)", true,
         false},
        {"two components stay whole", "add r0.xy__, v0, l0\nmov o0, r0.xyxy\n", kAddFloat, kAddFlt16,
         "AddFlt16:wwDD MovFloat:wwww(xyxy)", "AddFlt16:wwDD MovFloat:wwww(xyxy)", false, false},
        {"lanes 0 and 1 pack", "add r0.x___, v0, l0\nadd r0._y__, v0.y, l0.x\nmov o0, r0.xyxy\n", kAddFloat, kAddFlt16,
         "AddFlt16:wDDD AddFlt16:DwDD| MovFloat:wwww(xyxy)", "PackAddFlt16:wwDD MovFloat:wwww(xyxy)", false, true},
        {"lanes 2 and 3 of a multiply-add pack",
         "mad r0.__z_, v0, l0, v0\nmad r0.___w, v0, l0.y, l0\nmov o0, r0.zwzw\n", kMulAddFloat, kMadF16,
         "MadF16:DDwD MadF16:DDDw| MovFloat:wwww(zwzw)", "PackMadF16:DDww MovFloat:wwww(zwzw)", false, true},
        {"lanes 1 and 2 do not pair", "add r0._y__, v0, l0\nadd r0.__z_, v0, l0.x\nmov o0, r0.yzyz\n", kAddFloat,
         kAddFlt16, "AddFlt16:DwDD AddFlt16:DDwD| MovFloat:wwww(yzyz)",
         "AddFlt16:DwDD AddFlt16:DDwD| MovFloat:wwww(yzyz)", false, false},
        {"16-bit shifts split", "ishl r0, v0, l0\nmov o0, r0\n", kLshlInt, kI16shl,
         "I16shl:wwDD I16shl:DDww| MovFloat:wwww(xyzw)", "I16shl:wwDD I16shl:DDww| MovFloat:wwww(xyzw)", true, false},
        {"16-bit left shifts of lanes 0 and 1 pack",
         "ishl r0.x___, v0, l0\nishl r0._y__, v0.y, l0.x\nmov o0, r0.xyxy\n", kLshlInt, kI16shl,
         "I16shl:wDDD I16shl:DwDD| MovFloat:wwww(xyxy)", "PackI16shl:wwDD MovFloat:wwww(xyxy)", false, true},
        {"16-bit logical right shifts of lanes 2 and 3 pack",
         "ushr r0.__z_, v0, l0\nushr r0.___w, v0.y, l0.x\nmov o0, r0.zwzw\n", kLshrInt, kU16shr,
         "U16shr:DDwD U16shr:DDDw| MovFloat:wwww(zwzw)", "PackU16shr:DDww MovFloat:wwww(zwzw)", false, true},
        // Saturated lanes pack into a saturated operation; a saturated lane
        // and a plain one stay apart.
        {"saturated lanes 0 and 1 pack", "add_sat r0.x___, v0, l0\nadd_sat r0._y__, v0.y, l0.x\nmov o0, r0.xyxy\n",
         kAddFloat, kAddFlt16, "AddFlt16:wDDD AddFlt16:DwDD| MovFloat:wwww(xyxy)",
         "PackAddFlt16:wwDD MovFloat:wwww(xyxy)", false, true},
        {"a saturated and a plain lane do not pack",
         "add_sat r0.x___, v0, l0\nadd r0._y__, v0.y, l0.x\nmov o0, r0.xyxy\n", kAddFloat, kAddFlt16,
         "AddFlt16:wDDD AddFlt16:DwDD| MovFloat:wwww(xyxy)", "AddFlt16:wDDD AddFlt16:DwDD| MovFloat:wwww(xyxy)", false,
         false},
        // The sum into the output writes the value the colour exports, a
        // temporary like any other: it splits as well.
        {"the lower half read in between",
         "add r0.x___, v0, l0\nmov r1, r0.xxxx\nadd r0._y__, v0.y, l0.x\nadd o0, r0.xyxy, r1\n", kAddFloat, kAddFlt16,
         "AddFlt16:wDDD MovFloat:wwww(xxxx) AddFlt16:DwDD| AddFlt16:wwDD(xyxy,xyzw) AddFlt16:DDww(xyxy,xyzw)|",
         "AddFlt16:wDDD MovFloat:wwww(xxxx) AddFlt16:DwDD| AddFlt16:wwDD(xy__,xy__) AddFlt16:DDww(__xy,__zw)|", true,
         false},
    };
    // With and without kept user lists (the readers are found through them,
    // or by a walk).
    for (const Case& c : cases)
        for (bool lists : {false, true}) {
            FrontEndHarness h(lists);
            ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
            h.compiler()->ClearOption(76);
            h.compiler()->ClearOption(65);
            h.compiler()->SetOption(131);
            bool splits = false;
            bool packs = false;
            ASSERT_EQ(h.compiler()->RunGuarded([&] {
                ToHalfPrecision(h, c.from, c.to);
                splits = h.cfg()->SplitComponents();
                EXPECT_EQ(Listing(h.cfg()), c.split) << c.what;
                h.cfg()->NarrowWriteMasks();
                packs = h.cfg()->PackHalfPrecision();
                const char* broken = "";
                EXPECT_TRUE(h.cfg()->Verify(false, &broken)) << c.what << ": " << broken;
            }),
                      0)
                << c.what;
            EXPECT_EQ(Listing(h.cfg()), c.packed) << c.what;
            EXPECT_EQ(splits, c.splits) << c.what;
            EXPECT_EQ(packs, c.packs) << c.what;
            const char* fault = "";
            EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
            if (!c.packs) continue;
            // The packed operation reads the lower lane's sources, then the
            // upper's, and the colour write reads it.
            const IRInst* colourWrite = h.cfg()->Export(CFG::kColourExport)->GetOperandDef(1);
            ASSERT_NE(colourWrite, nullptr) << c.what;
            const IRInst* packed = colourWrite->GetOperandDef(1);
            ASSERT_NE(packed, nullptr) << c.what;
            const int32_t sources = packed->OperandCount() / 2;
            EXPECT_EQ(packed->OperandCount(), c.to == kMadF16 ? 6 : 4) << c.what;
            EXPECT_EQ(packed->Flags() & IRInst::kFlagExtraLastSource, 0u) << c.what;
            for (int32_t i = 1; i <= packed->OperandCount(); ++i) EXPECT_NE(packed->GetOperand(i)->vreg, nullptr) << i;
            EXPECT_NE(packed->GetOperand(2)->component, packed->GetOperand(sources + 2)->component) << c.what;
            EXPECT_EQ((packed->Flags() & IRInst::kFlagClamp) != 0,
                      std::string(c.body).find("_sat") != std::string::npos)
                << c.what;
        }
    // Without packed math nothing splits or packs.
    FrontEndHarness off;
    ASSERT_EQ(off.BuildStage(LinearPixelProgram("add r0.x___, v0, l0\nadd r0._y__, v0.y, l0.x\nmov o0, r0\n")), 0);
    off.compiler()->ClearOption(76);
    off.compiler()->ClearOption(131);
    ASSERT_EQ(off.compiler()->RunGuarded([&] {
        ToHalfPrecision(off, kAddFloat, kAddFlt16);
        EXPECT_FALSE(off.cfg()->SplitComponents());
        off.cfg()->NarrowWriteMasks();
        EXPECT_FALSE(off.cfg()->PackHalfPrecision());
    }),
              0);
}

} // namespace

namespace {

// The listing with each phi part's link as "->n" (the parts in front of a
// phi counted back from it: 1 is the one just before).
std::string PartListing(CFG* cfg) {
    std::string out = Listing(cfg);
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->IsLinked() && inst->Opcode() == IrPhi) {
                int back = 0;
                for (IRInst* at = inst; at && at != inst->PartLink(); at = static_cast<IRInst*>(at->prev)) ++back;
                out += " " + WriteMaskLetters(inst->GetOperand(0)->component) +
                       (inst->PartLink() ? "->" + std::to_string(back) : "");
            }
    return out;
}

// Every phi of a register splits into four one-component parts (whatever
// it wrote), each linked to the one before it; the write masks then keep
// the parts whose components are read: a reader of x alone reads the x
// part, one of all four keeps the chain. Under packed math neighbouring
// parts reading the same values join again into x/y and z/w halves, the
// second linked to the first.
TEST(WriteMaskNarrowing, PhisSplitIntoParts) {
    struct Case {
        const char* what;
        const char* body;
        bool packedMath;
        const char* split;
        const char* after; // narrowed, joined and swept
    };
    const Case cases[] = {
        {"x read", "mov r0, v0\nif_logicalnz v0.x\nadd r0, r0, l0\nendif\nmov o0, r0.xxxx\n", false,
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wDDD(xyzw,xyzw) Phi:DwDD(xyzw,xyzw) Phi:DDwD(xyzw,xyzw) "
         "Phi:DDDw(xyzw,xyzw) MovFloat:wwww(xxxx) wDDD DwDD->1 DDwD->1 DDDw->1",
         "MovFloat:wDDD AddFloat:wDDD(x___) Phi:wDDD(xyzw,xyzw) MovFloat:wwww(xxxx) wDDD"},
        {"all read", "mov r0, v0\nif_logicalnz v0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n", false,
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wDDD(xyzw,xyzw) Phi:DwDD(xyzw,xyzw) Phi:DDwD(xyzw,xyzw) "
         "Phi:DDDw(xyzw,xyzw) MovFloat:wwww(xyzw) wDDD DwDD->1 DDwD->1 DDDw->1",
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wDDD(xyzw,xyzw) Phi:DwDD(xyzw,xyzw) Phi:DDwD(xyzw,xyzw) "
         "Phi:DDDw(xyzw,xyzw) MovFloat:wwww(xyzw) wDDD DwDD->1 DDwD->1 DDDw->1"},
        {"a phi of x alone", "mov r0.x___, v0\nif_logicalnz v0.x\nadd r0.x___, r0, l0\nendif\nmov o0, r0.xxxx\n", false,
         "MovFloat:wDDD AddFloat:wDDD(xyzw)| Phi:wDDD(xyzw,xyzw) Phi:DwDD(xyzw,xyzw) Phi:DDwD(xyzw,xyzw) "
         "Phi:DDDw(xyzw,xyzw) MovFloat:wwww(xxxx) wDDD DwDD->1 DDwD->1 DDDw->1",
         "MovFloat:wDDD AddFloat:wDDD(x___) Phi:wDDD(xyzw,xyzw) MovFloat:wwww(xxxx) wDDD"},
        // The loop's phi reads itself around the loop: x and w are read
        // after it and x by its exit test.
        {"a loop's phi",
         "mov r0, v0\nwhileloop\nadd r0, r0, l0\nbreakc_relop(ge) r0.x, l0.w\nendloop\nmov o0, r0.xwxw\n", false,
         "MovFloat:wwww Phi:wDDD(xyzw,xyzw) Phi:DwDD(xyzw,xyzw) Phi:DDwD(xyzw,xyzw) Phi:DDDw(xyzw,xyzw) "
         "AddFloat:wwww(xyzw) SetGE_Dx10:wDDD(xxxx) MovFloat:wwww(xwxw) wDDD DwDD->1 DDwD->1 DDDw->1",
         "MovFloat:wDDw Phi:wDDD(xyzw,xyzw) Phi:DDDw(xyzw,xyzw) AddFloat:wDDw(x__w) SetGE_Dx10:wDDD(x___) "
         "MovFloat:wwww(xwxw) wDDD DDDw->1"},
        {"all read, joined", "mov r0, v0\nif_logicalnz v0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n", true,
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wDDD(xyzw,xyzw) Phi:DwDD(xyzw,xyzw) Phi:DDwD(xyzw,xyzw) "
         "Phi:DDDw(xyzw,xyzw) MovFloat:wwww(xyzw) wDDD DwDD->1 DDwD->1 DDDw->1",
         "MovFloat:wwww AddFloat:wwww(xyzw) Phi:wwDD(xy__,xy__) Phi:DDww(__zw,__zw) MovFloat:wwww(xyzw) wwDD DDww->1"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        h.compiler()->ClearOption(76);
        h.compiler()->ClearOption(65);
        if (c.packedMath)
            h.compiler()->SetOption(131);
        else
            h.compiler()->ClearOption(131);
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            ASSERT_TRUE(h.cfg()->RunSSAPipeline());
            IRInst* colour = h.cfg()->Export(CFG::kColourExport);
            colour->SetFlags(IRInst::kFlagMarked);
            h.cfg()->MarkInst(colour);
            EXPECT_TRUE(h.cfg()->SplitComponents()) << c.what;
            EXPECT_EQ(PartListing(h.cfg()), c.split) << c.what;
            h.cfg()->NarrowWriteMasks();
            h.cfg()->PackHalfPrecision();
            h.cfg()->RemoveDeadInstructions();
            const char* broken = "";
            EXPECT_TRUE(h.cfg()->Verify(false, &broken)) << c.what << ": " << broken;
        }),
                  0)
            << c.what;
        EXPECT_EQ(PartListing(h.cfg()), c.after) << c.what;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
    }
}

} // namespace
