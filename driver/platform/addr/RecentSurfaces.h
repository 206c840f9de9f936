#pragma once
// What addressing keeps of the surfaces a thread addressed last. Callers
// walk one surface element by element, often two in turn (a copy's source
// and destination), so two entries are kept and the older gives way; a key
// names everything its value is made from, so a value is never taken for
// another surface or another library's configuration.
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

template <typename Key, typename Value> class RecentSurfaces {
public:
    // The entry remembered last is looked at first: a walk over one surface
    // finds it at once.
    const Value* Find(const Key& key) const {
        const Slot& recent = slots_[next_ ^ 1u];
        if (recent.valid && recent.key == key) {
            return &recent.value;
        }
        const Slot& older = slots_[next_];
        if (older.valid && older.key == key) {
            return &older.value;
        }
        return nullptr;
    }
    Value* Remember(const Key& key, const Value& value) {
        Slot& slot = slots_[next_];
        next_ ^= 1u;
        slot.valid = true;
        slot.key = key;
        slot.value = value;
        return &slot.value;
    }

private:
    struct Slot {
        bool valid = false;
        Key key{};
        Value value{};
    };
    Slot slots_[2];
    uint32_t next_ = 0;
};

} // namespace Lib
} // namespace SurfaceAddr
