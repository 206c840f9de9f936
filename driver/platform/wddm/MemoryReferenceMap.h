#pragma once
#include "core/GpuMemory.h"
#include "core/HashMap.h"
#include "core/Queue.h"

#include <cstdint>

namespace Wddm {

// One reference: how many users, and whether all of them only read.
struct MemoryReference {
    uint32_t useCount;
    bool readOnly;
};

// Memories made resident outside submissions, counted per user: the device's
// references and each queue's. Memory comes from the platform's callbacks;
// exhaustion is -4 and leaves the map as it was before the call.
class MemoryReferenceMap {
public:
    explicit MemoryReferenceMap(const ::Platform::AllocCallbacks* callbacks) : map_(callbacks) {}

    // Adds one user of each memory (flag bit 0: the user only reads).
    // *newMemories counts the memories that had no user before.
    ::Platform::Result Add(uint32_t count, const ::Platform::GpuMemoryRef* references, uint32_t* newMemories) {
        *newMemories = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const bool readOnly = (references[i].flags & 1u) != 0;
            bool existed = false;
            uint8_t* value = nullptr;
            if (map_.FindOrInsert(Key(references[i].memory), &existed, &value) != ::Platform::Success) {
                // Take back this call's users; the read-only flags they
                // cleared stay cleared, which only makes memories writable.
                for (uint32_t j = 0; j < i; ++j) {
                    bool gone = false;
                    RemoveOne(references[j].memory, &gone);
                }
                *newMemories = 0;
                return ::Platform::ErrorOutOfMemory;
            }
            MemoryReference reference = existed ? Load(value) : MemoryReference{0, true};
            ++reference.useCount;
            reference.readOnly = reference.readOnly && readOnly;
            Store(value, reference);
            *newMemories += existed ? 0 : 1;
        }
        return ::Platform::Success;
    }

    // Drops one user of the memory; *gone is set when that was the last one.
    // False when the memory had no reference.
    bool RemoveOne(const ::Platform::IGpuMemory* memory, bool* gone) {
        *gone = false;
        uint8_t* value = map_.Find(Key(memory));
        if (value == nullptr) {
            return false;
        }
        MemoryReference reference = Load(value);
        if (--reference.useCount == 0) {
            map_.Erase(Key(memory));
            *gone = true;
        } else {
            Store(value, reference);
        }
        return true;
    }

    bool Find(const ::Platform::IGpuMemory* memory, MemoryReference* reference) const {
        const uint8_t* value = map_.Find(Key(memory));
        if (value != nullptr) {
            *reference = Load(value);
        }
        return value != nullptr;
    }
    bool Contains(const ::Platform::IGpuMemory* memory) const { return map_.Contains(Key(memory)); }
    uint32_t Count() const { return map_.Count(); }

    // Calls f(memory, reference) for every memory.
    template <typename F> void ForEach(F&& f) const {
        map_.ForEach([&f](uint64_t key, const uint8_t* value) {
            f(reinterpret_cast<::Platform::IGpuMemory*>(static_cast<uintptr_t>(key)), Load(value));
        });
    }

private:
    // Memories are known by the address they are handed down with and
    // never read.
    static uint64_t Key(const ::Platform::IGpuMemory* memory) { return reinterpret_cast<uintptr_t>(memory); }
    static MemoryReference Load(const uint8_t* value) {
        const uint64_t bits = ::Platform::LoadValue(value);
        return {static_cast<uint32_t>(bits), (bits >> 32) != 0};
    }
    static void Store(uint8_t* value, MemoryReference reference) {
        ::Platform::StoreValue(value, reference.useCount | (uint64_t{reference.readOnly} << 32));
    }

    ::Platform::AddressMap map_;
};

} // namespace Wddm
