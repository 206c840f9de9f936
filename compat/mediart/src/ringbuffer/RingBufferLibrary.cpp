// The component library nqs-component-ring-buffer64.dll. Its "RingBuffer"
// component keeps encoded packets for instant replay, which the host does
// not record yet: creating it answers "not implemented", never success.
#include <string_view>

#include "nqs/NQSRuntime.h"

extern "C" __attribute__((visibility("default"))) MediaResultCode
NQSCreateComponentInt(nqs::NQSContext* context, const char16_t* id, nqs::NQSComponent** component) {
    if (!context || !id || !component) return MediaResult::NullPointer;
    *component = nullptr;
    return std::u16string_view(id) == u"RingBuffer" ? MediaResult::NotImplemented : MediaResult::InvalidArgument;
}
