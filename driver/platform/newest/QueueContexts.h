#pragma once
// The streams a universal or compute queue of the newest generation runs
// around every submission: preambles that set up the shader rings, fixed
// registers, caches and (universal) the context control, persistent
// constant-engine RAM and register-state shadowing; postambles that save
// the constant-engine RAM. They are built once and rebuilt only when what
// they depend on changes.
#include "core/Queue.h"
#include "newest/CmdStream.h"
#include "newest/PacketBuilder.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace Ardo4 {

class EngineBase;

// A small array of prebuilt packets.
template <uint32_t N> struct RegisterImage {
    uint32_t dwords[N] = {};
    uint32_t count = 0;
};

// What the images read of the device.
struct QueueImageFacts {
    uint32_t hwLevel;
    uint32_t microcodeVersion;
    uint32_t familyId;
    uint32_t revisionId;
    uint32_t rbCount;
    uint32_t rbDisableMask;
    uint32_t partitionValue; // V, the queue's entry of the per-engine partitions
    uint32_t a20cSource; // the 4-bit value behind 0xA20C
    bool engineShadowing; // engine type 0 supports register-state shadowing
};

QueueImageFacts QueueImageFactsOf(::Platform::Device* device, uint32_t engineType);

// The register writes every queue of an engine type starts with.
uint32_t BuildQueueInitImage(const QueueImageFacts& facts, uint32_t engineType, uint32_t* out);
// SH register 0x2E4F (compute shader type) = the partition value.
uint32_t BuildEngineValueImage(uint32_t value, uint32_t* out);
// The acquire of every cache on level 5; nothing on other levels.
uint32_t BuildCacheImage(const QueueImageFacts& facts, uint32_t engineType, uint32_t* out);
struct Settings;
uint32_t BuildStateImage(const QueueImageFacts& facts, const Settings& settings, uint32_t* out);
// Context control, then with shadowing the four register loads from the
// shadow memory.
uint32_t BuildRestoreImage(const QueueImageFacts& facts, bool shadowing, uint64_t shadowAddress, uint32_t* out);
// The loads of one register space from the shadow memory: 0 configuration,
// 1 context, 2 graphics SH, 3 compute SH.
uint32_t BuildShadowLoad(const QueueImageFacts& facts, uint32_t space, uint64_t address, uint32_t* out);
// The value the context-register defaults give a register.
uint32_t ContextRegisterDefault(uint32_t reg);
// The context-register defaults as set-register packets; answers dwords.
uint32_t BuildContextDefaults(uint32_t* out);

class ComputeQueueContext final : public ::Platform::QueueContext {
public:
    ComputeQueueContext(::Platform::Device* device, ::Platform::Queue* queue, EngineBase* engine);
    ~ComputeQueueContext() override = default;

    ::Platform::Result Init();
    ::Platform::Result PreProcessSubmit(::Platform::InternalSubmitInfo* record,
                                        const ::Platform::SubmitInfo& submitInfo) override;
    void PostProcessSubmit() override;

    CmdStream& StatePreamble() { return statePreamble_; }
    CmdStream& CachePreamble() { return cachePreamble_; }

private:
    void RebuildStreams();

    ::Platform::Device* device_;
    ::Platform::Queue* queue_;
    EngineBase* engine_;
    uint32_t ringSetStamp_ = 0;
    CmdStream statePreamble_;
    CmdStream cachePreamble_;
    RegisterImage<12> deviceImage_;
    RegisterImage<3> engineValueImage_;
    RegisterImage<PacketBuilder::CacheActionDwords> cacheImage_;
};

class UniversalQueueContext final : public ::Platform::QueueContext {
public:
    static constexpr uint32_t RegShadowDwords = 0x6400;
    static constexpr uint64_t ContextShadowOffset = 0x10000;
    static constexpr uint64_t ShShadowOffset = 0x18000;
    static constexpr uint32_t CeSaveExtraBytes = 0x440;

    UniversalQueueContext(::Platform::Device* device, ::Platform::Queue* queue, EngineBase* engine);
    ~UniversalQueueContext() override;

    ::Platform::Result Init();
    ::Platform::Result PreProcessSubmit(::Platform::InternalSubmitInfo* record,
                                        const ::Platform::SubmitInfo& submitInfo) override;
    void PostProcessSubmit() override;

    bool StateShadowing() const { return stateShadowing_; }
    uint64_t ShadowSize() const { return shadowSize_; }
    uint64_t ShadowAddress() const;
    uint32_t SubmissionCount() const { return submissionCount_; }
    CmdStream& StatePreamble() { return statePreamble_; }
    CmdStream& RestorePreamble() { return restorePreamble_; }
    CmdStream& CePreamble() { return cePreamble_; }
    CmdStream& CePostamble() { return cePostamble_; }
    CmdStream& DePostamble() { return dePostamble_; }

private:
    ::Platform::Result AllocateShadowMemory();
    void RebuildStreams();
    void WriteRunOnceBlock();
    // The constant-engine RAM the client asked the GPU to keep, in bytes
    // declared at finalisation; this platform declares none yet.
    uint32_t DeclaredCeRamBytes() const { return 0; }

    ::Platform::Device* device_;
    ::Platform::Queue* queue_;
    EngineBase* engine_;
    uint32_t ringSetStamp_ = 0;
    bool stateShadowing_;
    ::Platform::GpuMemory* shadowMemory_ = nullptr;
    uint64_t shadowOffset_ = 0;
    uint64_t shadowSize_ = 0;
    uint32_t regShadowDwords_ = 0;
    uint32_t submissionCount_ = 0;
    CmdStream statePreamble_;
    CmdStream restorePreamble_;
    CmdStream cePreamble_;
    CmdStream cePostamble_;
    CmdStream dePostamble_;
    QueueImageFacts facts_;
    RegisterImage<12> deviceImage_;
    RegisterImage<24> stateImage_;
    RegisterImage<PacketBuilder::CacheActionDwords> cacheImage_;
    RegisterImage<115> restoreImage_;
};

} // namespace Ardo4
