// The blit manager's operations on linear memory: copies, fills, typed
// buffer copies and buffer clears, all as compute dispatches.
#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/SplitRegions.h"

#include <cstring>

namespace GfxIp {

using ::Platform::GpuMemory;

namespace {

// CmdCopyMemory passes this for both of its untyped views. The typed paths choose their own
// format, since element size, stride and dispatch count have to agree there.
constexpr ::Platform::SwizzledFormat kRawFormat = {0, {2, 0, 0, 1}};

// Counts the threads of one group over the three axes, for dispatches that lay their work out
// along x alone. A group of 8 by 8 by 1 gives 64.
uint32_t GroupProduct(const InternalPipeline* pipeline) {
    uint32_t x = 1;
    uint32_t y = 1;
    uint32_t z = 1;
    pipeline->ThreadsPerGroup(&x, &y, &z);
    return x * y * z;
}

} // namespace

// On null the failure is already recorded, so a caller just returns. Callers ask for the pipeline
// before they save compute state, which leaves nothing to restore on that path.
const InternalPipeline* BlitManager::Pipeline(BlitCmdBuffer* cmdBuffer, ComputePipelineIndex index) const {
    const InternalPipeline* pipeline = computePipelines_[static_cast<uint32_t>(index)];
    if (pipeline == nullptr) {
        // The operation cannot run; End and the submission report it.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
    }
    return pipeline;
}

// Address, range and stride are in bytes, and out needs room for one descriptor. It may point into
// embedded data or at a local array, as the fill and the clear do.
void BlitManager::WriteBufferView(uint32_t* out, uint64_t address, uint64_t range, uint64_t stride,
                                  const ::Platform::SwizzledFormat& format, bool typed) const {
    BufferViewInfo view = {address, range, stride, format.format, {}};
    std::memcpy(view.swizzle, format.swizzle, sizeof view.swizzle);
    const ::Platform::Device* device = device_->GetPlatformDevice();
    (typed ? device->createTypedBufferViewSrds : device->createUntypedBufferViewSrds)(device, 1, &view, out);
}

void BlitManager::CmdCopyMemory(BlitCmdBuffer* cmdBuffer, const GpuMemory& src, const GpuMemory& dst,
                                uint32_t regionCount, const MemoryCopyRegion* regions) const {
    // The choice between the two pipelines falls per region, so both must exist before anything is
    // recorded. Checking here means a failed copy leaves the compute state untouched.
    const InternalPipeline* bytePipeline = computePipelines_[uint32_t(ComputePipelineIndex::CopyBufferByte)];
    const InternalPipeline* dwordPipeline = computePipelines_[uint32_t(ComputePipelineIndex::CopyBufferDword)];
    if (bytePipeline == nullptr || dwordPipeline == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    // Must outlive the loop below: Apply is given the addresses of regionCount and regions so that
    // it can replace them, and the loop reads the window bases from here with the same index as
    // the regions.
    SplitRegions<MemoryCopyRegion> pieces(device_->GetPlatformDevice()->GetAllocCallbacks());
    const bool split = pieces.Apply(
        device_->TransferWindowSize(), &dst, cmdBuffer,
        [&](SplitOutput<MemoryCopyRegion> out) {
            return device_->SplitMemoryCopyRegions(&dst, regionCount, regions, out);
        },
        &regionCount, &regions);
    cmdBuffer->CmdSaveComputeState(SaveComputePipelineAndUserData);
    const uint32_t slot = descriptorSlotDwords_;
    // User data entry 0 belongs to this table, with the destination in the first slot and the
    // source in the second. The region constants therefore start at entry 1.
    uint32_t* table = cmdBuffer->AllocateEmbeddedUserData(2 * slot, slot, BindPointCompute, 0);
    // The views span the whole memory objects, so one table serves the whole loop and a region is
    // told apart by its offsets alone.
    WriteBufferView(table, dst.GpuVirtAddr(), dst.Size(), 1, kRawFormat, false);
    WriteBufferView(table + slot, src.GpuVirtAddr(), src.Size(), 1, kRawFormat, false);
    for (uint32_t i = 0; i < regionCount; ++i) {
        const MemoryCopyRegion& r = regions[i];
        if (split) {
            cmdBuffer->SetTransferWindow(pieces.Bases()[i]);
        }
        // These stay in bytes for both pipelines. Only the dispatch size below changes its unit
        // with the pipeline.
        const uint32_t values[3] = {static_cast<uint32_t>(r.srcOffset), static_cast<uint32_t>(r.dstOffset),
                                    static_cast<uint32_t>(r.size)};
        cmdBuffer->CmdSetUserData(BindPointCompute, 1, 3, values);
        // Combining the three values tests them at once: a low bit set in one of them rules out
        // dword access. Offsets 8 and 16 with size 12 give 28, so 3 dwords are dispatched; size 13
        // gives 29, so 13 bytes are.
        const bool dwords = ((values[0] | values[1] | values[2]) & 3u) == 0;
        const InternalPipeline* pipeline = dwords ? dwordPipeline : bytePipeline;
        cmdBuffer->CmdBindPipeline(BindPointCompute, pipeline);
        const uint64_t work = dwords ? values[2] / 4 : values[2];
        cmdBuffer->CmdDispatch(GroupsFor(work, GroupProduct(pipeline)), 1, 1);
    }
    if (split) {
        cmdBuffer->EndTransferWindows();
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

// Passing false for saveRestore leaves the caller's compute state overwritten, so such a caller
// has to do the saving and restoring around its fills. The size is in bytes, and the dispatch
// counts whole dwords of it.
void BlitManager::CmdFillMemory(BlitCmdBuffer* cmdBuffer, bool saveRestore, const GpuMemory& dst, uint64_t offset,
                                uint64_t size, uint32_t value) const {
    const uint64_t dwords = size >> 2;
    // Picks the wide pipeline when the fill divides into groups of four dwords. 64 bytes are 16
    // dwords, so 4 elements of 16 bytes; 20 bytes are 5 dwords, so 5 elements of 4 bytes.
    // Pipeline, format, stride and element count must all follow this one flag.
    const bool quads = dwords % 4 == 0;
    const InternalPipeline* pipeline =
        Pipeline(cmdBuffer, quads ? ComputePipelineIndex::FillMem4xDword : ComputePipelineIndex::FillMemDword);
    if (pipeline == nullptr) {
        return;
    }
    const ::Platform::SwizzledFormat format =
        quads ? ::Platform::SwizzledFormat{81, {2, 3, 4, 5}} : ::Platform::SwizzledFormat{72, {2, 0, 0, 1}};
    if (saveRestore) {
        cmdBuffer->CmdSaveComputeState(SaveComputePipelineAndUserData);
    }
    cmdBuffer->CmdBindPipeline(BindPointCompute, pipeline);
    // The descriptor occupies entries 0 to 3 and the fill value entry 4. They go directly into
    // user data, so a fill needs no embedded table.
    uint32_t entries[5] = {};
    // The view starts at the filled offset, not at the start of the memory, so the shader needs no
    // offset constant.
    WriteBufferView(entries, dst.GpuVirtAddr() + offset, size, quads ? 16 : 4, format, true);
    entries[4] = value;
    cmdBuffer->CmdSetUserData(BindPointCompute, 0, 5, entries);
    cmdBuffer->CmdDispatch(GroupsFor(quads ? dwords / 4 : dwords, GroupProduct(pipeline)), 1, 1);
    if (saveRestore) {
        cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
    }
}

void BlitManager::CmdCopyTypedBuffer(BlitCmdBuffer* cmdBuffer, const GpuMemory& src, const GpuMemory& dst,
                                     uint32_t regionCount, const TypedBufferCopyRegion* regions) const {
    // Depth is tested first, so a region of height 1 and depth 4 still takes the 3D pipeline.
    // Heights and depths of 0 or 1 end up in the 1D one.
    auto choose = [](const TypedBufferCopyRegion& r) {
        return r.depth >= 2    ? ComputePipelineIndex::CopyTypedBuffer3d
               : r.height >= 2 ? ComputePipelineIndex::CopyTypedBuffer2d
                               : ComputePipelineIndex::CopyTypedBuffer1d;
    };
    // A dry run over the regions: one missing pipeline rejects the whole call before a copy is
    // recorded. The second loop relies on this and reads the pipeline array without a null check.
    for (uint32_t i = 0; i < regionCount; ++i) {
        if (Pipeline(cmdBuffer, choose(regions[i])) == nullptr) {
            return;
        }
    }
    cmdBuffer->CmdSaveComputeState(SaveComputePipelineAndUserData);
    const InternalPipeline* bound = nullptr;
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t i = 0; i < regionCount; ++i) {
        const TypedBufferCopyRegion& r = regions[i];
        // Both views use the raw format derived from the source format, so elements move as bits
        // without conversion. One source element may become several raw ones, which is what the
        // multiplier counts.
        const RawCopyFormat raw = GetRawCopyFormat(r.srcFormat.format);
        const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(raw.format.format);
        // Bytes per raw element. The fallback of 1 keeps the pitch divisions below away from zero
        // when the format is unknown or smaller than a byte.
        const uint64_t e = info != nullptr && info->bitsPerElement >= 8 ? info->bitsPerElement / 8 : 1;
        // With a multiplier of 3, a width of 10 becomes 30 raw elements. The product is formed in
        // 64 bits for the view range and narrowed afterwards for the shader.
        const uint64_t width = uint64_t{r.width} * raw.multiplier;
        const uint32_t dstRow = static_cast<uint32_t>(r.dstRowPitch / e);
        const uint32_t dstDepth = static_cast<uint32_t>(r.dstDepthPitch / e);
        const uint32_t srcRow = static_cast<uint32_t>(r.srcRowPitch / e);
        const uint32_t srcDepth = static_cast<uint32_t>(r.srcDepthPitch / e);
        const auto w = static_cast<uint32_t>(width);
        uint32_t constants[7] = {};
        uint32_t constantCount;
        const ComputePipelineIndex index = choose(r);
        if (index == ComputePipelineIndex::CopyTypedBuffer3d) {
            // Pitches are in elements here, destination before source, followed by the extent. The
            // 2D and 1D cases send shorter lists in the same order, so a change to one list must
            // match the shader that reads it.
            const uint32_t c[7] = {dstRow, dstDepth, srcRow, srcDepth, w, r.height, r.depth};
            std::memcpy(constants, c, sizeof c);
            constantCount = 7;
        } else if (index == ComputePipelineIndex::CopyTypedBuffer2d) {
            const uint32_t c[4] = {dstRow, srcRow, w, r.height};
            std::memcpy(constants, c, sizeof c);
            constantCount = 4;
        } else {
            constants[0] = w;
            constantCount = 1;
        }
        const InternalPipeline* pipeline = computePipelines_[static_cast<uint32_t>(index)];
        if (pipeline != bound) {
            cmdBuffer->CmdBindPipeline(BindPointCompute, pipeline);
            bound = pipeline;
        }
        // Counts the full pitches before the last row or slice. The zero test stops the unsigned
        // subtraction from wrapping to a huge range.
        const uint64_t rows = r.height == 0 ? 0 : r.height - 1;
        const uint64_t slices = r.depth == 0 ? 0 : r.depth - 1;
        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(2 * slot + constantCount, slot, BindPointCompute, 0);
        // The last row contributes its texels, not a full pitch, so the view ends with the copied
        // data. For one slice of 4 rows with pitch 256, width 10 and 4-byte elements, that is 3 *
        // 256 + 40 = 808 bytes.
        WriteBufferView(data, dst.GpuVirtAddr() + r.dstOffset,
                        rows * r.dstRowPitch + slices * r.dstDepthPitch + width * e, e, raw.format, true);
        WriteBufferView(data + slot, src.GpuVirtAddr() + r.srcOffset,
                        rows * r.srcRowPitch + slices * r.srcDepthPitch + width * e, e, raw.format, true);
        std::memcpy(data + 2 * slot, constants, constantCount * sizeof(uint32_t));
        uint32_t gx = 1;
        uint32_t gy = 1;
        uint32_t gz = 1;
        pipeline->ThreadsPerGroup(&gx, &gy, &gz);
        cmdBuffer->CmdDispatch(GroupsFor(width, gx), GroupsFor(r.height, gy), GroupsFor(r.depth, gz));
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

// bufferOffset and bufferExtent count elements of the raw format and bound the view. The ranges
// are handed to the shader relative to that view, not to the start of the memory.
void BlitManager::CmdClearColorBuffer(BlitCmdBuffer* cmdBuffer, const GpuMemory& memory, const ClearColor& color,
                                      const ::Platform::SwizzledFormat& format, uint32_t bufferOffset,
                                      uint32_t bufferExtent, uint32_t rangeCount, const BufferRange* ranges) const {
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, ComputePipelineIndex::ClearBuffer);
    if (pipeline == nullptr) {
        return;
    }
    // Float colours are packed for the format first, while other colour types already hold
    // component words and are taken as they are. Both then pass through PackRawColor, because the
    // view writes raw elements.
    uint32_t components[4];
    if (color.type == ClearColor::TypeFloat) {
        float floats[4];
        std::memcpy(floats, color.values, sizeof floats);
        Formats::PackClearColor(format, floats, components);
    } else {
        std::memcpy(components, color.values, sizeof components);
    }
    uint32_t raw[4] = {};
    Formats::PackRawColor(format.format, components, raw);
    const RawCopyFormat rawFormat = GetRawCopyFormat(format.format);
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(rawFormat.format.format);
    const uint64_t e = info != nullptr && info->bitsPerElement >= 8 ? info->bitsPerElement / 8 : 1;
    uint32_t descriptor[BufferDescriptorDwords] = {};
    // One descriptor is built for the call and copied into the table of every range. The element
    // size is 64 bits wide, so large offsets do not overflow before they are added to the address.
    WriteBufferView(descriptor, memory.GpuVirtAddr() + e * bufferOffset, e * bufferExtent, e, rawFormat.format, true);
    cmdBuffer->CmdSaveComputeState(SaveComputePipelineAndUserData);
    cmdBuffer->CmdBindPipeline(BindPointCompute, pipeline);
    // Stands in for an empty range list and clears the full extent. It is declared outside the
    // branch because ranges keeps pointing at it during the loop.
    const BufferRange whole = {0, bufferExtent};
    if (rangeCount == 0) {
        ranges = &whole;
        rangeCount = 1;
    }
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        // A new table per range is needed because the dispatches are only recorded here;
        // overwriting one shared table would change the constants of earlier ranges.
        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(slot + 6, slot, BindPointCompute, 0);
        std::memcpy(data, descriptor, sizeof descriptor);
        const uint32_t constants[6] = {raw[0], raw[1], raw[2], raw[3], ranges[i].offset, ranges[i].extent};
        std::memcpy(data + slot, constants, sizeof constants);
        cmdBuffer->CmdDispatch(GroupsFor(ranges[i].extent, GroupProduct(pipeline)), 1, 1);
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

void BlitManager::CmdClearBufferView(BlitCmdBuffer* cmdBuffer, const GpuMemory& memory, const ClearColor& color,
                                     const void* descriptor, uint32_t rangeCount, const BufferRange* ranges) const {
    uint64_t address = 0;
    uint64_t range = 0;
    ::Platform::SwizzledFormat format = {};
    const ::Platform::FormatInfo* info = nullptr;
    if (DecodeBufferViewDescriptor(descriptor, &address, &range, &format)) {
        info = ::Platform::GetFormatInfo(format.format);
    }
    // A descriptor that fails to decode leaves info null, so this one test covers both cases. The
    // size check also keeps e from being zero in the divisions below.
    if (info == nullptr || info->bitsPerElement < 8) {
        // Without a view to clear through nothing can be recorded.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    const uint32_t e = info->bitsPerElement / 8;
    // The difference is taken on the low address words and stays right across a 4 GiB boundary,
    // provided the view starts less than 4 GiB into the memory. Low words 0x00000100 and
    // 0xFFFFF000 give 0x1100 bytes, or element 1088 at 4 bytes each.
    const uint32_t offset = (static_cast<uint32_t>(address) - static_cast<uint32_t>(memory.GpuVirtAddr())) / e;
    CmdClearColorBuffer(cmdBuffer, memory, color, format, offset, static_cast<uint32_t>(range / e), rangeCount, ranges);
}

} // namespace GfxIp
