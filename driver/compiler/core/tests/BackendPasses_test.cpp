// The back end's order as the recording hook sees it: every pass that ran,
// and in brackets each optimisation that its switch would run but that is
// not built yet. A switch removes exactly its own pass.
#include "StageRun.h"

#include "core/BackendPasses.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>
#include <string>

namespace sc {
namespace {

const char* const kColour = "dcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov o0, l0\n";

void Record(void* context, const char* pass, bool ran) {
    auto* out = static_cast<std::string*>(context);
    *out += ran ? std::string(pass) : "(" + std::string(pass) + ")";
    *out += "\n";
}

std::string PassesRun(std::initializer_list<uint32_t> on, std::initializer_list<uint32_t> off, int32_t* code = nullptr,
                      uint32_t chip = 14, const char* body = kColour) {
    StageRun run(PixelProgram(body), chip);
    std::string passes;
    const int32_t result = run.Run([&](Compiler& c) {
        for (uint32_t o : on) c.SetOption(o);
        for (uint32_t o : off) c.ClearOption(o);
        c.SetCompileRecorder(Record, &passes);
        c.BuildSSA();
        RunBackendPasses(c, 5);
    });
    if (code)
        *code = result;
    else
        EXPECT_EQ(result, 0) << passes;
    return passes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// What `changed` lacks of `base` and has beyond it, when it keeps the
// order of the rows they share; "out of order" otherwise.
std::string Difference(const std::string& base, const std::string& changed) {
    const std::vector<std::string> a = Lines(base);
    const std::vector<std::string> b = Lines(changed);
    std::string out;
    size_t j = 0;
    for (const std::string& line : a) {
        if (j < b.size() && b[j] == line) {
            ++j;
            continue;
        }
        // A row of `changed` that `base` does not have at this point.
        while (j < b.size() && std::find(a.begin(), a.end(), b[j]) == a.end()) out += "+" + b[j++] + " ";
        if (j < b.size() && b[j] == line) {
            ++j;
            continue;
        }
        out += "-" + line + " ";
    }
    while (j < b.size()) out += "+" + b[j++] + " ";
    return out;
}

constexpr const char* kDefaultOrder =
    "wide phi splitting\n(sample-fetch placement)\npropagate-copies\nvalue numbering\n"
    "propagate-copies\nblock merging\n"
    "(loop region simplification)\nif-condition simplification\n(strength reduction)\n(induction variables)\n"
    "(loop unroller)\nexpand-first\ninput register packing\ninput and export facts\n"
    "value numbering\n(branch simplification)\npropagate-copies\nblock merging\n(loop region simplification)\n"
    "(if-region merging)\nexpand-early\n(memory refinement)\npropagate-copies\npeephole\n(memory merging)\n"
    "expand-late\nloop-invariant motion\nvalue numbering\n(branch simplification)\npropagate-copies\n"
    "block merging\n(loop region simplification)\n(late copy clean-up)\ninterface slot "
    "packing\nlegaliser\npre-allocation scheduler\nmove "
    "clean-up\n"
    "wave control flow\nexec clean-up\nexpand-post-wave-cf\nlarge branches\nfloat modes\nvcc allocation\n(register "
    "packing)\nregister "
    "allocation\nexec "
    "clean-up\n(branch removal)\nexec-skip fill\ndead code after allocation\nregister tracking\n"
    "assembler\n";

// The default order of a straight-line pixel shader; the assembler last.
TEST(BackendPasses, DefaultOrderEndsWithTheAssembler) { EXPECT_EQ(PassesRun({}, {}), kDefaultOrder); }

TEST(BackendPasses, EachSwitchRemovesExactlyItsPass) {
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> on;
        std::initializer_list<uint32_t> off;
        const char* difference;
    };
    const Case cases[] = {
        {"no reordering: no pre-allocation scheduler", {}, {30}, "-pre-allocation scheduler "},
        {"post-allocation scheduling without option 30",
         {129},
         {30},
         "-pre-allocation scheduler +post-allocation scheduler "},
        {"no loop unrolling: neither induction variables nor the unroller",
         {},
         {24, 41},
         "-(induction variables) -(loop unroller) "},
        {"no unroller alone", {}, {41}, "-(loop unroller) "},
        {"no strength reduction", {}, {39}, "-(strength reduction) "},
        {"no peephole", {}, {31}, "-peephole "},
        {"no copy propagation: only the one after memory refinement stays",
         {},
         {43},
         "-propagate-copies -propagate-copies -propagate-copies -propagate-copies "},
        {"no branch simplification", {}, {40}, "-(branch simplification) -(branch simplification) "},
        {"value numbering off", {}, {16, 17, 18}, "-value numbering -value numbering -value numbering "},
        {"rematerialisation asked for", {47}, {}, "+rematerialisation "},
        {"no exec-skip fill", {}, {28}, "-exec-skip fill "},
        {"no vcc allocation", {}, {35}, "-vcc allocation "},
        {"no late copy clean-up", {}, {34}, "-(late copy clean-up) "},
        {"no register packing", {}, {38}, "-(register packing) "},
        {"vector if-then-else asked for", {206}, {}, "+(vector if-then-else) "},
        {"wave priority asked for", {138}, {}, "+(wave priority) "},
        {"no sample-fetch placement", {}, {68}, "-(sample-fetch placement) "},
        {"no loop region simplification: nor the sample-fetch placement it guards",
         {},
         {178},
         "-(sample-fetch placement) -(loop region simplification) -(loop region simplification) "
         "-(loop region simplification) "},
        {"no if-region merging", {}, {36}, "-(if-region merging) "},
        {"entry block sets asked for", {136}, {}, "+(entry block sets) "},
        {"immediate constant arrays asked for", {200}, {}, "+(immediate constant arrays) "},
        {"no memory refinement", {}, {33}, "-(memory refinement) "},
        {"16-bit operand packing asked for", {143}, {}, "+(16-bit operand packing) "},
        {"no memory merging", {}, {32}, "-(memory merging) "},
        {"no move clean-up", {}, {26}, "-move clean-up "},
        {"if splitting asked for", {100}, {}, "+(if splitting) "},
        {"no branch removal", {}, {27}, "-(branch removal) "},
        {"no register tracking", {}, {29}, "-register tracking "},
        // They run when asked for, whether or not the program has what they
        // change.
        {"workarounds asked for",
         {119, 194, 202},
         {},
         "+store coalescing workaround +scratch bounds checks +min-max denormal workaround "},
    };
    for (const Case& c : cases) EXPECT_EQ(Difference(kDefaultOrder, PassesRun(c.on, c.off)), c.difference) << c.what;
}

// The first copy propagation on each path: the front-end path has no early
// value-numbering group, and its copies run only with option 44 and without
// the record's flag bit 1 (copy propagation skipped), which also drops the
// copies of every later group; the copies after memory refinement stay.
TEST(BackendPasses, TheFrontEndPathAndTheSkipFlagDropTheirCopies) {
    struct Case {
        const char* what;
        bool frontEnd;
        uint32_t flags;
        std::initializer_list<uint32_t> off;
        const char* difference;
    };
    const Case cases[] = {
        {"front end", true, 0, {}, "-value numbering -propagate-copies -block merging -(loop region simplification) "},
        {"front end, copies skipped",
         true,
         2,
         {},
         "-propagate-copies -value numbering -propagate-copies -block merging -(loop region simplification) "
         "-propagate-copies -propagate-copies "},
        {"front end without option 44",
         true,
         0,
         {44},
         "-propagate-copies -value numbering -propagate-copies -block merging -(loop region simplification) "},
        {"direct path, copies skipped", false, 2, {}, "-propagate-copies -propagate-copies -propagate-copies "},
    };
    for (const Case& c : cases) {
        StageRun run(PixelProgram(kColour));
        CompileParams params{};
        params.flags = c.flags;
        params.hwStage = 5;
        run.input().params = &params;
        run.compiler().SetStageEntry(kStagePixel, &run.input());
        std::string passes;
        const int32_t result = run.Run([&](Compiler& compiler) {
            for (uint32_t o : c.off) compiler.ClearOption(o);
            compiler.SetCompileRecorder(Record, &passes);
            compiler.BuildSSA();
            if (c.frontEnd) compiler.Control()->modeFlags |= kModeFrontEnd;
            RunBackendPasses(compiler, 5);
        });
        EXPECT_EQ(result, 0) << c.what << "\n" << passes;
        EXPECT_EQ(Difference(kDefaultOrder, passes), c.difference) << c.what;
    }
}

// A shader with a scratch area: the scratch transform runs after the
// post-allocation work under option 124, and only there.
TEST(BackendPasses, TheScratchTransformRunsUnderItsSwitch) {
    const char* const array = "dcl_input_position v0\ndcl_output_generic o0\ndcl_indexed_temp_array x0[4]\n"
                              "ftoi r0, v0\nmov x0[0], v0\nmov x0[1], v0.yxwz\nmov x0[2], v0.zwxy\nmov x0[3], v0.wzyx\n"
                              "mov o0, x0[r0.x]\n";
    const std::string on = PassesRun({}, {}, nullptr, 14, array);
    EXPECT_EQ(Difference(on, PassesRun({}, {124}, nullptr, 14, array)), "-scratch transform ") << on;
}

// Only generations with 16-bit memory forms fold conversions into them,
// and there option 42 turns the folding off.
TEST(BackendPasses, SixteenBitFoldingRunsWhereTheGenerationHasTheForms) {
    constexpr uint32_t kFamily4 = 14, kFamily6 = 17, kFamily7 = 16;
    for (uint32_t chip : {kFamily6, kFamily7})
        EXPECT_EQ(Difference(PassesRun({42}, {}, nullptr, chip), PassesRun({}, {42}, nullptr, chip)),
                  "-16-bit conversion folding ")
            << chip;
    EXPECT_EQ(PassesRun({42}, {}, nullptr, kFamily4).find("16-bit conversion folding"), std::string::npos);
}

// After allocation the scheduler only reorders within a block: each block
// keeps its instructions (wait states aside, which follow the order), the
// scalar ones in their order for the condition code they share, and the
// programs with lane-varying control flow still compile.
TEST(BackendPasses, PostAllocationSchedulingKeepsEachBlocksInstructions) {
    const char* const programs[] = {
        "dcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
        "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nelse\nmov r0, l0.y\nendif\nmov o0, r0\n",
        "dcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
        "whileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, r0\nendloop\nmov o0, r0\n",
    };
    struct Blocks {
        std::vector<std::vector<uint32_t>> sorted;
        std::vector<std::vector<uint32_t>> scalar;
        bool operator==(const Blocks& o) const { return sorted == o.sorted && scalar == o.scalar; }
    };
    auto compile = [](const char* body, bool postAllocation) {
        StageRun run(PixelProgram(body));
        std::string passes;
        const int32_t code = run.Run([&](Compiler& c) {
            if (postAllocation) c.SetOption(129);
            c.SetCompileRecorder(Record, &passes);
            c.BuildSSA();
            RunBackendPasses(c, 5);
        });
        EXPECT_EQ(code, 0) << passes;
        EXPECT_EQ(passes.find("post-allocation scheduler\n") != std::string::npos, postAllocation);
        Blocks out;
        for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
            std::vector<uint32_t> all, scalar;
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                if (inst->opcode == 457 || inst->opcode == 497) continue;
                all.push_back(inst->opcode);
                if (inst->IsScalarAlu()) scalar.push_back(inst->opcode);
            }
            std::sort(all.begin(), all.end());
            out.sorted.push_back(all);
            out.scalar.push_back(scalar);
        }
        return out;
    };
    for (const char* body : programs) EXPECT_TRUE(compile(body, false) == compile(body, true)) << body;
}

// The integer add on the generations whose only add writes a carry: the
// legaliser gives it a lane mask of its own and the program is encoded.
TEST(BackendPasses, IntegerAddGetsItsCarryWhereTheGenerationHasOnlyThatForm) {
    for (uint32_t chip : {11u, 14u, 16u}) {
        // The add reads an input: an add of two constants would be folded.
        StageRun run(PixelProgram("dcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                                  "dcl_literal l0, 1, 0, 0, 0\niadd r0, v0, l0\nmov o0, r0\n"),
                     chip);
        std::string passes;
        const int32_t code = run.Run([&](Compiler& c) {
            c.SetCompileRecorder(Record, &passes);
            c.BuildSSA();
            RunBackendPasses(c, 5);
        });
        EXPECT_EQ(code, 0) << chip;
        EXPECT_NE(passes.find("assembler"), std::string::npos) << chip;
        uint32_t carryForms = 0, plainForms = 0;
        for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                carryForms += inst->opcode == 537 && inst->GetCarryOutDstIndex() == 1;
                plainForms += inst->opcode == 545;
            }
        EXPECT_EQ(carryForms != 0, chip != 16) << chip;
        EXPECT_EQ(plainForms != 0, chip == 16) << chip;
    }
}

// Lowerings that are not built refuse the programs that need them: on a
// generation without the saturating signed add, one whose source is negated
// (no integer operation takes source modifiers, and nothing rewrites it).
TEST(BackendPasses, ProgramsNeedingAMissingLoweringEndWith126) {
    StageRun run(PixelProgram("dcl_input_position v0\ndcl_output_generic o0\niadd r0, v0, v0\nmov o0, r0\n"));
    std::string passes;
    const int32_t code = run.Run([&](Compiler& c) {
        c.SetCompileRecorder(Record, &passes);
        c.BuildSSA();
        for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (inst->opcode == 543) {
                    inst->AsVectorAlu()->SetClamp(true);
                    inst->AsVectorAlu()->negMask = 1;
                }
        RunBackendPasses(c, 5);
    });
    EXPECT_EQ(code, CompileSession::kErrorNotSupported) << passes;
    ASSERT_NE(run.compiler().LastRefusal(), nullptr);
    EXPECT_STREQ(run.compiler().LastRefusal(), "legaliser");
    EXPECT_EQ(passes.find("assembler"), std::string::npos);
}

// What the hardware workarounds leave in the stage, counted when interface
// slot packing starts (after all three): the lane-mask compares that guard
// a memory access (an if on their mask) and the multiplications by 1.0
// behind a minimum or maximum.
struct WorkaroundMarks {
    std::string passes;
    Compiler* compiler = nullptr;
    int guards = 0;
    int flushes = 0;
};

void CountWorkaroundMarks(void* context, const char* pass, bool ran) {
    auto* marks = static_cast<WorkaroundMarks*>(context);
    Record(&marks->passes, pass, ran);
    if (std::string(pass) != "interface slot packing") return;
    SCCFG* cfg = marks->compiler->MachineCFG();
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == 284 && inst->GetSrcKind(0) == OPERAND_LANE_MASK_TEMP) {
                const SCInst* mask = inst->GetSrcOperand(0)->Definer();
                marks->guards += mask != nullptr && mask->opcode == 607;
            }
            if (inst->opcode == 832 && inst->GetSrcKind(1) == OPERAND_IMMEDIATE &&
                inst->GetSrcOperand(1)->payload == 0x3F800000u)
                ++marks->flushes;
        }
}

// The fault the EXEC marks' check is shown with: when the recording hook
// sees the chosen pass begin (its `occurrence`th run), one instruction's
// destination becomes EXEC in place past the setters, or its mark is set
// while no destination is EXEC.
struct ExecMarkFault {
    Compiler* compiler = nullptr;
    const char* pass = nullptr;
    int occurrence = 1;
    bool lostMark = false;
};

void MakeExecMarkWrong(void* context, const char* pass, bool ran) {
    auto* fault = static_cast<ExecMarkFault*>(context);
    if (!ran || std::string(pass) != fault->pass || --fault->occurrence != 0) return;
    SCCFG* cfg = fault->compiler->MachineCFG();
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if ((inst->flags & SCInst::FlagDstArray) || inst->dst == nullptr || inst->HasExecDst()) continue;
            if (fault->lostMark)
                inst->dst->kind = OPERAND_EXEC;
            else
                inst->flags |= SCInst::FlagExecDst;
            return;
        }
}

// Compiles the colour program through the backend with `recorder` told of
// every pass, `fault` (which learns the compiler) as its context: the
// recorder plants the fault the death tests below are shown with.
template <class Fault> void CompilePlanting(void (*recorder)(void*, const char*, bool), Fault fault) {
    StageRun run(PixelProgram(kColour));
    run.Run([&](Compiler& compiler) {
        fault.compiler = &compiler;
        compiler.SetCompileRecorder(recorder, &fault);
        compiler.BuildSSA();
        RunBackendPasses(compiler, 5);
    });
}

// A debug build stops after the pass that left an instruction's EXEC mark
// unlike its destinations, naming it, at every pass from wave control flow
// on (the exec clean-up's second run too; the expansion after wave control
// flow checks the whole graph itself). The allocator sets the destinations
// it binds again, which would repair a mark left set: its row makes an EXEC
// destination instead.
TEST(BackendPasses, AWrongExecMarkAfterAPassStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check of the EXEC marks is compiled into debug builds only";
#else
    struct Case {
        const char* pass;
        int occurrence;
        bool lostMark;
    };
    const Case cases[] = {
        {"wave control flow", 1, true},  {"exec clean-up", 1, false},  {"large branches", 1, false},
        {"float modes", 1, true},        {"vcc allocation", 1, false}, {"register allocation", 1, true},
        {"exec clean-up", 2, true},      {"exec-skip fill", 1, false}, {"dead code after allocation", 1, true},
        {"register tracking", 1, false},
    };
    for (const Case& c : cases) {
        const std::string stop =
            std::string("destination marks wrong after ") + c.pass + ":\nblock [0-9]+: instruction [0-9]+ " +
            (c.lostMark ? "writes EXEC without the mark" : "is marked as writing EXEC and does not");
        const auto compile = [&c] {
            CompilePlanting(MakeExecMarkWrong, ExecMarkFault{nullptr, c.pass, c.occurrence, c.lostMark});
        };
        EXPECT_DEATH(compile(), stop) << c.pass << " " << c.occurrence;
    }
#endif
}

// The faults the side marks' check is shown with, as the pass begins: a
// vector writer's destination made scalar in place past the setters, a
// scalar writer's made VCC, or a vector writer's mark taken away.
enum class SideMarkFault { kVectorMadeScalar, kScalarMadeVcc, kVectorMarkLost };

struct SideMarkFaultAt {
    Compiler* compiler = nullptr;
    const char* pass = nullptr;
    int occurrence = 1;
    SideMarkFault fault = SideMarkFault::kVectorMadeScalar;
};

void MakeSideMarkWrong(void* context, const char* pass, bool ran) {
    auto* at = static_cast<SideMarkFaultAt*>(context);
    if (!ran || std::string(pass) != at->pass || --at->occurrence != 0) return;
    SCCFG* cfg = at->compiler->MachineCFG();
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if ((inst->flags & SCInst::FlagDstArray) || inst->dst == nullptr) continue;
            const uint32_t kind = inst->dst->kind;
            const bool scalar = kind == OPERAND_SCALAR_REG || kind == OPERAND_SCALAR_TEMP;
            switch (at->fault) {
            case SideMarkFault::kVectorMadeScalar:
                if (!inst->HasOnlyVectorDsts()) continue;
                inst->dst->kind = OPERAND_SCALAR_REG;
                break;
            case SideMarkFault::kScalarMadeVcc:
                if (!scalar) continue;
                inst->dst->kind = OPERAND_VCC;
                break;
            case SideMarkFault::kVectorMarkLost:
                if (!inst->HasOnlyVectorDsts()) continue;
                inst->flags &= ~SCInst::FlagVectorDsts;
                break;
            }
            return;
        }
}

// A debug build stops after the pass that left an instruction's marks of
// its destinations' side unlike its destinations, naming it, both before
// allocation (where VCC allocation reads them) and after it (where the
// exec-skip fill does).
TEST(BackendPasses, AWrongSideMarkAfterAPassStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check of the destination marks is compiled into debug builds only";
#else
    struct Case {
        const char* pass;
        int occurrence;
        SideMarkFault fault;
        const char* stop;
    };
    const char* const madeScalar = "is marked as writing vector values only and does not";
    const char* const madeVcc = "writes VCC or a lane mask without the mark";
    const char* const markLost = "writes vector values only without the mark";
    const Case cases[] = {
        {"wave control flow", 1, SideMarkFault::kVectorMadeScalar, madeScalar},
        {"float modes", 1, SideMarkFault::kScalarMadeVcc, madeVcc},
        {"vcc allocation", 1, SideMarkFault::kVectorMarkLost, markLost},
        {"exec clean-up", 2, SideMarkFault::kScalarMadeVcc, madeVcc},
        {"exec-skip fill", 1, SideMarkFault::kVectorMadeScalar, madeScalar},
        {"dead code after allocation", 1, SideMarkFault::kVectorMarkLost, markLost},
    };
    for (const Case& c : cases) {
        const std::string stop =
            std::string("destination marks wrong after ") + c.pass + ":\nblock [0-9]+: instruction [0-9]+ " + c.stop;
        const auto compile = [&c] {
            CompilePlanting(MakeSideMarkWrong, SideMarkFaultAt{nullptr, c.pass, c.occurrence, c.fault});
        };
        EXPECT_DEATH(compile(), stop) << c.pass << " " << c.occurrence;
    }
#endif
}

// A program a hardware workaround changes compiles with it applied: a dword
// store through an offset register runs under its in-bounds mask, a maximum
// read by an export is flushed by a multiplication by 1.0 where the
// generation's maximum keeps denormals (not on the newest, chip 16), and a
// scratch array nothing accesses leaves the code as it was.
TEST(BackendPasses, AProgramAWorkaroundChangesCompilesWithIt) {
    const std::string rawStore =
        "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(1)\ndcl_literal l0, 2, 1, 0, 0\n"
        "ishl r0.x___, vAbsTidFlat.x, l0.x\nuav_raw_store_id(1) mem0.x___, r0.x, l0.y\nendmain\nend\n";
    const std::string maximum =
        PixelProgram("dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                     "dcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmax r0, v0, l0\nmov o0, r0\n");
    struct Case {
        const char* what;
        const std::string& program;
        uint32_t chip;
        uint32_t option;
        bool scratchArray;
        int guards;
        int flushes;
    };
    const Case cases[] = {
        {"a dword store through an offset register", rawStore, 14, 119, false, 1, 0},
        {"the same store on the newest family", rawStore, 16, 119, false, 1, 0},
        {"the same store without the workaround", rawStore, 14, 0, false, 0, 0},
        {"a maximum read by an export", maximum, 14, 202, false, 0, 4},
        {"the same maximum on the newest family", maximum, 16, 202, false, 0, 0},
        {"the same maximum without the workaround", maximum, 14, 0, false, 0, 0},
        {"a scratch array nothing accesses", maximum, 16, 194, true, 0, 0},
    };
    for (const Case& c : cases) {
        StageRun run(c.program, c.chip);
        WorkaroundMarks marks;
        marks.compiler = &run.compiler();
        const int32_t code = run.Run([&](Compiler& compiler) {
            if (c.option != 0) compiler.SetOption(c.option);
            compiler.SetCompileRecorder(CountWorkaroundMarks, &marks);
            compiler.BuildSSA();
            if (c.scratchArray) run.cfg().NewScratchObjectDescriptor(16, 1);
            RunBackendPasses(compiler, c.program == rawStore ? 6 : 5);
        });
        EXPECT_EQ(code, 0) << c.what << "\n" << marks.passes;
        EXPECT_NE(marks.passes.find("assembler"), std::string::npos) << c.what;
        EXPECT_EQ(marks.guards, c.guards) << c.what;
        EXPECT_EQ(marks.flushes, c.flushes) << c.what;
    }
}

// The pass keeps a heap table of definitions: a program with values to
// map leaves nothing allocated once the compile is done (a sanitizer
// build's leak check reports it otherwise).
TEST(BackendPasses, RematerialisationFreesItsDefinitions) {
    const char* body = "dcl_input_position v0\ndcl_output_generic o0\n"
                       "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                       "add r0, v0, l0\nmul r1, r0, v0.y\nadd r2, r1, r0\nmov o0, r2\n";
    EXPECT_NE(PassesRun({47}, {}, nullptr, 14, body).find("rematerialisation\n"), std::string::npos);
}

// A loop whose body lies beyond a branch's reach: the estimate marks its
// branches, allocation gives them a scalar register pair and the assembler
// builds the long jump in it, or shrinks the branch back where the short
// form reaches after all.
TEST(BackendPasses, ALoopBeyondTheBranchReachCompiles) {
    // Four one-word adds a line (the channels start apart, so no two are
    // one value): the first body's estimate exceeds the reach but its code
    // does not, the second's code does.
    for (int lines : {1100, 8400}) {
        std::string body = "dcl_input_position v0\ndcl_output_generic o0\n"
                           "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n"
                           "mov r0, l0\nwhileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\n";
        for (int i = 0; i < lines; ++i) body += "add r0, r0, r0\n";
        body += "endloop\nmov o0, r0\n";
        StageRun run(PixelProgram(body));
        std::string passes;
        const int32_t code = run.Run([&](Compiler& c) {
            c.SetCompileRecorder(Record, &passes);
            c.BuildSSA();
            RunBackendPasses(c, 5);
        });
        EXPECT_EQ(code, 0) << lines;
        EXPECT_NE(passes.find("assembler\n"), std::string::npos) << lines;
        uint32_t paired = 0;
        for (SCBlock* b = run.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
            const SCInst* last = b->LastInst();
            if (last == nullptr || !last->IsBranch() || last->GetDstCount() == 0) continue;
            if (last->GetDstKind(0) == OPERAND_SCALAR_REG && last->GetDst(0)->size == 8) ++paired;
        }
        EXPECT_GT(paired, 0u) << lines;
    }
}

} // namespace
} // namespace sc
