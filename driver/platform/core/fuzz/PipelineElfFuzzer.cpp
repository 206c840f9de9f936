// Any bytes through the stored-pipeline reader: it answers 0, -4 or -14, and
// every section it keeps has its data inside the image and its name inside
// the string table the header names (each is read from end to end, so the
// sanitizers of the fuzz tree catch a stray pointer). The bytes are read a
// second time with an allocator that runs dry after a few blocks: that read
// succeeds or answers -4, keeps nothing then, and leaves nothing allocated.
#include "core/PipelineElf.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Grants `left` blocks (all when negative) and counts what is live.
struct Budget {
    int64_t left = -1;
    int64_t live = 0;
};

void* Alloc(void* user, uint64_t size, uint64_t alignment, uint32_t) {
    auto* budget = static_cast<Budget*>(user);
    if (budget->left == 0) {
        return nullptr;
    }
    if (budget->left > 0) {
        --budget->left;
    }
    const uint64_t align = alignment < 16 ? 16 : alignment;
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    budget->live += block != nullptr ? 1 : 0;
    return block;
}

void Free(void* user, void* memory) {
    if (memory != nullptr) {
        --static_cast<Budget*>(user)->live;
    }
    std::free(memory);
}

// A field of the image, which need not be aligned.
template <class T> T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

const char* const kNames[] = {".brvHeader", ".pipeline_type", ".ombrix", ".scpc", ".prim_topology", ".shstrtab", ""};

void CheckKept(const Platform::PipelineElf& elf, const uint8_t* image, size_t size) {
    const uint8_t* end = image + size;
    volatile uint32_t sum = 0;
    for (const char* name : kNames) {
        const Platform::PipelineElfSection* s = elf.FindSection(name);
        if (s == nullptr) {
            continue;
        }
        // A kept section means the header's string table is inside the image.
        const uint8_t* table = image + Read<uint32_t>(image + 32) + uint64_t{Read<uint16_t>(image + 50)} * 40;
        const uint8_t* strings = image + Read<uint32_t>(table + 16);
        const uint8_t* stringsEnd = strings + Read<uint32_t>(table + 20);
        const auto* n = reinterpret_cast<const uint8_t*>(s->name);
        if (s->data < image || s->data + s->Size() > end || n < strings || n + std::strlen(name) + 1 > stringsEnd ||
            std::strcmp(s->name, name) != 0) {
            std::abort();
        }
        for (uint32_t i = 0; i < s->Size(); ++i) {
            sum = sum + s->data[i];
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> image(new uint8_t[size == 0 ? 1 : size]);
    std::memcpy(image.get(), data, size);
    Budget plenty;
    const Platform::AllocCallbacks callbacks{&plenty, &Alloc, &Free};
    uint32_t sections = 0;
    {
        Platform::PipelineElf elf(&callbacks);
        uint64_t total = 0;
        const Platform::Result r = elf.Parse(image.get(), size, &total);
        if (r != Platform::Success && r != Platform::ErrorInvalidFormat && r != Platform::ErrorOutOfMemory) {
            std::abort();
        }
        if (r != Platform::Success) {
            return 0;
        }
        CheckKept(elf, image.get(), size);
        sections = elf.SectionCount();
    }
    if (plenty.live != 0) {
        std::abort();
    }
    // The buckets and one record a kept section: run dry somewhere among them.
    Budget scarce;
    scarce.left = int64_t(size % (sections + 2));
    const Platform::AllocCallbacks scarceCallbacks{&scarce, &Alloc, &Free};
    {
        Platform::PipelineElf elf(&scarceCallbacks);
        const Platform::Result r = elf.Parse(image.get(), size, nullptr);
        if (r == Platform::ErrorOutOfMemory) {
            if (elf.SectionCount() != 0 || elf.FindSection(".brvHeader") != nullptr) {
                std::abort();
            }
        } else if (r != Platform::Success) {
            std::abort();
        } else {
            CheckKept(elf, image.get(), size);
        }
    }
    if (scarce.live != 0) {
        std::abort();
    }
    return 0;
}
