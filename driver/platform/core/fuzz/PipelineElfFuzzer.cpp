// Any bytes through the stored-pipeline reader: it answers 0, -4 or -14, and
// every section it keeps has its data and name inside the image (each is read
// from end to end, so the sanitizers of the fuzz tree catch a stray pointer).
#include "core/PipelineElf.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void* Alloc(void*, uint64_t size, uint64_t alignment, uint32_t) {
    const uint64_t align = alignment < 16 ? 16 : alignment;
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void Free(void*, void* memory) { std::free(memory); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> image(new uint8_t[size == 0 ? 1 : size]);
    std::memcpy(image.get(), data, size);
    const Platform::AllocCallbacks callbacks{nullptr, &Alloc, &Free};
    Platform::PipelineElf elf(&callbacks);
    uint64_t total = 0;
    const Platform::Result r = elf.Parse(image.get(), size, &total);
    if (r != Platform::Success && r != Platform::ErrorInvalidFormat && r != Platform::ErrorOutOfMemory) {
        std::abort();
    }
    if (r != Platform::Success) {
        return 0;
    }
    const uint8_t* end = image.get() + size;
    volatile uint32_t sum = 0;
    for (const char* name : {".brvHeader", ".pipeline_type", ".ombrix", ".scpc", ".prim_topology", ".shstrtab", ""}) {
        const Platform::PipelineElfSection* s = elf.FindSection(name);
        if (s == nullptr) {
            continue;
        }
        if (s->data < image.get() || s->data + s->Size() > end || std::strcmp(s->name, name) != 0) {
            std::abort();
        }
        for (uint32_t i = 0; i < s->Size(); ++i) {
            sum = sum + s->data[i];
        }
    }
    return 0;
}
