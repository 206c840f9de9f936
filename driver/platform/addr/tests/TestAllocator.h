#pragma once
// A client allocator for the library's tests: counts live blocks and bytes
// and can refuse its n-th request, so every failure path can be shown to
// return all memory.
#include "addr/Library.h"

#include <cstdlib>
#include <map>

namespace SurfaceAddr::Testing {

struct CountingAllocator {
    int calls = 0;
    int failAt = 0; // 0: never
    std::map<void*, uint64_t> live;

    static void* Alloc(const AllocRecord* record) {
        auto* self = reinterpret_cast<CountingAllocator*>(record->client);
        ++self->calls;
        if (self->failAt != 0 && self->calls == self->failAt) {
            return nullptr;
        }
        void* memory = std::aligned_alloc(64, (record->bytes + 63) / 64 * 64);
        self->live[memory] = record->bytes;
        return memory;
    }
    static void Free(const FreeRecord* record) {
        auto* self = reinterpret_cast<CountingAllocator*>(record->client);
        self->live.erase(record->memory);
        std::free(record->memory);
    }
};

// Four pipes, 256-byte interleave, four compressed fragments, sixteen banks,
// two shader engines with two back ends each.
inline constexpr uint32_t kConfigWord = 2u | (0u << 3) | (2u << 6) | (4u << 12) | (1u << 19) | (1u << 26);

inline CreateInput MakeCreateInput(CountingAllocator& allocator, uint32_t family = 141, uint32_t revision = 1,
                                   uint32_t configWord = kConfigWord) {
    CreateInput input{};
    input.size = sizeof(CreateInput);
    input.chipClass = ChipClassNewest;
    input.family = family;
    input.revision = revision;
    input.alloc = &CountingAllocator::Alloc;
    input.free = &CountingAllocator::Free;
    input.flags = 1u << 1;
    input.config[0] = configWord;
    input.config[11] = 18;
    input.client = reinterpret_cast<uint64_t>(&allocator);
    return input;
}

// A newest-generation library that is deleted with the fixture.
class LibraryFixture {
public:
    explicit LibraryFixture(uint32_t family = 141, uint32_t revision = 1, uint32_t configWord = kConfigWord) {
        CreateInput input = MakeCreateInput(allocator_, family, revision, configWord);
        CreateOutput output{};
        output.size = sizeof(output);
        result_ = CreateLibrary(&input, &output);
        library_ = static_cast<Library*>(output.library);
        equationCount_ = output.equationCount;
        equations_ = output.equations;
    }
    ~LibraryFixture() { delete library_; }
    LibraryFixture(const LibraryFixture&) = delete;
    LibraryFixture& operator=(const LibraryFixture&) = delete;

    Library& operator*() const { return *library_; }
    Library* operator->() const { return library_; }
    Result CreateResult() const { return result_; }
    uint32_t EquationCount() const { return equationCount_; }
    const Equation* Equations() const { return equations_; }

private:
    CountingAllocator allocator_;
    Library* library_ = nullptr;
    Result result_ = Result::Failed;
    uint32_t equationCount_ = 0;
    const Equation* equations_ = nullptr;
};

inline SurfaceInfoInput Surface2D(uint32_t mode, uint32_t bpp, uint32_t width, uint32_t height, uint32_t mips = 1) {
    SurfaceInfoInput in{};
    in.size = sizeof(in);
    in.swizzleMode = mode;
    in.resourceType = Resource2D;
    in.bitsPerPixel = bpp;
    in.width = width;
    in.height = height;
    in.depth = 1;
    in.mipLevels = mips;
    in.samples = 1;
    return in;
}

// A record of the library's with its size field filled.
template <class Record> Record Sized() {
    Record record{};
    record.size = sizeof(record);
    return record;
}

inline SurfaceInfoOutput EmptyOutput() { return Sized<SurfaceInfoOutput>(); }

} // namespace SurfaceAddr::Testing
