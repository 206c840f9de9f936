// The records beside an image's compression metadata are set by write-data
// packets on a universal command buffer; run on a simulated newest GPU they
// land in the image's memory, each at its offset, and nothing beside them
// changes.
#include "GpuWorkFixture.h"
#include "newest/Htile.h"
#include "newest/MetadataRecords.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

using namespace wddmtest;

using MetadataRecordsSubmissionTest = GpuWorkTest;

// Copies the word out, so the offset need not be aligned for a uint32_t.
uint32_t WordAt(const uint8_t* bytes, uint64_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

TEST_F(MetadataRecordsSubmissionTest, RecordsLandAtTheirOffsetsInTheImagesMemory) {
    Ardo4::MetadataRecordsRequest request{};
    // Asks for all four kinds of record, so that their offsets are laid out one after another and
    // an overlap would show up in the checks below.
    request.clearValues = request.zRange = request.dccState = request.fastClearEliminate = true;
    request.mipLevels = 3;
    request.dccStateSlices = 2;
    request.arraySize = 2;
    // The image's data takes the first 4 KiB of the memory.
    uint64_t running = 4096;
    Ardo4::MetadataMemoryLayout layout{0, 0, 1};
    Ardo4::MetadataRecords records{};
    Ardo4::PlaceMetadataRecords(request, &running, &layout, &records);
    // The records must fit in the fixture's memory, or the reads through dstCpu would leave it.
    ASSERT_LE(running, kBytes);

    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    // The draw engine's stream is reached through the concrete type, so a command buffer of
    // another kind must stop the test here.
    auto* universal = dynamic_cast<Ardo4::UniversalCmdBuffer*>(cb);
    ASSERT_NE(universal, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    const uint64_t image = dst->GpuVirtAddr();
    Ardo4::CmdStream& stream = universal->DrawEngineStream();
    // Each writer takes the write position and returns the one behind its packets. The last one
    // goes to CommitCommands, which ends the reservation.
    uint32_t* space = stream.ReserveCommands();
    // The braces give first mip, mip count, first slice and slice count. The four writers get
    // different mip ranges on purpose, so that the mips left out can be checked for staying
    // unchanged.
    space = Ardo4::WriteClearValues(records, image, {0, 3, 0, 2}, 3, 1.0f, 0x5A, false, space);
    space = Ardo4::WriteZRangeWords(records, image, {1, 2, 0, 2}, 0.0f, false, space);
    space = Ardo4::WriteDccStateRecords(records, image, {2, 1, 0, 2}, true, 8, false, space);
    space = Ardo4::WriteFastClearMetaRecords(records, image, {0, 1, 0, 2}, 0x77, false, space);
    stream.CommitCommands(space);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    for (uint32_t mip = 0; mip < 3; ++mip) {
        SCOPED_TRACE(mip);
        // A clear value takes eight bytes a mip: the stencil value in the first word, the depth's
        // float bits in the second. Mip 2 therefore starts 16 bytes into the records.
        EXPECT_EQ(WordAt(dstCpu, records.clearValueOffset + 8 * mip), 0x5Au);
        EXPECT_EQ(WordAt(dstCpu, records.clearValueOffset + 8 * mip + 4), std::bit_cast<uint32_t>(1.0f));
        // Only mips 1 and 2 were written, and a depth of 0.0f sets all bits of the word. Mip 0
        // keeps the 0xEE fill.
        EXPECT_EQ(WordAt(dstCpu, records.zRangeOffset + 4 * mip), mip == 0 ? 0xEEEEEEEEu : 0xFFFFFFFFu);
        for (uint32_t slice = 0; slice < 2; ++slice) {
            // Records of 16 bytes, with the slices of one mip side by side: mip 2, slice 1 is
            // record 5, at byte 80.
            const uint64_t at = records.dccStateOffset + (slice + mip * 2) * 16;
            EXPECT_EQ(WordAt(dstCpu, at), mip == 2 ? 1u : 0xEEEEEEEEu) << "slice " << slice;
            EXPECT_EQ(WordAt(dstCpu, at + 12), mip == 2 ? 0u : 0xEEEEEEEEu);
        }
        // Only mip 0 was in the range, so the other two records keep the fill.
        EXPECT_EQ(WordAt(dstCpu, records.fastClearMetaOffset + 16 * mip), mip == 0 ? 0x77u : 0xEEEEEEEEu);
    }
    // The image's data and what lies past the records are untouched.
    for (uint64_t at : {uint64_t{0}, uint64_t{4092}, running, kBytes - 4}) {
        EXPECT_EQ(WordAt(dstCpu, at), 0xEEEEEEEEu) << at;
    }
}

// The depth metadata's address equation, built for the chip's address
// configuration, lands behind the metadata from its first uploaded entry:
// five masks an entry, in channel order.
TEST_F(MetadataRecordsSubmissionTest, TheDepthMetadataEquationIsUploadedBehindIt) {
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    Ardo4::SurfaceAddrCalls::Memory memory{[](void*, size_t size) { return std::malloc(size); },
                                           [](void*, void* p) { std::free(p); }, nullptr};
    // The library is created from the chip's own family, revision and address configuration, and
    // the surface below repeats that configuration, so that both describe the same chip.
    void* library = Ardo4::SurfaceAddrCalls::Create(chip.familyId, chip.revisionId, chip.newest.addrConfig, &memory);
    ASSERT_NE(library, nullptr);
    Ardo4::Settings settings{};
    Ardo4::SetSettingDefaults(&settings);
    Ardo4::MetaSurface s{};
    s.addrConfig = chip.newest.addrConfig;
    s.gfxLevel = Ardo4::EquationGfxLevel;
    s.activeUnits = 1;
    s.imageType = 1;
    s.usage = 1u << 5;
    s.swizzleMode = 24;
    s.resourceType = 1;
    s.bitsPerElement = 32;
    s.width = 256;
    s.height = 256;
    s.depth = 1;
    s.arraySize = 1;
    s.mipLevels = 1;
    s.samples = 1;
    s.fragments = 1;
    Ardo4::Htile htile;
    // Starts at zero, so after Init it is the whole size the metadata and its equation need.
    uint64_t running = 0;
    const int32_t init = htile.Init(s, settings, library, &running, true);
    // Destroyed before the result is checked, so that a failing Init does not leak it. The Htile
    // is used further on without the library.
    Ardo4::SurfaceAddrCalls::Destroy(library);
    ASSERT_EQ(init, 0);
    // With an empty equation the upload would have nothing to show, and the loop below could pass
    // without comparing anything.
    ASSERT_GT(htile.EquationSize(), 0u);
    // An image's memory of the size the metadata asks for.
    ::Platform::GpuMemoryCreateInfo ci{};
    // Rounds up to whole 64 KiB: one byte more than 65536 gives 131072.
    ci.size = (running + 65535) / 65536 * 65536;
    ci.heapCount = 1;
    ci.heaps[0] = 0;
    ::Platform::Result r = ::Platform::ErrorUnknown;
    // The memory object is built in this storage, so it has to stay allocated until
    // image->Destroy() has run.
    places.push_back(std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64));
    ::Platform::GpuMemory* image = nullptr;
    ASSERT_EQ(device->CreateGpuMemory(ci, places.back(), &image), ::Platform::Success);
    void* cpu = nullptr;
    ASSERT_EQ(image->Map(&cpu), ::Platform::Success);
    auto* bytes = static_cast<uint8_t*>(cpu);
    // A known pattern before the upload makes every word the GPU leaves alone recognisable.
    std::memset(bytes, 0xEE, ci.size);

    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    auto* universal = dynamic_cast<Ardo4::UniversalCmdBuffer*>(cb);
    ASSERT_NE(universal, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    htile.UploadEquation(universal, *image, 0);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    const Ardo4::AddressEquation& m = htile.MetaEquation();
    const uint32_t first = uint32_t(htile.FirstUploadedEntry());
    for (uint32_t row = first; row < m.RowCount(); ++row) {
        for (uint32_t kind = 0; kind < Ardo4::EquationKinds; ++kind) {
            // An entry is five 32-bit masks, 20 bytes, and entries count from the first uploaded
            // one: the second entry's mask of channel 2 is at byte 28.
            EXPECT_EQ(WordAt(bytes, htile.EquationGpuOffset() + (row - first) * 20 + kind * 4), m.Mask(row, kind))
                << "entry " << row << " channel " << kind;
        }
    }
    // The three leading word-bit entries are not uploaded; the room past
    // the uploaded ones stays as it was.
    EXPECT_EQ(WordAt(bytes, htile.EquationGpuOffset() + (m.RowCount() - first) * 20), 0xEEEEEEEEu);
    // The metadata itself, in front of the equation, is not written by the upload either.
    EXPECT_EQ(WordAt(bytes, htile.GpuOffset()), 0xEEEEEEEEu);
    image->Unmap();
    image->Destroy();
}

} // namespace
