/*
 * Encodes buffer views and samplers of the older generation into descriptor words. Both buffer
 * entry points cast their arrays and share WriteBuffers, where the typed flag mainly decides how
 * word 3 is formed; samplers go through the common GfxIp writer. Records are written back to back,
 * so out must have room for count of them.
 */
#include "core/Device.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/ImageDescriptorFields.h"

#include <cassert>
#include <cstring>

namespace Ardo1 {

using GfxIp::BufferViewInfo;
using GfxIp::SamplerInfo;

namespace {

// Levels 3 and 4 count bytes rounded down to whole records.
uint32_t RecordCount(uint32_t level, uint64_t range, uint64_t stride) {
    // Strides 0 and 1 return the range itself, which also avoids dividing by zero. A range of 100
    // with stride 16 gives 96 at level 3 and 6 at level 2.
    if (stride <= 1) {
        return static_cast<uint32_t>(range);
    }
    return static_cast<uint32_t>(level >= 3 ? range - range % stride : range / stride);
}

void WriteBuffers(const ::Platform::Device* device, uint32_t count, const BufferViewInfo* v, uint32_t* d, bool typed) {
    const uint32_t level = device->GetChipProperties().gfxIpLevel;
    for (uint32_t i = 0; i < count; ++i, d += GfxIp::BufferDescriptorDwords) {
        assert(typed || v[i].stride <= GfxIp::MaxBufferStride);
        // The assert covers untyped views only; a typed stride is cut to the field's width.
        const uint64_t stride = v[i].stride & GfxIp::MaxBufferStride;
        d[0] = static_cast<uint32_t>(v[i].gpuAddr);
        // The upper 16 address bits share the word with the stride, which starts at bit 16.
        d[1] = (static_cast<uint32_t>(v[i].gpuAddr >> 32) & 0xFFFFu) | static_cast<uint32_t>(stride) << 16;
        d[2] = RecordCount(level, v[i].range, stride);
        if (typed) {
            const GfxIp::BufferFormat f = GfxIp::BufferFormatOf(::Platform::GfxIpFamilyOlder, level, v[i].format);
            d[3] = GfxIp::ChannelSelects(v[i].swizzle) | (f.numericFormat & 7u) << 12 | (f.dataFormat & 0xFu) << 15;
        } else {
            d[3] = GfxIp::UntypedBufferWord3;
        }
        // Comes after both branches, since each of them assigns word 3 outright.
        d[3] |= GfxIp::AddressTranslationBit(device, v[i].gpuAddr, 24);
    }
}

} // namespace

void WriteTypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    WriteBuffers(device, count, static_cast<const BufferViewInfo*>(views), static_cast<uint32_t*>(out), true);
}

void WriteUntypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    WriteBuffers(device, count, static_cast<const BufferViewInfo*>(views), static_cast<uint32_t*>(out), false);
}

void WriteSamplerDescriptors(const ::Platform::Device* device, uint32_t count, const void* samplers, void* out) {
    const auto* s = static_cast<const SamplerInfo*>(samplers);
    const GfxIp::HwSettings& settings = GfxIp::SettingsOf(::Platform::GfxIpFamilyOlder, device);
    const bool highBits = device->GetChipProperties().gfxIpLevel >= 3;
    auto* d = static_cast<uint32_t*>(out);
    for (uint32_t i = 0; i < count; ++i, d += GfxIp::SamplerDescriptorDwords) {
        GfxIp::WriteSamplerWords(s[i], settings, {true, highBits}, d);
    }
}

} // namespace Ardo1
