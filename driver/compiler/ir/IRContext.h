#pragma once
// The few things the machine IR takes from the compiler object, in one place:
// the two arenas, the id and register counters, the current graph, the
// target description and the option bits.
#include "support/Arena.h"
#include "MachineSession.h"

#include <cstdint>

namespace sc {

class SCCFG;
class SCTargetInfo;
class SCShaderInfo;

namespace ir {

inline Arena& InstArena(MachineSession& c) { return *c.EnsureArena(CompileSession::kArenaMachineIR); }
inline Arena& PassArena(MachineSession& c) { return *c.EnsureArena(CompileSession::kArenaScratch); }
inline uint32_t NextInstId(MachineSession& c) { return c.NextInstructionId(); }
inline uint32_t NextRegNumber(MachineSession& c, uint32_t kind) { return c.RegisterCounter(kind)++; }
inline SCCFG* CurrentCFG(MachineSession& c) { return c.MachineCFG(); }
inline SCTargetInfo& Target(MachineSession& c) { return *c.TargetInfo(); }
inline SCShaderInfo* ShaderInfo(MachineSession& c) { return c.ShaderInfo(); }
inline uint32_t CurrentStage(const MachineSession& c) { return c.CurrentStage(); }
inline bool TestOption(const MachineSession& c, unsigned bit) { return c.TestOption(bit); }
[[noreturn]] inline void RaiseError(MachineSession& c, int code) { c.Fail(code, -1); }

// One more than the highest instruction id in use in the graph: the size of
// the per-instruction bit sets of a pass.
uint32_t InstIdBound(MachineSession& c);

// Carves an object of type T with the owning arena's address in front of it.
template <typename T, typename... Args> T* NewInArena(Arena& arena, Args&&... args) {
    return arena.New<T>(static_cast<Args&&>(args)...);
}

// The arena an arena-carved object was made in (the word in front of it).
inline Arena* OwningArena(const void* object) { return Arena::OwnerOf(object); }

} // namespace ir

} // namespace sc
