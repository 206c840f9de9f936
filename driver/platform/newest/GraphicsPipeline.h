#pragma once
// The newest generation's graphics pipeline: the code object's registers as
// ready images (per hardware stage, the pipeline's context registers and
// stream output), the values finished at bind or draw time and the user-data
// layout. Vertex work runs on the VS stage or the GS stage, with or without
// geometry and tessellation stages.
#include "core/GraphicsPipeline.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/GfxIpDevice.h"
#include "newest/GraphicsPipelineRegs.h"
#include "newest/PreparedImage.h"
#include "newest/ShaderPrefetcher.h"
#include "newest/StageImageGs.h"
#include "newest/StageImageHs.h"
#include "newest/StageImagePs.h"
#include "newest/StageImageVs.h"

#include <cstdint>

namespace GfxIp {
class RingSizeRecord;
}

namespace Ardo4 {

class CmdStream;
struct Settings;

// The device facts and settings a graphics pipeline is built with.
struct GraphicsPipelineSetup {
    uint32_t hwLevel;
    uint32_t cuPerShaderArray;
    uint32_t shaderEngines;
    uint32_t addrConfig;
    uint32_t defaultLimit; // the device's default 0x2C47 limit
    bool forceDefaultLimit;
    uint32_t clientWaves;
    bool exportFormatRegisters; // the chip has 0xA1D5-0xA1D7
    bool exportOverride;
    bool extraShaderRegisters; // each stage writes one more register
    uint32_t coreStateBits; // "#440136999"
    GfxIp::RingSizeRecord* ringSizes;

    static GraphicsPipelineSetup Of(GfxIp::Device* device);
};

// Wave limit and compute-unit mask of one API stage, as the command buffer
// gives them at bind.
struct StageLimits {
    uint32_t waves;
    uint32_t cuMask;
};

class GraphicsPipeline final : public ::Platform::GraphicsPipeline, public GfxIp::InternalPipeline {
public:
    static constexpr uint32_t ContextImageCapacity = 57;
    static constexpr uint32_t StreamoutImageCapacity = 16;
    // Flag bits the code object's metadata sets: stream output (entry 75)
    // and a viewport picked per primitive (entry 80).
    static constexpr uint32_t StreamOut = 1u << 2;
    static constexpr uint32_t ViewportIndex = 1u << 4;

    GraphicsPipeline(::Platform::Device* device, const Settings& settings, const GraphicsPipelineSetup& setup);

    // A draw has no thread group: the blit manager's internal draws read
    // one thread.
    void ThreadsPerGroup(uint32_t* x, uint32_t* y, uint32_t* z) const override { *x = *y = *z = 1; }

    ::Platform::Result GetShaderStats(uint32_t apiStage, ::Platform::ShaderStats* stats) override;
    const ::Platform::ShaderStageInfo* GetShaderStageInfo(uint32_t apiStage) const override;

    // Limits of the API stages VS, HS, DS, GS, PS in that order.
    uint32_t* WriteShCommands(CmdStream& stream, const StageLimits (&limits)[5], uint32_t* space) const;
    uint32_t* WriteContextCommands(CmdStream& stream, uint32_t* space) const;
    // Asks the prefetcher for each used stage's code: HS (kind 2), GS (4),
    // the copy shader (6), the VS stage (1, or 3 with tessellation), PS (5).
    uint32_t* RequestCodePrefetch(const ShaderPrefetcher& prefetcher, uint32_t* space) const;

    uint64_t ContextHash() const { return contextHash_; }
    const uint32_t* ContextImage() const { return contextImage_; }
    uint32_t ContextImageDwords() const { return contextDwords_; }
    const uint32_t* StreamoutImage() const { return streamoutImage_; }
    uint32_t StreamoutImageDwords() const { return streamoutDwords_; }
    uint32_t Sh47Value() const { return sh47_[2]; }
    const uint32_t* ValueC258() const { return valueC258_; }
    uint32_t ValueA2D6() const { return valueA2D6_; }
    uint32_t ValueA1B1() const { return valueA1B1_; }
    uint32_t ValueA1B6() const { return valueA1B6_; }
    uint32_t ValueA293() const { return valueA293_; }
    uint32_t ValueA2D5() const { return valueA2D5_; }
    // Per colour target: two words whose first is non-zero when the pixel
    // shader exports to it, and the target's write mask.
    const uint32_t* TargetExports() const { return targetExports_; }
    const uint8_t* TargetWriteMasks() const { return targetWriteMasks_; }
    // The pixel stage's 0xA2F8 as its code object gives it.
    uint32_t PsA2F8() const { return psA2F8_; }
    // What the binning decision reads: the create info's binning mode (0
    // decide, 2 always, others never), the pixel stage's 0xA203 and the
    // target mask 0xA08F as the pipeline writes it.
    uint32_t BinningMode() const { return binningMode_; }
    uint32_t PsA203() const { return psA203_; }
    uint32_t ValueA08F() const { return valueA08F_; }
    const GraphicsUserDataLayout& UserData() const { return userData_; }
    // 0xA202 and the export formats the pipeline computed.
    const ColorOutput& GetColorOutput() const { return colorOutput_; }
    bool ExportFormatRegisters() const { return setup_.exportFormatRegisters; }
    // Vertex work runs on the GS stage (0xA2D5 bit 13).
    bool VertexOnGs() const { return vertexOnGs_; }
    // Viewports and scissors are picked per primitive: the shader exports
    // a viewport index, or (level 5) the views of view instancing.
    bool ViewportIndexMode() const { return viewportIndexMode_; }
    // Stride of stream-output buffer i in dwords (0 without stream output).
    uint32_t StreamOutStride(uint32_t i) const { return streamOutStrides_[i & 3]; }

protected:
    // -89 for a code object without a register the images need.
    ::Platform::Result InitHardwareState(const ::Platform::GraphicsPipelineCreateInfo& createInfo,
                                         ::Platform::CodeObjectReader* reader) override;

private:
    bool GsStageUsed() const { return (Flags() & HasGs) != 0 || vertexOnGs_; }
    struct CodeValues;
    // Reads the context parts into contextCommands_ once they are built.
    void PrepareContextCommands();
    void BuildContextImage(const ::Platform::GraphicsPipelineCreateInfo& c, const CodeValues& code,
                           const ColorOutput& color, bool exportPacket);

    const Settings& settings_;
    GraphicsPipelineSetup setup_;
    uint32_t sh47_[3] = {};
    uint32_t sh47Dwords_ = 0;
    uint32_t contextImage_[ContextImageCapacity] = {};
    uint32_t contextDwords_ = 0;
    uint32_t streamoutImage_[StreamoutImageCapacity] = {};
    uint32_t streamoutDwords_ = 0;
    // What WriteContextCommands writes: the stage images' context parts, the
    // context image and the stream-output image, read once.
    PreparedImage contextCommands_;
    uint64_t contextHash_ = 0;
    uint32_t valueC258_[2] = {};
    uint32_t valueA2D6_ = 0;
    uint32_t valueA1B1_ = 0;
    uint32_t valueA1B6_ = 0;
    uint32_t valueA293_ = 0;
    uint32_t valueA2D5_ = 0;
    uint32_t psA2F8_ = 0;
    uint32_t binningMode_ = 0;
    uint32_t psA203_ = 0;
    uint32_t valueA08F_ = 0;
    uint32_t targetExports_[16] = {};
    ColorOutput colorOutput_ = {};
    uint8_t targetWriteMasks_[8] = {};
    StageImageVs vs_;
    ::Platform::ShaderStageInfo vsStage_ = {::Platform::HwStageVs, 0, 0};
    StageImageGs gs_;
    ::Platform::ShaderStageInfo gsStage_ = {::Platform::HwStageGs, 0, 0};
    StageImageHs hs_;
    ::Platform::ShaderStageInfo hsStage_ = {::Platform::HwStageHs, 0, 0};
    bool vertexOnGs_ = false; // 0xA2D5 bit 13
    bool viewportIndexMode_ = false;
    uint32_t streamOutStrides_[4] = {};
    StageImagePs ps_;
    ::Platform::ShaderStageInfo psStage_ = {::Platform::HwStagePs, 0, 0};
    GraphicsUserDataLayout userData_ = {};
};

} // namespace Ardo4
