#pragma once

#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/CFG.h"
#include "tools/FakeClient.h"

namespace sc {

// A compiler in the state a stage compile on the front-end path has when it
// builds its graph: arenas, options, compile control and an empty CFG.
class FrontEndHarness {
public:
    explicit FrontEndHarness(bool userLists = false) : compiler_(client_.Create(14)) {
        compiler_->ResetArenas(true);
        compiler_->ResetCompileState();
        compiler_->BuildStageOptions(nullptr);
        compiler_->InitialiseControl();
        compiler_->Control()->modeFlags |= kModeFrontEnd;
        cfg_ = compiler_->EnsureArena(CompilerBase::kArenaFrontEnd)->New<CFG>(compiler_);
        compiler_->SetFrontEndCFG(cfg_);
        if (userLists) cfg_->SetFlags(CFG::kFlagUserLists);
    }
    ~FrontEndHarness() {
        compiler_->Reset(false);
        DestroyCompiler(compiler_);
    }

    Compiler* compiler() { return compiler_; }
    CFG* cfg() { return cfg_; }
    FakeClient& client() { return client_; }

private:
    FakeClient client_;
    Compiler* compiler_;
    CFG* cfg_ = nullptr;
};

} // namespace sc
