#pragma once
// The media runtime's context the audio tests allocate their buffers from,
// and the planar stereo buffers they feed the audio elements.
#include <gtest/gtest.h>

#include "pipelines/base/NQSFactoryHelper.h"

namespace audiotest {

inline nqs::NQSInterfacePtr_T<nqs::NQSContext> MakeContext() {
    EXPECT_EQ(NQSFactoryHelper::Instance().Init(), MediaResult::Ok);
    nqs::NQSContext* context = nullptr;
    if (NQSFactoryHelper::Instance().GetFactory()) NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context);
    return nqs::NQSInterfacePtr_T<nqs::NQSContext>::Attach(context);
}

// Planar stereo float of `n` samples at 48 kHz, every left sample `left`,
// every right one `right`; one sample lasts 10 units of time.
inline nqs::NQSDataPtr PlanarBuffer(nqs::NQSContext* context, int32_t n, int64_t pts, float left, float right) {
    nqs::NQSAudioBuffer* b = nullptr;
    EXPECT_EQ(context->AllocAudioBuffer(nqs::kMemoryHost, nqs::kAudioFloatPlanar, 2, 48000, n, &b), 0);
    if (!b) return {};
    auto* f = static_cast<float*>(b->GetNative());
    for (int32_t i = 0; i < n; ++i) {
        f[i] = left;
        f[n + i] = right;
    }
    b->SetPts(pts);
    b->SetDuration(n * 10);
    return nqs::NQSDataPtr::Attach(b);
}

} // namespace audiotest
