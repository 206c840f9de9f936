#pragma once
// Definitions shared by the instruction class sources: the factory and the
// visitor dispatch of a concrete class.
#include "IRContext.h"
#include "SCInstVisitor.h"

namespace sc {

#define SC_INST_CREATE(Class)                                                                                          \
    SCInst* Class::Create(Arena& arena, MachineSession&, uint32_t opcode, int32_t id) {                                \
        return ir::NewInArena<Class>(arena, opcode, id);                                                               \
    }

#define SC_INST_ACCEPT(Class, Visit)                                                                                   \
    void Class::Accept(SCInstVisitor& v) { v.Visit(*this); }

} // namespace sc
