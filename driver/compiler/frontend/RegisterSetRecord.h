#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class FrontEndSession;

// A set of register ranges the translation reserves: per entry an id, a
// size and a stride, in the order they were added.
class RegisterSetRecord {
public:
    // Stores the compiler and makes the empty lists in the machine IR arena.
    void Init(FrontEndSession* compiler);
    void Add(int32_t id, uint32_t size, uint32_t stride);
    // Rounds `size` up to a multiple of 8 in place and answers whether `id`
    // is in the set already.
    bool Find(int32_t id, uint32_t& size) const;

    uint32_t Count() const { return ids_ ? ids_->Size() : 0; }
    int32_t Id(uint32_t i) const { return ids_->At(i); }
    uint32_t Size(uint32_t i) const { return sizes_->At(i); }
    uint32_t Stride(uint32_t i) const { return strides_->At(i); }

private:
    FrontEndSession* compiler_ = nullptr;
    ArenaVector<int32_t>* ids_ = nullptr;
    ArenaVector<uint32_t>* sizes_ = nullptr;
    ArenaVector<uint32_t>* strides_ = nullptr;
};

} // namespace sc
