#pragma once

#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "ir/SCCFG.h"
#include "tools/FakeClient.h"

#include <cstdint>
#include <vector>

namespace sc {

// Runs a stage compile on the direct path up to its expanded graph, as the
// compile entry does, and keeps the graph for the test to read.
class DirectRun {
public:
    // `params`, when given, is the stage's compile-parameter record.
    explicit DirectRun(const std::vector<uint32_t>& tokens, uint32_t chip = 14, const CompileParams* params = nullptr)
        : tokens_(tokens), compiler_(client_.Create(chip)) {
        input_.tokens = tokens_.data();
        input_.tokenCount = static_cast<uint32_t>(tokens_.size());
        input_.params = params;
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->SetCurrentStage(ShaderInput::GetStage(&input_));
        if (params) compiler_->SetStageEntry(compiler_->CurrentStage(), &input_);
        compiler_->BuildStageOptions(nullptr);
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
    Compiler* compiler_;
    ShaderInput input_{};
    int32_t code_ = 0;
};

} // namespace sc
