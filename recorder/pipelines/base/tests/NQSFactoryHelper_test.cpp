#include "pipelines/base/NQSFactoryHelper.h"

#include <gtest/gtest.h>

namespace {

struct Context {
    NQSFactoryHelper helper;
    nqs::NQSContext* context = nullptr;
    Context() {
        if (helper.Init() == MediaResult::Ok) helper.GetFactory()->CreateContext(&context);
    }
    ~Context() {
        if (context) context->Release();
    }
};

TEST(NQSFactoryHelper, InitLoadsTheRuntimeOnceAndCountsUses) {
    auto* helper = new NQSFactoryHelper();
    ASSERT_EQ(helper->Init(), MediaResult::Ok);
    HMODULE first = helper->GetRuntimeModule();
    ASSERT_EQ(helper->Init(), MediaResult::Ok);
    EXPECT_EQ(helper->GetRuntimeModule(), first);
    EXPECT_EQ(helper->GetUseCount(), 2);
    EXPECT_EQ(helper->GetRuntimeVersion(), nqs::kRuntimeVersion);
    EXPECT_NE(helper->GetFactory(), nullptr);
    EXPECT_NE(helper->GetTrace(), nullptr);
    EXPECT_NE(helper->GetDebug(), nullptr);
    delete helper; // gives one use back: the runtime stays
    EXPECT_NE(GetModuleHandleW(u"nqsrt64.dll"), nullptr);
}

TEST(NQSFactoryHelper, WithoutTheRuntimeInitFails) {
    NQSFactoryHelper helper(u"nqsrt-absent.dll");
    EXPECT_EQ(helper.Init(), MediaResult::Failed);
    EXPECT_EQ(helper.GetRuntimeModule(), nullptr);
    EXPECT_EQ(helper.GetUseCount(), 0);
}

TEST(NQSFactoryHelper, ALibraryNamedInAnyCaseIsLoadedOnce) {
    Context c;
    ASSERT_NE(c.context, nullptr);
    nqs::NQSComponent* a = nullptr;
    nqs::NQSComponent* b = nullptr;
    ASSERT_EQ(c.helper.LoadComponent(c.context, u"nqs-component-ffmpeg64.dll", u"MuxerFFMPEG", &a), 0);
    ASSERT_EQ(c.helper.LoadComponent(c.context, u"NQS-COMPONENT-FFMPEG64.DLL", u"AudioEncoderFFMPEG", &b), 0);
    EXPECT_EQ(c.helper.GetLibraryUseCount(u"nqs-component-ffmpeg64.dll"), 2);
    a->Release();
    b->Release();
}

TEST(NQSFactoryHelper, ComponentLoadFailuresAnswerTheirCodes) {
    Context c;
    ASSERT_NE(c.context, nullptr);
    nqs::NQSComponent* x = nullptr;
    EXPECT_EQ(c.helper.LoadComponent(nullptr, u"nqs-component-ffmpeg64.dll", u"MuxerFFMPEG", &x),
              MediaResult::InvalidArgument);
    EXPECT_EQ(c.helper.LoadComponent(c.context, nullptr, u"MuxerFFMPEG", &x), MediaResult::InvalidArgument);
    EXPECT_EQ(c.helper.LoadComponent(c.context, u"nqs-component-absent64.dll", u"MuxerFFMPEG", &x),
              MediaResult::Failed);
    EXPECT_EQ(c.helper.GetLibraryUseCount(u"nqs-component-absent64.dll"), 0);
    // Loads, lacks the create export: 1, and the record stays.
    EXPECT_EQ(c.helper.LoadComponent(c.context, u"nqs-component-empty64.dll", u"MuxerFFMPEG", &x), MediaResult::Failed);
    EXPECT_EQ(c.helper.LoadComponent(c.context, u"nqs-component-empty64.dll", u"MuxerFFMPEG", &x), MediaResult::Failed);
    EXPECT_EQ(c.helper.GetLibraryUseCount(u"nqs-component-empty64.dll"), 2);
    // A library that does not make the component: its own answer.
    EXPECT_EQ(c.helper.LoadComponent(c.context, u"nqs-component-ring-buffer64.dll", u"MuxerFFMPEG", &x),
              MediaResult::InvalidArgument);
    EXPECT_EQ(x, nullptr);
}

TEST(NQSFactoryHelper, ResultTextsComeFromTheRuntime) {
    EXPECT_EQ(MediaResultText(9), u" Error:NQS_NOT_IMPLEMENTED");
    EXPECT_EQ(GetMediaFrameworkTrace(), GetMediaFrameworkTrace());
}

} // namespace
