#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class VRegInfo;

// A constant buffer's reads, as both paths build them. The descriptor
// comes from the driver through an interface read of kind 5, once per
// buffer, which also tells the interface table the driver passes its four
// dwords; each element is a 16-byte scalar load through it at 16 x element.
// The callers place the instructions: the read in the entry block, the load
// before its reader.
SCInst* NewConstantBufferRead(MachineSession* compiler, int32_t buffer, VRegInfo* descriptor);
SCInst* NewConstantElementLoad(MachineSession* compiler, VRegInfo* descriptor, uint32_t element, VRegInfo* value);
// An element an index selects: a typed load of the four dwords at the byte
// offset in x of `bytes` (16 x the element). An index outside the buffer
// reads zeros, as every access outside its descriptor's range does.
SCInst* NewIndexedElementLoad(MachineSession* compiler, VRegInfo* descriptor, VRegInfo* bytes, VRegInfo* value);

} // namespace sc
