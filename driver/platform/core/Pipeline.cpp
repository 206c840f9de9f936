/*
 * Carries what pipelines have in common, from loading a code object to answering queries about it.
 * LoadCodeObject stores a private copy and parses it, UploadCode places code, data and performance
 * buffers in one GPU block, and ExtractPipelineInfo takes hashes and the stage mapping from the
 * metadata. No reader is kept afterwards, so code and statistics queries parse the stored copy
 * again. Performance queries instead map the block and use the regions UploadCode recorded. Both
 * the copy and the block last until the destructor.
 */
#include "core/Pipeline.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/InternalGpuMemoryPool.h"

#include <cstring>
#include <mutex>

namespace Platform {

namespace {

constexpr uint32_t RelocationAddress48 = 12;
constexpr uint64_t Low48 = (uint64_t{1} << 48) - 1;

// Alignments of 0 and 1 return the value unchanged, which also avoids dividing by zero. Division
// rather than masking lets the alignment be other than a power of two; 300 rounded to 256 gives
// 512.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Writes the value when both halves exist and otherwise leaves it untouched, so callers keep their
// defaults. High 1 and low 2 give 0x100000002.
bool BothPresent(const CodeObjectReader& reader, uint32_t lowId, uint32_t highId, uint64_t* value) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!reader.MetadataValue(lowId, &low) || !reader.MetadataValue(highId, &high)) {
        return false;
    }
    *value = uint64_t{high} << 32 | low;
    return true;
}

} // namespace

Pipeline::Pipeline(Device* device) : device_(device) {}

Pipeline::~Pipeline() {
    if (memory_ != nullptr) {
        // The pool is shared through the device, so its lock is held around the free just as
        // UploadCode holds it around the allocation.
        std::lock_guard guard(device_->InternalMemory().Lock());
        device_->InternalMemory().FreeGpuMemory(memory_, memoryOffset_);
        memory_ = nullptr;
    }
    Release(device_->GetAllocCallbacks(), codeObject_);
}

Result Pipeline::StoreCodeObject(const void* code, uint64_t size) {
    if (code == nullptr || size == 0) {
        return ErrorInvalidPointer;
    }
    codeObject_ = Allocate(device_->GetAllocCallbacks(), size, 8, AllocInternal);
    if (codeObject_ == nullptr) {
        return ErrorOutOfMemory;
    }
    std::memcpy(codeObject_, code, size);
    codeObjectSize_ = size;
    return Success;
}

Result Pipeline::LoadCodeObject(const void* code, uint64_t size, CodeObjectReader* reader) {
    // Parsing the private copy keeps the reader independent of how long the caller keeps its own
    // buffer.
    const Result result = StoreCodeObject(code, size);
    return result != Success ? result : reader->Parse(codeObject_, codeObjectSize_);
}

Result Pipeline::StageStats(uint32_t apiStage, ShaderStats* stats) const {
    const ShaderStageInfo* stage = GetShaderStageInfo(apiStage);
    // The stage is checked before the output pointer, so a stage the pipeline lacks gives
    // ErrorUnavailable even when stats is null.
    if (stage == nullptr) {
        return ErrorUnavailable;
    }
    if (stats == nullptr) {
        return ErrorInvalidPointer;
    }
    ReadShaderStageInfo(*stage, nullptr, stats);
    return Success;
}

Result Pipeline::QueryAllocationInfo(uint32_t* count, GpuMemSubAllocInfo* info) const {
    if (count == nullptr) {
        return ErrorInvalidPointer;
    }
    *count = 1;
    // The description is optional. Before an upload it holds a null memory and zero size, while
    // the count is still 1.
    if (info != nullptr) {
        *info = {memory_, memoryOffset_, memorySize_};
    }
    return Success;
}

Result Pipeline::GetShaderCode(uint32_t apiStage, uint64_t* size, void* buffer) const {
    const ShaderStageInfo* stage = GetShaderStageInfo(apiStage);
    if (size == nullptr) {
        return ErrorInvalidPointer;
    }
    if (stage == nullptr) {
        return ErrorUnavailable;
    }
    // A null buffer asks for the size alone. Otherwise *size is the buffer's capacity on entry and
    // is left unchanged by the copy.
    if (buffer == nullptr) {
        *size = stage->codeSize;
        return Success;
    }
    if (*size < stage->codeSize) {
        return ErrorInvalidMemorySize;
    }
    CodeObjectReader reader(&device_->GetAllocCallbacks());
    const Result result = reader.Parse(codeObject_, codeObjectSize_);
    if (result != Success) {
        return result;
    }
    const PipelineSymbol* entry = reader.Symbol(SymbolEntryPoint(stage->hardwareStage));
    if (entry == nullptr) {
        return ErrorUnavailable;
    }
    const ElfSection* text = reader.Text();
    // Subtracting after the first test keeps the range check from wrapping: in a 100-byte text
    // section, a symbol at 90 with size 20 fails because only 10 bytes remain. The capacity is
    // tested again because the symbol's size, not the stage's codeSize, decides how much is
    // copied.
    if (entry->value > text->size || entry->size > text->size - entry->value || entry->size > *size) {
        return ErrorBadCodeObject;
    }
    std::memcpy(buffer, text->data + entry->value, entry->size);
    return Success;
}

Result Pipeline::GetPerformanceData(uint32_t hardwareStage, uint64_t* size, void* buffer) const {
    if (size == nullptr) {
        return ErrorInvalidPointer;
    }
    // A region size of zero marks a stage without a performance buffer. The index test must come
    // first to keep the array access in range.
    if (hardwareStage >= HwStageCount || perfRegions_[hardwareStage].size == 0) {
        return ErrorUnavailable;
    }
    const PerfDataRegion& region = perfRegions_[hardwareStage];
    if (buffer == nullptr) {
        *size = region.size;
        return Success;
    }
    if (*size < region.size) {
        return ErrorUnavailable;
    }
    if (memory_ == nullptr) {
        return ErrorMemoryNotBound;
    }
    void* cpu = nullptr;
    Result result = memory_->Map(&cpu);
    if (result != Success) {
        return result;
    }
    // The region's offset counts from the start of the pipeline's block, and the block itself
    // starts at memoryOffset_ in the mapping. With 4096 and 768 the copy begins at byte 4864.
    std::memcpy(buffer, static_cast<uint8_t*>(cpu) + memoryOffset_ + region.offset, region.size);
    return memory_->Unmap();
}

Result ApplyRelocations(const ElfSection& table, bool withAddend, uint8_t* data, uint64_t dataSize,
                        uint64_t dataGpuAddress) {
    const uint64_t entrySize = withAddend ? 24 : 16;
    // An incomplete entry at the end is ignored: a 40-byte REL table yields two entries and leaves
    // 8 bytes unread.
    for (uint64_t at = 0; at + entrySize <= table.size; at += entrySize) {
        const uint8_t* entry = table.data + at;
        uint64_t offset = 0;
        uint64_t info = 0;
        std::memcpy(&offset, entry, 8);
        std::memcpy(&info, entry + 8, 8);
        // The low half of info is the relocation type. The symbol index in the high half is not
        // consulted, so every address is formed relative to dataGpuAddress.
        if (static_cast<uint32_t>(info) != RelocationAddress48) {
            continue;
        }
        // All 8 patched bytes must lie inside the data. Comparing the remaining length avoids a
        // sum that could wrap for a huge offset.
        if (offset > dataSize || dataSize - offset < 8) {
            return ErrorBadCodeObject;
        }
        uint64_t v = 0;
        // RELA brings its addend in the entry, while REL keeps it in the word about to be patched.
        std::memcpy(&v, withAddend ? entry + 16 : data + offset, 8);
        // Only the low 48 bits become an address; the top 16 survive. A value of
        // 0xABCD000000000010 with data at 0x100000 becomes 0xABCD000000100010.
        const uint64_t patched = (v & ~Low48) | ((dataGpuAddress + v) & Low48);
        std::memcpy(data + offset, &patched, 8);
    }
    return Success;
}

// dataGpuAddress is written only when there is data, so the caller must give it a starting value.
Result Pipeline::UploadCode(CodeObjectReader* reader, uint64_t* codeGpuAddress, uint64_t* dataGpuAddress) {
    const ElfSection* text = reader->Text();
    const ElfSection* data = reader->Data();
    const uint64_t codeSize = text->size;
    const uint64_t dataSize = data == nullptr ? 0 : data->size;
    const uint64_t dataAlign = data == nullptr ? 0 : data->alignment;
    uint64_t perfSize[HwStageCount] = {};
    uint64_t perfTotal = 0;
    for (uint32_t t = 0; t < HwStageCount; ++t) {
        uint32_t v = 0;
        if (reader->MetadataValue(MetadataPerfDataSize(t), &v)) {
            perfSize[t] = v;
            perfTotal += v;
        }
    }
    // Data starts at its own alignment and the performance buffers follow its rounded end. Code of
    // 1000 bytes, 300 bytes of data aligned to 256 and 64 performance bytes give a data start of
    // 1024, a performance start of 1536 and a block of 1600. Without data, the buffers follow the
    // code directly.
    const uint64_t dataStart = dataSize == 0 ? codeSize : RoundUp(codeSize, dataAlign);
    const uint64_t perfStart = dataSize == 0 ? codeSize : dataStart + RoundUp(dataSize, dataAlign);
    const uint64_t blockSize = perfStart + perfTotal;

    GpuMemoryCreateInfo info = {};
    info.size = blockSize;
    info.alignment = 256;
    info.vaRange = 1;
    info.priority = 4;
    info.heapCount = 2;
    info.heaps[0] = GpuHeapLocalVis;
    info.heaps[1] = GpuHeapSysUswc;
    GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    Result result;
    {
        std::lock_guard guard(device_->InternalMemory().Lock());
        result = device_->InternalMemory().AllocateGpuMemory(info, internal, &memory_, &memoryOffset_);
    }
    if (result != Success) {
        return result;
    }
    // From here on a failure leaves the block recorded in the pipeline, and the destructor gives
    // it back to the pool.
    memorySize_ = blockSize;
    if (memory_ == nullptr) {
        return ErrorMemoryNotBound;
    }
    void* cpu = nullptr;
    result = memory_->Map(&cpu);
    if (result != Success) {
        return result;
    }
    uint8_t* block = static_cast<uint8_t*>(cpu) + memoryOffset_;
    *codeGpuAddress = memory_->GpuVirtAddr() + memoryOffset_;
    if (codeSize != 0) {
        std::memcpy(block, text->data, codeSize);
    }
    if (dataSize > 0) {
        std::memcpy(block + dataStart, data->data, dataSize);
        *dataGpuAddress = *codeGpuAddress + dataStart;
        // Relocation must follow the copy, since REL addends are read from the data in place. An
        // error in the first table skips the second but still reaches the unmap below.
        for (const ElfSection* table : {reader->RelData(), reader->RelaData()}) {
            if (table != nullptr && result == Success) {
                result =
                    ApplyRelocations(*table, table == reader->RelaData(), block + dataStart, dataSize, *dataGpuAddress);
            }
        }
    }
    uint64_t offset = perfStart;
    for (uint32_t t = 0; t < HwStageCount; ++t) {
        if (perfSize[t] == 0) {
            continue;
        }
        PerfDataRegion& region = perfRegions_[t];
        region.offset = offset;
        // The cast keeps the low 32 bits: an address of 0x100000600 is stored as 0x600.
        region.gpuVirtAddrLow = static_cast<uint32_t>(*codeGpuAddress + offset);
        region.size = perfSize[t];
        std::memset(block + offset, 0, perfSize[t]);
        offset += perfSize[t];
    }
    // The block is unmapped even after a failed relocation, whose error then takes precedence over
    // the unmap's result.
    const Result unmapped = memory_->Unmap();
    return result != Success ? result : unmapped;
}

void Pipeline::ExtractPipelineInfo(const CodeObjectReader& reader, uint32_t firstApiStage, uint32_t lastApiStage) {
    uint64_t hash = 0;
    if (BothPresent(reader, MetadataPipelineHashLow, MetadataPipelineHashHigh, &hash)) {
        info_.pipelineHash = hash;
        info_.codeObjectHash = hash;
    }
    // The last stage is included, and the second test keeps the index inside shaderHashes. Words 0
    // and 1 form the lower half of a hash, 2 and 3 the upper.
    for (uint32_t s = firstApiStage; s <= lastApiStage && s < ApiStageCount; ++s) {
        BothPresent(reader, MetadataApiHash(s, 0), MetadataApiHash(s, 1), &info_.shaderHashes[s].lower);
        BothPresent(reader, MetadataApiHash(s, 2), MetadataApiHash(s, 3), &info_.shaderHashes[s].upper);
    }
    uint32_t low = 0;
    uint32_t high = 0;
    // Both mapping words are stored together or not at all, so half a mapping is never combined
    // with an old half.
    if (reader.MetadataValue(MetadataApiToHwLow, &low) && reader.MetadataValue(MetadataApiToHwHigh, &high)) {
        apiToHw_[0] = low;
        apiToHw_[1] = high;
    }
}

void Pipeline::ReadShaderStageInfo(const ShaderStageInfo& stage, const uint32_t* secondHardwareStage,
                                   ShaderStats* stats) const {
    *stats = {};
    CodeObjectReader reader(&device_->GetAllocCallbacks());
    // With no result to return, a failed parse shows up only as statistics that are all zero.
    if (reader.Parse(codeObject_, codeObjectSize_) != Success) {
        return;
    }
    // Each group spans seven consecutive ids, one per hardware stage: group 2 at stage 3 reads id
    // 43.
    const auto read = [&](uint32_t group, uint32_t h, uint32_t* out) { reader.MetadataValue(26 + group * 7 + h, out); };
    // Groups by their base id: 40 (2), 33 (1), 54 (4), 47 (3), 61 (5), 68 (6).
    const uint32_t h = stage.hardwareStage;
    read(2, h, &stats->wordA);
    read(1, h, &stats->wordB);
    read(4, h, &stats->wordC);
    read(3, h, &stats->wordD);
    read(5, h, &stats->wordE);
    read(6, h, &stats->wordF);
    stats->disassemblySize = stage.disassemblySize;
    // The second stage fills only the copy words, which have no counterpart for wordC and wordD.
    if (secondHardwareStage != nullptr) {
        const uint32_t c = *secondHardwareStage;
        read(2, c, &stats->copyWordA);
        read(1, c, &stats->copyWordB);
        read(5, c, &stats->copyWordE);
        read(6, c, &stats->copyWordF);
    }
}

} // namespace Platform
