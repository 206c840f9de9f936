#include "core/Device.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"

#include <cassert>
#include <cstring>

namespace Ardo4 {

using GfxIp::BufferViewInfo;
using GfxIp::SamplerInfo;

namespace {

uint32_t RecordCount(uint64_t range, uint64_t stride) {
    return static_cast<uint32_t>(stride > 1 ? range / stride : range);
}

} // namespace

void WriteTypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    const auto* v = static_cast<const BufferViewInfo*>(views);
    auto* d = static_cast<uint32_t*>(out);
    const uint32_t level = device->GetChipProperties().gfxIpLevel;
    for (uint32_t i = 0; i < count; ++i, d += GfxIp::BufferDescriptorDwords) {
        const uint64_t stride = v[i].stride & GfxIp::MaxBufferStride;
        const GfxIp::BufferFormat f = GfxIp::BufferFormatOf(::Platform::GfxIpFamilyNewest, level, v[i].format);
        d[0] = static_cast<uint32_t>(v[i].gpuAddr);
        d[1] = (static_cast<uint32_t>(v[i].gpuAddr >> 32) & 0xFFFFu) | static_cast<uint32_t>(stride) << 16;
        d[2] = RecordCount(v[i].range, stride);
        d[3] = GfxIp::ChannelSelects(v[i].swizzle) | (f.numericFormat & 7u) << 12 | (f.dataFormat & 0xFu) << 15;
    }
}

void WriteUntypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    (void)device;
    const auto* v = static_cast<const BufferViewInfo*>(views);
    auto* d = static_cast<uint32_t*>(out);
    for (uint32_t i = 0; i < count; ++i, d += GfxIp::BufferDescriptorDwords) {
        // A wider stride would run into the bits above its field.
        assert(v[i].stride <= GfxIp::MaxBufferStride);
        const uint64_t stride = v[i].stride & GfxIp::MaxBufferStride;
        d[0] = static_cast<uint32_t>(v[i].gpuAddr);
        d[1] = (static_cast<uint32_t>(v[i].gpuAddr >> 32) & 0xFFFFu) | static_cast<uint32_t>(stride) << 16;
        d[2] = RecordCount(v[i].range, stride);
        d[3] = GfxIp::UntypedBufferWord3;
    }
}

void WriteSamplerDescriptors(const ::Platform::Device* device, uint32_t count, const void* samplers, void* out) {
    constexpr uint32_t Batch = 32;
    const auto* s = static_cast<const SamplerInfo*>(samplers);
    const GfxIp::HwSettings& settings = GfxIp::SettingsOf(::Platform::GfxIpFamilyNewest, device);
    auto* d = static_cast<uint8_t*>(out);
    for (uint32_t first = 0; first < count; first += Batch) {
        const uint32_t n = count - first < Batch ? count - first : Batch;
        // Every word of a sampler is written, so the batch needs no zeroing.
        uint32_t words[Batch][GfxIp::SamplerDescriptorDwords];
        for (uint32_t i = 0; i < n; ++i) {
            GfxIp::WriteSamplerWords(s[first + i], settings, {false, true}, words[i]);
        }
        std::memcpy(d + size_t{first} * sizeof words[0], words, n * sizeof words[0]);
    }
}

} // namespace Ardo4
