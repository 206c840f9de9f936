// Library creation: which chips get a library, how the creation flags and
// configuration are taken in, and that every failure returns all memory.
#include "TestAllocator.h"

#include "addr/ElementLib.h"

#include <gtest/gtest.h>

namespace {

using namespace SurfaceAddr;
using SurfaceAddr::Testing::CountingAllocator;
using SurfaceAddr::Testing::MakeCreateInput;

CreateOutput EmptyCreateOutput() {
    CreateOutput out{};
    out.size = sizeof(out);
    return out;
}

TEST(CreateLibrary, ChipClassAndFamilyChooseTheLibrary) {
    struct Case {
        uint32_t chipClass;
        uint32_t family;
        Result expected;
    };
    const Case cases[] = {
        {13, 141, Result::Ok},     {13, 142, Result::Ok},  {13, 143, Result::Failed}, {13, 140, Result::Failed},
        {12, 141, Result::Failed}, {0, 0, Result::Failed}, {10, 141, Result::Failed},
    };
    for (const Case& c : cases) {
        CountingAllocator allocator;
        CreateInput input = MakeCreateInput(allocator, c.family);
        input.chipClass = c.chipClass;
        CreateOutput output = EmptyCreateOutput();
        EXPECT_EQ(CreateLibrary(&input, &output), c.expected) << c.chipClass << "/" << c.family;
        EXPECT_EQ(output.library != nullptr, c.expected == Result::Ok);
        if (output.library != nullptr) {
            EXPECT_EQ(output.library->ChipClass(), 13u);
            EXPECT_EQ(output.library->InternalFamily(), 8u);
            EXPECT_NE(output.library->Elements(), nullptr);
            EXPECT_EQ(output.library->Elements()->Owner(), output.library);
            EXPECT_EQ(output.library->CachedMaxBaseAlignment(), 65536u);
            EXPECT_GT(output.equationCount, 0u);
            EXPECT_NE(output.equations, nullptr);
            delete output.library;
        }
        EXPECT_TRUE(allocator.live.empty());
    }
}

TEST(CreateLibrary, MissingCallbacksMakeNoLibrary) {
    for (int which = 0; which < 2; ++which) {
        CountingAllocator allocator;
        CreateInput input = MakeCreateInput(allocator);
        if (which == 0) {
            input.free = nullptr;
        } else {
            input.alloc = nullptr;
        }
        CreateOutput output = EmptyCreateOutput();
        EXPECT_EQ(CreateLibrary(&input, &output), Result::Failed);
        EXPECT_EQ(output.library, nullptr);
        EXPECT_EQ(allocator.calls, 0);
    }
}

TEST(CreateLibrary, RecordSizesAreCheckedOnlyOnRequest) {
    CountingAllocator allocator;
    CreateInput input = MakeCreateInput(allocator);
    CreateOutput output = EmptyCreateOutput();
    input.size = 111;
    EXPECT_EQ(CreateLibrary(&input, &output), Result::RecordSizeMismatch);
    EXPECT_EQ(output.library, nullptr);
    input.size = 112;
    output.size = 33;
    EXPECT_EQ(CreateLibrary(&input, &output), Result::RecordSizeMismatch);
    EXPECT_EQ(allocator.calls, 0);

    input.flags = 0; // no size checks at all
    input.size = 0;
    output.size = 0;
    ASSERT_EQ(CreateLibrary(&input, &output), Result::Ok);
    EXPECT_FALSE(output.library->HasConfig(ConfigBit::CheckRecordSizes));
    delete output.library;
    EXPECT_TRUE(allocator.live.empty());
}

TEST(CreateLibrary, CreationFlagsMapToConfigurationBits) {
    CountingAllocator allocator;
    CreateInput input = MakeCreateInput(allocator);
    input.flags = 0x7F | 0x80 | 0xFF00;
    input.minPitchAlign = 0;
    CreateOutput output = EmptyCreateOutput();
    ASSERT_EQ(CreateLibrary(&input, &output), Result::Ok);
    EXPECT_EQ(output.library->ConfigFlags(), 0x1F6u);
    EXPECT_EQ(output.library->MinPitchAlign(), 1u);
    delete output.library;

    input.minPitchAlign = 64;
    ASSERT_EQ(CreateLibrary(&input, &output), Result::Ok);
    EXPECT_EQ(output.library->MinPitchAlign(), 64u);
    delete output.library;
}

TEST(CreateLibrary, EveryAllocationFailureReturnsAllMemory) {
    CountingAllocator probe;
    {
        CreateInput input = MakeCreateInput(probe);
        CreateOutput output = EmptyCreateOutput();
        ASSERT_EQ(CreateLibrary(&input, &output), Result::Ok);
        delete output.library;
    }
    ASSERT_GE(probe.calls, 2);
    for (int n = 1; n <= probe.calls; ++n) {
        CountingAllocator allocator;
        allocator.failAt = n;
        CreateInput input = MakeCreateInput(allocator);
        CreateOutput output = EmptyCreateOutput();
        EXPECT_EQ(CreateLibrary(&input, &output), Result::Failed) << "allocation " << n;
        EXPECT_EQ(output.library, nullptr);
        EXPECT_TRUE(allocator.live.empty()) << "allocation " << n;
    }
}

TEST(CreateLibrary, UnusableChipRevisionIsRejectedWithEveryByteReturned) {
    // Family 141 or 142 is required by the configuration reader; a library
    // whose chip flags came out without it refuses the configuration. The
    // only way there is a back end asked for a family it does not know,
    // which the public entry never does, so drive the object directly.
    CountingAllocator allocator;
    const ClientFields fields{reinterpret_cast<uint64_t>(&allocator), &CountingAllocator::Alloc,
                              &CountingAllocator::Free, nullptr};
    Library* library = ClientObject::Make<Library>(fields);
    ASSERT_NE(library, nullptr);
    library->ChipFamilyToInternal(150, 0);
    CreateInput input = MakeCreateInput(allocator);
    EXPECT_FALSE(library->InitFromConfig(input));
    delete library;
    EXPECT_TRUE(allocator.live.empty());
}

TEST(CreateLibrary, DestroyingWithoutFreeingOnlyTearsDown) {
    CountingAllocator allocator;
    CreateInput input = MakeCreateInput(allocator);
    CreateOutput output = EmptyCreateOutput();
    ASSERT_EQ(CreateLibrary(&input, &output), Result::Ok);
    EXPECT_EQ(allocator.live.size(), 2u);
    void* memory = output.library;
    output.library->~Object(); // the element library goes, the object's memory stays
    EXPECT_EQ(allocator.live.size(), 1u);
    EXPECT_EQ(allocator.live.count(memory), 1u);
    FreeRecord record{sizeof(FreeRecord), 0, memory, input.client};
    CountingAllocator::Free(&record);
}

} // namespace
