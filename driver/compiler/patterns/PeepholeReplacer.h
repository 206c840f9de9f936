#pragma once

#include <cstdint>
#include <vector>

namespace sc {

class MachineSession;
class PeepholeMatcher;
class SCInst;
class SCOperandUseMap;
struct PeepholeContext;

// Puts the winning match's target graph in place of its sources: new
// instructions wired from the bindings, placed before the instructions whose
// results they take over (or the root), and the sources left without uses
// retired. The use map stays exact throughout: later matches count uses.
class PeepholeReplacer {
public:
    PeepholeReplacer(MachineSession& compiler, PeepholeMatcher& matcher, SCOperandUseMap& uses);

    void Replace(PeepholeContext& ctx, SCInst& root);

    // Unlinked instructions, kept until the pass ends.
    const std::vector<SCInst*>& Retired() const { return retired_; }
    uint32_t RewriteCount() const { return rewrites_; }
    // The instructions the last rewrite put in, so the pass can retry them
    // and their readers.
    const std::vector<SCInst*>& Made() const { return made_; }

private:
    void InsertPendingBefore(SCInst& before);
    void SweepDead(PeepholeContext& ctx);
    // Unlinks the instruction, drops its uses and offers what its sources'
    // definitions to the dead sweep.
    void Retire(PeepholeContext& ctx, SCInst& inst);

    MachineSession& compiler_;
    PeepholeMatcher& matcher_;
    SCOperandUseMap& uses_;
    std::vector<SCInst*> pending_;
    std::vector<SCInst*> deadCandidates_;
    std::vector<SCInst*> retired_;
    std::vector<SCInst*> made_;
    uint32_t rewrites_ = 0;
};

} // namespace sc
