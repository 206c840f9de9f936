#pragma once
// The descriptor writers each generation installs in the platform device:
// (device, count, view records, destination), count descriptors one after
// the other. Image and fragment-mask view records point at the image's
// GfxIp::ViewImage.
#include <cstdint>

namespace Platform {
class Device;
}

namespace Ardo4 {
void WriteTypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteUntypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteSamplerDescriptors(const ::Platform::Device* device, uint32_t count, const void* samplers, void* out);
void WriteImageViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
// As WriteFmaskViewDescriptors, bit 0 of each view's variant choosing the
// fragment-mask format word.
void BuildFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views,
                               const uint32_t* variants, void* out);
} // namespace Ardo4

namespace Ardo1 {
void WriteTypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteUntypedBufferDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteSamplerDescriptors(const ::Platform::Device* device, uint32_t count, const void* samplers, void* out);
void WriteImageViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void WriteFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out);
void BuildFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views,
                               const uint32_t* variants, void* out);
} // namespace Ardo1
