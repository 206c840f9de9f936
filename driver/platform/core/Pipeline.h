#pragma once
#include "core/CodeObjectReader.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Device;
class GpuMemory;

// API shader stages in the order pipelines report them.
enum ApiShaderStage : uint32_t {
    ApiStageCs = 0,
    ApiStageVs = 1,
    ApiStageHs = 2,
    ApiStageDs = 3,
    ApiStageGs = 4,
    ApiStagePs = 5,
    ApiStageCount = 6,
};

struct ShaderHash {
    uint64_t lower;
    uint64_t upper;
};

struct PipelineInfo {
    uint64_t pipelineHash;
    uint64_t codeObjectHash;
    ShaderHash shaderHashes[ApiStageCount];
};

// A stage's performance-data buffer inside the pipeline's block; the
// hardware layer sets the register it loads with the buffer's address.
struct PerfDataRegion {
    uint32_t registerNumber;
    uint64_t offset;
    uint32_t gpuVirtAddrLow;
    uint64_t size;
};

struct ShaderStageInfo {
    uint32_t hardwareStage;
    uint64_t codeSize;
    uint64_t disassemblySize;
};

// The hardware-independent part of a shader's statistics.
struct ShaderStats {
    uint32_t wordA, wordB, wordC, wordD, wordE, wordF;
    uint64_t disassemblySize;
    uint32_t copyWordA, copyWordB, copyWordE, copyWordF;
};

struct GpuMemSubAllocInfo {
    GpuMemory* memory;
    uint64_t offset;
    uint64_t size;
};

// The base of every pipeline: a private copy of its code object, the
// internal GPU memory holding its code, data and performance buffers, and
// the hashes and stage mapping read from the code object. Constructed in
// memory its creator provides; Destroy never frees that memory.
class Pipeline {
public:
    explicit Pipeline(Device* device);
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void Destroy() { this->~Pipeline(); }
    virtual ~Pipeline();
    virtual const PipelineInfo& GetInfo() const { return info_; }
    virtual Result QueryAllocationInfo(uint32_t* count, GpuMemSubAllocInfo* info) const;
    virtual Result GetShaderStats(uint32_t apiStage, ShaderStats* stats) = 0;
    virtual Result GetShaderCode(uint32_t apiStage, uint64_t* size, void* buffer) const;
    virtual Result GetPerformanceData(uint32_t hardwareStage, uint64_t* size, void* buffer) const;
    virtual uint64_t GetApiHwShaderMapping() const { return uint64_t{apiToHw_[1]} << 32 | apiToHw_[0]; }
    virtual const ShaderStageInfo* GetShaderStageInfo(uint32_t apiStage) const = 0;

    const PerfDataRegion& PerfRegion(uint32_t hardwareStage) const { return perfRegions_[hardwareStage]; }
    const void* CodeObject() const { return codeObject_; }
    uint64_t CodeObjectSize() const { return codeObjectSize_; }

protected:
    // Keeps a private copy of the caller's code object.
    Result StoreCodeObject(const void* code, uint64_t size);
    // Uploads code, data (relocated) and zeroed performance buffers into one
    // block of internal GPU memory.
    Result UploadCode(CodeObjectReader* reader, uint64_t* codeGpuAddress, uint64_t* dataGpuAddress);
    void ExtractPipelineInfo(const CodeObjectReader& reader, uint32_t firstApiStage, uint32_t lastApiStage);
    void ReadShaderStageInfo(const ShaderStageInfo& stage, const uint32_t* secondHardwareStage,
                             ShaderStats* stats) const;
    // Keeps a copy of the code object and parses it into the reader.
    Result LoadCodeObject(const void* code, uint64_t size, CodeObjectReader* reader);
    // The statistics of a stage the pipeline has: -2 for one it lacks.
    Result StageStats(uint32_t apiStage, ShaderStats* stats) const;
    PerfDataRegion* MutablePerfRegion(uint32_t hardwareStage) { return &perfRegions_[hardwareStage]; }
    Device* GetDevice() const { return device_; }
    PipelineInfo& Info() { return info_; }

private:
    Device* device_;
    PipelineInfo info_ = {};
    GpuMemory* memory_ = nullptr;
    uint64_t memoryOffset_ = 0;
    uint64_t memorySize_ = 0;
    void* codeObject_ = nullptr;
    uint64_t codeObjectSize_ = 0;
    PerfDataRegion perfRegions_[HwStageCount] = {};
    uint32_t apiToHw_[2] = {};
};

// Applies the type-12 relocations of a REL (entry 16 bytes) or RELA (24
// bytes) table to data placed at dataGpuAddress; other types are skipped.
// -89 when an entry points outside the data.
Result ApplyRelocations(const ElfSection& table, bool withAddend, uint8_t* data, uint64_t dataSize,
                        uint64_t dataGpuAddress);

} // namespace Platform
