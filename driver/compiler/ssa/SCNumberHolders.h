#pragma once
// The instruction holding each value number. Numbers are dense on both sides
// of zero (values count up, constants down), so the holders sit in two
// arrays indexed by number, grown as numbers are met.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc {

class SCInst;

class SCNumberHolders {
public:
    // Null when no instruction holds the number.
    SCInst*& operator[](int32_t number) {
        std::vector<SCInst*>& side = number >= 0 ? up_ : down_;
        const size_t i = number >= 0 ? static_cast<size_t>(number) : static_cast<size_t>(-static_cast<int64_t>(number));
        if (i >= side.size()) side.resize(i + 1 > side.size() * 2 ? i + 1 : side.size() * 2, nullptr);
        return side[i];
    }
    // Room for the numbers from lowest to highest.
    void Reserve(int32_t lowest, int32_t highest) {
        if (highest >= 0 && static_cast<size_t>(highest) >= up_.size()) up_.resize(static_cast<size_t>(highest) + 1);
        if (lowest < 0 && static_cast<size_t>(-static_cast<int64_t>(lowest)) >= down_.size())
            down_.resize(static_cast<size_t>(-static_cast<int64_t>(lowest)) + 1);
    }

private:
    std::vector<SCInst*> up_;
    std::vector<SCInst*> down_;
};

} // namespace sc
