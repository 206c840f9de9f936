// The value records of the system services: empty values of default and
// moved-from records, the aspect text, the ASIC family bits, the display
// type rule and the game record another process sends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DisplayInfo.h"
#include "DisplayLibrary.h"
#include "GPUInfo.h"
#include "GameInfo.h"

namespace {

using Core::DisplayInfo;
using Core::GameInfo;
using Core::GPUInfo;

// Describes the state shared by a default and a moved-from record. The checks don't stop at the
// first difference, so one run shows each field that was not reset.
void ExpectEmpty(const GPUInfo& g) {
    EXPECT_EQ(g.vendorId, -1);
    EXPECT_EQ(g.bdf, -1);
    EXPECT_EQ(g.adapterIndex, -1);
    EXPECT_EQ(g.present, -1);
    // The one flag that is true in an empty record: its multi-GPU state counts as not yet read.
    EXPECT_TRUE(g.multiGpuStateStale);
    EXPECT_FALSE(g.multiGpuSupported || g.tuningSupported || g.multiGpuEnabled || g.external);
    EXPECT_TRUE(g.aspects.empty() && g.adapterIndices.empty());
    EXPECT_EQ(g.asicKind, 0);
    EXPECT_EQ(g.gpuClass, 0);
    EXPECT_TRUE(g.GetAdapterName().empty() && g.GetDriverRegistryPath().empty() && g.GetPnpString().empty());
    for (int32_t value : g.further) EXPECT_EQ(value, -1);
}

void ExpectEmpty(const DisplayInfo& d) {
    EXPECT_EQ(d.gpuBdf, -1);
    EXPECT_EQ(d.vendorId, -1);
    EXPECT_EQ(d.displayType, -1);
    EXPECT_EQ(d.flags, -1);
    EXPECT_EQ(d.connectorType, 0);
    // The bitwise OR is 0 only if all four indices are 0; {1, 2, 3, 4} would give 7. Zero is also
    // a valid id, so an empty record is told apart by its gpuBdf of -1 and not by its id.
    EXPECT_EQ(
        d.id.logicalDisplayIndex | d.id.physicalDisplayIndex | d.id.logicalAdapterIndex | d.id.physicalAdapterIndex, 0);
    EXPECT_TRUE(d.name.empty() && d.edid.empty());
}

TEST(SystemRecords, DefaultAndMovedFromRecordsHoldTheEmptyValues) {
    ExpectEmpty(GPUInfo());
    ExpectEmpty(DisplayInfo());

    GPUInfo gpu(0x1002, 0x300, true, true, false, 2, 1, true, "Juxtral", 1, 2, "Valtor RX", "0001", "PCI\\VEN", {2, 5});
    // Set against the default, so the move has to carry false over to the new record and put true
    // back in the old one.
    gpu.multiGpuStateStale = false;
    GPUInfo moved(std::move(gpu));
    // Reading a moved-from record is intended here. A defaulted move would leave the numbers and
    // flags as they were, so the record's own move has to reset them.
    ExpectEmpty(gpu);
    EXPECT_EQ(moved.bdf, 0x300);
    EXPECT_EQ(moved.GetAdapterName(), "Valtor RX");
    EXPECT_EQ(moved.adapterIndices, (std::set<int32_t>{2, 5}));
    EXPECT_FALSE(moved.multiGpuStateStale);
    GPUInfo assigned;
    assigned = std::move(moved);
    ExpectEmpty(moved);
    EXPECT_EQ(assigned.GetPnpString(), "PCI\\VEN");
    GPUInfo copy = assigned;
    EXPECT_EQ(copy.GetDriverRegistryPath(), "0001");
    EXPECT_EQ(assigned.GetDriverRegistryPath(), "0001") << "a copy leaves the original";

    DisplayInfo display(0x300, 0x1002, {1, 2, 3, 4}, "Panel", 2, 10, 1, "00ffffffffffff00");
    DisplayInfo movedDisplay(std::move(display));
    ExpectEmpty(display);
    EXPECT_EQ(movedDisplay.edid, "00ffffffffffff00");
    EXPECT_EQ(movedDisplay.id.physicalAdapterIndex, 4);
}

TEST(SystemRecords, AspectTextAndFamilyBits) {
    // Semicolon and comma both separate names, and a name without a number is dropped: three names
    // give two entries.
    EXPECT_EQ(GPUInfo::ParseAspects("Juxtral;MultiVPU2,Unlisted"), (std::set<int32_t>{2, 4}));
    // Empty pieces between separators are skipped, and the dot belongs to the name and does not
    // split it.
    EXPECT_EQ(GPUInfo::ParseAspects("MMVideo;;,Clockvane5.Desktop;FramelockGenlock"), (std::set<int32_t>{0, 3, 6}));
    EXPECT_EQ(GPUInfo::ParseAspects("valtor3d;MultiVPU4"), (std::set<int32_t>{5})) << "names compare exactly";
    EXPECT_TRUE(GPUInfo::ParseAspects("").empty());

    // Only type bits that are also in valid count: 0x40 with valid 0x0F leaves nothing, so kind
    // and class are both 0. Where several bits remain, one decides the kind: 0x45 gives 4 for its
    // 0x40, and 0xC0 gives 6 for its 0x80. The class is 2 in the rows with bit 0x1 and 1 in the
    // row with bit 0x2.
    const struct {
        int32_t types;
        int32_t valid;
        int32_t kind;
        int32_t gpuClass;
    } cases[] = {
        {0x40 | 0x4 | 0x1, 0xFF, 4, 2},
        {0x4 | 0x1, 0xFF, 2, 2},
        {0x1, 0xFF, 1, 2},
        {0x8 | 0x2, 0xFF, 3, 1},
        {0x20, 0xFF, 5, 0},
        {0x80 | 0x40, 0xFF, 6, 0},
        {0x40, 0x0F, 0, 0},
        {0, 0xFF, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GPUInfo::AsicKindOf(c.types, c.valid), c.kind) << c.types;
        EXPECT_EQ(GPUInfo::GpuClassOf(c.types, c.valid), c.gpuClass) << c.types;
    }
}

TEST(SystemRecords, DisplayTypesOutsideTheLibrarysRangeAreUnknown) {
    // The values on both sides of each end of the range: 0 and 4 are kept, -1 and 5 become -1.
    for (int32_t type : {-1, 0, 4, 5}) {
        DisplayInfo display(1, 1, {0, 0, 0, 0}, "x", type, 0, 1, "");
        EXPECT_EQ(display.displayType, type >= 0 && type <= 4 ? type : -1) << type;
    }
}

TEST(SystemRecords, ThePrimaryGpuHoldsTheLibrarysPrimaryAdapter) {
    GPUInfo gpu;
    gpu.adapterIndices = {0, 1};
    // This check needs the library unbound, so it has to come before Load(), and the test unbinds
    // the library again at its end.
    EXPECT_FALSE(gpu.IsPrimary()) << "no library bound";
    ASSERT_TRUE(Core::DisplayLibrary::Load());
    EXPECT_TRUE(gpu.IsPrimary()) << "the machine's primary adapter is 0";
    gpu.adapterIndices = {3};
    EXPECT_FALSE(gpu.IsPrimary());
    Core::DisplayLibrary::Unload();
}

TEST(SystemRecords, GameRecordFromAnotherProcess) {
    GameInfo unknown;
    EXPECT_EQ(unknown.SteamId, -1);
    EXPECT_EQ(unknown.uPlayID, -1);
    EXPECT_EQ(unknown.desktopWidth, -1);
    EXPECT_EQ(unknown.desktopHeight, -1);
    EXPECT_EQ(unknown.FullPath[0], 0);

    // The record is built byte by byte to fix its layout: SteamId at 0, the two texts at 12 and
    // 532, desktopWidth at 1052 and IsBorderlessFullScreen at 1069. The buffer starts as zeros, so
    // setting every second byte of a text gives UTF-16 units of 'g'.
    std::vector<unsigned char> bytes(GameInfo::kRecordBytes, 0);
    const int32_t steam = 570;
    const int32_t width = 2560;
    std::memcpy(bytes.data(), &steam, 4);
    std::memcpy(bytes.data() + 1052, &width, 4);
    bytes[1069] = 1;
    // Both texts fill their fields without a terminator.
    for (int i = 0; i < 2 * GameInfo::kTextUnits; i += 2) bytes[12 + i] = bytes[532 + i] = 'g';

    GameInfo out;
    // The length is checked before anything is copied, so a refused record leaves the caller's
    // values alone.
    EXPECT_FALSE(GameInfo::FromRecord(bytes.data(), GameInfo::kRecordBytes - 1, &out)) << "one byte short";
    EXPECT_EQ(out.SteamId, -1) << "untouched";
    ASSERT_TRUE(GameInfo::FromRecord(bytes.data(), GameInfo::kRecordBytes, &out));
    EXPECT_EQ(out.SteamId, 570);
    EXPECT_EQ(out.desktopWidth, 2560);
    EXPECT_EQ(out.IsBorderlessFullScreen, 1);
    // The last unit gives way to a terminator, which costs one character. Without it, building the
    // string would read on past the field.
    EXPECT_EQ(std::u16string(out.FullPath).size(), static_cast<size_t>(GameInfo::kTextUnits - 1));
    EXPECT_EQ(std::u16string(out.AppName).size(), static_cast<size_t>(GameInfo::kTextUnits - 1));
    EXPECT_FALSE(GameInfo::FromRecord(nullptr, GameInfo::kRecordBytes, &out));
}

} // namespace
