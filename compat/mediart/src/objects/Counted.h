#pragma once
// The reference count every object of the runtime and its components shares:
// born with one reference, deleted when the last one is given back.
#include <atomic>
#include <cstdint>

namespace mediart {

template <typename Interface> class Counted : public Interface {
public:
    int32_t Acquire() override { return ++refs_; }
    int32_t Release() override {
        const int32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    Counted() = default;
    virtual ~Counted() = default;

private:
    std::atomic<int32_t> refs_{1};
};

} // namespace mediart
