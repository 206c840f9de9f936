#pragma once
#include "SCStageDescriptor.h"
#include "support/ArenaVector.h"
#include "session/ShaderOutput.h"

#include <cstdint>

namespace sc {

class MachineSession;
class DbgMap;
class SCDebugMap;
class SCInst;

// One input (pixel stage) or output (vertex-pipeline stages) of a shader.
struct SCShaderIoRecord {
    uint32_t usage;
    uint32_t usageIndex;
    uint32_t inputSlot; // input records: export slot
    uint32_t componentCount; // number of channels minus 1
    uint32_t exportSlot; // output records
    uint32_t defaultValue; // input records: 0 (0,0,0,0), 1 (0,0,0,1), 2 (1,1,1,0), 3 (1,1,1,1)
    uint32_t channelFlags;
    uint8_t valid;
    uint8_t flat;
    uint8_t custom;
    uint8_t half16;
    uint8_t halfPair;
    uint32_t paramSlot;
};

// One user-data element the compiler laid out; `reported` elements reach the
// result record.
struct SCUserElementRecord {
    SCUserDataElement element;
    uint8_t reported;
};

// What the back end learns about the shader of one stage compile, and what
// writes it into the hardware stage's result record at the end. One subclass
// per API stage adds the stage's own words.
// ALU and memory instruction counts along the longest and the shortest
// path from the entry to the exit of the stage; a loop on the path, or a
// walk that gives up, saturates its counts at kUnbounded.
struct SCPathStatistics {
    static constexpr uint32_t kUnbounded = 0x3fffffff;
    uint32_t longestTotal = 0;
    uint32_t longestAlu = 0;
    uint32_t longestMemory = 0;
    uint32_t shortestTotal = 0;
    uint32_t shortestAlu = 0;
    uint32_t shortestMemory = 0;
};

class SCShaderInfo {
public:
    static constexpr uint32_t kMaxInputs = 32;
    static constexpr uint32_t kMaxOutputs = 33;
    static constexpr uint32_t kDriverKindGenericUserData = 32;

    // `descriptor` is the current stage's; the descriptors of the other API
    // stages of a pipeline go into `stageDescriptors` (a merged pair reaches
    // its partner's through them).
    SCShaderInfo(MachineSession& compiler, uint32_t stage, SCStageDescriptor& descriptor);
    virtual ~SCShaderInfo() = default;

    // Writes the common part of the hosting record; 0 when done, 1 without a record.
    virtual int FillStageOutput(ShaderOutput* record);
    virtual uint32_t GroupThreadCount() const { return descriptor->stageKind; }
    virtual bool CheckTargetQuery(uint32_t, uint32_t, uint32_t) const { return false; }
    // The descriptor of the other API stage that shares the hardware stage on
    // the newest generation; null when none.
    virtual SCStageDescriptor* GetMergedPartnerInput() const { return nullptr; }
    virtual uint32_t GetObjectHeaderSize() const { return 0; }
    uint32_t ObjectHeaderSize() const { return GetObjectHeaderSize(); }

    void RecordShaderIo(uint32_t slot, uint32_t usage, uint32_t usageIndex, bool flat, bool custom,
                        uint32_t channelFlags, uint32_t defaultValue, bool half16, bool halfPair, uint32_t paramSlot);

    uint32_t Stage() const { return stage_; }
    uint32_t HwStageWord() const { return descriptor->hwStageWord; }
    bool IsVertexStageOfType2Or7() const { return stage_ == 0 && EsWord(); }
    bool IsVertexStageOfType0() const { return stage_ == 0 && HwStageWord() == 0; }
    bool IsDomainStageOfType2Or7() const { return stage_ == 5 && EsWord(); }
    bool IsVertexOrDomainStage() const { return stage_ == 0 || stage_ == 5; }
    bool UsesNewestTargetStagePathWithFlag() const;
    bool NeedsNewestTargetStagePath() const;
    uint32_t NewestTargetStageParamA() const;
    uint32_t NewestTargetStageParamB() const;
    bool VertexInputNeedsOption60() const;
    bool CheckInstOption23(const SCInst& inst) const;
    bool MinVgprStrategyBit3() const { return (minVgprStrategy & 8u) != 0; }

    // Whether the target runs merged stage pairs and this compile is one.
    bool MergedStages() const;
    // Stage table entry of the hardware record that hosts the stage; -1 for none.
    int HardwareStageRecord(bool mergedStages) const;
    // The hosting record itself, and the client handle it carries for
    // allocations through the code-memory callback; null for none.
    ShaderOutput* HostingRecord() const;
    void* GetHardwareStageRecord() const;

    void SortUserElements();
    // The code checksum of the record's program.
    void ComputeCodeHash(ShaderOutput* record) const;
    // The output semantic mappings, sorted by usage and usage index.
    void WriteOutputMappings(ShaderOutput* record) const;

    MachineSession* owner;
    SCStageDescriptor* descriptor;
    SCStageDescriptor* stageDescriptors[6] = {};
    uint32_t reserved0 = 0;
    uint32_t ldsBytes = 0;
    uint32_t gdsBytes = 0;
    const void* debugStart = nullptr;
    const void* debugEnd = nullptr;
    uint32_t debugSize = 0;
    uint8_t inputsUsed = 0;
    // A buffer load writes into the local data share: a fence on the data
    // share waits for vector memory too.
    bool usesBufferLoadToLds = false;
    // The vertex stage reads the vertex id, the instance id.
    bool usesVertexId = false;
    bool usesInstanceId = false;
    // The highest vector register a system value the program reads arrives
    // in, -1 for none: the hardware loads the wave's registers only up to
    // the count its record names.
    int32_t highestSystemVectorInput = -1;
    // The program lets 16-bit memory data take the 32-bit form where the
    // target has no 16-bit one; a compile without it fails there.
    bool halfDataFallback = false;
    uint32_t inputCount = 0;
    SCShaderIoRecord inputs[kMaxInputs] = {};
    uint32_t outputCount = 0;
    SCShaderIoRecord outputs[kMaxOutputs] = {};
    uint8_t outputFlag = 0;
    int32_t maxOutputSlot = 0;
    int32_t rasterStream = -1;
    // The immediate constant buffer: its values and their length in bytes.
    const void* embeddedData = nullptr;
    uint32_t embeddedDataBytes = 0;
    uint32_t intent = 0;
    uint32_t minVgprStrategy = 0;
    uint32_t numVgprs = 0;
    uint32_t numSgprs = 0;
    // The registers the scheduler's occupancy search leaves a wave (0: no
    // search ran); the counts above stay the registers the code uses.
    uint32_t scheduleVectorBudget = 0;
    uint32_t scheduleScalarBudget = 0;
    uint32_t userSgprCount = 0;
    // Dwords of user data the driver passes in memory (a merged second half
    // loads them into its user-data registers).
    uint32_t userDataDwordsInMemory = 0;
    uint32_t firstReservedVgpr = 0;
    uint32_t firstReservedSgpr = 0;
    uint8_t flatPtr32 = 0;
    uint8_t flagB = 0;
    // Colour-export sequences get the longer patch of their generation.
    bool wideExportPatch = false;
    uint32_t codeBytes = 0;
    const void* code = nullptr;
    int16_t perShaderFlag = 0;
    uint8_t flagC = 0;
    uint32_t floatModeWord = 0;
    uint32_t flagsWord = 0;
    int16_t scratchWaveOffsetReg = -1;
    int16_t secondReg = -1;
    // Set when the call stack's size is not known (recursion or a call
    // through a register): the stack then takes a fixed size.
    uint8_t unboundedStack = 0;
    DbgMap* debugMap = nullptr;
    // Which outputs each machine instruction writes; the assembler marks
    // the records of what it encodes.
    SCDebugMap* outputMap = nullptr;
    uint64_t reserved1 = 0;
    uint32_t minNonZero = 0;
    ShaderStats* hwTable = nullptr;
    SCPathStatistics pathStats;
    uint8_t flagD = 0;
    ArenaVector<SCUserElementRecord*> userElements;
    uint8_t merging = 0;
    uint32_t uavUsed[32] = {};
    uint32_t uavWritten[32] = {};
    int16_t returnAddrReg = 0;
    int16_t dataInStart = 0;
    int16_t dataInCount = 0;
    int16_t dataOutStart = 0;
    int16_t dataOutCount = 0;
    uint32_t sgprMod[4] = {};
    uint32_t vgprMod[8] = {};
    uint32_t embeddedConstCount = 0;
    void* embeddedConstBlock = nullptr;
    int16_t lateLimit = 256;
    uint8_t lateFlag = 0;

protected:
    bool EsWord() const { return HwStageWord() == 2 || HwStageWord() == 7; }
    // Points hwTable at the statistics block of a record (when there is one) and clears it.
    void AttachStatistics(int recordEntry);

private:
    void FillUserElements(ShaderOutput* record, bool mergingNow);

    uint32_t stage_;
};

// Creates the stage information of the compiler's current stage (stages
// other than 0-5 compile as compute) in the instruction arena and makes it
// the compiler's.
SCShaderInfo* CreateShaderInfo(MachineSession& compiler, SCStageDescriptor& descriptor);

// Joins list B into list A (five-word elements); answers A's new count.
uint32_t MergeUserElementLists(SCUserDataElement* a, uint32_t countA, const SCUserDataElement* b, uint32_t countB);

// CRC-64/XZ (the reflected ECMA-182 polynomial, initial and final all ones).
uint64_t ComputeCrc64(const void* bytes, uint64_t length);

// Code checksum of a program: over the words up to and including the first
// end-of-program word, at most 16,384 bytes. Answers the hashed length.
uint32_t ComputeCodeHash(const uint32_t* code, uint32_t codeBytes, uint32_t endProgramWord, uint64_t& crc);

} // namespace sc
