#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class CFG;
class FrontEndSession;
class MachineAssembler;

// What the per-stage driver hands to every block while the stage's
// front-end graph is translated into machine IR: the translator, its
// counters and bookkeeping lists.
class TranslationContext {
public:
    static constexpr int kStatCount = 7;

    // Makes the stage's translator through the hardware object and
    // initialises it; a generation without a translator ends the compile as
    // not supported.
    TranslationContext(CFG* cfg, uint32_t unitPosition);
    // A context for a translator the caller made (and initialises).
    TranslationContext(CFG* cfg, MachineAssembler* translator);

    FrontEndSession* GetCompiler() const { return compiler_; }
    CFG* Cfg() const { return cfg_; }
    MachineAssembler* Translator() const { return translator_; }
    int32_t Stat(int i) const { return stats_[i]; }
    void AddStat(int i, int32_t value) { stats_[i] += value; }
    ArenaVector<void*>& StaticBranches() { return staticBranches_; }
    ArenaVector<void*>& List2() { return list2_; }
    ArenaVector<uint32_t>& List3() { return list3_; }
    int32_t Current() const { return current_; }
    void SetCurrent(int32_t value) { current_ = value; }

private:
    FrontEndSession* compiler_;
    int32_t stats_[kStatCount] = {};
    MachineAssembler* translator_ = nullptr;
    ArenaVector<void*> staticBranches_;
    ArenaVector<void*> list2_;
    ArenaVector<uint32_t> list3_;
    int32_t current_ = -1;
    CFG* cfg_;
};

} // namespace sc
