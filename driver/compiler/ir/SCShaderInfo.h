#pragma once
#include "core/ArenaVector.h"

#include <cstdint>

class Compiler;

// One input (pixel stage) or output (vertex-pipeline stages) of a shader.
struct SCShaderIoRecord {
    uint32_t usage;
    uint32_t usageIndex;
    uint32_t inputSlot;      // input records: export slot
    uint32_t componentCount; // number of channels minus 1
    uint32_t exportSlot;     // output records
    uint32_t defaultValue;   // input records: 0 (0,0,0,0), 1 (0,0,0,1), 2 (1,1,1,0), 3 (1,1,1,1)
    uint32_t channelFlags;
    uint8_t valid;
    uint8_t flat;
    uint8_t custom;
    uint8_t half16;
    uint8_t halfPair;
    uint32_t paramSlot;
};

// One user-data element of the result: driver kind, data, start register
// (or dword offset in an extended table), count in bits 0-23 with the table
// number in the top byte, range id; `reported` elements reach the result.
struct SCUserElementRecord {
    uint32_t kind;
    uint32_t data;
    uint32_t start;
    uint32_t countAndTable;
    uint32_t rangeId;
    uint8_t reported;
};

// What the back end learns about the shader of one stage compile.
class SCShaderInfo {
public:
    static constexpr uint32_t kMaxInputs = 32;
    static constexpr uint32_t kMaxOutputs = 33;
    static constexpr uint32_t kDriverKindGenericUserData = 32;

    SCShaderInfo(Compiler& compiler, uint32_t stage, uint32_t hwStageWord);
    virtual ~SCShaderInfo() = default;

    void RecordShaderIo(uint32_t slot, uint32_t usage, uint32_t usageIndex, bool flat, bool custom,
                        uint32_t channelFlags, uint32_t defaultValue, bool half16, bool halfPair, uint32_t paramSlot);

    bool IsVertexStageOfType2Or7() const { return stage_ == 0 && (hwStageWord_ == 2 || hwStageWord_ == 7); }
    bool IsVertexStageOfType0() const { return stage_ == 0 && hwStageWord_ == 0; }
    bool IsDomainStageOfType2Or7() const { return stage_ == 5 && (hwStageWord_ == 2 || hwStageWord_ == 7); }
    bool IsVertexOrDomainStage() const { return stage_ == 0 || stage_ == 5; }
    bool VertexInputNeedsOption60() const;
    bool MinVgprStrategyBit3() const { return (minVgprStrategy & 8u) != 0; }

    // Stage table entry of the hardware record that hosts the stage; -1 for none.
    int HardwareStageRecord(bool mergedStages) const;

    void SortUserElements();

    Compiler* owner;
    uint32_t ldsBytes = 0;
    uint32_t gdsBytes = 0;
    uint32_t inputCount = 0;
    SCShaderIoRecord inputs[kMaxInputs] = {};
    uint32_t outputCount = 0;
    SCShaderIoRecord outputs[kMaxOutputs] = {};
    int32_t maxOutputSlot = 0;
    int32_t rasterStream = -1;
    uint32_t intent = 0;
    uint32_t minVgprStrategy = 0;
    uint32_t numVgprs = 0;
    uint32_t numSgprs = 0;
    uint32_t userSgprCount = 0;
    uint32_t floatModeWord = 0;
    uint32_t flagsWord = 0;
    int16_t scratchWaveOffsetReg = -1;
    int16_t secondReg = -1;
    ArenaVector<SCUserElementRecord*> userElements;
    uint8_t merging = 0;
    uint32_t uavUsed[32] = {};
    uint32_t uavWritten[32] = {};
    uint32_t embeddedConstCount = 0;
    void* embeddedConstBlock = nullptr;
    int16_t lateLimit = 256;

private:
    uint32_t stage_;
    uint32_t hwStageWord_;
};

// Joins list B into list A (five-word elements); answers A's new count.
uint32_t MergeUserElementLists(SCUserElementRecord* a, uint32_t countA, const SCUserElementRecord* b,
                               uint32_t countB);

// CRC-64/XZ (the reflected ECMA-182 polynomial, initial and final all ones).
uint64_t ComputeCrc64(const void* bytes, uint64_t length);

// Code checksum of a program: over the words up to and including the first
// end-of-program word, at most 16,384 bytes. Answers the hashed length.
uint32_t ComputeCodeHash(const uint32_t* code, uint32_t codeBytes, uint32_t endProgramWord, uint64_t& crc);
