#pragma once

#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "ir/SCCFG.h"
#include "session/ChipFamily.h"
#include "tools/ClientCompile.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

// The tokens of an IL text program; a text the assembler refuses fails the
// test that asked.
inline std::vector<uint32_t> Assemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    EXPECT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    return tokens;
}

// The first chip of the driver's chip enum in `family`; 0 when none.
inline uint32_t FirstChipOf(uint32_t family) {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == family) return chip;
    return 0;
}

// A program of the stage the header names with the body's lines.
inline std::string Program(const char* header, const std::string& body) {
    return std::string(header) + "\n" + body + "endmain\nend\n";
}

// The program compiled through the compile entry, as the driver calls it,
// on a compiler for `chip`: the entry's result, the stage's record in
// `output`, the restarts the compile took and the pass it refused as not
// built ("" when none). The record's code belongs to the client, which is
// gone on return (its pointer must not be read): `code`, when given,
// receives a copy of the words.
inline int32_t CompileThroughEntry(const std::vector<uint32_t>& tokens, uint32_t chip, ShaderOutput* output,
                                   uint32_t* restarts = nullptr, const CompileParams* params = nullptr,
                                   std::string* refusal = nullptr, std::vector<uint32_t>* code = nullptr) {
    ClientCompile run(chip, tokens);
    Compiler* compiler = run.compiler();
    if (compiler == nullptr) return -1;
    run.input().params = params;
    const int32_t result = run.Compile(output);
    if (restarts) *restarts = compiler->Control()->restartCount;
    if (refusal) *refusal = compiler->LastRefusal() ? compiler->LastRefusal() : "";
    if (code) {
        const auto* words = static_cast<const uint32_t*>(output->programCode);
        code->assign(words, words ? words + output->codeLenInByte / 4 : words);
    }
    return result;
}

// Runs a stage compile on the direct path up to its expanded graph, as the
// compile entry does, and keeps the graph for the test to read.
class DirectRun {
public:
    // `params`, when given, is the stage's compile-parameter record;
    // `ints` and `floats` the integer and float constants the application
    // supplies for the pixel and compute stages.
    // `options` are internal options switched on for the compile.
    explicit DirectRun(const std::vector<uint32_t>& tokens, uint32_t chip = 14, const CompileParams* params = nullptr,
                       const std::vector<StageIntConstant>& ints = {},
                       const std::vector<StageFloatConstant>& floats = {}, const std::vector<uint32_t>& options = {})
        : tokens_(tokens), ints_(ints), floats_(floats), compiler_(client_.Create(chip)) {
        input_.tokens = tokens_.data();
        input_.tokenCount = static_cast<uint32_t>(tokens_.size());
        input_.params = params;
        input_.intConstants[1] = ints_.empty() ? nullptr : ints_.data();
        input_.intConstantCount[1] = static_cast<uint32_t>(ints_.size());
        input_.floatConstants[1] = floats_.empty() ? nullptr : floats_.data();
        input_.floatConstantCount[1] = static_cast<uint32_t>(floats_.size());
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->SetCurrentStage(ShaderInput::GetStage(&input_));
        // The stage's input is in its entry, as the compile entry puts it:
        // declarations read data from the program through it.
        compiler_->SetStageEntry(compiler_->CurrentStage(), &input_);
        compiler_->BuildStageOptions(nullptr);
        for (uint32_t option : options) compiler_->SetOption(option);
        compiler_->InitialiseControl();
        code_ = compiler_->RunGuarded([&] { compiler_->ExpandStage(&input_); });
    }
    ~DirectRun() {
        compiler_->Reset(false);
        DestroyCompiler(compiler_);
    }

    int32_t code() const { return code_; }
    bool restarted() const { return compiler_->Control()->restart != 0; }
    int32_t construct() const { return compiler_->Control()->frontEndConstruct; }
    Compiler& compiler() { return *compiler_; }
    SCCFG& cfg() { return *compiler_->MachineCFG(); }

private:
    FakeClient client_;
    std::vector<uint32_t> tokens_;
    std::vector<StageIntConstant> ints_;
    std::vector<StageFloatConstant> floats_;
    Compiler* compiler_;
    ShaderInput input_{};
    int32_t code_ = 0;
};

} // namespace sc
