#pragma once
// The few things the machine IR takes from the compiler object, in one place:
// the two arenas, the id and register counters, the current graph, the
// target description and the option bits.
#include "Compiler.h"

#include <cstdint>

class SCCFG;
class SCTargetInfo;
class SCShaderInfo;

namespace ir {

inline Arena& InstArena(Compiler& c) { return *c.instArena; }
inline Arena& PassArena(Compiler& c) { return *c.passArena; }
inline uint32_t NextInstId(Compiler& c) { return c.instIdCounter++; }
inline uint32_t InstIdCount(const Compiler& c) { return c.instIdCounter; }
inline uint32_t NextRegNumber(Compiler& c, int kind) { return c.regCounters[kind]++; }
inline SCCFG* CurrentCFG(Compiler& c) { return c.cfg; }
inline SCTargetInfo& Target(Compiler& c) { return *c.targetInfo; }
inline SCShaderInfo* ShaderInfo(Compiler& c) { return c.shaderInfo; }
inline int CurrentStage(const Compiler& c) { return c.currentStage; }
inline bool TestOption(const Compiler& c, unsigned bit) { return c.TestOption(bit); }
inline bool RequestFlagBit1(const Compiler& c) { return (c.requestFlags & 2u) != 0; }
[[noreturn]] inline void RaiseError(Compiler& c, int code) { c.SetErrorAndUnwind(code); }

// Carves an object of type T with the owning arena's address in front of it.
template <typename T, typename... Args>
T* NewInArena(Arena& arena, Args&&... args)
{
    return new (arena.AllocObject(sizeof(T))) T(static_cast<Args&&>(args)...);
}

// The arena an arena-carved object was made in (the word in front of it).
inline Arena* OwningArena(const void* object)
{
    return *reinterpret_cast<Arena* const*>(static_cast<const char*>(object) - 8);
}

} // namespace ir
