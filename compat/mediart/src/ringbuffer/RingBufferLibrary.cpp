// The component library nqs-component-ring-buffer64.dll: the "RingBuffer"
// component that keeps the last seconds of a capture for instant replay.
#include <new>
#include <string_view>

#include "RingBuffer.h"

extern "C" __attribute__((visibility("default"))) MediaResultCode
NQSCreateComponentInt(nqs::NQSContext* context, const char16_t* id, nqs::NQSComponent** component) {
    if (!context || !id || !component) return MediaResult::NullPointer;
    *component = nullptr;
    if (std::u16string_view(id) != u"RingBuffer") return MediaResult::InvalidArgument;
    *component = new (std::nothrow) mediart::RingBuffer();
    return *component ? MediaResult::Ok : MediaResult::OutOfMemory;
}
