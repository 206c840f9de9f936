#include "core/DmaCmdBuffer.h"

#include "core/CmdAllocator.h"
#include "core/DeviceTypes.h"
#include "core/Formats.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Image.h"

namespace Platform {

namespace {
// Bit 0 of a layout: the image's contents were never initialised.
constexpr uint32_t LayoutUninitialized = 1u << 0;

void NoWork(CmdBuffer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void NoDispatch(CmdBuffer*, uint32_t, uint32_t, uint32_t) {}
} // namespace

DmaCmdBuffer::DmaCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, bool paddingOnBarrier)
    : CmdBuffer(device, createInfo, &stream_), stream_(device, CmdAllocator::Of(createInfo.cmdAllocator), EngineTypeDma,
                                                       0, 0, 0, (createInfo.flags & 1u) != 0, false),
      paddingOnBarrier_(paddingOnBarrier) {
    funcTable.cmdDraw = &NoWork;
    funcTable.cmdDispatch = &NoDispatch;
}

DmaCmdBuffer::~DmaCmdBuffer() = default;

Result DmaCmdBuffer::Init(const CmdBufferInternalCreateInfo& info) {
    const Result result = CmdBuffer::Init(info);
    return result == Success ? stream_.Init() : result;
}

Result DmaCmdBuffer::BeginCommandStreams(uint32_t streamFlags, bool resetFirst) {
    if (resetFirst) {
        CmdBuffer::BeginCommandStreams(streamFlags, true);
        stream_.Reset(nullptr, true);
    }
    return stream_.Begin(streamFlags, LinearAllocator());
}

Result DmaCmdBuffer::End() {
    const Result result = CmdBuffer::End();
    return result == Success ? stream_.End() : result;
}

Result DmaCmdBuffer::Reset(CmdAllocator* allocator, bool returnMemory) {
    const Result result = CmdBuffer::Reset(allocator, returnMemory);
    stream_.Reset(allocator, returnMemory);
    predicationEnabled_ = false;
    predicationAddress_ = 0;
    scratchAddress_ = 0;
    scratchCpu_ = nullptr;
    scratchBytes_ = 0;
    return result;
}

uint32_t* DmaCmdBuffer::BeginPredicated() {
    if (!predicationEnabled_) {
        return nullptr;
    }
    uint32_t* p = stream_.ReserveCommands();
    stream_.CommitCommands(WritePredicateStart(p));
    return p;
}

void DmaCmdBuffer::EndPredicated(uint32_t* packet) {
    if (packet == nullptr) {
        return;
    }
    // The skip counts dwords of one chunk: a command whose packets moved on
    // to the next chunk cannot be skipped whole, so it runs unpredicated
    // rather than skip into the middle of something else.
    const CmdStreamChunk* chunk = stream_.CurrentChunk();
    if (packet < chunk->writeAddr || packet >= chunk->writeAddr + chunk->usedDwords) {
        SetRecordingError(ErrorUnavailable);
        return;
    }
    const uint32_t dwords = static_cast<uint32_t>(chunk->writeAddr + chunk->usedDwords - packet);
    PatchPredicateSize(dwords, packet);
}

bool DmaCmdBuffer::CopyRegion(const GpuMemory& src, const GpuMemory& dst, const MemoryCopyRegion& region,
                              const AesKeyRecord* key) {
    uint64_t from = src.GpuVirtAddr() + region.srcOffset;
    uint64_t to = dst.GpuVirtAddr() + region.dstOffset;
    uint64_t done = 0;
    while (done < region.size) {
        const uint64_t left = region.size - done;
        uint64_t copied = 0;
        uint32_t* p = stream_.ReserveCommands();
        if (key != nullptr) {
            p = WriteAesKey(*key, key->keyData + 16, p);
            p = WriteAesCounter(key->keyData + 32, p);
            p = WriteAesOffset(region.dstOffset + key->baseOffset + done, p);
        }
        stream_.CommitCommands(WriteCopyMemory(from, to, left, key != nullptr, p, &copied));
        if (copied == 0 || copied > left) {
            // A writer that makes no progress would loop for ever.
            SetRecordingError(ErrorUnavailable);
            return false;
        }
        from += copied;
        to += copied;
        done += copied;
    }
    return true;
}

void DmaCmdBuffer::CmdCopyMemory(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                                 const MemoryCopyRegion* regions) {
    uint32_t* predicate = BeginPredicated();
    if (CopyMemoryToPeer(src, dst, regionCount, regions)) {
        EndPredicated(predicate);
        return;
    }
    for (uint32_t i = 0; i < regionCount; ++i) {
        if (!CopyRegion(src, dst, regions[i], nullptr)) {
            return;
        }
    }
    EndPredicated(predicate);
}

void DmaCmdBuffer::CmdCopyMemoryAes(const GpuMemory& src, const GpuMemory& dst, const AesKeyRecord& key,
                                    uint32_t regionCount, const MemoryCopyRegion* regions) {
    uint32_t* predicate = BeginPredicated();
    for (uint32_t i = 0; i < regionCount; ++i) {
        if (!CopyRegion(src, dst, regions[i], &key)) {
            return;
        }
    }
    EndPredicated(predicate);
}

namespace {

// Bytes per element as the engine moves them and how many of those make
// one element of the format: 96-bit elements go as three dwords. 0 when the
// format has no whole-byte element.
struct ElementSize {
    uint32_t bytes;
    uint32_t multiplier;
};

ElementSize ElementSizeOf(const SwizzledFormat& format) {
    const FormatInfo* info = GetFormatInfo(format.format);
    if (info == nullptr || info->bitsPerElement < 8 || info->bitsPerElement % 8 != 0) {
        return {0, 0};
    }
    const uint32_t bytes = info->bitsPerElement / 8;
    return bytes == 12 ? ElementSize{4, 3} : ElementSize{bytes, 1};
}

} // namespace

void DmaCmdBuffer::CmdCopyTypedBuffer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                                      const TypedBufferCopyRegion* regions) {
    // Checked before the predicate opens, so a refused command leaves no
    // packet behind.
    for (uint32_t i = 0; i < regionCount; ++i) {
        if (ElementSizeOf(regions[i].srcFormat).bytes == 0 || ElementSizeOf(regions[i].dstFormat).bytes == 0) {
            SetRecordingError(ErrorInvalidValue);
            return;
        }
    }
    uint32_t* predicate = BeginPredicated();
    for (uint32_t i = 0; i < regionCount; ++i) {
        const TypedBufferCopyRegion& r = regions[i];
        const ElementSize from = ElementSizeOf(r.srcFormat);
        const ElementSize to = ElementSizeOf(r.dstFormat);
        TypedCopyInfo info{};
        info.srcAddr = src.GpuVirtAddr() + r.srcOffset;
        info.dstAddr = dst.GpuVirtAddr() + r.dstOffset;
        info.srcBytesPerElement = from.bytes;
        info.dstBytesPerElement = to.bytes;
        info.srcRowPitch = r.srcRowPitch / from.bytes;
        info.srcDepthPitch = r.srcDepthPitch / from.bytes;
        info.dstRowPitch = r.dstRowPitch / to.bytes;
        info.dstDepthPitch = r.dstDepthPitch / to.bytes;
        info.width = r.width * from.multiplier;
        info.height = r.height;
        info.depth = r.depth;
        uint32_t* p = stream_.ReserveCommands();
        stream_.CommitCommands(WriteCopyTypedBuffer(info, p));
    }
    EndPredicated(predicate);
}

void DmaCmdBuffer::CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) {
    if (fillSize % 4 != 0) {
        SetRecordingError(ErrorInvalidValue);
        return;
    }
    uint64_t to = dst.GpuVirtAddr() + dstOffset;
    uint64_t left = fillSize;
    while (left > 0) {
        uint64_t filled = 0;
        uint32_t* p = stream_.ReserveCommands();
        stream_.CommitCommands(WriteFillMemory(to, left, data, p, &filled));
        if (filled == 0 || filled > left) {
            SetRecordingError(ErrorUnavailable);
            return;
        }
        to += filled;
        left -= filled;
    }
}

void DmaCmdBuffer::CmdSetPredication(const PredicationParams& params) {
    predicationAddress_ = params.memory != nullptr ? params.memory->GpuVirtAddr() + params.offset : 0;
    predicationEnabled_ = params.queryPool != nullptr || params.memory != nullptr;
}

void DmaCmdBuffer::CmdBarrier(const BarrierInfo& barrier) {
    uint32_t* p = stream_.ReserveCommands();
    if (paddingOnBarrier_ && barrier.pipePointWaitCount > 0) {
        p = WriteNops(p, 1);
    }
    for (uint32_t i = 0; i < barrier.gpuEventWaitCount; ++i) {
        if (barrier.gpuEvents[i] != nullptr) {
            p = WriteWaitEventSet(*GpuEvent::Of(barrier.gpuEvents[i]), p);
        }
    }
    stream_.CommitCommands(p);
    // Images in their not yet initialised layout get their setup written
    // by their hardware layer, behind the waits.
    bool initialised = false;
    for (uint32_t i = 0; i < barrier.transitionCount; ++i) {
        const BarrierTransition& t = barrier.transitions[i];
        const Image* image = Image::Of(t.image);
        HwImage* hw = image != nullptr ? image->HardwareImage() : nullptr;
        if (hw != nullptr && (t.oldLayout & LayoutUninitialized) != 0) {
            initialised = hw->InitializeOnDma(stream_, t.range) || initialised;
        }
    }
    if (paddingOnBarrier_ && initialised) {
        p = stream_.ReserveCommands();
        stream_.CommitCommands(WriteNops(p, 1));
    }
}

void DmaCmdBuffer::CmdExecuteNestedCmdBuffers(uint32_t count, DmaCmdBuffer* const* nested) {
    for (uint32_t i = 0; i < count; ++i) {
        DmaCmdBuffer* n = nested[i];
        Result result = n->EmbeddedChunkCount() != 0 ? stream_.RetainChunks(n->EmbeddedChunks()) : Success;
        if (result == Success && n->stream_.ChunkCount() != 0) {
            result = stream_.RetainChunks(n->stream_.Chunks());
        }
        if (result != Success) {
            SetRecordingError(result);
            return;
        }
        stream_.CallStream(&n->stream_, (n->BuildFlags() & (1u << 1)) != 0, false);
    }
}

} // namespace Platform
