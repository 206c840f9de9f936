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
class SCCFG;

class PeepholeReplacer {
public:
    PeepholeReplacer(MachineSession& compiler, PeepholeMatcher& matcher, SCOperandUseMap& uses);

    void Replace(PeepholeContext& ctx, SCInst& root);
    // Takes note of the graph's registered instructions by id as the pass
    // starts (see MayBeRegistered).
    void NoteRegisteredInsts();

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
    // Whether the graph may hold the instruction in its registered set. The
    // dead sweep asks of every candidate, and on large programs each node of
    // the set's chains is a cache miss: an id the pass's note has no bit for
    // answers no at once; a set bit, or a set that changed since the note,
    // asks the set itself.
    bool MayBeRegistered(const SCCFG& cfg, const SCInst& inst) const;

    MachineSession& compiler_;
    PeepholeMatcher& matcher_;
    SCOperandUseMap& uses_;
    std::vector<SCInst*> pending_;
    std::vector<SCInst*> deadCandidates_;
    std::vector<SCInst*> retired_;
    std::vector<SCInst*> made_;
    uint32_t rewrites_ = 0;
    // The note: one bit per id from the lowest registered one, and the set's
    // size when it was taken (-1: no note).
    std::vector<uint64_t> registeredIds_;
    int32_t firstRegisteredId_ = 0;
    int64_t notedRegisteredCount_ = -1;
};

} // namespace sc
