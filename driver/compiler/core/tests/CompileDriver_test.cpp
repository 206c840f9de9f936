// The per-stage compile driver through the entry points: stage order of
// pipelines, the caller's floating-point environment, user-data counts the
// target cannot hold, the user data in the record and the code handed to the
// driver.
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptions.h"
#include "core/target/TargetInfos.h"
#include "ir/SCTargetInfo.h"
#include "session/ChipFamily.h"
#include "session/ShaderOutput.h"
#include "support/Arena.h"
#include "support/HugePages.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sc {
namespace {

std::vector<uint32_t> Tokens(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

const char* const kColour = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                            "mov o0, l0\nendmain\nend\n";

// Compiles `tokens` and, when it succeeds and `code` is given, copies the
// program's code there; the compile's result.
int32_t CompileTokens(Compiler* compiler, const std::vector<uint32_t>& tokens, std::vector<uint32_t>* code) {
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput output{};
    const int32_t result = CompileShader(compiler, &input, &output);
    if (result == 0 && code != nullptr && output.programCode != nullptr) {
        const auto* words = static_cast<const uint32_t*>(output.programCode);
        code->assign(words, words + output.codeLenInByte / 4);
    }
    return result;
}

void RecordStages(void* context, const char* step, bool) {
    const std::string name(step);
    if (name.rfind("stage ", 0) == 0) *static_cast<std::string*>(context) += name.substr(6) + " ";
}

// Pipelines compile their stages from the last input to the first: a local
// vertex stage and a hull stage as a pair, hull first; a vertex stage that
// exports, a geometry and a pixel stage as a group, pixel first. The order
// is recorded up to the stage that ends the compile. A local vertex stage
// moves the compile to the front-end path, which restarts it once.
TEST(CompileDriver, PipelineStagesCompileFromTheLastInput) {
    struct Case {
        const char* what;
        const char* texts[5]; // vertex, hull, domain, geometry, pixel
        uint32_t vertexHardwareStage;
        const char* order;
        int codes; // outputs that receive code; 0: the compile fails
    };
    const Case cases[] = {
        {"local vertex and hull pair",
         {"il_vs_2_0\nendmain\nend\n", "il_hs_2_0\nendmain\nend\n", nullptr, nullptr, nullptr},
         0,
         "hull vertex hull vertex ",
         0},
        // The vertex stage writes the geometry stage's input ring.
        {"export vertex, geometry and pixel group",
         {"il_vs_2_0\nendmain\nend\n", nullptr, nullptr, "il_gs_2_0\nendmain\nend\n", kColour},
         2,
         "pixel geometry vertex ",
         3},
        {"vertex and pixel stages: pixel first, then the vertex stage",
         {"il_vs_2_0\ndcl_output_position o0\nmov o0, r0\nendmain\nend\n", nullptr, nullptr, nullptr, kColour},
         4,
         "pixel vertex ",
         2},
        {"pixel stage alone", {nullptr, nullptr, nullptr, nullptr, kColour}, 5, "pixel ", 1},
    };
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        std::vector<uint32_t> tokens[5];
        ShaderInput inputs[5] = {};
        CompileParams params[5] = {};
        ShaderInput* pointers[5] = {};
        for (int i = 0; i < 5; ++i) {
            if (!c.texts[i]) continue;
            tokens[i] = Tokens(c.texts[i]);
            inputs[i].tokens = tokens[i].data();
            inputs[i].tokenCount = static_cast<uint32_t>(tokens[i].size());
            params[i].hwStage = i == 0 ? c.vertexHardwareStage : 5;
            params[i].userDataRegisterCount = 12;
            inputs[i].params = &params[i];
            pointers[i] = &inputs[i];
        }
        ShaderOutput outputs[6] = {};
        ShaderOutput* outputPointers[6];
        for (int i = 0; i < 6; ++i) outputPointers[i] = &outputs[i];
        std::string order;
        compiler->SetCompileRecorder(RecordStages, &order);
        EXPECT_EQ(CompilePipeline(compiler, pointers, outputPointers) == 0, c.codes > 0) << c.what;
        EXPECT_EQ(order, c.order) << c.what;
        if (c.codes > 0) {
            int withCode = 0;
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(outputs[i].chip, 14u) << c.what << " " << i;
                withCode += outputs[i].programCode != nullptr ? 1 : 0;
            }
            EXPECT_EQ(withCode, c.codes) << c.what;
        }
        DestroyCompiler(compiler);
    }
}

// Whatever the compile does, the caller's rounding mode and raised flags
// are as they were: after a compile that succeeds and after one that
// unwinds.
TEST(CompileDriver, FloatingPointEnvironmentIsTheCallers) {
    const char* const texts[] = {kColour,
                                 "il_ps_2_0\ndcl_literal l0, 1, 0, 0, 0\nif_logicalnz l0.x\nendif\nendmain\nend\n"};
    for (const char* text : texts) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        std::vector<uint32_t> tokens = Tokens(text);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        std::fenv_t saved;
        std::fegetenv(&saved);
        std::fesetround(FE_UPWARD);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_INEXACT);
        CompileShader(compiler, &input, &output);
        const int round = std::fegetround();
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        std::fesetenv(&saved);
        EXPECT_EQ(round, FE_UPWARD) << text;
        EXPECT_EQ(raised, FE_INEXACT) << text;
        DestroyCompiler(compiler);
    }
}

// A compile whose every run asks for another is stopped: the run the bound
// leaves last may still succeed, a restart it asks for fails the compile with
// a generic error instead of looping. Each request flips the if-split mode,
// so none is a request for a mode already set.
TEST(CompileDriver, RestartsStopAtTheirBound) {
    struct Restarts {
        Compiler* compiler;
        uint32_t asked;
        uint32_t runs;
    };
    const auto restartEachRun = [](void* context, const char* step, bool) {
        auto* r = static_cast<Restarts*>(context);
        if (std::string(step).rfind("stage ", 0) != 0 || r->runs++ >= r->asked) return;
        constexpr uint32_t kIfSplitMode = 4;
        if (r->compiler->Control()->modeFlags & kIfSplitMode)
            r->compiler->RequestRestartWithoutMode(kIfSplitMode);
        else
            r->compiler->RequestRestartWithMode(kIfSplitMode);
    };
    struct Case {
        uint32_t asked;
        int32_t result;
        uint32_t runs;
    };
    const Case cases[] = {
        {Compiler::kMaxRestarts - 1, 0, Compiler::kMaxRestarts},
        {Compiler::kMaxRestarts, CompileSession::kErrorGeneric, Compiler::kMaxRestarts},
    };
    for (const Case& c : cases) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        Restarts restarts{compiler, c.asked, 0};
        compiler->SetCompileRecorder(restartEachRun, &restarts);
        std::vector<uint32_t> tokens = Tokens(kColour);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        EXPECT_EQ(CompileShader(compiler, &input, &output), c.result) << c.asked << " restarts";
        EXPECT_EQ(restarts.runs, c.runs) << c.asked << " restarts";
        EXPECT_EQ(output.programCode != nullptr, c.result == 0) << c.asked << " restarts";
        DestroyCompiler(compiler);
    }
}

// The peephole patterns are built once per compiler and serve its later
// compiles alike; SCOption_RELEASE_PATTERNS_MEMORY gives them back after each
// pass, and the next compile builds them again to the same code. Either way
// the compiler leaves nothing allocated behind it.
TEST(CompileDriver, PeepholePatternsServeLaterCompilesUnlessReleased) {
    const std::vector<uint32_t> tokens =
        Tokens("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
               "dcl_literal l0, 0x40000000, 0x3F000000, 0, 0\nmul r0, v0, l0.x\nadd r0, r0, l0.y\nmov o0, r0\n"
               "endmain\nend\n");
    for (const bool release : {false, true}) {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        ASSERT_NE(compiler, nullptr);
        std::vector<std::vector<uint32_t>> codes;
        const PeepholePatternIndex* kept = nullptr;
        for (int n = 0; n < 2; ++n) {
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            if (release)
                input.optionWords[SCOption_RELEASE_PATTERNS_MEMORY / 32] |= 1u
                                                                            << (SCOption_RELEASE_PATTERNS_MEMORY % 32);
            ShaderOutput output{};
            ASSERT_EQ(CompileShader(compiler, &input, &output), 0) << release;
            ASSERT_NE(output.programCode, nullptr);
            const auto* words = static_cast<const uint32_t*>(output.programCode);
            codes.emplace_back(words, words + output.codeLenInByte / 4);
            EXPECT_EQ(compiler->HoldsPatternIndex(), !release) << n;
            if (release) continue;
            if (n == 0) kept = compiler->GetPeepholePatternIndex();
            EXPECT_EQ(compiler->GetPeepholePatternIndex(), kept) << "built again";
        }
        EXPECT_EQ(codes[0], codes[1]) << release;
        DestroyCompiler(compiler);
        // Only the code buffers, which are the caller's, outlive the compiler.
        EXPECT_EQ(client.LiveAllocations(), codes.size()) << release;
    }
}

// A compile that runs out of memory at any allocation, the patterns'
// included, fails; the same compiler's next compile builds what it lacks
// and gives the code a clean compile gives.
TEST(CompileDriver, RunningOutOfMemoryAnywhereLeavesTheNextCompileWhole) {
    // Whether two compares agree: the lane masks are joined by a pattern
    // registered late (at position 67), so an index cut short before it
    // would show in the code.
    const std::vector<uint32_t> tokens =
        Tokens("il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
               "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nlt r1, v0.x, l0.y\nlt r3, v0.y, l0.y\n"
               "ieq r2, r1.x, r3.x\nif_logicalnz r2.x\nmov r0, l0\nelse\nmov r0, l0.y\nendif\nmov o0, r0\n"
               "endmain\nend\n");
    const auto compile = [&](Compiler* compiler, std::vector<uint32_t>* code) {
        return CompileTokens(compiler, tokens, code);
    };
    std::vector<uint32_t> reference;
    size_t allocations = 0;
    {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        const size_t before = client.AllocationCount();
        ASSERT_EQ(compile(compiler, &reference), 0);
        allocations = client.AllocationCount() - before;
        DestroyCompiler(compiler);
    }
    ASSERT_FALSE(reference.empty());
    for (size_t budget = 0; budget < allocations; ++budget) {
        FakeClient client;
        Compiler* compiler = client.Create(16);
        client.FailAfter(static_cast<long>(budget));
        const int32_t failed = compile(compiler, nullptr);
        client.FailAfter(-1);
        std::vector<uint32_t> code;
        EXPECT_EQ(compile(compiler, &code), 0) << "after running out at allocation " << budget << " (" << failed << ")";
        EXPECT_EQ(code, reference) << budget;
        DestroyCompiler(compiler);
        EXPECT_LE(client.LiveAllocations(), 2u) << budget << ": only code buffers stay";
    }
}

// Arenas of a large program take blocks that double up to a few huge
// pages. A client that hands out nothing as large as the largest ends the
// compile out of memory, one that hands out just that much gives the code
// an unbounded client gives, and after the refusal the same compiler still
// compiles a program that needs only small blocks.
TEST(CompileDriver, AClientRefusingTheLargestArenaBlockEndsTheCompileOutOfMemory) {
    std::string large = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0x3F000000, 0x40000000\n"
                        "dcl_input_generic_interp(linear) v0\nmov r0, v0\nmov r1, v0.yzwx\n";
    for (int i = 0; i < 3000; ++i)
        large += "if_logicalnz r0.x\nadd r1.xy__, r1.yxwz, r0_neg(xyzw)\nelse\niadd r1, r1, l0\nendif\n";
    large += "mov o0, r1\nendmain\nend\n";
    const std::vector<uint32_t> largeTokens = Tokens(large);
    const std::vector<uint32_t> smallTokens = Tokens(kColour);
    const auto compile = CompileTokens;
    std::vector<uint32_t> reference;
    uint32_t largest = 0;
    {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ASSERT_EQ(compile(compiler, largeTokens, &reference), 0);
        largest = static_cast<uint32_t>(client.LargestRequest());
        DestroyCompiler(compiler);
    }
    // The machine IR arena's largest block, as the graph sets its growth,
    // with the page it is placed on huge pages by.
    ASSERT_EQ(largest, 5 * kHugePageSize + Arena::kBlockHeader);
    for (uint32_t limit : {largest - 1, largest}) {
        FakeClient client;
        Compiler* compiler = client.Create(14);
        client.RefuseAbove(limit);
        std::vector<uint32_t> code;
        const bool fits = limit == largest;
        EXPECT_EQ(compile(compiler, largeTokens, &code), fits ? 0 : kCompileResultOutOfMemory) << limit;
        if (fits) {
            EXPECT_EQ(code, reference);
        }
        EXPECT_EQ(compile(compiler, smallTokens, nullptr), 0) << limit;
        DestroyCompiler(compiler);
        EXPECT_LE(client.LiveAllocations(), 2u) << limit << ": only code buffers stay";
    }
}

// A program of 14,000 arithmetic instructions after `head` (its version and
// output declaration), large enough for the machine graph's arena to reach
// its largest blocks (with the scheduler's records no longer in it, 10,000
// fell short).
std::string LongProgram(const std::string& head) {
    std::string text = head + "dcl_literal l0, 0x3F800000, 0, 0x3F000000, 0x40000000\n";
    const char* const forms[] = {"add r%d, r%d, l0\n", "mul r%d, r%d, l0.zzzw\n", "iadd r%d, r%d, l0\n"};
    for (int i = 0; i < 14000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, forms[i % 3], i % 29, (i + 7) % 29);
        text += line;
    }
    return text + "mov o0, r0\nendmain\nend\n";
}

constexpr size_t kLargestBlock = (size_t{10} << 20) + Arena::kBlockHeader;

// Each stage of a pipeline makes its machine graph in an arena of its own:
// the stage compiled second, after the first's arena went, grows its
// blocks as far as a single stage does.
TEST(CompileDriver, TheStageCompiledSecondTakesTheLargestBlockToo) {
    const std::vector<uint32_t> vertex = Tokens(LongProgram("il_vs_2_0\ndcl_output_position o0\n"));
    const std::vector<uint32_t> pixel = Tokens(kColour);
    FakeClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput inputs[5] = {};
    CompileParams params[5] = {};
    ShaderInput* pointers[5] = {};
    for (int i : {0, 4}) {
        const std::vector<uint32_t>& tokens = i == 0 ? vertex : pixel;
        inputs[i].tokens = tokens.data();
        inputs[i].tokenCount = static_cast<uint32_t>(tokens.size());
        params[i].hwStage = i == 0 ? 4 : 5;
        params[i].userDataRegisterCount = 12;
        inputs[i].params = &params[i];
        pointers[i] = &inputs[i];
    }
    ShaderOutput outputs[6] = {};
    ShaderOutput* outputPointers[6];
    for (int i = 0; i < 6; ++i) outputPointers[i] = &outputs[i];
    std::string order;
    compiler->SetCompileRecorder(RecordStages, &order);
    client.RefuseAbove(kLargestBlock);
    EXPECT_EQ(CompilePipeline(compiler, pointers, outputPointers), 0);
    EXPECT_EQ(order, "pixel vertex ");
    EXPECT_EQ(client.LargestRequest(), kLargestBlock);
    DestroyCompiler(compiler);
}

// The user-data count the driver gives: at least the target's reserved
// registers, at most its slots after them; outside that the compile ends
// with 1, naming the bound it crossed, rather than laying out past them.
// With every slot the driver's, the count is accepted but the internal
// table's pointer finds no register: the layout fails (error 30, a failed
// compile).
TEST(CompileDriver, UserDataCountOutsideTheTargetsRangeIsRefused) {
    std::vector<uint32_t> tokens = Tokens(kColour);
    for (uint32_t chip : {11u, 14u, 17u}) {
        FakeClient client;
        Compiler* probe = client.Create(chip);
        SCTargetInfo* target = CreateTargetInfo(*probe->EnsureArena(CompilerBase::kArenaMachineIR), probe->Family());
        const uint32_t reserved = target->ReservedUserDataRegisters(1, 5);
        const uint32_t slots = target->UserDataSlotCount();
        DestroyCompiler(probe);
        for (uint32_t count : {reserved - 1, reserved, reserved + slots, reserved + slots + 1}) {
            Compiler* compiler = client.Create(chip);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            CompileParams params{};
            params.hwStage = 5;
            params.userDataRegisterCount = count;
            input.params = &params;
            ShaderOutput output{};
            const bool counted = count >= reserved && count <= reserved + slots;
            const bool fits = counted && count < reserved + slots;
            EXPECT_EQ(CompileShader(compiler, &input, &output), fits      ? 0
                                                                : counted ? kCompileResultFailed
                                                                          : 1)
                << chip << " " << count;
            EXPECT_EQ(output.programCode != nullptr, fits) << chip << " " << count;
            const char* refusal = compiler->LastRefusal();
            if (!counted) {
                EXPECT_STREQ(refusal,
                             count < reserved ? "user data below the reserved registers" : "user data beyond the slots")
                    << chip;
            }
            DestroyCompiler(compiler);
        }
    }
}

// The slots the driver fills itself come first: the compiler's user data
// (here the internal table's pointer, two aligned registers) follows them
// and the primitive mask follows that. Fourteen of the sixteen slots leave
// the pointer the last two; fifteen leave no aligned pair.
TEST(CompileDriver, UserDataFollowsTheDriversOwnSlots) {
    std::vector<uint32_t> tokens = Tokens(kColour);
    struct Case {
        uint32_t taken;
        int32_t result;
        uint32_t userSgprs;
    };
    const Case cases[] = {{0, 0, 2}, {3, 0, 6}, {14, 0, 16}, {15, kCompileResultFailed, 0}};
    for (uint32_t chip : {11u, 16u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "chip " << chip << ", " << c.taken << " slots taken");
            FakeClient client;
            Compiler* compiler = client.Create(chip);
            const uint32_t reserved =
                CreateTargetInfo(*compiler->EnsureArena(CompilerBase::kArenaMachineIR), compiler->Family())
                    ->ReservedUserDataRegisters(1, 5);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            CompileParams params{};
            params.hwStage = 5;
            params.userDataRegisterCount = reserved + c.taken;
            input.params = &params;
            ShaderOutput output{};
            EXPECT_EQ(CompileShader(compiler, &input, &output), c.result);
            if (c.result == 0) EXPECT_EQ(output.userSgprCount, c.userSgprs);
            DestroyCompiler(compiler);
        }
    }
}

// A compute stage's flat absolute id reads the driver's dispatch constants in
// the entry block. Once the driver's own slots leave the constants'
// descriptor no user data, it comes from a table, and its load goes ahead of
// that read: every count of taken slots the layout fits compiles, up to the
// last (ten); the first one beyond is refused as before.
TEST(CompileDriver, DispatchConstantsFromATableAreLoadedAheadOfTheEntrysRead) {
    std::vector<uint32_t> tokens = Tokens("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\n"
                                          "dcl_raw_uav_id(0)\ndcl_raw_uav_id(1)\n"
                                          "uav_raw_load_id(0) r1.x___, vAbsTidFlat.x\n"
                                          "uav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, r1.x\nendmain\nend\n");
    for (uint32_t chip : {11u, 14u, 17u}) {
        for (uint32_t taken = 0; taken <= 11; ++taken) {
            SCOPED_TRACE(testing::Message() << "chip " << chip << ", " << taken << " slots taken");
            FakeClient client;
            Compiler* compiler = client.Create(chip);
            const uint32_t reserved =
                CreateTargetInfo(*compiler->EnsureArena(CompilerBase::kArenaMachineIR), compiler->Family())
                    ->ReservedUserDataRegisters(3, 6);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            CompileParams params{};
            params.hwStage = 6;
            params.userDataRegisterCount = reserved + taken;
            input.params = &params;
            ShaderOutput output{};
            EXPECT_EQ(CompileShader(compiler, &input, &output), taken <= 10 ? 0 : kCompileResultFailed);
            EXPECT_EQ(output.programCode != nullptr, taken <= 10);
            DestroyCompiler(compiler);
        }
    }
}

// Each value the layout put in user data reaches the driver as an element
// in the room it gives, never past that room: none without room, the first
// ones in order when the room is short, and the words behind it untouched.
TEST(CompileDriver, UserElementsAreWrittenIntoTheDriversRoom) {
    std::vector<uint32_t> tokens = Tokens("il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\n"
                                          "dcl_raw_uav_id(0)\ndcl_raw_uav_id(1)\n"
                                          "uav_raw_load_id(0) r1.x___, vAbsTidFlat.x\n"
                                          "uav_raw_store_id(1) mem0.x___, vAbsTidFlat.x, r1.x\nendmain\nend\n");
    constexpr uint32_t kUav = 4;
    for (uint32_t room : {0u, 2u, 8u}) {
        SCOPED_TRACE(testing::Message() << "room for " << room);
        FakeClient client;
        Compiler* compiler = client.Create(16);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        CompileParams params{};
        params.hwStage = 6;
        params.userDataRegisterCount = 4;
        SCUserDataElement storage[9];
        std::fill(std::begin(storage), std::end(storage), SCUserDataElement{0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
        params.userElementStorage = room != 0 ? storage : nullptr;
        params.userElementCapacity = room;
        input.params = &params;
        ShaderOutput output{};
        ASSERT_EQ(CompileShader(compiler, &input, &output), 0);
        const uint32_t count = output.userElementCount;
        EXPECT_EQ(count != 0, room != 0);
        EXPECT_LE(count, room);
        EXPECT_EQ(output.userElements, room != 0 ? storage : nullptr);
        if (room == 2) EXPECT_EQ(count, 2u);
        EXPECT_EQ(storage[room].driverKind, 0xEEu) << "written past the room";
        if (room == 8) {
            // Both buffers, each its own four registers.
            uint32_t uavs = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const SCUserDataElement& e = storage[i];
                if (e.driverKind != kUav) continue;
                ++uavs;
                EXPECT_EQ(e.countAndTable, 4u) << e.data;
                EXPECT_EQ(e.location % 4, 0u) << e.data;
            }
            EXPECT_EQ(uavs, 2u);
        }
        DestroyCompiler(compiler);
    }
}

// The code is in a buffer of the driver's, which outlives the compiler's
// arenas: it still reads the same after the next compile.
TEST(CompileDriver, CodeIsCopiedIntoTheDriversBuffer) {
    std::vector<uint32_t> tokens = Tokens(kColour);
    FakeClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput first{};
    CodeBufferDesc descriptor{};
    first.code = &descriptor;
    ASSERT_EQ(CompileShader(compiler, &input, &first), 0);
    ASSERT_NE(first.programCode, nullptr);
    EXPECT_EQ(first.stageKind, 1u);
    EXPECT_EQ(first.chip, 14u);
    EXPECT_EQ(descriptor.buffer, first.programCode);
    EXPECT_GE(descriptor.length, first.codeLenInByte);
    const std::vector<uint32_t> words(static_cast<const uint32_t*>(first.programCode),
                                      static_cast<const uint32_t*>(first.programCode) + first.codeLenInByte / 4);
    ShaderOutput second{};
    ASSERT_EQ(CompileShader(compiler, &input, &second), 0);
    EXPECT_NE(second.programCode, first.programCode);
    EXPECT_EQ(std::vector<uint32_t>(static_cast<const uint32_t*>(first.programCode),
                                    static_cast<const uint32_t*>(first.programCode) + first.codeLenInByte / 4),
              words);
    EXPECT_EQ(words.back(), 0xBF810000u);
    DestroyCompiler(compiler);
}

// A main program may end at a return at its top level, with no endmain
// before the end token: the return ends it, and the code is that of the
// same program ended by endmain.
TEST(CompileDriver, TopLevelReturnEndsTheMainProgram) {
    // Two inputs, each moved to its output, then ret_dyn and end.
    const uint32_t returning[19] = {0x00000000, 0x00010200, 0x0046007E, 0x00610000, 0x00000001, 0x0006007D, 0x00620000,
                                    0x00000001, 0x00000047, 0x00441000, 0x00000001, 0x00610000, 0x00000000, 0x00000047,
                                    0x00620000, 0x00000001, 0x00041000, 0x00000073, 0x00000028};
    uint32_t ending[19];
    std::copy(std::begin(returning), std::end(returning), ending);
    ending[17] = 0x0000002B; // endmain in place of the return
    const uint32_t* const programs[2] = {returning, ending};
    std::vector<uint32_t> code[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "ret_dyn" : "endmain");
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ShaderInput input{};
        input.tokens = programs[i];
        input.tokenCount = 19;
        ShaderOutput output{};
        ASSERT_EQ(CompileShader(compiler, &input, &output), 0);
        ASSERT_NE(output.programCode, nullptr);
        const auto* words = static_cast<const uint32_t*>(output.programCode);
        code[i].assign(words, words + output.codeLenInByte / 4);
        EXPECT_EQ(code[i].back(), 0xBF810000u);
        DestroyCompiler(compiler);
    }
    EXPECT_EQ(code[0], code[1]);
}

// The record of one IL program compiled for a chip; the compile's result.
int32_t CompileText(const std::string& text, uint32_t chip, ShaderOutput& output) {
    std::vector<uint32_t> tokens = Tokens(text);
    FakeClient client;
    Compiler* compiler = client.Create(chip);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    const int32_t result = CompileShader(compiler, &input, &output);
    DestroyCompiler(compiler);
    return result;
}

// The pixel record of a compiled shader says what the wave receives and
// where the code's registers expect it: the center pair and position, one
// interpolant, one written target with four channels, and enough vector
// registers for the pair and the four position components.
TEST(CompileDriver, PixelRecordMatchesTheInputsTheCodeReads) {
    const std::string text = "il_ps_2_0\ndcl_input_position v0\ndcl_input_generic_interp(linear) v1\n"
                             "dcl_output_generic o0\nadd o0, v1, v0\nendmain\nend\n";
    for (uint32_t chip : {11u, 16u}) {
        SCOPED_TRACE(chip);
        ShaderOutput output{};
        ASSERT_EQ(CompileText(text, chip, output), 0);
        EXPECT_EQ(output.SPI_PS_INPUT_ADDR, 0xF02u) << "center pair and position x-w";
        EXPECT_EQ(output.SPI_PS_IN_CONTROL, 1u);
        EXPECT_EQ(output.CB_SHADER_MASK, 0xFu);
        EXPECT_EQ(output.SPI_SHADER_Z_FORMAT, 0u);
        EXPECT_GE(output.NumVgprs, 6u);
    }
}

// A hardware VS record: the parameter export count less one (doubled into
// its field) and one position export; neither scratch nor the domain flag
// in the resource word.
TEST(CompileDriver, VertexRecordCountsTheExports) {
    struct Case {
        const char* what;
        const char* text;
        uint32_t outConfig;
    };
    const Case cases[] = {
        {"one parameter",
         "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_output_generic o1\n"
         "mov o0, v0\nmov o1, v0\nendmain\nend\n",
         0},
        {"three parameters",
         "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_output_generic o1\n"
         "dcl_output_generic o2\ndcl_output_generic o3\nmov o0, v0\nmov o1, v0\nmov o2, v0\n"
         "mov o3, v0\nendmain\nend\n",
         4},
    };
    for (const Case& c : cases) {
        for (uint32_t chip : {11u, 16u}) {
            SCOPED_TRACE(testing::Message() << c.what << " chip " << chip);
            ShaderOutput output{};
            ASSERT_EQ(CompileText(c.text, chip, output), 0);
            EXPECT_EQ(output.SPI_VS_OUT_CONFIG, c.outConfig);
            EXPECT_EQ(output.SPI_SHADER_POS_FORMAT, 0x4u);
            EXPECT_EQ(output.SPI_SHADER_PGM_RSRC2_VS & 0x81u, 0u) << "no scratch, not a domain shader";
            EXPECT_GE(output.NumVgprs, 4u);
        }
    }
}

// What a record says of the vertex outputs it sends: the clipper word, the
// position exports, the parameter count less one (doubled into its field)
// and the usages of its output mappings in order.
struct VertexOutputWords {
    const char* what;
    std::string text;
    uint32_t outCntl;
    uint32_t posFormat;
    uint32_t outConfig;
    std::vector<uint8_t> usages;
};

template <typename Record> void ExpectVertexOutputWords(const Record& record, const VertexOutputWords& c) {
    EXPECT_EQ(record.PA_CL_VS_OUT_CNTL, c.outCntl);
    EXPECT_EQ(record.SPI_SHADER_POS_FORMAT, c.posFormat);
    EXPECT_EQ(record.SPI_VS_OUT_CONFIG, c.outConfig);
    std::vector<uint8_t> usages;
    for (uint32_t m = 0; m < record.outputMappingCount; ++m) usages.push_back(record.outputMappings[m][0]);
    EXPECT_EQ(usages, c.usages);
}

// A compile of the text on the chip: its result, and whether it restarted
// on the front-end path.
int32_t CompileCountingRestarts(const std::string& text, uint32_t chip, ShaderOutput& output, bool& restarted) {
    std::vector<uint32_t> tokens = Tokens(text);
    FakeClient client;
    Compiler* compiler = client.Create(chip);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    const int32_t result = CompileShader(compiler, &input, &output);
    restarted = compiler->Control()->restartCount != 0;
    DestroyCompiler(compiler);
    return result;
}

// Clip and cull distances of a hardware VS on every family: each vector is
// a position export after the position (and the miscellaneous vector) and
// a parameter of its own usage; the clipper's word enables the distances
// written (the first vector's in bits 0-3 of each mask, the second's in
// 4-7), the vectors that carry them and the miscellaneous vector's fields.
// A third distance vector has no position export left on the direct path,
// which hands the compile to the front-end path.
TEST(CompileDriver, VertexClipAndCullDistances) {
    const std::string head = "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_output_generic o1\n";
    const VertexOutputWords cases[] = {
        {"no distances", head + "mov o0, v0\nmov o1, v0\nendmain\nend\n", 0, 0x4u, 0, {6}},
        {"one clip vector",
         head + "dcl_output_clipdistance o2\nmov o0, v0\nmov o1, v0\nmov o2, v0\nendmain\nend\n",
         0x0040000Fu,
         0x44u,
         2,
         {6, 7}},
        {"clip then cull",
         head + "dcl_output_clipdistance o2\ndcl_output_culldistance o3\nmov o0, v0\nmov o1, v0\n"
                "mov o2.xyz_, v0\nmov o3.xy__, v0\nendmain\nend\n",
         0x00C03007u,
         0x444u,
         4,
         {6, 7, 8}},
        {"point size",
         head + "dcl_output_pointsize o2\nmov o0, v0\nmov o1, v0\nmov o2.x___, v0.w\nendmain\nend\n",
         0x00210000u,
         0x44u,
         0,
         {6}},
        // The miscellaneous vector comes before the distances, which keep
        // their masks' bits.
        {"point size, layer and distances",
         head + "dcl_output_pointsize o2\ndcl_output_rendertarget_array_index o3\n"
                "dcl_output_clipdistance o4\ndcl_output_culldistance o5\nmov o0, v0\nmov o1, v0\n"
                "mov o2.x___, v0.w\nmov o3.x___, v0.z\nmov o4, v0\nmov o5.x___, v0\nendmain\nend\n",
         0x00E5100Fu,
         0x4444u,
         4,
         {6, 7, 8}},
        {"cull only, without a position",
         "il_vs_2_0\ndcl_input_position v0\ndcl_output_culldistance o0\nmov o0._y__, v0\nendmain\nend\n",
         0x00400200u,
         0x44u,
         0,
         {8}},
    };
    for (const VertexOutputWords& c : cases) {
        for (uint32_t chip = 11; chip <= 17; ++chip) {
            SCOPED_TRACE(testing::Message() << c.what << " chip " << chip);
            ShaderOutput output{};
            ASSERT_EQ(CompileText(c.text, chip, output), 0);
            ExpectVertexOutputWords(output, c);
        }
    }

    ShaderOutput output{};
    bool restarted = false;
    CompileCountingRestarts(head + "dcl_output_clipdistance o2\ndcl_output_clipdistance o3\n"
                                   "dcl_output_culldistance o4\nmov o0, v0\nmov o2, v0\nmov o3, v0\nmov o4, v0\n"
                                   "endmain\nend\n",
                            11, output, restarted);
    EXPECT_TRUE(restarted) << "three distance vectors";

    // The viewport index takes the miscellaneous vector's w, or where the
    // newest family packs it, bits 16-19 of the layer's lane.
    const std::string viewport =
        head + "dcl_output_viewport_array_index o2\nmov o0, v0\nmov o1, v0\nmov o2.x___, v0.y\nendmain\nend\n";
    for (uint32_t chip = 11; chip <= 17; ++chip) {
        SCOPED_TRACE(testing::Message() << "viewport index, chip " << chip);
        ShaderOutput out{};
        const int32_t result = CompileCountingRestarts(viewport, chip, out, restarted);
        EXPECT_FALSE(restarted);
        EXPECT_EQ(result, 0);
        ExpectVertexOutputWords(out, {"", "", 0x00280000u, 0x44u, 0, {6}});
    }
}

// The copy shader behind a geometry program sends the clip and cull
// distances the program wrote as position exports after the position (and
// the miscellaneous vector) and as parameters of their own usage; its
// record's clipper word enables the distances of each vector written and
// the miscellaneous vector's fields.
TEST(CompileDriver, CopyShaderClipAndCullDistances) {
    const std::string head = "il_gs_2_0\ndcl_input_primitive_point\ndcl_output_topology_point_list\n"
                             "dcl_max_output_vertex_count(1)\ndcl_output_position o0\ndcl_output_generic o1\n";
    const VertexOutputWords cases[] = {
        {"clip then cull",
         head + "dcl_output_clipdistance o2\ndcl_output_culldistance o3\nmov o0, vicp[0][0]\n"
                "mov o1, vicp[0][1]\nmov o2.xyz_, vicp[0][2]\nmov o3.x___, vicp[0][2].w\nemit\nendmain\nend\n",
         0x00C01007u,
         0x444u,
         4,
         {6, 7, 8}},
        // The miscellaneous vector (position export 1) takes the point size
        // and the layer, each the first component its register carries;
        // the clip distances follow it.
        {"point size, layer and clip distances",
         head + "dcl_output_pointsize o2\ndcl_output_rendertarget_array_index o3\n"
                "dcl_output_clipdistance o4\nmov o0, vicp[0][0]\nmov o1, vicp[0][1]\n"
                "mov o2.x___, vicp[0][2].x\nmov o3._y__, vicp[0][2].y\nmov o4.xy__, vicp[0][1]\nemit\n"
                "endmain\nend\n",
         0x00650003u,
         0x444u,
         2,
         {6, 7}},
    };
    for (const VertexOutputWords& c : cases) {
        for (uint32_t chip = 11; chip <= 17; ++chip) {
            SCOPED_TRACE(testing::Message() << c.what << " chip " << chip);
            ShaderOutput output{};
            ASSERT_EQ(CompileText(c.text, chip, output), 0);
            ExpectVertexOutputWords(output.copyShader, c);
        }
    }
}

// The user data a stage laid out reaches its record: the count of user-data
// registers the program starts with (its system inputs follow them). The
// internal table's pointer takes s[0:1]; a constant buffer's descriptor the
// next four aligned registers; a vertex stage's fetch shader and vertex
// buffer pointers go before the internal table's.
TEST(CompileDriver, UserDataCountReachesTheRecord) {
    const char* const tint = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\ndcl_cb cb0[2]\n"
                             "mul r0, v0, cb0[0]\nadd o0, r0, cb0[1]\nendmain\nend\n";
    const char* const transform = "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_cb cb0[1]\n"
                                  "dp4 r0.x___, v0, cb0[0]\nmov o0, r0.xxxx\nendmain\nend\n";
    struct Case {
        const char* what;
        const char* text;
        uint32_t userSgprs;
    };
    const Case cases[] = {
        {"pixel stage without user data of its own", kColour, 2},
        {"pixel stage reading a constant buffer", tint, 8},
        {"vertex stage reading a constant buffer", transform, 12},
    };
    for (uint32_t family : {1u, 7u}) {
        uint32_t chip = 1;
        while (chip < 64 && MapChipFamily(chip) != family) ++chip;
        ASSERT_LT(chip, 64u) << family;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", family " << family);
            ShaderOutput output{};
            ASSERT_EQ(CompileText(c.text, chip, output), 0);
            EXPECT_EQ(output.userSgprCount, c.userSgprs);
        }
    }
}

// The fetched inputs' mappings tell the driver which vector registers each
// input arrives in (four each after the four id registers, in declaration
// order), also for an input the program never reads.
TEST(CompileDriver, VertexInputMappingsNameTheirRegisters) {
    ShaderOutput output{};
    ASSERT_EQ(CompileText("il_vs_2_0\ndcl_input_generic v0\ndcl_input_generic v1\ndcl_input_generic v2\n"
                          "dcl_output_position o0\nadd o0, v0, v2\nendmain\nend\n",
                          16, output),
              0);
    ASSERT_EQ(output.inputMappingCount, 3u);
    // Usage 6 (generic), usage index, all four channels, first register,
    // four registers.
    EXPECT_EQ(output.inputMappings[0][0], 0x304F0006u);
    EXPECT_EQ(output.inputMappings[1][0], 0x308F0106u);
    EXPECT_EQ(output.inputMappings[2][0], 0x30CF0206u);
}

// Constant-buffer descriptors are user data: four aligned registers each
// after the internal table's pointer (s[0:1]), so the resource word counts
// them; three descriptors fill the sixteen user-data slots exactly, a fourth
// moves them all into a table whose pointer takes s[2:3], and a fifth
// compiles alike (the oldest and the newest generation).
TEST(CompileDriver, ConstantBufferDescriptorsFillTheUserDataSlots) {
    auto program = [](int buffers) {
        std::string text = "il_ps_2_0\n";
        for (int i = 0; i < buffers; ++i) text += "dcl_cb cb" + std::to_string(i) + "[1]\n";
        text += "dcl_output_generic o0\nmov r0, cb0[0]\n";
        for (int i = 1; i < buffers; ++i) text += "add r0, r0, cb" + std::to_string(i) + "[0]\n";
        return text + "mov o0, r0\nendmain\nend\n";
    };
    struct Case {
        uint32_t chip;
        int buffers;
        uint32_t userRegisters;
    };
    const Case cases[] = {
        {16, 2, 12}, {11, 2, 12}, {16, 3, 16}, {11, 3, 16}, {16, 4, 4}, {11, 4, 4}, {16, 5, 4}, {11, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << ", " << c.buffers << " buffers");
        ShaderOutput output{};
        ASSERT_EQ(CompileText(program(c.buffers), c.chip, output), 0);
        EXPECT_EQ(output.userSgprCount, c.userRegisters);
        EXPECT_EQ(output.SPI_SHADER_PGM_RSRC2_PS >> 1 & 31u, c.userRegisters);
    }
}

} // namespace
} // namespace sc
