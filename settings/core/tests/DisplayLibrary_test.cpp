// The display library binding against the stand-in library beside the test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DisplayLibrary.h"
#include "ErrorFlags.h"
#include "ServiceLocator.h"

namespace {

using Core::DisplayIdentifier;
using Core::DisplayLibrary;

TEST(DisplayLibrary, BindsEveryEntryPointAndSetsTheWorkaroundVariable) {
    ASSERT_TRUE(DisplayLibrary::Load());
    EXPECT_NE(DisplayLibrary::GetContext(), nullptr);
    for (int i = 0; i < static_cast<int>(Core::OxlEntry::Count); ++i)
        EXPECT_NE(DisplayLibrary::Entry(static_cast<Core::OxlEntry>(i)), nullptr)
            << DisplayLibrary::EntryName(static_cast<Core::OxlEntry>(i));
    EXPECT_STREQ(std::getenv("OXL_4KWORKAROUND_CANCEL"), "true");
    EXPECT_TRUE(DisplayLibrary::IsRequired(Core::OxlEntry::Display_EdidData_Get));
    EXPECT_FALSE(DisplayLibrary::IsRequired(Core::OxlEntry::RegisterEvent));
    EXPECT_STREQ(DisplayLibrary::EntryName(Core::OxlEntry::New_QueryPMLogData_Get), "OXL2_New_QueryPMLogData_Get");
    EXPECT_FALSE(Core::ServiceLocator::GetErrorFlags()->IsSet(1));

    DisplayLibrary::SetDirty();
    DisplayLibrary::SetDirty();
    EXPECT_TRUE(DisplayLibrary::IsDirty());
    void* ctx = DisplayLibrary::GetRefreshedContext();
    EXPECT_FALSE(DisplayLibrary::IsDirty());
    EXPECT_EQ(DisplayLibrary::GetRefreshedContext(), ctx);

    // The default machine has one GPU: adapter 0 and adapter 0 are one GPU;
    // an unknown adapter index yields no record.
    EXPECT_TRUE(DisplayLibrary::IsSameDisplay({0, 0, 0, 0}, {0, 0, 0, 0}));
    EXPECT_TRUE(DisplayLibrary::IsSameDisplay({-1, 2, 0, 0}, {2, 5, 0, 0}));
    EXPECT_FALSE(DisplayLibrary::IsSameDisplay({-1, 1, 0, 0}, {-1, 1, 0, 0}));
    EXPECT_FALSE(DisplayLibrary::IsSameDisplay({1, 1, 0, 0}, {2, 1, 0, 0}));
    EXPECT_FALSE(DisplayLibrary::IsSameDisplay({1, 1, 0, 0}, {1, 1, 0, 7}));

    DisplayLibrary::Unload();
    EXPECT_EQ(DisplayLibrary::Entry(Core::OxlEntry::Main_ControlX2_Create), nullptr);
    EXPECT_EQ(DisplayLibrary::GetContext(), nullptr);
    Core::ServiceLocator::Teardown();
}

TEST(DisplayLibrary, BusDeviceFunctionPacking) {
    EXPECT_EQ(Core::MakeBDF(1, 0, 0), 256);
    EXPECT_EQ(Core::MakeBDF(3, 31, 7), 1023);
    EXPECT_EQ(Core::MakeBDF(0x1FF, 0x3F, 0xF), 0xFFFF);
}

TEST(DisplayLibrary, FreeBufferToleratesNull) {
    DisplayLibrary::FreeBuffer(nullptr);
    void* p = nullptr;
    DisplayLibrary::FreeBuffer(&p);
    p = DisplayLibrary::MemoryAlloc(16);
    ASSERT_NE(p, nullptr);
    DisplayLibrary::FreeBuffer(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DisplayLibrary::MemoryAlloc(-4), nullptr);
}

} // namespace
