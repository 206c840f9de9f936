#pragma once
// The descriptor writers each generation installs in the platform device:
// (device, count, view records, destination), count descriptors one after
// the other. Image and fragment-mask views need the hardware layer's image.
#include <cstdint>

namespace Platform {
class Device;
}

namespace Ardo4 {
void WriteTypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteUntypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteSamplerDescriptors(const ::Platform::Device* device, uint32_t count, const void* samplers, void* out);
} // namespace Ardo4

namespace Ardo1 {
void WriteTypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteUntypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteSamplerDescriptors(const ::Platform::Device* device, uint32_t count, const void* samplers, void* out);
} // namespace Ardo1
