// The escapes GPU memory sends: notices of CPU access to an allocation,
// shared surfaces mapped into a device's address space, and the kernel's
// addresses of an allocation or a mapped surface.
#include "Kernel.h"

#include "Bytes.h"

namespace kmt {

namespace {

// Reply statuses of these escapes.
constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusBadRequest = 3;
constexpr uint32_t kStatusUnknownObject = 4;

} // namespace

uint32_t Kernel::AnswerMemoryEscape(uint32_t code, uint8_t* data, uint32_t size, size_t gpuCount) {
    auto known = [this](uint32_t handle) { return allocations_.count(handle) != 0; };
    switch (code) {
    case 0x1001f03:
        // The older interface maps memory opened from another process's
        // share at an address its own manager chose.
        if (size < 272 || Dword(data, 128) != 64 || Dword(data, 200) != 64) {
            return kStatusBadRequest;
        }
        if (!known(Dword(data, 140)) || !known(Dword(data, 168))) {
            return kStatusUnknownObject;
        }
        return Qword(data, 144) != 0 && Qword(data, 152) != 0 ? kStatusOk : kStatusBadRequest;
    case 0x1002003:
        // A peer mapping on a linked adapter: the memory of another GPU at an
        // address of this one's.
        if (size < 264 || Dword(data, 128) != 64 || Dword(data, 196) != 64) {
            return kStatusBadRequest;
        }
        if (!known(Dword(data, 136)) || !known(Dword(data, 168))) {
            return kStatusUnknownObject;
        }
        return Qword(data, 140) != 0 && Qword(data, 148) != 0 && Dword(data, 156) < gpuCount ? kStatusOk
                                                                                             : kStatusBadRequest;
    case 0x1002303:
        // The end of a peer mapping; the memory may already be gone.
        if (size < 264 || Dword(data, 128) != 64 || Dword(data, 152) != 3 || Dword(data, 148) >= gpuCount) {
            return kStatusBadRequest;
        }
        return known(Dword(data, 156)) ? kStatusOk : kStatusUnknownObject;
    case 0x1003803: {
        // CPU access begins (bit 0) or ends (bit 1); exactly one of them.
        if (size < 264 || Dword(data, 128) != 64) {
            return kStatusBadRequest;
        }
        auto it = allocations_.find(Dword(data, 132));
        const uint32_t op = Dword(data, 136);
        if (it == allocations_.end()) {
            return kStatusUnknownObject;
        }
        if (op == 1) {
            ++it->second.cpuAccesses;
        } else if (op == 2 && it->second.cpuAccesses > 0) {
            --it->second.cpuAccesses;
        } else {
            return kStatusBadRequest;
        }
        return kStatusOk;
    }
    case 0x3003c03: {
        if (size < 328 || Dword(data, 128) != 128) {
            return kStatusBadRequest;
        }
        const uint8_t* d = data + 196;
        const uint64_t values[2] = {Qword(d, 12), Qword(d, 20)};
        const uint32_t op = Dword(d, 28);
        auto found = surfaces_.end();
        for (auto it = surfaces_.begin(); it != surfaces_.end(); ++it) {
            if (it->values[0] == values[0] && it->values[1] == values[1]) {
                found = it;
            }
        }
        if (op == 1 && found == surfaces_.end() && Qword(d, 4) != 0) {
            const uint64_t size64 = (Qword(d, 4) + 0xFFFF) & ~0xFFFFull;
            surfaces_.push_back({size64, {values[0], values[1]}, nextSurfaceVa_});
            nextSurfaceVa_ += size64;
            return kStatusOk;
        }
        if (op == 2 && found != surfaces_.end()) {
            surfaces_.erase(found);
            return kStatusOk;
        }
        return kStatusBadRequest;
    }
    case 0x3003b03: {
        // The kernel's view of an allocation (its GPU address, and where its
        // memory is) or of a mapped surface (its place in the list, its GPU
        // address).
        if (size < 288 || Dword(data, 128) != 64 || Dword(data, 196) != 88) {
            return kStatusBadRequest;
        }
        const uint64_t value = Qword(data, 140);
        for (size_t i = 0; i < surfaces_.size(); ++i) {
            if (surfaces_[i].values[0] == value || surfaces_[i].values[1] == value) {
                PutQword(data, 264, surfaces_[i].size);
                PutQword(data, 272, i);
                PutQword(data, 280, surfaces_[i].gpuVa);
                return kStatusOk;
            }
        }
        auto it = value <= 0xFFFFFFFFu ? allocations_.find(static_cast<D3DKMT_HANDLE>(value)) : allocations_.end();
        if (it == allocations_.end()) {
            return kStatusUnknownObject;
        }
        PutQword(data, 264, it->second.size);
        PutQword(data, 272, it->second.gpuVa);
        PutQword(data, 280, reinterpret_cast<uintptr_t>(it->second.memory.get()));
        return kStatusOk;
    }
    default: return kNotAMemoryEscape;
    }
}

} // namespace kmt
