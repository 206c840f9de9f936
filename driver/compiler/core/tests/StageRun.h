#pragma once
// A stage compile of an IL text on the direct path, stopped where a test
// wants to look: after the expansion, after the SSA steps, or after the
// whole back end. Each run owns its compiler.
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "ir/SCCFG.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sc {

class StageRun {
public:
    // `options` are internal options switched on for the compile.
    explicit StageRun(const std::string& text, uint32_t chip = 14, const std::vector<uint32_t>& options = {})
        : compiler_(client_.Create(chip)) {
        std::string error;
        ILAssembler assembler;
        EXPECT_TRUE(assembler.Assemble(text, tokens_, error)) << error;
        input_.tokens = tokens_.data();
        input_.tokenCount = static_cast<uint32_t>(tokens_.size());
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->SetCurrentStage(ShaderInput::GetStage(&input_));
        compiler_->BuildStageOptions(nullptr);
        for (uint32_t option : options) compiler_->SetOption(option);
        compiler_->InitialiseControl();
    }
    ~StageRun() {
        compiler_->Reset(false);
        DestroyCompiler(compiler_);
    }

    // Runs `step` after the expansion, inside the compile's error guard.
    int32_t Run(const std::function<void(Compiler&)>& step) {
        return compiler_->RunGuarded([&] {
            compiler_->ExpandStage(&input_);
            step(*compiler_);
        });
    }

    Compiler& compiler() { return *compiler_; }
    SCCFG& cfg() { return *compiler_->MachineCFG(); }
    ShaderInput& input() { return input_; }

private:
    FakeClient client_;
    Compiler* compiler_;
    std::vector<uint32_t> tokens_;
    ShaderInput input_{};
};

inline std::string PixelProgram(const std::string& body) { return "il_ps_2_0\n" + body + "endmain\nend\n"; }

} // namespace sc
