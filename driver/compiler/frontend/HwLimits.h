#pragma once

#include <cstdint>

class Compiler;

// Front-end hardware object: everything the front end asks that differs
// between GPU generations and shader stages. Each generation derives from
// the one before it.
class HwLimits {
public:
    static constexpr int kILRegisterTypeCount = 69;
    static constexpr int kLimitWordCount = 13;

    enum StageMap { kVertexMap, kPixelMap, kGeometryMap, kHullMap };

    explicit HwLimits(Compiler* compiler);
    virtual ~HwLimits() = default;

    // Front-end register class of IL register type `ilType` in the current
    // stage, or -1 when the stage has no such register (also for types
    // outside 0-68).
    int32_t RegisterClass(uint32_t ilType) const;
    void SelectStageMap(StageMap map);
    const int16_t* CurrentStageMap() const { return stageMap_; }

    int32_t LimitWord(int index) const { return limitWords_[index]; }
    // Size of the graph's literal table (the ninth limit word).
    int32_t LiteralTableSize() const { return limitWords_[8]; }
    virtual bool InRange(int32_t value) const;

    // How many front-end opcodes exist.
    virtual int32_t FrontEndOpcodeCount() const { return 986; }
    virtual bool SupportsHalfPacking() const { return false; }

    Compiler* GetCompiler() const { return compiler_; }

protected:
    const int16_t* stageMap_ = nullptr;
    uint8_t stageByte_ = 0;
    Compiler* compiler_;
    int32_t limitWords_[kLimitWordCount] = {32, 32, 256, 999999, 16, 32, 1023, 256, 256, 2147483647, -1, 2, 1024};
};
