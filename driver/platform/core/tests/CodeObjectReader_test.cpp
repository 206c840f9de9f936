// Code objects written by the test-side writer, read back; faults the writer
// can plant (missing sections, bad offsets) are refused.
#include "CodeObjectWriter.h"
#include "TestDoubles.h"

#include "core/CodeObjectReader.h"
#include "core/HashKey.h"
#include "core/HashMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

using namespace Platform;
using PlatformTest::CodeObjectWriter;

class CodeObjectTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(counting.Outstanding(), 0u) << "the reader frees all it took"; }
    // Parses into a fresh reader and answers its result.
    Result Parse(const std::vector<uint8_t>& image, const std::function<void(CodeObjectReader&)>& check = nullptr) {
        CodeObjectReader reader(&callbacks);
        const Result result = reader.Parse(image.data(), image.size());
        if (check) {
            check(reader);
        }
        return result;
    }
    static CodeObjectWriter ThreeStages() {
        CodeObjectWriter w;
        w.text.resize(0x300);
        w.data.assign(32, 0xDA);
        w.AddRegister(0x2C0A, 0x11);
        w.AddRegister(0xA1C5, 0x22);
        w.AddMetadata(MetadataPipelineHashLow, 0x12345678);
        w.AddMetadata(MetadataPipelineHashHigh, 0x9ABCDEF0);
        w.AddSymbol("_raruri_vs_main", ".text", 0x0, 0x100);
        w.AddSymbol("_raruri_ps_main", ".text", 0x100, 0x100);
        w.AddSymbol("_raruri_cs_main", ".text", 0x200, 0x100);
        w.AddSymbol("_raruri_ps_shdr_intrl_tbl", ".data", 0x10, 0x10, 1);
        w.AddSymbol("helper", ".text", 0x40, 4);
        return w;
    }

    TestDoubles::CountingAllocator counting;
    AllocCallbacks callbacks = counting.Callbacks();
};

TEST_F(CodeObjectTest, SectionsNotesAndSymbolsAreRead) {
    const CodeObjectWriter w = ThreeStages();
    const std::vector<uint8_t> image = w.Build();
    EXPECT_EQ(Parse(image,
                    [&](CodeObjectReader& r) {
                        ASSERT_NE(r.Text(), nullptr);
                        EXPECT_EQ(r.Text()->size, 0x300u);
                        EXPECT_EQ(r.Text()->type, 1u);
                        ASSERT_NE(r.Data(), nullptr);
                        EXPECT_EQ(r.Data()->data[31], 0xDA);
                        EXPECT_EQ(r.StringTable(), r.SymbolTable()->link);
                        EXPECT_EQ(r.Disassembly(), nullptr);
                        EXPECT_EQ(r.RelaData(), nullptr);
                        EXPECT_EQ(std::memcmp(r.IsaDescriptor(), w.isa.data(), IsaDescriptorSize), 0);
                        EXPECT_EQ(r.AbiMinorVersion(), 1u);
                        uint32_t v = 0;
                        EXPECT_TRUE(r.RegisterValue(0x2C0A, &v));
                        EXPECT_EQ(v, 0x11u);
                        EXPECT_TRUE(r.RegisterValue(0xA1C5, &v));
                        EXPECT_EQ(v, 0x22u);
                        EXPECT_FALSE(r.RegisterValue(0xA1C6, &v));
                        EXPECT_TRUE(r.MetadataValue(MetadataPipelineHashLow, &v));
                        EXPECT_EQ(v, 0x12345678u);
                        EXPECT_FALSE(r.MetadataValue(MetadataPipelineHashLow + 2, &v));
                        EXPECT_EQ(r.SymbolCount(), 4u) << "the helper is no pipeline symbol";
                        const PipelineSymbol* ps = r.Symbol(SymbolEntryPoint(HwStagePs));
                        ASSERT_NE(ps, nullptr);
                        EXPECT_EQ(ps->value, 0x100u);
                        EXPECT_EQ(ps->size, 0x100u);
                        EXPECT_EQ(ps->sectionKind, 1u);
                        EXPECT_EQ(ps->symbolType, 2u);
                        const PipelineSymbol* table = r.Symbol(SymbolInternalTable(HwStagePs));
                        ASSERT_NE(table, nullptr);
                        EXPECT_EQ(table->sectionKind, 2u);
                        EXPECT_EQ(table->symbolType, 1u);
                        EXPECT_EQ(r.Symbol(SymbolEntryPoint(HwStageLs)), nullptr);
                    }),
              Success);
}

TEST_F(CodeObjectTest, RepeatedEntriesKeepTheFirstRegisterAndTheLastMetadata) {
    CodeObjectWriter w;
    w.AddRegister(0x2C00, 1);
    w.AddRegister(0x2C00, 2);
    w.AddMetadata(24, 5);
    w.AddMetadata(24, 6);
    w.AddMetadata(90, 7); // the last id accepted
    w.AddRegister(0x0FFFFFFF, 3); // the last key that is a register
    EXPECT_EQ(Parse(w.Build(),
                    [](CodeObjectReader& r) {
                        uint32_t v = 0;
                        EXPECT_TRUE(r.RegisterValue(0x2C00, &v));
                        EXPECT_EQ(v, 1u);
                        EXPECT_TRUE(r.RegisterValue(0x0FFFFFFF, &v));
                        EXPECT_EQ(r.RegisterCount(), 2u);
                        EXPECT_TRUE(r.MetadataValue(24, &v));
                        EXPECT_EQ(v, 6u);
                        EXPECT_TRUE(r.MetadataValue(90, &v));
                        EXPECT_EQ(r.MetadataCount(), 3u);
                    }),
              Success);
}

TEST_F(CodeObjectTest, NoPipelineSymbolsLeavesEverySlotEmpty) {
    CodeObjectWriter w;
    w.AddSymbol("main", ".text", 0, 4);
    EXPECT_EQ(Parse(w.Build(),
                    [](CodeObjectReader& r) {
                        EXPECT_EQ(r.SymbolCount(), 0u);
                        for (uint32_t k = 0; k < PipelineSymbolKindCount + 2; ++k) {
                            EXPECT_EQ(r.Symbol(k), nullptr) << k;
                        }
                    }),
              Success);
}

TEST_F(CodeObjectTest, SymbolsOfNoKnownSectionHaveSectionKindZero) {
    CodeObjectWriter w;
    w.extraSections.push_back({".RARURI.disasm", 1, 0, std::vector<uint8_t>(16, 'x'), "", ""});
    w.extraSections.push_back({".other", 1, 0, std::vector<uint8_t>(8, 0), "", ""});
    w.AddSymbol("_raruri_cs_disasm", ".RARURI.disasm", 0, 16);
    w.AddSymbol("_raruri_vs_disasm", ".other", 0, 8);
    w.AddSymbol("_raruri_ps_disasm", "", 0, 8);
    EXPECT_EQ(Parse(w.Build(),
                    [](CodeObjectReader& r) {
                        ASSERT_NE(r.Disassembly(), nullptr);
                        EXPECT_EQ(r.Symbol(SymbolDisassembly(HwStageCs))->sectionKind, 3u);
                        EXPECT_EQ(r.Symbol(SymbolDisassembly(HwStageVs))->sectionKind, 0u);
                        EXPECT_EQ(r.Symbol(SymbolDisassembly(HwStagePs))->sectionKind, 0u);
                    }),
              Success);
}

TEST_F(CodeObjectTest, WhatTheReaderNeedsMustBeThere) {
    struct Case {
        const char* what;
        std::function<void(CodeObjectWriter*)> change;
    };
    const Case cases[] = {
        {"no .text", [](CodeObjectWriter* w) { w->omit.push_back(".text"); }},
        {"no .note", [](CodeObjectWriter* w) { w->omit.push_back(".note"); }},
        {"no .symtab", [](CodeObjectWriter* w) { w->omit.push_back(".symtab"); }},
        {"no symbol strings", [](CodeObjectWriter* w) { w->omit.push_back(".strtab"); }},
        {"OS ABI 64", [](CodeObjectWriter* w) { w->osAbi = 64; }},
        {"machine 0", [](CodeObjectWriter* w) { w->machine = 0; }},
        {"metadata id 91", [](CodeObjectWriter* w) { w->AddMetadata(91, 1); }},
        {"short ISA note", [](CodeObjectWriter* w) { w->isa.resize(26); }},
    };
    for (const Case& c : cases) {
        CodeObjectWriter w = ThreeStages();
        c.change(&w);
        EXPECT_EQ(Parse(w.Build()), ErrorBadCodeObject) << c.what;
    }
    // Without a .data section the reader still parses.
    CodeObjectWriter w;
    w.omit.push_back(".data");
    EXPECT_EQ(Parse(w.Build()), Success);
}

// Fields of the image changed in place: every offset, size and index is
// checked before it is read.
TEST_F(CodeObjectTest, OffsetsSizesAndLinksThatLeaveTheImageAreRefused) {
    const CodeObjectWriter w = ThreeStages();
    const std::vector<uint8_t> good = w.Build();
    uint64_t shoff = 0;
    std::memcpy(&shoff, good.data() + 40, 8);
    const auto sectionHeader = [&](const std::string& name) {
        for (uint32_t i = 1; i < 16; ++i) {
            uint64_t offset = 0;
            std::memcpy(&offset, good.data() + shoff + i * 64 + 24, 8);
            if (offset == w.OffsetOf(name)) {
                return shoff + i * 64;
            }
        }
        return uint64_t{0};
    };
    const uint64_t text = sectionHeader(".text");
    const uint64_t symtab = sectionHeader(".symtab");
    const uint64_t note = w.OffsetOf(".note");
    uint16_t shnum = 0;
    std::memcpy(&shnum, good.data() + 60, 2);
    struct Case {
        const char* what;
        uint64_t at;
        std::vector<uint8_t> bytes;
        size_t truncateTo; // 0: keep the size
    };
    const auto u64 = [](uint64_t v) {
        std::vector<uint8_t> b;
        PlatformTest::PutU64(&b, v);
        return b;
    };
    const auto u32 = [](uint32_t v) {
        std::vector<uint8_t> b;
        PlatformTest::PutU32(&b, v);
        return b;
    };
    const Case cases[] = {
        {"shorter than a header", 0, {}, 63},
        {"section headers past the end", 40, u64(good.size() - 64 * 3), 0},
        {"section count past the end", 60, {0xFF, 0x00}, 0},
        {"only the null section", 60, {0x01, 0x00}, 0},
        {"section data past the end", text + 32, u64(good.size()), 0},
        {"section offset past the end", text + 24, u64(good.size() + 8), 0},
        {"offset plus size wraps", text + 24, u64(~0ull - 8), 0},
        {"name past the name table", text, u32(0x10000), 0},
        {"link past the last section", text + 40, u32(shnum), 0},
        {"relocation info past the last section", text + 4, u32(9), 0},
        {"link to itself", symtab + 40, u32(static_cast<uint32_t>((symtab - shoff) / 64)), 0},
        {"note descriptor past the note", note + 4, u32(0x7FFFFFFF), 0},
        {"note name past the note", note, u32(0xFFFFFFF0u), 0},
        {"program headers past the end", 32, u64(good.size()), 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<ptrdiff_t>(c.at));
        if (c.what == std::string("program headers past the end")) {
            image[56] = 1;
        }
        if (c.what == std::string("relocation info past the last section")) {
            std::copy_n(u32(shnum).begin(), 4, image.begin() + static_cast<ptrdiff_t>(text + 44));
        }
        if (c.truncateTo != 0) {
            image.resize(c.truncateTo);
        }
        EXPECT_EQ(Parse(image), ErrorBadCodeObject) << c.what;
    }
    // The last byte of the image may be the end of a section.
    EXPECT_EQ(Parse(good), Success);
    // A link and a relocation's info may name a later section, up to the
    // last one.
    std::vector<uint8_t> forward = good;
    const std::vector<uint8_t> last = u32(shnum - 1u);
    std::copy(last.begin(), last.end(), forward.begin() + static_cast<ptrdiff_t>(text + 40));
    std::copy(last.begin(), last.end(), forward.begin() + static_cast<ptrdiff_t>(text + 44));
    const std::vector<uint8_t> rel = u32(9);
    std::copy(rel.begin(), rel.end(), forward.begin() + static_cast<ptrdiff_t>(text + 4));
    EXPECT_EQ(Parse(forward,
                    [&](CodeObjectReader& r) {
                        ASSERT_NE(r.Text(), nullptr);
                        ASSERT_NE(r.Text()->link, nullptr);
                        EXPECT_EQ(r.Text()->link->index, shnum - 1u);
                        ASSERT_NE(r.Text()->info, nullptr);
                        EXPECT_EQ(r.Text()->info->index, shnum - 1u);
                    }),
              Success);
}

TEST_F(CodeObjectTest, SymbolNamesOutsideTheirStringTableAreRefused) {
    CodeObjectWriter w = ThreeStages();
    std::vector<uint8_t> image = w.Build();
    const uint64_t firstSymbol = w.OffsetOf(".symtab") + 24;
    const uint32_t far = 0x100000;
    std::memcpy(image.data() + firstSymbol, &far, 4);
    EXPECT_EQ(Parse(image), ErrorBadCodeObject);
}

TEST_F(CodeObjectTest, SegmentsCoverTheSectionsAtTheirOffset) {
    CodeObjectWriter w = ThreeStages();
    w.textSegment = true;
    const std::vector<uint8_t> image = w.Build();
    EXPECT_EQ(Parse(image,
                    [&](CodeObjectReader& r) {
                        ASSERT_EQ(r.Container().SegmentCount(), 1u);
                        const ElfSegment* s = r.Container().Segment(0);
                        EXPECT_EQ(s->type, 1u);
                        EXPECT_EQ(s->offset, w.OffsetOf(".text"));
                        ASSERT_EQ(s->sections.Size(), 1u);
                        EXPECT_EQ(s->sections[0], r.Text());
                        EXPECT_EQ(s->fileSize, 0x300u);
                    }),
              Success);
}

TEST_F(CodeObjectTest, OutOfMemoryAnywhereIsReportedAndLeaksNothing) {
    const std::vector<uint8_t> image = ThreeStages().Build();
    uint64_t needed = 0;
    {
        const uint64_t before = counting.Allocations();
        ASSERT_EQ(Parse(image), Success);
        needed = counting.Allocations() - before;
    }
    for (uint64_t n = 0; n < needed; ++n) {
        counting.FailAfter(static_cast<int64_t>(n));
        EXPECT_EQ(Parse(image), ErrorOutOfMemory) << n;
        counting.FailAfter(-1);
        EXPECT_EQ(counting.Outstanding(), 0u) << n;
    }
}

TEST(ElfContainer, SectionsByNameTakeTheirWellKnownKind) {
    TestDoubles::CountingAllocator counting;
    const AllocCallbacks callbacks = counting.Callbacks();
    {
        ElfContainer elf(&callbacks);
        struct Case {
            const char* name;
            uint32_t type;
            uint64_t flags;
            uint64_t entrySize;
        };
        const Case cases[] = {{".text", 1, 6, 0}, {".symtab", 2, 2, 24},  {".rela", 4, 2, 24},   {".rel", 9, 2, 16},
                              {".bss", 8, 3, 0},  {".rel.data", 0, 0, 0}, {".dynsym", 11, 3, 0}, {"custom", 0, 0, 0}};
        uint32_t index = 2;
        for (const Case& c : cases) {
            ElfSection* s = elf.AddSectionByName(c.name);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->type, c.type) << c.name;
            EXPECT_EQ(s->flags, c.flags) << c.name;
            EXPECT_EQ(s->entrySize, c.entrySize) << c.name;
            EXPECT_EQ(s->index, index++);
            EXPECT_STREQ(reinterpret_cast<const char*>(elf.Section(1)->data + s->nameOffset), c.name);
        }
        EXPECT_EQ(elf.FindSectionIndex(".shstrtab"), 1u);
        EXPECT_EQ(elf.FindSectionIndex(".rela"), 4u);
        EXPECT_EQ(elf.FindSectionIndex(".none"), 0u);
        EXPECT_EQ(elf.Header()[4], 2);
        EXPECT_EQ(elf.Header()[52], 64);
        ElfSection* s = elf.Section(2);
        ASSERT_EQ(s->SetData("abc", 3), Success);
        uint8_t* more = s->AppendData(2);
        more[0] = 'd';
        more[1] = 'e';
        EXPECT_EQ(s->size, 5u);
        EXPECT_EQ(std::memcmp(s->data, "abcde", 5), 0);
        ElfStringTable table;
        table.Bind(s);
        EXPECT_EQ(table.AddString("xy"), 5);
        EXPECT_EQ(s->size, 8u);
    }
    EXPECT_EQ(counting.Outstanding(), 0u);
}

TEST(HashMap32, KeysSpreadOverBucketsAndValuesStayPut) {
    TestDoubles::CountingAllocator counting;
    const AllocCallbacks callbacks = counting.Callbacks();
    {
        HashMap32 map(&callbacks, 100);
        EXPECT_EQ(map.BucketCount(), 128u);
        EXPECT_EQ(map.Find(5), nullptr);
        std::vector<uint8_t*> slots;
        for (uint32_t key = 0; key < 3000; ++key) {
            bool existed = true;
            uint8_t* value = nullptr;
            ASSERT_EQ(map.FindOrInsert(key * 4 + 0x2C00, &existed, &value), Success);
            EXPECT_FALSE(existed);
            std::memcpy(value, &key, 4);
            slots.push_back(value);
        }
        EXPECT_EQ(map.Count(), 3000u);
        for (uint32_t key = 0; key < 3000; ++key) {
            uint8_t* value = map.Find(key * 4 + 0x2C00);
            ASSERT_EQ(value, slots[key]) << "entries never move";
            uint32_t stored = 0;
            std::memcpy(&stored, value, 4);
            EXPECT_EQ(stored, key);
        }
        bool existed = false;
        uint8_t* value = nullptr;
        ASSERT_EQ(map.FindOrInsert(0x2C00, &existed, &value), Success);
        EXPECT_TRUE(existed);
        // The hash spreads consecutive offsets: no bucket holds a tenth.
        std::set<uint32_t> buckets;
        for (uint32_t key = 0; key < 256; ++key) {
            buckets.insert(HashKey(key * 4) & 127);
        }
        EXPECT_GT(buckets.size(), 64u);
    }
    EXPECT_EQ(counting.Outstanding(), 0u);
}

} // namespace

TEST(HashMap32, OneBucketPastItsFirstGroup) {
    TestDoubles::CountingAllocator counting;
    const AllocCallbacks callbacks = counting.Callbacks();
    HashMap32 map(&callbacks, 32);
    // Eleven keys of bucket 0: nine fill its first group, the tenth and
    // eleventh go to an overflow group.
    std::vector<uint32_t> keys;
    for (uint32_t key = 1; keys.size() < 12; ++key) {
        if ((HashKey(key) & 31) == 0) {
            keys.push_back(key);
        }
    }
    const uint32_t absent = keys.back();
    keys.pop_back();
    for (uint32_t i = 0; i < keys.size(); ++i) {
        bool existed = true;
        uint8_t* value = nullptr;
        ASSERT_EQ(map.FindOrInsert(keys[i], &existed, &value), Success);
        std::memcpy(value, &i, 4);
        // Absent while the chain ends in a group that is not full, and
        // after it ends in a full one.
        EXPECT_EQ(map.Find(absent), nullptr) << i;
    }
    const uint64_t allocations = counting.Allocations();
    for (uint32_t i = 0; i < keys.size(); ++i) {
        uint8_t* value = map.Find(keys[i]);
        ASSERT_NE(value, nullptr) << i;
        uint32_t stored = 0;
        std::memcpy(&stored, value, 4);
        EXPECT_EQ(stored, i);
    }
    // Written through, the map holds the new value.
    const uint32_t changed = 77;
    std::memcpy(map.Find(keys[9]), &changed, 4);
    uint32_t stored = 0;
    std::memcpy(&stored, map.Find(keys[9]), 4);
    EXPECT_EQ(stored, changed);
    EXPECT_EQ(counting.Allocations(), allocations) << "finding allocates nothing";
}
