#pragma once
// The newest generation's builders of packets that need more than a register
// write. Each writes one packet (or a short fixed sequence) into command
// space the caller reserved and answers the dwords it wrote; none reserves,
// commits or allocates.
#include <cstdint>

namespace Platform {
class Device;
}

namespace Ardo4 {

struct MemoryTransferInfo {
    uint32_t dstSel;
    uint64_t dstAddr;
    uint32_t dstAddrSpace;
    uint32_t srcSel;
    uint32_t srcData;
    uint64_t srcAddr;
    uint32_t srcAddrSpace;
    uint32_t numBytes;
    bool engineFlag;
    bool cpSync;
    bool rawWait;
    bool disableWc;
    uint32_t predicate;
};

struct EndOfPipeEventInfo {
    uint32_t engineType;
    uint32_t eventType;
    uint32_t cacheAction;
    uint64_t dstAddr;
    uint32_t dataSel;
    uint64_t data;
};

struct CacheActionInfo {
    uint32_t flags;
    uint32_t engineType;
    uint32_t extraCacheBits;
    uint32_t cacheSync; // 0-8
    uint64_t baseAddress;
    uint64_t size; // all ones: the whole address space
};

// What the builders read of their device.
struct PacketBuilderSetup {
    uint32_t hwLevel = 5;
    uint32_t microcodeVersion = 0;
    // Setting "#814916412": end-of-pipe events of some types are preceded by
    // an event write to the dummy-write address.
    bool eventWriteBeforeEndOfPipe = false;
    uint64_t dummyWriteAddress = 0;
    // The size field of a cache action over the whole address space.
    uint64_t wholeRangeSize = ~uint64_t{0xFF};
};

// The event index an event-write packet of an event type carries.
uint32_t EventIndex(uint32_t eventType);

class PacketBuilder {
public:
    static constexpr uint32_t DataCopyDwords = 6;
    static constexpr uint32_t MemoryTransferDwords = 7;
    static constexpr uint32_t EndOfPipeDwords = 8;
    static constexpr uint32_t EventWriteDwords = 4;
    static constexpr uint32_t CeRamLoadDwords = 17;
    static constexpr uint32_t CeRamWriteDwords = 25;
    static constexpr uint32_t CacheActionDwords = 7;
    static constexpr uint32_t PredicationDwords = 4;

    PacketBuilder() = default;
    explicit PacketBuilder(const PacketBuilderSetup& setup) : setup_(setup) {}
    // The setup a device gives: its level, microcode and settings.
    static PacketBuilderSetup SetupOf(::Platform::Device* device);

    const PacketBuilderSetup& Setup() const { return setup_; }

    // A destination select above 5 names no destination: nothing is written
    // and 0 answered (an assertion in checked builds).
    static uint32_t BuildDataCopy(uint32_t dstSel, uint64_t dstAddr, uint32_t srcSel, uint64_t srcAddr,
                                  uint32_t countSel, uint32_t wrConfirm, uint32_t* out);
    static uint32_t BuildDrawIndexIndirect(uint32_t dataOffset, uint32_t baseVertexReg, uint32_t startInstanceReg,
                                           uint32_t firstIndexReg, uint32_t predicate, uint32_t* out);
    static uint32_t BuildDrawIndexIndirectMulti(uint32_t dataOffset, uint32_t baseVertexReg, uint32_t startInstanceReg,
                                                uint32_t drawIndexReg, uint32_t firstIndexReg, uint32_t stride,
                                                uint32_t count, uint64_t countAddr, uint32_t predicate, uint32_t* out);
    static uint32_t BuildDrawIndirectMulti(uint32_t dataOffset, uint32_t baseVertexReg, uint32_t startInstanceReg,
                                           uint32_t drawIndexReg, uint32_t stride, uint32_t count, uint64_t countAddr,
                                           uint32_t predicate, uint32_t* out);
    static uint32_t BuildMemoryTransfer(const MemoryTransferInfo& info, uint32_t* out);
    static uint32_t BuildCeRamLoad(uint64_t address, const void* data, uint32_t qwords, uint32_t shaderType,
                                   uint32_t* out);
    static uint32_t BuildCeRamWrite(uint64_t address, const void* data, uint32_t qwords, uint32_t* out);
    uint32_t BuildEndOfPipeEvent(const EndOfPipeEventInfo& info, uint32_t* out, uint32_t valueA = 0,
                                 uint32_t valueB = 0) const;
    uint32_t BuildShaderRegHeader(uint32_t firstReg, uint32_t lastReg, uint32_t shaderType, uint32_t* out) const;
    static uint32_t BuildPredication(uint64_t address, bool flagA, bool flagB, uint32_t type, bool flagC,
                                     uint32_t* out);
    uint32_t BuildEndOfPipeWait(uint32_t engineType, uint32_t eventType, uint32_t cacheAction, uint64_t marker,
                                uint32_t* out) const;
    static uint32_t BuildMemoryWriteHeader(uint64_t address, uint32_t dwords, uint32_t engineSel, uint32_t dstSel,
                                           uint32_t wrConfirm, uint32_t predicate, uint32_t* out);
    static uint32_t BuildMemoryWrite(uint64_t address, uint32_t dwordsPerCopy, uint32_t copies, uint32_t engineSel,
                                     const uint32_t* data, uint32_t predicate, uint32_t* out);
    uint32_t BuildCacheAction(const CacheActionInfo& info, uint32_t* out) const;

private:
    PacketBuilderSetup setup_;
};

} // namespace Ardo4
