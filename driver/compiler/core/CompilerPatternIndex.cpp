// The peephole patterns a compiler keeps between its compiles.
#include "Compiler.h"
#include "patterns/PatternRegistration.h"
#include "patterns/PeepholePatternIndex.h"
#include "support/Arena.h"

namespace sc {

// Built on the first call and handed back unchanged until ReleasePatternIndex; a null return
// leaves nothing cached, so the next call builds again.
PeepholePatternIndex* Compiler::GetPeepholePatternIndex() {
    if (patternIndex_ != nullptr && patternIndexReady_) return patternIndex_;
    ReleasePatternIndex();
    patternArena_ = CreateArena();
    patternIndex_ = patternArena_->New<PeepholePatternIndex>(*patternArena_, *this);
    // A non-empty result counts as failure, and the partly filled index is dropped.
    if (!RegisterPeepholePatterns(*patternIndex_).empty()) {
        ReleasePatternIndex();
        return nullptr;
    }
    patternIndexReady_ = true;
    return patternIndex_;
}

void Compiler::ReleasePatternIndex() {
    // Arena storage gets its destructor by hand, before the arena goes.
    if (patternIndex_ != nullptr) patternIndex_->~PeepholePatternIndex();
    patternIndex_ = nullptr;
    patternIndexReady_ = false;
    DestroyArena(patternArena_);
}

} // namespace sc
