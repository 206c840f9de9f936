#pragma once
// The media runtime's context the audio tests allocate their buffers from.
#include <gtest/gtest.h>

#include "pipelines/base/NQSFactoryHelper.h"

namespace audiotest {

inline nqs::NQSInterfacePtr_T<nqs::NQSContext> MakeContext() {
    EXPECT_EQ(NQSFactoryHelper::Instance().Init(), MediaResult::Ok);
    nqs::NQSContext* context = nullptr;
    if (NQSFactoryHelper::Instance().GetFactory()) NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context);
    return nqs::NQSInterfacePtr_T<nqs::NQSContext>::Attach(context);
}

} // namespace audiotest
