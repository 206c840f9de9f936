#pragma once
// How often each register is read, by kind and number. A kind's registers
// are numbered densely from 0 (temporaries as they are made, machine
// registers by their place), so the counts are a table per kind by number,
// with no entry made per register; a number far past any table (or a kind
// no table is kept for) is counted aside.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

class RegisterReadCounts {
public:
    void Clear();
    void Add(uint32_t kind, uint32_t number);
    uint32_t Count(uint32_t kind, uint32_t number) const;

    // The kinds and numbers the tables hold; others are counted aside.
    static constexpr uint32_t kKinds = 64;
    static constexpr uint32_t kNumbers = 1u << 22;

private:
    static uint64_t Key(uint32_t kind, uint32_t number) { return uint64_t{kind} << 32 | number; }

    std::vector<std::vector<uint32_t>> byKind_;
    std::unordered_map<uint64_t, uint32_t> aside_;
};

} // namespace sc
