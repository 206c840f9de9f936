#include "core/Compiler.h"
#include "support/Arena.h"
#include "core/CompilerEntry.h"
#include "frontend/ILToken.h"
#include "frontend/IROpcodes.h"
#include "tools/ClientCompile.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace sc;

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        if (entry.path().extension() == ".il") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint32_t> AssembleFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text.str(), tokens, error)) << path << ": " << error;
    return tokens;
}

// Compiles `input` from the start on the front-end path (option 178 off),
// as far as it goes: the guarded run's result, with `last` the last step
// that ran.
int32_t CompileOnTheFrontEndPath(Compiler* compiler, ShaderInput& input, std::string* last) {
    compiler->ResetArenas(true);
    compiler->ResetCompileState();
    compiler->SetCurrentStage(ShaderInput::GetStage(&input));
    compiler->BuildStageOptions(nullptr);
    compiler->ClearOption(178);
    compiler->InitialiseControl();
    EXPECT_NE(compiler->Control()->modeFlags & kModeFrontEnd, 0u);
    compiler->SetCompileRecorder(
        [](void* context, const char* step, bool ran) {
            if (ran) *static_cast<std::string*>(context) = step;
        },
        last);
    return compiler->RunGuarded([&] {
        compiler->ExpandStage(&input);
        compiler->RunFrontEndPath();
    });
}

TEST(ILCorpus, CoversEveryShaderType) {
    bool seen[6] = {};
    for (const auto& path : CorpusFiles()) {
        std::vector<uint32_t> tokens = AssembleFile(path);
        ASSERT_GE(tokens.size(), 2u);
        uint32_t type = (tokens[1] >> 16) & 0xFF;
        ASSERT_LT(type, 6u) << path;
        seen[type] = true;
    }
    for (int type = 0; type < 6; ++type) EXPECT_TRUE(seen[type]) << "no program of shader type " << type;
}

// Every compile reads its program completely and ends either with code or
// as not supported (what it needs is not built yet), on every family; the
// straight-line colour shader compiles everywhere.
TEST(ILCorpus, EveryProgramIsReadAndEndsWithCodeOrUnsupported) {
    for (const auto& path : CorpusFiles()) {
        std::vector<uint32_t> tokens = AssembleFile(path);
        for (uint32_t chip = 11; chip <= 17; ++chip) {
            ClientCompile run(chip, tokens);
            Compiler* compiler = run.compiler();
            ASSERT_NE(compiler, nullptr);
            ShaderInput& input = run.input();
            ShaderOutput output{};
            const int32_t internal = compiler->CompileShader(&output, &input, input.optionWords);
            EXPECT_TRUE(internal == CompilerBase::kErrorNone || internal == CompilerBase::kErrorNotSupported)
                << path << " chip " << chip << ": " << internal;
            if (path.filename() == "ps_literal_color.il") {
                EXPECT_EQ(internal, CompilerBase::kErrorNone) << chip;
            }
            ShaderOutput entryOutput{};
            const int32_t result = run.Compile(&entryOutput);
            EXPECT_EQ(result, internal == CompilerBase::kErrorNone ? 0 : kCompileResultFailed) << path;
            if (result == 0) {
                EXPECT_NE(entryOutput.codeLenInByte, 0u) << path;
            }
            run.Destroy();
            // Only the code buffer is left: it is the driver's.
            EXPECT_EQ(run.client().LiveAllocations(), result == 0 ? 1u : 0u) << path;
        }
    }
}

TEST(ILCorpus, TruncatedProgramsFailAsMalformed) {
    for (const auto& path : CorpusFiles()) {
        std::vector<uint32_t> tokens = AssembleFile(path);
        FakeClient client;
        Compiler* compiler = client.Create(14);
        for (size_t length = 0; length + 1 < tokens.size(); ++length) {
            std::vector<uint32_t> prefix(tokens.begin(), tokens.begin() + static_cast<long>(length));
            prefix.shrink_to_fit();
            ShaderInput input{};
            input.tokens = prefix.empty() ? nullptr : prefix.data();
            input.tokenCount = static_cast<uint32_t>(prefix.size());
            ShaderOutput output{};
            int32_t code = compiler->CompileShader(&output, &input, nullptr);
            EXPECT_NE(code, 0) << path << " length " << length;
            EXPECT_NE(code, CompilerBase::kErrorNotSupported) << path << " length " << length;
        }
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u);
    }
}

} // namespace

namespace {

// A program whose every instruction has a front-end form: on the direct
// path (the default) its first front-end instruction restarts the compile
// once on the front-end path, which ends unsupported at translation naming
// that instruction's opcode: never a second restart, never a success, no
// arena left holding memory.
TEST(ILCorpus, DirectPathRestartsOnceAndEndsUnsupportedWithNothingHeld) {
    {
        // A domain shader that multiplies a control-point input.
        const char* const path = "domain input";
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        ASSERT_TRUE(assembler.Assemble("il_ds_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
                                       "mul r0, v0, v0\nmov o0, r0\nendmain\nend\n",
                                       tokens, error))
            << error;
        FakeClient client;
        Compiler* compiler = client.Create(14);
        ASSERT_NE(compiler, nullptr);
        ShaderInput input{};
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        ShaderOutput output{};
        std::string steps;
        compiler->SetCompileRecorder([](void* context, const char* step,
                                        bool) { *static_cast<std::string*>(context) += std::string(step) + ";"; },
                                     &steps);
        EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultFailed) << path;
        EXPECT_EQ(compiler->Control()->restartCount, 1u) << path;
        EXPECT_NE(compiler->Control()->modeFlags & kModeFrontEnd, 0u) << path;
        // The second run takes the graph through the value form and the
        // phases before translation; only the missing translator stops it.
        EXPECT_NE(steps.find("front-end value form;"), std::string::npos) << steps;
        EXPECT_NE(steps.find("front-end write masks;front-end packed math;front-end dead instructions;"),
                  std::string::npos)
            << steps;
        EXPECT_NE(steps.find("front-end export allocation;"), std::string::npos) << steps;
        EXPECT_STREQ(compiler->LastRefusal(), "front-end translation");
        // The domain shader keeps its whole body for the position it
        // exports; it stops at the load of its generic input, which the
        // translation does not build.
        EXPECT_EQ(compiler->Control()->frontEndConstruct, IrLoad) << path;
        for (uint32_t arena = 0; arena < CompilerBase::kArenaCount; ++arena) {
            Arena* held = compiler->GetArena(arena);
            EXPECT_TRUE(!held || !held->HasBlocks()) << path << " arena " << arena;
        }
        // The same object compiles again from a clean start.
        EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultFailed) << path;
        EXPECT_EQ(compiler->Control()->restartCount, 1u) << path;
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u) << path;
    }
}

} // namespace

namespace {

// Where each corpus program ends on both paths, on a generation of each
// translator family and on the newest (whose geometry and hull stages are
// second halves of merged programs): the default compile (the direct path, which restarts
// on the front-end path for what it cannot do) ends with code, or with
// "not supported"; a compile that starts on the front-end path (option 178
// off) either takes the graph through every phase up to the missing
// translator, translates it whole and hands it on, or stops at the first IL instruction the expansion cannot
// write as front-end IR yet (named by its IL opcode; 971 is the reader's
// break out of a switch case).
TEST(ILCorpus, WhereEachProgramEndsOnEachPath) {
    constexpr int32_t kCode = 0; // the default compile succeeds
    constexpr int32_t kTranslation = -1; // the front-end path reaches the translator
    constexpr int32_t kSameAsOlder = -2;
    constexpr int32_t kTranslated = -3; // the translated program goes on to the back end
    constexpr int32_t kNamed = -4; // the translation ends naming a value it does not build
    constexpr uint32_t kNewestChip = 16;
    struct Case {
        const char* name;
        int32_t direct; // kCode, or 126
        uint32_t restarts;
        int32_t frontEnd; // kTranslation, or the IL opcode it stops at
        // On the newest family, where it differs: its direct-path result
        // and restarts.
        int32_t newestDirect = kSameAsOlder;
        uint32_t newestRestarts = 0;
        // Where the newest generation's front-end path differs (its patch
        // data is off-chip there too): the opcode it stops at.
        int32_t newestFrontEnd = kSameAsOlder;
    };
    const Case cases[] = {
        // Nothing of it is read: the translation is empty.
        {"cs_add", kCode, 0, kTranslated},
        // Its atomics and its flat absolute thread id are translated.
        {"cs_atomic_counter", kCode, 0, kTranslated},
        // Its raw view's load and store and its flat absolute thread id are
        // translated.
        {"cs_raw_copy", kCode, 0, kTranslated},
        // Its domain location and position are translated.
        {"ds_domain", kCode, 0, kTranslated},
        // Its loop's five exits and continue translate; the translator ends
        // at the domain input it does not build yet.
        {"ds_loop_exits", 126, 1, kTranslation},
        // Its patch reads (data-share dwords, or off-chip loads on the
        // newest family) and the layout elements they start from.
        {"ds_patch_reads", kCode, 0, kTranslated},
        // Its distances go to the ring with their own kinds.
        {"gs_clip_distances", kCode, 0, kTranslated},
        // Its vertex reads (the newest family's from the data share), ring
        // exports and messages are translated.
        {"gs_passthrough", kCode, 0, kTranslated},
        // Its stream forms name the first stream only.
        {"gs_streams", kCode, 0, kTranslated},
        // Without the driver's stream-output declarations (sccompile's
        // --geometry-stream-out gives them) a two-stream geometry shader:
        // stream 1 is not active, so its emit sends nothing and the write
        // before it reaches no vertex.
        {"gs_stream_out", kCode, 0, kTranslated},
        // Its control point's output goes to the data share; the newest
        // family keeps it off-chip, which the translation does not carry
        // yet.
        {"hs_constant", kCode, 0, kTranslated, kSameAsOlder, 0, kTranslation},
        // Its phases meet at barriers, which the translation does not carry
        // yet.
        {"hs_fork_rounds", kCode, 0, kTranslation},
        {"ps_blend", kCode, 0, kTranslated},
        {"ps_depth_targets", kCode, 0, kTranslated},
        {"ps_discard", kCode, 0, kTranslation},
        // Its front face and coverage mask, read undeclared, are translated.
        {"ps_facing", kCode, 0, kTranslated},
        {"ps_flow", kCode, 0, kTranslated},
        {"ps_gather", kCode, 0, kTranslated},
        // A call through an interface pointer calls its functions as kept
        // calls: the inlining compile restarts once with calls kept. The
        // front-end path has no calls and stops at it, naming it.
        {"ps_interface_calls", kCode, 1, 316},
        // Calls of bodies called once each (inlined by default; kept, the
        // tools' tests compile them as calls).
        {"ps_kept_calls", kCode, 0, kTranslated},
        {"ps_lighting", kCode, 0, kTranslated},
        {"ps_literal_color", kCode, 0, kTranslated},
        {"ps_loops", kCode, 0, kTranslated},
        // Its ifs, switch and recipes translate whole.
        {"ps_recipes", kCode, 0, kTranslated},
        {"ps_resource_queries", kCode, 0, kTranslated},
        {"ps_sample", kCode, 0, kTranslated},
        {"ps_sample_controls", kCode, 0, kTranslated},
        // Where the buffer's size counts bytes (14, 17) the front end's
        // division by the stride is translated too.
        {"ps_sample_counts", kCode, 0, kTranslated},
        {"ps_sample_gradients", kCode, 0, kTranslated},
        {"ps_sample_implicit", kCode, 0, kTranslated},
        {"ps_sample_level", kCode, 0, kTranslated},
        {"ps_shade", kCode, 0, kTranslated},
        {"ps_subroutines", kCode, 0, kTranslated},
        // Clip and cull distances are position exports of the direct path;
        // the front-end path translates them the same way.
        {"vs_clip_distances", kCode, 0, kTranslated},
        // Its position and parameter are translated.
        {"vs_literal_position", kCode, 0, kTranslated},
        // Its fetched attributes, position and parameter are translated.
        {"vs_passthrough", kCode, 0, kTranslated},
        // Its rows, picked by an index register, are translated.
        {"vs_skinning", kCode, 0, kTranslated},
        // Its constant-buffer elements at fixed indices are translated.
        {"vs_transform", kCode, 0, kTranslated},
    };
    EXPECT_EQ(CorpusFiles().size(), std::size(cases)) << "a corpus program without a row";
    for (const Case& c : cases) {
        std::vector<uint32_t> tokens =
            AssembleFile(std::filesystem::path(IL_CORPUS_DIR) / (std::string(c.name) + ".il"));
        for (uint32_t chip : {14u, 17u, kNewestChip}) {
            const bool newest = chip == kNewestChip && c.newestDirect != kSameAsOlder;
            FakeClient client;
            Compiler* compiler = client.Create(chip);
            ASSERT_NE(compiler, nullptr);
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            ShaderOutput output{};
            const int32_t direct = compiler->CompileShader(&output, &input, nullptr);
            EXPECT_EQ(direct, newest ? c.newestDirect : c.direct) << c.name << " chip " << chip;
            EXPECT_EQ(compiler->Control()->restartCount, newest ? c.newestRestarts : c.restarts)
                << c.name << " chip " << chip;

            std::string last;
            const int32_t code = CompileOnTheFrontEndPath(compiler, input, &last);
            const int32_t frontEnd =
                chip == kNewestChip && c.newestFrontEnd != kSameAsOlder ? c.newestFrontEnd : c.frontEnd;
            EXPECT_EQ(code, frontEnd == kTranslated ? CompilerBase::kErrorNone : CompilerBase::kErrorNotSupported)
                << c.name << " chip " << chip;
            if (frontEnd == kTranslated) {
                EXPECT_EQ(compiler->LastRefusal(), nullptr) << c.name << " chip " << chip;
                EXPECT_EQ(last, "front-end translation") << c.name << " chip " << chip;
            } else if (frontEnd == kNamed) {
                EXPECT_NE(compiler->LastRefusal(), nullptr) << c.name << " chip " << chip;
                EXPECT_STRNE(compiler->LastRefusal(), "front-end translation") << c.name << " chip " << chip;
                EXPECT_EQ(last, "front-end translation") << c.name << " chip " << chip;
            } else if (frontEnd == kTranslation) {
                EXPECT_STREQ(compiler->LastRefusal(), "front-end translation") << c.name << " chip " << chip;
                EXPECT_EQ(last, "front-end translation") << c.name << " chip " << chip;
            } else {
                // Stopped at the opcode, which the refusal names for the
                // caller (it ended with the bare code).
                EXPECT_NE(compiler->LastRefusal(), nullptr) << c.name << " chip " << chip;
                EXPECT_EQ(compiler->ErrorValue(), frontEnd) << c.name << " chip " << chip;
            }
            compiler->Reset(false);
            DestroyCompiler(compiler);
            EXPECT_EQ(client.LiveAllocations(), 0u) << c.name;
        }
    }
}

} // namespace

namespace {

// The hull corpus programs in either off-chip mode of the older families
// take the graph through every front-end phase up to the missing
// translator: the off-chip set-up, the first mode's cleared counter word
// and the hand-overs through the buffer build graphs the phases accept.
TEST(ILCorpus, HullProgramsReachTheTranslatorInBothOffchipModes) {
    for (const char* name : {"hs_constant", "hs_fork_rounds"}) {
        std::vector<uint32_t> tokens = AssembleFile(std::filesystem::path(IL_CORPUS_DIR) / (std::string(name) + ".il"));
        for (uint32_t flags : {8u, 0x1000u}) {
            FakeClient client;
            Compiler* compiler = client.Create(14);
            ASSERT_NE(compiler, nullptr);
            CompileParams params{};
            params.flags = flags;
            ShaderInput input{};
            input.tokens = tokens.data();
            input.tokenCount = static_cast<uint32_t>(tokens.size());
            input.params = &params;
            compiler->SetStageEntry(ShaderInput::GetStage(&input), &input); // the draw's tessellation mode
            std::string last;
            const int32_t code = CompileOnTheFrontEndPath(compiler, input, &last);
            EXPECT_EQ(code, CompilerBase::kErrorNotSupported) << name << " flags " << flags;
            EXPECT_STREQ(compiler->LastRefusal(), "front-end translation") << name << " flags " << flags;
            EXPECT_EQ(last, "front-end translation") << name << " flags " << flags;
            compiler->Reset(false);
            DestroyCompiler(compiler);
            EXPECT_EQ(client.LiveAllocations(), 0u) << name;
        }
    }
}

} // namespace
