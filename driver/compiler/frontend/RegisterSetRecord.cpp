#include "RegisterSetRecord.h"

#include "FrontEndSession.h"
#include "support/Arena.h"

namespace sc {

void RegisterSetRecord::Init(FrontEndSession* compiler) {
    compiler_ = compiler;
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaMachineIR);
    ids_ = arena->New<ArenaVector<int32_t>>(arena);
    sizes_ = arena->New<ArenaVector<uint32_t>>(arena);
    strides_ = arena->New<ArenaVector<uint32_t>>(arena);
}

void RegisterSetRecord::Add(int32_t id, uint32_t size, uint32_t stride) {
    ids_->PushBack(id);
    sizes_->PushBack(size);
    strides_->PushBack(stride);
}

bool RegisterSetRecord::Find(int32_t id, uint32_t& size) const {
    // A size that would pass the top when rounded stays the largest
    // multiple of 8 instead of wrapping to a small one.
    size = size > 0xFFFFFFF8u ? 0xFFFFFFF8u : (size + 7u) & ~7u;
    if (!ids_) return false;
    for (int32_t entry : *ids_) {
        if (entry == id) return true;
    }
    return false;
}

} // namespace sc
