#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class VRegInfo;

// The descriptor kinds a sampling instruction reads and their sizes: a
// resource's eight dwords, a sampler's four.
constexpr uint32_t kDescriptorKindResource = 0;
constexpr uint32_t kDescriptorKindSampler = 1;
constexpr uint32_t kResourceDescriptorBytes = 32;
constexpr uint32_t kSamplerDescriptorBytes = 16;

// A resource's or sampler's descriptor as both paths read it: an interface
// read of `kind` and `id` at element 0, which also tells the interface
// table the driver passes one element of `bytes` / 4 dwords. The caller
// gives it its destination and places it in the entry block.
SCInst* NewDescriptorRead(MachineSession* compiler, uint32_t kind, uint32_t id, uint32_t bytes);

// The descriptor of entry `id` plus the x of `index` of a range, read where
// the index is computed, with its destination; any entry of the kind can be
// read, so the driver passes them in a table. The caller places it.
SCInst* NewIndexedDescriptorRead(MachineSession* compiler, uint32_t kind, uint32_t id, uint32_t bytes, VRegInfo* index);

} // namespace sc
