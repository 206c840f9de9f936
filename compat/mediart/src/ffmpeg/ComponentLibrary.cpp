// The component library nqs-component-ffmpeg64.dll: the audio converter,
// the audio encoder and the muxer over FFmpeg's libraries.
#include <new>
#include <string_view>

#include "AudioConverter.h"
#include "AudioEncoder.h"
#include "Muxer.h"

// The caller receives the new object with its one initial reference and gives it back through
// Release. Ids are compared exactly, case included.
extern "C" __attribute__((visibility("default"))) MediaResultCode
NQSCreateComponentInt(nqs::NQSContext* context, const char16_t* id, nqs::NQSComponent** component) {
    if (!context || !id || !component) return MediaResult::NullPointer;
    *component = nullptr;
    const std::u16string_view name(id);
    if (name == u"AudioConverterFFMPEG") {
        *component = new (std::nothrow) mediart::AudioConverter();
    } else if (name == u"AudioEncoderFFMPEG") {
        *component = new (std::nothrow) mediart::AudioEncoder();
    } else if (name == u"MuxerFFMPEG") {
        *component = new (std::nothrow) mediart::Muxer();
    } else {
        // The result was set to null above, so an unknown id leaves no stale pointer with the
        // caller.
        return MediaResult::InvalidArgument;
    }
    return *component ? MediaResult::Ok : MediaResult::OutOfMemory;
}
