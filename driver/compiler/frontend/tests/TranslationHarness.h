#pragma once

#include "FrontEndHarness.h"

#include "core/Compiler.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstImage.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// What the translator's tests compare: a stage's machine IR and its code
// words on the direct path and on the front-end path.
namespace sc {
inline constexpr uint32_t kMachineExport = 277;

// The machine body block's instructions: opcode, write mask, sources (a
// value by the order it first appears, or an immediate; its swizzle) and
// the modifiers. Values are named by use, so two listings compare the
// shape of the computation, not the values' identities.
inline std::string MachineListing(SCCFG* cfg, bool withExit = false) {
    std::string out;
    SCBlock* entry = cfg ? cfg->FirstBlock() : nullptr;
    SCBlock* body = entry ? entry->NextBlock() : nullptr;
    if (!body) return "no body";
    std::map<uint64_t, int> names;
    auto name = [&](const SCOperand* operand) {
        if (!operand) return std::string("-");
        if (operand->IsImmediate()) return "#" + std::to_string(operand->payload);
        const auto found = names.emplace(operand->payload, static_cast<int>(names.size()));
        return "v" + std::to_string(found.first->second);
    };
    char word[16];
    std::vector<SCInst*> insts;
    // The defaults the hardware needs of a vertex stage are exports at the
    // start of the program.
    if (withExit)
        for (SCInst* inst = entry->FirstInst(); inst; inst = inst->NextInBlock())
            if (inst->opcode == kMachineExport) insts.push_back(inst);
    for (SCInst* inst = body->FirstInst(); inst; inst = inst->NextInBlock()) insts.push_back(inst);
    if (withExit && cfg->LastBlock() != body)
        for (SCInst* inst = cfg->LastBlock()->FirstInst(); inst; inst = inst->NextInBlock()) insts.push_back(inst);
    for (SCInst* inst : insts) {
        if (!out.empty()) out += '\n';
        out += std::to_string(inst->opcode);
        if (inst->GetDstCount() > 0) {
            std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(inst->GetDst(0)->number));
            out += " " + name(inst->GetDst(0)) + ":" + word;
        }
        for (int32_t i = 0; i < inst->GetNumSrcs(); ++i) {
            const auto n = static_cast<uint32_t>(i);
            std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(*inst->GetSrcSwizzleRef(n)));
            out += " " + name(inst->GetSrcOperand(n)) + "." + word;
        }
        if (inst->opcode == kMachineExport) {
            const auto* exp = static_cast<const SCInstExport*>(inst);
            out += " target" + std::to_string(inst->GetDst(0)->number) + " on";
            for (uint32_t c = 0; c < 4; ++c) out += exp->channelEnable[c] ? "1" : "0";
        }
        if (inst->IsCompare()) out += " cond" + std::to_string(inst->GetCondition());
        if (const SCInstVectorAlu* alu = inst->AsVectorAlu())
            out += " neg" + std::to_string(alu->negMask) + " abs" + std::to_string(alu->absMask) +
                   (alu->Clamp() ? " sat" : "");
    }
    return out;
}

// A stage compile of IL text on one path, in the state a compile has after
// its options and control are set: the stage's record takes its code.
struct StageRun {
    StageRun(const std::string& text, uint32_t chip, bool frontEnd) : compiler(client.Create(chip)) {
        std::string error;
        ILAssembler assembler;
        EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        compiler->ResetArenas(true);
        compiler->ResetCompileState();
        compiler->SetCurrentStage(ShaderInput::GetStage(&input));
        compiler->SetStageEntry(compiler->CurrentStage(), &input);
        compiler->SetStageEntry(compiler->CurrentStage() == kStageVertex ? kTableVertexOutput : kTablePixelOutput,
                                &output);
        compiler->BuildStageOptions(nullptr);
        if (frontEnd) compiler->ClearOption(178);
        compiler->InitialiseControl();
        EXPECT_EQ((compiler->Control()->modeFlags & kModeFrontEnd) != 0, frontEnd);
    }
    ~StageRun() {
        compiler->Reset(false);
        DestroyCompiler(compiler);
    }

    FakeClient client;
    Compiler* compiler;
    std::vector<uint32_t> tokens;
    ShaderInput input{};
    ShaderOutput output{};
};

// The same program on the direct path: its expansion writes the machine IR
// itself.
inline std::string DirectListing(const std::string& text, uint32_t chip, bool withExit = false) {
    StageRun run(text, chip, false);
    const int32_t code = run.compiler->RunGuarded([&] { run.compiler->ExpandStage(&run.input); });
    EXPECT_EQ(code, 0);
    return code == 0 ? MachineListing(run.compiler->MachineCFG(), withExit) : "direct path failed";
}

// The program's direct-path expansion and its front-end translation on
// `chip`: the translation succeeds and, where `sameListing`, gives the
// direct path's machine IR; `check` compares the two stages' records.
template <typename Check>
void CompareTranslation(const std::string& program, uint32_t chip, bool sameListing, Check check) {
    StageRun direct(program, chip, false);
    ASSERT_EQ(direct.compiler->RunGuarded([&] { direct.compiler->ExpandStage(&direct.input); }), 0) << program;
    FrontEndHarness h(false, chip);
    ASSERT_EQ(h.BuildStage(program), 0) << program;
    EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), 0) << program << chip;
    EXPECT_EQ(h.compiler()->LastRefusal(), nullptr) << program << chip;
    if (sameListing) {
        EXPECT_EQ(MachineListing(h.compiler()->MachineCFG(), true), MachineListing(direct.compiler->MachineCFG(), true))
            << program << chip;
    }
    ASSERT_NE(direct.compiler->ShaderInfo(), nullptr);
    ASSERT_NE(h.compiler()->ShaderInfo(), nullptr);
    check(direct.compiler->ShaderInfo(), h.compiler()->ShaderInfo());
}

// A stage compiled to the end on one path: the code words it wrote
// into its record, empty when the compile failed.
struct StageCode {
    int32_t code = -1;
    // The construct a refusal named.
    int32_t construct = 0;
    std::vector<uint32_t> words;
};

// `prepare` completes the stage's input (the application's constants) or
// its options.
inline StageCode CompileToCode(const std::string& text, uint32_t chip, bool frontEnd,
                               const std::function<void(StageRun&)>& prepare = nullptr) {
    StageCode result;
    StageRun run(text, chip, frontEnd);
    if (prepare) prepare(run);
    Compiler* compiler = run.compiler;
    result.code = compiler->RunGuarded([&] {
        compiler->ExpandStage(&run.input);
        if (frontEnd) compiler->RunFrontEndPath();
        compiler->FinishStage(&run.input);
    });
    result.construct = compiler->Control()->frontEndConstruct;
    if (result.code == 0 && run.output.programCode) {
        const auto* words = static_cast<const uint32_t*>(run.output.programCode);
        result.words.assign(words, words + run.output.codeLenInByte / 4);
    }
    return result;
}

// The whole compile on the front-end path ends as not supported, naming
// `what`, and hands back no code.
inline void ExpectRefusedByName(const std::string& text, uint32_t chip, const char* what,
                                const std::function<void(StageRun&)>& prepare = nullptr) {
    StageRun run(text, chip, true);
    if (prepare) prepare(run);
    EXPECT_EQ(run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        run.compiler->RunFrontEndPath();
        run.compiler->FinishStage(&run.input);
    }),
              CompilerBase::kErrorNotSupported)
        << chip;
    EXPECT_STREQ(run.compiler->LastRefusal(), what) << chip;
    EXPECT_EQ(run.output.programCode, nullptr) << chip;
}

#ifdef IL_CORPUS_DIR
// The text of corpus program `name` (empty when it cannot be read).
inline std::string CorpusProgramText(const std::string& name) {
    std::ifstream in(std::string(IL_CORPUS_DIR) + "/" + name + ".il");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
#endif

// The front end's code words of `program` are the direct path's of
// `directProgram`, on an older family and the newest.
inline void ExpectTheDirectPathsCodeOf(const std::string& program, const std::string& directProgram,
                                       const std::function<void(StageRun&)>& prepare = nullptr) {
    for (uint32_t chip : {11u, 16u}) {
        const StageCode direct = CompileToCode(directProgram, chip, false, prepare);
        const StageCode frontEnd = CompileToCode(program, chip, true, prepare);
        ASSERT_EQ(direct.code, 0) << chip;
        ASSERT_EQ(frontEnd.code, 0) << chip << " naming " << frontEnd.construct;
        EXPECT_FALSE(frontEnd.words.empty()) << chip;
        EXPECT_EQ(frontEnd.words, direct.words) << chip;
    }
}

// The program compiles on both paths to the same code words, on an older
// family and the newest.
inline void ExpectTheDirectPathsCode(const std::string& program,
                                     const std::function<void(StageRun&)>& prepare = nullptr) {
    ExpectTheDirectPathsCodeOf(program, program, prepare);
}

// The program's memory and image accesses in block order: opcode, write
// mask and sources (a value by the order it first appears among the
// accesses, or an immediate; its swizzle).
inline std::string AccessListing(SCCFG* cfg) {
    std::string out;
    std::map<uint64_t, int> names;
    char word[16];
    for (SCBlock* block = cfg ? cfg->FirstBlock() : nullptr; block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            if (!dynamic_cast<SCInstHsaMem*>(inst) && !dynamic_cast<SCInstImage*>(inst)) continue;
            out += std::to_string(inst->opcode);
            if (inst->GetDstCount() > 0) {
                std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(inst->GetDst(0)->number));
                out += std::string(":") + word;
            }
            for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
                const SCOperand* operand = inst->GetSrcOperand(i);
                if (!operand) {
                    out += " -";
                } else if (operand->IsImmediate()) {
                    out += " #" + std::to_string(operand->payload);
                } else {
                    const auto found = names.emplace(operand->payload, static_cast<int>(names.size()));
                    std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(operand->number));
                    out += " v" + std::to_string(found.first->second) + "." + word;
                }
            }
            out += '\n';
        }
    return out;
}

// A compute program that reads a thread or group id: the paths build the
// ids in forms of their own (their values are compared lane by lane among
// the translator's tests). The program compiles to the end on both paths,
// on an older family and the newest, with the direct path's memory and
// image accesses.
inline void ExpectTheDirectPathsAccesses(const std::string& program,
                                         const std::function<void(StageRun&)>& prepare = nullptr) {
    for (uint32_t chip : {11u, 16u}) {
        std::string listings[2];
        for (const bool frontEnd : {false, true}) {
            StageRun run(program, chip, frontEnd);
            if (prepare) prepare(run);
            ASSERT_EQ(run.compiler->RunGuarded([&] {
                run.compiler->ExpandStage(&run.input);
                if (frontEnd) run.compiler->RunFrontEndPath();
            }),
                      0)
                << chip << (frontEnd ? " front end" : " direct");
            listings[frontEnd ? 1 : 0] = AccessListing(run.compiler->MachineCFG());
            const StageCode code = CompileToCode(program, chip, frontEnd, prepare);
            ASSERT_EQ(code.code, 0) << chip << " naming " << code.construct;
            EXPECT_FALSE(code.words.empty()) << chip;
        }
        EXPECT_FALSE(listings[0].empty()) << chip;
        EXPECT_EQ(listings[1], listings[0]) << chip;
    }
}

} // namespace sc
