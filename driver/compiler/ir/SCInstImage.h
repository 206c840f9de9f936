#pragma once
#include "SCInst.h"

namespace sc {

// Image sampling, gathers and image memory instructions.
class SCInstImage : public SCInst {
public:
    using SCInst::SCInst;
    bool IsVectorInst() const override { return true; }
    bool IsMemory() const override { return true; }
    bool IsImage() const override { return true; }
    bool IsVectorMemory() const override { return true; }
    int GetCost(MachineSession&) const override { return 400; }

    uint8_t channelEnable[4] = {};
    uint32_t samplerOffset = 0;
    uint32_t resourceOffset = 0;
    uint32_t dimension = 0;
    uint32_t imageArgB = 0;
    uint32_t atomicOp = 0;
    uint8_t imageControl = 0;
    uint8_t unorm = 0;
    uint8_t imageFlagB = 0;
    uint8_t imageFlagC = 0;
    uint8_t clampLodForm = 0;
    uint8_t biasForm = 0;
    uint8_t offsetForm = 0;
    uint8_t compareForm = 0;
    uint8_t imageFlagD = 0;
    uint8_t variantE = 0;
    uint8_t imageFlagE = 0;
    // Set where the instruction must run on the lowest active lane alone.
    uint8_t firstLaneOnly = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Sample and gather instructions: two sources, extraAddressCount address
// operands, then resource, sampler and their two index sources.
class SCInstImageSampleBase : public SCInstImage {
public:
    using SCInstImage::SCInstImage;
    int GetResourceSrcIndex() const override { return extraAddressCount + 2; }
    int GetSamplerSrcIndex() const override { return extraAddressCount + 3; }
    int GetResourceIndexSrcIndex() const override { return extraAddressCount + 4; }
    int GetSamplerIndexSrcIndex() const override { return extraAddressCount + 5; }
    bool IsLoad() const override { return true; }

    int32_t extraAddressCount = 0;
};

class SCInstImageSample : public SCInstImageSampleBase {
public:
    using SCInstImageSampleBase::SCInstImageSampleBase;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsImageSample() const override { return true; }
    bool NeedsWholeQuadMode() const override { return opcode == 224 || opcode == 228; }
};

class SCInstImageGather4 : public SCInstImageSampleBase {
public:
    using SCInstImageSampleBase::SCInstImageSampleBase;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsGather4() const override { return true; }
    bool NeedsWholeQuadMode() const override { return opcode == 218; }
};

class SCInstImageGather8 : public SCInstImageSampleBase {
public:
    using SCInstImageSampleBase::SCInstImageSampleBase;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsGather8() const override { return true; }
};

class SCInstImageLoad : public SCInstImage {
public:
    using SCInstImage::SCInstImage;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsLoad() const override { return true; }
    int GetResourceSrcIndex() const override { return 2; }
    int GetResourceIndexSrcIndex() const override { return 3; }
};

class SCInstImageStore : public SCInstImage {
public:
    using SCInstImage::SCInstImage;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsStore() const override { return true; }
    int GetResourceSrcIndex() const override { return 3; }
    int GetResourceIndexSrcIndex() const override { return 4; }
};

class SCInstImageAtomic : public SCInstImage {
public:
    using SCInstImage::SCInstImage;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsAtomic() const override { return true; }
    int GetResourceSrcIndex() const override { return 3; }
    int GetResourceIndexSrcIndex() const override { return 4; }
};

class SCInstImageMisc : public SCInstImage {
public:
    using SCInstImage::SCInstImage;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetResourceSrcIndex() const override { return 2; }
    int GetResourceIndexSrcIndex() const override { return 3; }
};

} // namespace sc
