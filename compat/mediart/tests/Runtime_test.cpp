/*
 * Loads the runtime library through the Windows layer and checks its entry points, its factory,
 * the component libraries and the limits of the context's data objects. The first test calls the
 * exported functions directly. The others start from Runtime::Load, which supplies the factory and
 * context they use. Objects that a test obtains are released by hand, while the Runtime itself is
 * cleaned up when it leaves scope.
 */
#include <gtest/gtest.h>

#include "RuntimeLibraries.h"

namespace {

using mediatest::Runtime;

// The version is packed in 16-bit fields with the major one from bit 48, so 0x1000300000002 reads
// as 1, 3, 0, 2. A lower version under major 1 is accepted, one step above the highest accepted
// value is not, and majors 0 and 2 are refused outright.
TEST(MediaRuntime, InitTakesTheHostsMajorVersionUpToItsOwn) {
    HMODULE module = LoadLibraryW(u"nqsrt64.dll");
    ASSERT_NE(module, nullptr);
    auto init = reinterpret_cast<NQSInit_Fn>(GetProcAddress(module, "NQSInit"));
    auto version = reinterpret_cast<NQSQueryVersion_Fn>(GetProcAddress(module, "NQSQueryVersion"));
    ASSERT_TRUE(init && version);
    struct Case {
        uint64_t asked;
        MediaResultCode result;
    } cases[] = {
        {0x1000300000002ULL, MediaResult::Ok},           {0x1000300000001ULL, MediaResult::Ok},
        {0x1000000000000ULL, MediaResult::Ok},           {0x1000300000003ULL, MediaResult::NotSupported},
        {0x2000000000000ULL, MediaResult::NotSupported}, {0x0000300000002ULL, MediaResult::NotSupported},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a pointer left by an accepted version cannot hide a refusal that
        // wrote none.
        nqs::NQSFactory* factory = nullptr;
        EXPECT_EQ(init(c.asked, &factory), c.result) << std::hex << c.asked;
        EXPECT_EQ(factory != nullptr, c.result == MediaResult::Ok) << std::hex << c.asked;
    }
    EXPECT_EQ(init(nqs::kRuntimeVersion, nullptr), MediaResult::NullPointer);
    uint64_t own = 0;
    EXPECT_EQ(version(&own), MediaResult::Ok);
    EXPECT_EQ(own, nqs::kRuntimeVersion);
    EXPECT_EQ(version(nullptr), MediaResult::NullPointer);
}

TEST(MediaRuntime, FactoryMakesOnlyTheNamedEncodersAndGivesResultTexts) {
    Runtime rt;
    std::string problem;
    ASSERT_TRUE(rt.Load(&problem)) << problem;
    for (const char16_t* id : {u"NQSVideoEncoderHXE_AVC", u"NQSVideoEncoderHW_HEVC"}) {
        nqs::NQSComponent* c = nullptr;
        EXPECT_EQ(rt.Create(id, &c), MediaResult::Ok);
        ASSERT_NE(c, nullptr);
        c->Release();
    }
    nqs::NQSComponent* c = nullptr;
    // Only the case of the last letter differs from a valid id, so this pins exact matching of
    // names.
    EXPECT_EQ(rt.Create(u"NQSVideoEncoderHXE_AVc", &c), MediaResult::InvalidArgument);
    EXPECT_EQ(c, nullptr);
    // The id is valid here, which leaves the null context as the reason for the refusal.
    EXPECT_EQ(rt.factory->CreateComponent(nullptr, u"NQSVideoEncoderHXE_AVC", &c), MediaResult::NullPointer);

    nqs::NQSTrace* trace = nullptr;
    ASSERT_EQ(rt.factory->GetTrace(&trace), MediaResult::Ok);
    EXPECT_EQ(std::u16string(trace->GetResultText(0)), u"NQS_OK");
    EXPECT_EQ(std::u16string(trace->GetResultText(9)), u"NQS_NOT_IMPLEMENTED");
    // An unknown code must still give a text, because building a string from a null pointer would
    // be undefined.
    EXPECT_EQ(std::u16string(trace->GetResultText(12345)), u"NQS_UNKNOWN_ERROR");
    nqs::NQSDebug* debug = nullptr;
    ASSERT_EQ(rt.factory->GetDebug(&debug), MediaResult::Ok);
    debug->AssertsEnable(true);
    EXPECT_TRUE(debug->AssertsEnabled());
}

TEST(MediaRuntime, ComponentLibrariesMakeTheirComponentsAndNoOther) {
    Runtime rt;
    std::string problem;
    ASSERT_TRUE(rt.Load(&problem)) << problem;
    for (const char16_t* id : {u"AudioConverterFFMPEG", u"AudioEncoderFFMPEG", u"MuxerFFMPEG"}) {
        nqs::NQSComponent* c = nullptr;
        EXPECT_EQ(rt.CreateFromLibrary(u"nqs-component-ffmpeg64.dll", id, &c), MediaResult::Ok);
        ASSERT_NE(c, nullptr);
        // Of these three, only the muxer offers the extended interface; the converter and encoder
        // must answer null.
        EXPECT_EQ(c->AsComponentEx() != nullptr, std::u16string(id) == u"MuxerFFMPEG");
        c->Release();
    }
    nqs::NQSComponent* c = nullptr;
    EXPECT_EQ(rt.CreateFromLibrary(u"nqs-component-ffmpeg64.dll", u"RingBuffer", &c), MediaResult::InvalidArgument);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(rt.CreateFromLibrary(u"nqs-component-ring-buffer64.dll", u"MuxerFFMPEG", &c),
              MediaResult::InvalidArgument);
    EXPECT_EQ(c, nullptr);
    ASSERT_EQ(rt.CreateFromLibrary(u"nqs-component-ring-buffer64.dll", u"RingBuffer", &c), MediaResult::Ok);
    ASSERT_NE(c->AsComponentEx(), nullptr);
    EXPECT_EQ(c->AsComponentEx()->GetInputCount(), 2);
    c->Release();
}

TEST(MediaRuntime, ContextRefusesDataObjectsItCannotMake) {
    Runtime rt;
    std::string problem;
    ASSERT_TRUE(rt.Load(&problem)) << problem;
    nqs::NQSSurface* s = nullptr;
    // 16384 is the widest surface taken. 16386 is also even, so its refusal is about size, while
    // the refusal of 3 is about an odd width.
    EXPECT_EQ(rt.context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, 16384, 2, &s), MediaResult::Ok);
    s->Release();
    EXPECT_EQ(rt.context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, 16386, 2, &s),
              MediaResult::InvalidArgument);
    EXPECT_EQ(rt.context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, 3, 2, &s), MediaResult::InvalidArgument);
    EXPECT_EQ(rt.context->AllocSurface(nqs::kMemoryHost, 0, 2, 2, &s), MediaResult::InvalidArgument);
    EXPECT_EQ(rt.context->AllocSurface(nqs::kMemoryUnknown, nqs::kSurfaceNV12, 2, 2, &s), MediaResult::NotSupported);
    nqs::NQSBuffer* b = nullptr;
    EXPECT_EQ(rt.context->AllocBuffer(nqs::kMemoryHost, -1, &b), MediaResult::InvalidArgument);
    nqs::NQSAudioBuffer* a = nullptr;
    EXPECT_EQ(rt.context->AllocAudioBuffer(nqs::kMemoryHost, 5, 2, 44100, 10, &a), MediaResult::InvalidArgument);
}

// Planar channels sit at the stride of the present count: the mixer and the
// encoder read the right channel from sample n of an n-sample buffer.
TEST(MediaRuntime, PlanarAudioKeepsItsChannelsTogetherWhenTheCountChanges) {
    Runtime rt;
    std::string problem;
    ASSERT_TRUE(rt.Load(&problem)) << problem;
    nqs::NQSAudioBuffer* a = nullptr;
    ASSERT_EQ(rt.context->AllocAudioBuffer(nqs::kMemoryHost, nqs::kAudioFloatPlanar, 2, 48000, 4, &a), 0);
    // This pointer is used across both count changes, so the samples have to be rearranged in
    // place.
    auto* f = static_cast<float*>(a->GetNative());
    for (int i = 0; i < 8; ++i) f[i] = static_cast<float>(i + 1); // L 1 2 3 4, R 5 6 7 8
    // The right channel moves from f[4] to f[2], giving 1 2 5 6: 2 channels of 2 floats, 16 bytes.
    ASSERT_EQ(a->SetSampleCount(2), MediaResult::Ok);
    EXPECT_EQ(a->GetSize(), 16);
    EXPECT_EQ(f[2], 5.0f);
    EXPECT_EQ(f[3], 6.0f);
    // Growing again moves 5 and 6 back to f[4] and f[5] and zeroes the reopened samples, so the
    // dropped 3, 4, 7 and 8 do not return.
    ASSERT_EQ(a->SetSampleCount(4), MediaResult::Ok);
    const float expected[8] = {1, 2, 0, 0, 5, 6, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], expected[i]) << i;
    // The buffer was allocated for 4 samples, and the count cannot grow past that.
    EXPECT_EQ(a->SetSampleCount(5), MediaResult::InvalidArgument);
    a->Release();
}

} // namespace
