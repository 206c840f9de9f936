// The runtime library nqsrt64.dll: NQSInit hands out the one factory, which
// makes contexts and the built-in hardware encoder components and gives the
// result-code texts.
#include <new>
#include <string_view>

#include "VideoEncoder.h"
#include "objects/HostData.h"
#include "objects/ResultText.h"

#define NQS_EXPORT extern "C" __attribute__((visibility("default")))

namespace mediart {
namespace {

// The runtime as built: 1.3.0.2, the version the host asks for.
constexpr uint64_t kOwnVersion = nqs::kRuntimeVersion;

class Trace final : public nqs::NQSTrace {
public:
    const char16_t* GetResultText(MediaResultCode result) override { return ResultText(result); }
};

class Debug final : public nqs::NQSDebug {
public:
    void AssertsEnable(bool on) override { asserts_ = on; }
    bool AssertsEnabled() override { return asserts_; }

private:
    bool asserts_ = false;
};

class Factory final : public nqs::NQSFactory {
public:
    MediaResultCode CreateContext(nqs::NQSContext** context) override {
        if (!context) return MediaResult::NullPointer;
        *context = new (std::nothrow) HostContext();
        return *context ? MediaResult::Ok : MediaResult::OutOfMemory;
    }
    MediaResultCode CreateComponent(nqs::NQSContext* context, const char16_t* id,
                                    nqs::NQSComponent** component) override {
        if (!context || !id || !component) return MediaResult::NullPointer;
        *component = nullptr;
        const std::u16string_view name(id);
        if (name == u"NQSVideoEncoderHXE_AVC") {
            *component = new (std::nothrow) VideoEncoder(VideoEncoder::Codec::Avc);
        } else if (name == u"NQSVideoEncoderHW_HEVC") {
            *component = new (std::nothrow) VideoEncoder(VideoEncoder::Codec::Hevc);
        } else {
            return MediaResult::InvalidArgument;
        }
        return *component ? MediaResult::Ok : MediaResult::OutOfMemory;
    }
    MediaResultCode GetDebug(nqs::NQSDebug** debug) override {
        if (!debug) return MediaResult::NullPointer;
        *debug = &debug_;
        return MediaResult::Ok;
    }
    MediaResultCode GetTrace(nqs::NQSTrace** trace) override {
        if (!trace) return MediaResult::NullPointer;
        *trace = &trace_;
        return MediaResult::Ok;
    }

private:
    Trace trace_;
    Debug debug_;
};

Factory& TheFactory() {
    static Factory factory;
    return factory;
}

} // namespace
} // namespace mediart

// A host built for another major version cannot use this runtime; a newer
// minor one of the same major can.
NQS_EXPORT MediaResultCode NQSInit(uint64_t version, nqs::NQSFactory** factory) {
    if (!factory) return MediaResult::NullPointer;
    if ((version >> 48) != (mediart::kOwnVersion >> 48) || version > mediart::kOwnVersion) {
        return MediaResult::NotSupported;
    }
    *factory = &mediart::TheFactory();
    return MediaResult::Ok;
}

NQS_EXPORT MediaResultCode NQSQueryVersion(uint64_t* version) {
    if (!version) return MediaResult::NullPointer;
    *version = mediart::kOwnVersion;
    return MediaResult::Ok;
}
