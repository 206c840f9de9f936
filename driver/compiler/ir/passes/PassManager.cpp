#include "PassManager.h"

#include "IRContext.h"
#include "SCCFG.h"

#include <cstring>

namespace sc {

namespace {

// More counters than any pass has; a pass with more is a programming error
// that the counters beyond it would hide.
constexpr uint32_t kMaxCounters = 32;

} // namespace

PassManager::PassManager(MachineSession& session)
    : session_(session), disabled_(&ir::InstArena(session)), statistics_(&ir::InstArena(session)) {}

void PassManager::Disable(const char* name) { disabled_.PushBack(name); }

bool PassManager::Enabled(const PassInfo& pass) const {
    for (uint32_t i = 0; i < disabled_.Size(); ++i) {
        if (std::strcmp(disabled_.Data()[i], pass.name) == 0) return false;
    }
    return pass.skipped == nullptr || !pass.skipped(session_);
}

bool PassManager::Run(const PassInfo& pass) {
    if (!Enabled(pass)) return false;
    if (pass.counterCount > kMaxCounters) ir::RaiseError(session_, CompileSession::kErrorGeneric);
    uint64_t values[kMaxCounters] = {};
    PassCounters counters(values, pass.counterCount);
    const bool changed = pass.run(*ir::CurrentCFG(session_), counters);
    ir::PassArena(session_).ReleaseAll();
    statistics_.Record(pass, values);
    return changed;
}

} // namespace sc
