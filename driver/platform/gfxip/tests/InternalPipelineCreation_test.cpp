#include "TestDoubles.h"
#include "core/AllocCallbacks.h"
#include "core/ComputePipeline.h"
#include "core/Formats.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/BlitManager.h"
#include "gfxip/HwLayer.h"
#include "gfxip/InternalPipelineCreation.h"
#include "gfxip/NewestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ::Platform;
using GfxIp::EmbeddedCodeObject;
using GfxIp::HwObject;
using GfxIp::InternalPipeline;

// Code objects of a test table: record k holds the bytes of its own slot, so
// the factories can tell which slot they make.
struct TestTable {
    // Both vectors get their full size up front. The records point into the inner vectors of
    // bytes, so resizing or reassigning an inner vector later would leave its record dangling.
    explicit TestTable(uint32_t records) : bytes(records), table(records) {
        for (uint32_t k = 0; k < records; ++k) {
            // The fifth byte carries the slot number, which is where SlotOf reads it back. Being
            // one byte, it can tell slots 0 to 255 apart.
            bytes[k] = {0x7F, 'E', 'L', 'F', uint8_t(k)};
            table[k] = {bytes[k].data(), bytes[k].size()};
        }
    }
    // Clears only the record and leaves the bytes alone, so the slot looks as if it had no code
    // object.
    void Empty(uint32_t k) { table[k] = {nullptr, 0}; }
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<EmbeddedCodeObject> table;
};

// The smallest object that the slots accept. The size query writes through all three pointers, so
// a caller must not pass null for any of them.
struct TestPipeline final : InternalPipeline {
    void ThreadsPerGroup(uint32_t* x, uint32_t* y, uint32_t* z) const override { *x = *y = *z = 1; }
};

// Not an internal pipeline: the blit manager's slots cannot take it.
struct OtherObject final : GfxIp::InternalObject {};

// What the factories saw and how they should behave. Assigning {} empties the lists and also
// restores the defaults: no planned failure, pipelines of the right kind, and internal true until
// a call proves otherwise.
struct Made {
    std::vector<uint32_t> compute;
    std::vector<uint32_t> graphics;
    std::vector<GraphicsPipelineCreateInfo> graphicsInfo;
    std::vector<uint32_t> graphicsFlags;
    // Zero-based number of the factory call that fails, counted over compute and graphics
    // together. SIZE_MAX is never reached, so by default no call fails.
    size_t failAt = SIZE_MAX;
    bool other = false;
    // Stays true only while every factory call was told that its pipeline is internal. One false
    // value sticks until the next reset.
    bool internal = true;
};
Made g_made;

// Valid only for code objects of a TestTable, since it reads the fifth byte without looking at a
// size.
uint32_t SlotOf(const void* codeObject) { return static_cast<const uint8_t*>(codeObject)[4]; }

// Common end of both factories. The object is built in the memory the caller supplies, so nothing
// is allocated here.
Result Finish(void* placement, void** object, size_t made) {
    // A failing call constructs nothing and leaves *object unwritten, so the caller has only raw
    // memory to give back and no destructor to run.
    if (made == g_made.failAt) {
        return ErrorOutOfGpuMemory;
    }
    // Either kind is converted to InternalObject* before it becomes a void*, so the stored address
    // is that of the base class whatever was built. OtherObject goes into memory sized for a
    // TestPipeline and must not outgrow it.
    if (g_made.other) {
        *object = static_cast<GfxIp::InternalObject*>(new (placement) OtherObject);
    } else {
        *object = static_cast<GfxIp::InternalObject*>(new (placement) TestPipeline);
    }
    return Success;
}

Result ConstructCompute(void* placement, GfxIp::Device*, const void* createInfo, const void* extra, void** object) {
    const auto& info = *static_cast<const ComputePipelineCreateInfo*>(createInfo);
    // For compute pipelines the extra argument points at a single bool.
    g_made.internal = g_made.internal && *static_cast<const bool*>(extra);
    g_made.compute.push_back(SlotOf(info.codeObject));
    // The call has already been recorded, so the sum of both list sizes minus one is its own
    // zero-based number. The first call after a reset gets 0.
    return Finish(placement, object, g_made.compute.size() + g_made.graphics.size() - 1);
}

Result ConstructGraphics(void* placement, GfxIp::Device*, const void* createInfo, const void* extra, void** object) {
    const auto& info = *static_cast<const GraphicsPipelineCreateInfo*>(createInfo);
    // Local picture of what the extra argument points at for graphics pipelines. Its fields must
    // match the caller's struct in order and type, because the cast below checks nothing.
    struct Extra {
        const GfxIp::GraphicsInternalCreateInfo* internalInfo;
        bool internal;
    };
    const auto& e = *static_cast<const Extra*>(extra);
    g_made.internal = g_made.internal && e.internal;
    g_made.graphics.push_back(SlotOf(info.codeObject));
    // Stored by value, so that a test can inspect the create info after the creation call has
    // returned.
    g_made.graphicsInfo.push_back(info);
    g_made.graphicsFlags.push_back(e.internalInfo->flags);
    return Finish(placement, object, g_made.compute.size() + g_made.graphics.size() - 1);
}

class InternalPipelineTest : public ::testing::Test {
protected:
    // The layer is filled and registered before the device is constructed. The registration passes
    // the address of the member layer, which therefore has to outlive it.
    InternalPipelineTest() {
        layer.objects[uint32_t(HwObject::ComputePipeline)] = {sizeof(TestPipeline), &ConstructCompute};
        layer.objects[uint32_t(HwObject::GraphicsPipeline)] = {sizeof(TestPipeline), &ConstructGraphics};
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, &layer);
        g_made = {};
        // The device is built in place inside storage, so deleting storage does not run its
        // destructor. The fixture's destructor calls it by hand.
        gfx = new (storage.get()) Ardo4::Device(f.device);
    }
    // Teardown runs in reverse: pipelines first, while the device and its allocation callbacks
    // still exist, then the device's own internal objects, then the device, and last the
    // registration that points at layer.
    ~InternalPipelineTest() override {
        for (InternalPipeline*& p : compute) {
            Free(p);
        }
        for (InternalPipeline*& p : graphics) {
            Free(p);
        }
        gfx->DestroyInternalObjects();
        gfx->~Device();
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, nullptr);
    }
    // Ends the object's life and then returns its memory through the callbacks of the device.
    // Setting the slot to null lets tests free slots midway without the fixture's destructor
    // freeing them a second time.
    void Free(InternalPipeline*& p) {
        if (p != nullptr) {
            p->~InternalPipeline();
            Release(f.device->GetAllocCallbacks(), p);
            p = nullptr;
        }
    }
    // Turns a slot array into the set of its filled indices, so that a mismatch prints the slot
    // numbers.
    std::set<uint32_t> Created(InternalPipeline* const* slots, uint32_t count) const {
        std::set<uint32_t> s;
        for (uint32_t k = 0; k < count; ++k) {
            if (slots[k] != nullptr) {
                s.insert(k);
            }
        }
        return s;
    }

    // Declared first and so destroyed last, after the storage and layer that depend on it.
    TestDoubles::DeviceFixture f;
    GfxIp::HwLayer layer = {};
    std::unique_ptr<unsigned char[]> storage{new unsigned char[sizeof(Ardo4::Device)]};
    Ardo4::Device* gfx = nullptr;
    InternalPipeline* compute[GfxIp::ComputePipelineCount] = {};
    InternalPipeline* graphics[GfxIp::GraphicsPipelineCount] = {};
    TestTable computeTable{GfxIp::EmbeddedComputeRecords};
    TestTable graphicsTable{GfxIp::GraphicsPipelineCount};
};

// Runs one creation per level. At level 4, for example, slots 27 to 30 and 81 to 82 are expected
// and everything from 83 up must be null, while level 5 swaps the last two groups.
TEST_F(InternalPipelineTest, ComputeSlotsFollowTheGraphicsLevel) {
    struct Case {
        uint32_t level;
        bool expandMaskRam; // 27-30
        bool olderGenerate; // 81-82
        bool newest; // 83-96
    };
    for (const Case c : {Case{1, false, true, false}, Case{2, false, true, false}, Case{3, true, true, false},
                         Case{4, true, true, false}, Case{5, true, false, true}}) {
        f.device->ChipProps().gfxIpLevel = c.level;
        // The order check below needs a fresh list for each level, because a second run appended
        // to the first would start again at slot 0.
        g_made = {};
        ASSERT_EQ(GfxIp::CreateInternalComputePipelines(gfx, computeTable.table.data(), compute), Success);
        std::set<uint32_t> expected;
        for (uint32_t k = 0; k < GfxIp::ComputePipelineCount; ++k) {
            const bool made = (k >= 27 && k <= 30)   ? c.expandMaskRam
                              : (k == 81 || k == 82) ? c.olderGenerate
                              : k >= 83              ? c.newest
                                                     : true;
            if (made) {
                expected.insert(k);
            }
        }
        EXPECT_EQ(Created(compute, GfxIp::ComputePipelineCount), expected) << "level " << c.level;
        EXPECT_TRUE(std::is_sorted(g_made.compute.begin(), g_made.compute.end())) << "in slot order";
        EXPECT_TRUE(g_made.internal);
        // Empties the slots before the next level. Otherwise pipelines of this level would be
        // counted as made by the next one.
        for (InternalPipeline*& p : compute) {
            Free(p);
        }
    }
}

TEST_F(InternalPipelineTest, GraphicsSlotNineNeedsLevelThreeAndEmptyRecordsStayNull) {
    // The record stays empty for both runs, so at level 2 two slots are missing: 9 because of the
    // level and 40 because it has no code.
    graphicsTable.Empty(40);
    f.device->ChipProps().gfxIpLevel = 2;
    ASSERT_EQ(GfxIp::CreateInternalGraphicsPipelines(gfx, graphicsTable.table.data(), graphics), Success);
    EXPECT_EQ(graphics[9], nullptr);
    EXPECT_EQ(graphics[40], nullptr);
    EXPECT_EQ(Created(graphics, GfxIp::GraphicsPipelineCount).size(), GfxIp::GraphicsPipelineCount - 2u);
    // The second run has to start from null slots, or the pointers of the first run would be
    // overwritten and never freed.
    for (InternalPipeline*& p : graphics) {
        Free(p);
    }
    f.device->ChipProps().gfxIpLevel = 3;
    ASSERT_EQ(GfxIp::CreateInternalGraphicsPipelines(gfx, graphicsTable.table.data(), graphics), Success);
    EXPECT_NE(graphics[9], nullptr);
}

// Compares the create info of selected slots with a table. Target 8 lies outside the loop over
// targets 0 to 7, so for such a slot all eight targets must have format 0.
TEST_F(InternalPipelineTest, GraphicsSlotsGetTheirTargetsAndInternalFlags) {
    struct Case {
        uint32_t slot;
        uint32_t target; // 8: none
        uint32_t format;
        uint8_t swizzle[4];
        uint8_t writeMask;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, 8, 0, {}, 0, 0},
        {2, 0, 18, {SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne}, 0x1, 0},
        {9, 0, 32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 4},
        {12, 8, 0, {}, 0, 0},
        {13, 0, 32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 1},
        {14, 0, 32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 2},
        {15, 0, 81, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 0},
        {16, 0, 75, {SwizzleX, SwizzleY, SwizzleZero, SwizzleOne}, 0x3, 0},
        {22, 0, 65, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 0},
        {23, 0, 81, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 0},
        {52, 3, 66, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 0},
        {86, 7, 65, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 0},
        {87, 8, 0, {}, 0, 0},
        {88, 0, 74, {SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne}, 0x1, 0},
        {89, 0, 32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}, 0xF, 8},
        {91, 0, 28, {SwizzleY, SwizzleX, SwizzleZero, SwizzleOne}, 0x2, 0},
    };
    // At level 5 every graphics slot is made, so the position in the recorded lists equals the
    // slot number. The size assertion below guards that indexing.
    f.device->ChipProps().gfxIpLevel = 5;
    ASSERT_EQ(GfxIp::CreateInternalGraphicsPipelines(gfx, graphicsTable.table.data(), graphics), Success);
    ASSERT_EQ(g_made.graphics.size(), GfxIp::GraphicsPipelineCount);
    for (const Case& c : cases) {
        const GraphicsPipelineCreateInfo& info = g_made.graphicsInfo[c.slot];
        EXPECT_EQ(g_made.graphics[c.slot], c.slot);
        EXPECT_EQ(info.codeObject, graphicsTable.table[c.slot].data);
        // Four leading bytes plus the slot byte of TestTable.
        EXPECT_EQ(info.codeObjectSize, 5u);
        EXPECT_EQ(g_made.graphicsFlags[c.slot], c.flags) << c.slot;
        for (uint32_t t = 0; t < 8; ++t) {
            const GraphicsTargetInfo& target = info.targets[t];
            // Targets other than the expected one must be unused. Slot 52, for example, may set a
            // format on target 3 only.
            if (t != c.target) {
                EXPECT_EQ(target.format, 0u) << c.slot << " target " << t;
                continue;
            }
            EXPECT_EQ(target.format, c.format) << c.slot;
            EXPECT_EQ(target.writeMask, c.writeMask) << c.slot;
            EXPECT_TRUE(std::equal(target.swizzle, target.swizzle + 4, c.swizzle)) << c.slot;
        }
    }
}

// Three failures in turn: the factory fails, the allocator fails, and the factory succeeds with an
// object of the wrong kind. Each part frees its pipelines and resets g_made before the next.
TEST_F(InternalPipelineTest, AFailureStopsCreationAndKeepsWhatWasMade) {
    f.device->ChipProps().gfxIpLevel = 5;
    // Calls 0, 1 and 2 succeed and the fourth fails, which leaves exactly slots 0 to 2 filled.
    g_made.failAt = 3;
    // Taken after the fixture has built the device, so later differences come from pipelines
    // alone.
    const uint64_t live = f.allocator.Outstanding();
    EXPECT_EQ(GfxIp::CreateInternalComputePipelines(gfx, computeTable.table.data(), compute), ErrorOutOfGpuMemory);
    EXPECT_EQ(Created(compute, GfxIp::ComputePipelineCount), (std::set<uint32_t>{0, 1, 2}));
    EXPECT_EQ(f.allocator.Outstanding(), live + 3) << "the failing pipeline's memory is given back";

    for (InternalPipeline*& p : compute) {
        Free(p);
    }
    g_made = {};
    // Two allocations succeed and the third fails. The result differs from the factory's error
    // above, which shows that the failure came from host memory.
    f.allocator.FailAfter(2);
    EXPECT_EQ(GfxIp::CreateInternalComputePipelines(gfx, computeTable.table.data(), compute), ErrorOutOfMemory);
    // Lifts the limit again, since the last part must get past allocation to reach the factory.
    f.allocator.FailAfter(-1);
    EXPECT_EQ(Created(compute, GfxIp::ComputePipelineCount).size(), 2u);

    for (InternalPipeline*& p : compute) {
        Free(p);
    }
    g_made = {};
    // The factory now reports success but returns an OtherObject. Creation has to notice this
    // itself, report ErrorUnavailable, leave the slot null and give the memory back.
    g_made.other = true;
    EXPECT_EQ(GfxIp::CreateInternalGraphicsPipelines(gfx, graphicsTable.table.data(), graphics), ErrorUnavailable);
    EXPECT_EQ(Created(graphics, GfxIp::GraphicsPipelineCount).size(), 0u);
    EXPECT_EQ(f.allocator.Outstanding(), live) << "an object the slots cannot take is destroyed";
}

// The rows of the table cover revisions 0 to 9, 10 to 19 and 20 to 28. Revision 24, for example,
// has graphics group 5 and compute group 6, and revision 26 has neither.
TEST_F(InternalPipelineTest, ChipGroupsByRevision) {
    using GfxIp::kEmbeddedCompute;
    using GfxIp::kEmbeddedGraphics;
    // Graphics group, compute group (0-based), or -1 for no group.
    const int groups[29][2] = {
        {-1, -1}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1},   {2, 2}, {-1, -1}, {-1, -1},
        {1, 1},   {1, 1}, {1, 3}, {1, 3}, {3, 4}, {3, 4}, {3, 4},   {4, 5}, {4, 5},   {3, 4},
        {3, 4},   {3, 4}, {3, 4}, {3, 4}, {5, 6}, {6, 7}, {-1, -1}, {5, 6}, {7, 8},
    };
    for (uint32_t revision = 0; revision < 29; ++revision) {
        GfxIp::EmbeddedPipelineTables tables{};
        const bool known = GfxIp::EmbeddedTablesFor(revision, &tables);
        // A fatal check, because a wrong answer here would let the lines below index the tables
        // with -1.
        ASSERT_EQ(known, groups[revision][0] >= 0) << revision;
        if (known) {
            EXPECT_EQ(tables.graphics, kEmbeddedGraphics[groups[revision][0]]) << revision;
            EXPECT_EQ(tables.compute, kEmbeddedCompute[groups[revision][1]]) << revision;
        }
    }
    GfxIp::EmbeddedPipelineTables tables{};
    // The first revision past the table must be refused as well.
    EXPECT_FALSE(GfxIp::EmbeddedTablesFor(29, &tables));

    // No group: nothing is made. A newest group makes every slot its level
    // has a compiled code object for, in slot order.
    f.device->ChipProps().chipRevision = 26;
    EXPECT_EQ(GfxIp::CreateEmbeddedInternalPipelines(gfx, compute, graphics), ErrorUnknown);
    EXPECT_TRUE(g_made.compute.empty() && g_made.graphics.empty());
    f.device->ChipProps().chipRevision = 24;
    EXPECT_EQ(GfxIp::CreateEmbeddedInternalPipelines(gfx, compute, graphics), Success);
    // The expected slots are read from the table of compute group 6, the one revision 24 selects,
    // so the test need not list which shaders have code.
    std::set<uint32_t> withCode;
    for (uint32_t slot = 0; slot < GfxIp::ComputePipelineCount; ++slot) {
        if (kEmbeddedCompute[6][slot].data != nullptr) {
            withCode.insert(slot);
        }
    }
    // Keeps the comparison below from passing on two empty sets.
    EXPECT_FALSE(withCode.empty());
    EXPECT_EQ(Created(compute, GfxIp::ComputePipelineCount), withCode);
    EXPECT_EQ(Created(graphics, GfxIp::GraphicsPipelineCount).size(), size_t(GfxIp::GraphicsPipelineCount));
}

// Every record of the carried tables that a chip of the group reaches holds
// a code object or says why it has none; a record with code says nothing.
TEST(EmbeddedTables, EveryReachedRecordHasCodeOrItsRefusal) {
    using GfxIp::kEmbeddedCompute;
    using GfxIp::kEmbeddedGraphics;
    // A record is in one of two states: data with a size and no refusal, or no data, size 0 and a
    // refusal text. The fatal check protects strlen from null and leaves only this lambda, so the
    // remaining records are still checked.
    const auto check = [](const GfxIp::EmbeddedCodeObject& record, const char* group, uint32_t slot) {
        if (record.data != nullptr) {
            EXPECT_GT(record.size, 0u) << group << slot;
            EXPECT_EQ(record.refusal, nullptr) << group << slot;
        } else {
            EXPECT_EQ(record.size, 0u) << group << slot;
            ASSERT_NE(record.refusal, nullptr) << group << slot;
            EXPECT_GT(std::strlen(record.refusal), 0u) << group << slot;
        }
    };
    // The newest groups (G6-G8, C7-C9) are compiled at level 5; the older
    // groups' records all say the bridge does not build for them.
    for (uint32_t g = 0; g < GfxIp::EmbeddedGraphicsGroups; ++g) {
        for (uint32_t slot = 0; slot < GfxIp::GraphicsPipelineCount; ++slot) {
            check(kEmbeddedGraphics[g][slot], "G", slot);
            // Groups are counted from 0 here, so 5 and up are G6 to G8. For these a refusal is not
            // enough and code must be present.
            if (g >= 5) {
                EXPECT_NE(kEmbeddedGraphics[g][slot].data, nullptr) << "every graphics shader compiles: " << slot;
            }
        }
    }
    for (uint32_t g = 0; g < GfxIp::EmbeddedComputeGroups; ++g) {
        for (uint32_t slot = 0; slot < GfxIp::ComputePipelineCount; ++slot) {
            // In the older groups every slot is checked. In the newest ones, slots that level 5
            // does not have are skipped, because no chip of the group reaches them.
            if (g < 6 || GfxIp::ChipHasComputePipeline(5, slot)) {
                check(kEmbeddedCompute[g][slot], "C", slot);
            }
        }
    }
    // Shaders of raw memory, typed buffers, image loads and stores through
    // typed image views (multisampled ones among them) compile.
    for (uint32_t slot : {0u,  4u,  5u,  13u, 17u, 24u, 34u, 35u, 36u, 72u, 83u, 88u,
                          92u, 93u, 96u, 1u,  6u,  7u,  19u, 22u, 27u, 41u, 62u, 77u}) {
        EXPECT_NE(kEmbeddedCompute[8][slot].data, nullptr) << slot;
        EXPECT_EQ(kEmbeddedCompute[8][slot].refusal, nullptr) << slot;
    }
    // Each code object's string table ends with its pipeline's name.
    const auto named = [](const GfxIp::EmbeddedCodeObject& record, const std::string& name) {
        // Built with an explicit size, because a code object contains zero bytes that would
        // otherwise end the string early.
        const std::string bytes(static_cast<const char*>(record.data), record.size);
        // The zero on each side demands a whole name. A search for Copy_32R is thus not satisfied
        // by a longer name that merely contains it.
        return bytes.find('\0' + name + '\0') != std::string::npos;
    };
    // The order matters: the index is the offset of the export format both in the copy slots from
    // 15 and in each run of eight clear slots from 23.
    const char* const suffixes[8] = {"32ABGR", "32GR", "32R", "FP16", "SINT16", "SNORM16", "UINT16", "UNORM16"};
    for (uint32_t e = 0; e < 8; ++e) {
        EXPECT_TRUE(named(kEmbeddedGraphics[5][15 + e], std::string("Copy_") + suffixes[e])) << e;
        for (uint32_t t = 0; t < 8; ++t) {
            const std::string name = "SlowColorClear" + std::to_string(t) + "_" + suffixes[e];
            // Eight slots per target, one per suffix. Target 3 with suffix 5 gives 23 + 24 + 5 =
            // 52, which is SlowColorClear3_SNORM16, and the last one is 23 + 56 + 7 = 86.
            EXPECT_TRUE(named(kEmbeddedGraphics[7][23 + 8 * t + e], name)) << name;
        }
    }
    EXPECT_TRUE(named(kEmbeddedGraphics[6][5], "Copy4xMsaaStencil"));
    EXPECT_TRUE(named(kEmbeddedGraphics[6][91], "ResolveStencilCopy"));
    EXPECT_TRUE(named(kEmbeddedCompute[6][35], "FillMemDword"));
    EXPECT_TRUE(named(kEmbeddedCompute[7][96], "Ardo4InitCmaskSingleSample"));
    EXPECT_TRUE(named(kEmbeddedCompute[8][72], "ResolveOcclusionQuery"));
    // Fatal, because strstr below must not be handed a null text.
    ASSERT_NE(kEmbeddedCompute[0][0].refusal, nullptr);
    EXPECT_NE(std::strstr(kEmbeddedCompute[0][0].refusal, "newest generation"), nullptr);
}

// The raw copy format of every format follows its element size: 8, 16, 32,
// 64 and 128 bits copy as one unsigned-integer format of that size, 96 bits
// as three 32-bit elements, any other size (none, compressed blocks of odd
// sizes) as format 0.
TEST(RawCopyFormats, EveryFormatByItsElementSize) {
    struct Expected {
        uint32_t format;
        uint8_t swizzle[4];
        uint32_t multiplier;
    };
    // Written out separately from the code under test. A 96-bit element uses the same format as a
    // 32-bit one with multiplier 3, as 3 * 32 = 96. The default case still has a swizzle and a
    // multiplier of 1.
    const auto expected = [](uint32_t bits) -> Expected {
        switch (bits) {
        case 8: return {18, {2, 0, 0, 1}, 1};
        case 16: return {54, {2, 0, 0, 1}, 1};
        case 32: return {72, {2, 0, 0, 1}, 1};
        case 64: return {75, {2, 3, 0, 1}, 1};
        case 96: return {72, {2, 0, 0, 1}, 3};
        case 128: return {81, {2, 3, 4, 5}, 1};
        default: return {0, {2, 0, 0, 1}, 1};
        }
    };
    std::set<uint32_t> sizes;
    for (uint32_t format = 0; format < FormatCount; ++format) {
        const FormatInfo* info = GetFormatInfo(format);
        // An index without format information counts as 0 bits and so expects format 0.
        const uint32_t bits = info != nullptr ? info->bitsPerElement : 0;
        sizes.insert(bits);
        const GfxIp::RawCopyFormat raw = GfxIp::GetRawCopyFormat(format);
        const Expected e = expected(bits);
        EXPECT_EQ(raw.format.format, e.format) << format << " of " << bits << " bits";
        EXPECT_EQ(raw.multiplier, e.multiplier) << format;
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(raw.format.swizzle[c], e.swizzle[c]) << format << " channel " << c;
        }
    }
    // Makes sure the loop above met each of the six copyable sizes. If the format table lost its
    // last 96-bit format, that case would otherwise go untested without notice.
    for (uint32_t bits : {8u, 16u, 32u, 64u, 96u, 128u}) {
        EXPECT_EQ(sizes.count(bits), 1u) << "the table has a format of " << bits << " bits";
    }
    // FormatCount is the first index past the end, and the lookup must answer it with format 0.
    const GfxIp::RawCopyFormat outside = GfxIp::GetRawCopyFormat(FormatCount);
    EXPECT_EQ(outside.format.format, 0u) << "a format past the table";
}

} // namespace
