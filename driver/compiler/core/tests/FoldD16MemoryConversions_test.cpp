// Conversions folded into buffer loads and stores: the listing after the
// pass for each shape, and shapes that must stay as they are.
#include "IRTestHarness.h"

#include "core/passes/FoldD16MemoryConversions.h"
#include "ir/IRContext.h"
#include "ir/SCInstImage.h"
#include "ir/SCInstVectorAlu.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace sc {
namespace {

// Tests a pass that moves 16-bit conversions into the memory operations beside them, on small
// graphs built by hand in one block. A test builds its instructions with the helpers, calls Run
// with the options its shape needs, then checks the return value, opcodes, sizes and the printed
// listing. The listings name temporaries by number, so the order in which a test creates
// instructions is part of what it expects. Options stay set on the compiler, so tests that loop
// over a table call Reset before each row.
class FoldD16Test : public ::testing::Test {
protected:
    FoldD16Test() { Reset(); }

    // A fresh compiler and graph, for each row of a table.
    void Reset() {
        // Replacing the harness destroys the old compiler and graph, so instruction pointers from
        // an earlier row must not be used afterwards, and entry_ has to be fetched again from the
        // new graph.
        h_ = std::make_unique<IRTestHarness>();
        entry_ = h_->Graph(1, {})[0];
    }

    // Adds an instruction at the end of the block with a fresh vector temporary of size bytes, and
    // wires the first result of each source in order. With an empty source list the caller fills
    // in the immediates afterwards.
    SCInst* Op(uint32_t opcode, std::initializer_list<SCInst*> sources, int size = 4) {
        SCInst* inst = h_->Add(entry_, h_->Def(opcode, OPERAND_VECTOR_TEMP, size));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        return inst;
    }
    // A read of one component (4 bytes at its byte offset) of a value.
    SCInst* Read(uint32_t opcode, SCInst* of, uint16_t component, uint16_t size = 4) {
        SCInst* inst = Op(opcode, {of});
        // Components are dwords, so component 1 starts at byte 4. A size of 2 reads just the low
        // half of that dword, and 8 reads two components at once.
        inst->SetSrcByteOffset(0, static_cast<uint16_t>(4 * component));
        inst->SetSrcSlotSize(0, size);
        return inst;
    }
    // The result has one dword per component, so two components make 8 bytes. A single address
    // instruction serves both sources, which is why listings show t0 twice and the load as t1.
    SCInst* Load(uint32_t opcode, uint32_t components) {
        SCInst* addr = Op(539, {});
        addr->SetSrcImmed(0, 0);
        addr->SetSrcImmed(1, 0);
        return Op(opcode, {addr, addr}, static_cast<int>(4 * components));
    }
    // The data is source 2 and the other three sources are zero immediates. A store has no result,
    // so it takes no temporary number and prints without one.
    SCInst* Store(uint32_t opcode, SCInst* data) {
        SCInst* inst = SCInst::Create(h_->compiler(), opcode);
        h_->Add(entry_, inst);
        inst->SetSrcImmed(0, 0);
        inst->SetSrcImmed(1, 0);
        inst->SetSrcOperand(2, data->GetDst(0));
        inst->SetSrcImmed(3, 0);
        return inst;
    }
    SCInst* ToHalf(SCInst* of) { return Read(624, of, 0); }
    SCInst* ToHalfImmediate(uint32_t value) {
        SCInst* inst = Op(624, {});
        inst->SetSrcImmed(0, value);
        return inst;
    }
    bool Run(std::initializer_list<uint32_t> options) {
        for (uint32_t o : options) h_->compiler().SetOption(o);
        bool changed = false;
        {
            // The inner scope ends the pass before its arena is released, so its destructor cannot
            // run over memory already given back.
            FoldD16MemoryConversions pass(h_->compiler());
            changed = pass.Run();
        }
        ir::PassArena(h_->compiler()).ReleaseAll();
        return changed;
    }
    std::string Listing() { return DumpIR(h_->cfg()); }

    std::unique_ptr<IRTestHarness> h_;
    SCBlock* entry_;
};

// Two dwords shrink to one: the 8-byte result becomes 4 bytes holding both halves. Each conversion
// turns in place into an extract of 16 bits, at bit 0 for component 0 and bit 16 for component 1,
// and keeps its number, t2 or t3.
TEST_F(FoldD16Test, LoadReadThroughConversionsTakesItsHalfForm) {
    SCInst* load = Load(24, 2);
    Read(621, load, 0);
    Read(621, load, 1);
    EXPECT_TRUE(Run({196}));
    EXPECT_EQ(load->opcode, 16u);
    EXPECT_EQ(load->GetDst(0)->size, 4);
    EXPECT_EQ(Listing(), "B0:\n"
                         "  t0 = op539 #0x0, #0x0\n"
                         "  t1 = op16 t0, t0\n"
                         "  t2 = op572 t1, #0x0, #0x10\n"
                         "  t3 = op572 t1, #0x10, #0x10\n");
}

TEST_F(FoldD16Test, LoadsOtherReadersNeedStayWide) {
    struct Case {
        const char* name;
        uint32_t user;
        uint16_t readSize;
        std::initializer_list<uint32_t> options;
        bool folds;
    };
    // The first conversion could fold in each row, so the second reader decides. One reader that
    // needs the full dwords keeps the whole load wide. Opcode 650 counts as such a reader unless
    // option 23 is set as well.
    const Case cases[] = {
        {"a reader of another opcode reading one component", 539, 4, {196}, false},
        {"a reader of another opcode reading the whole value", 539, 8, {196}, false},
        {"the second conversion reading one component", 650, 4, {196}, false},
        {"the second conversion where half reads are allowed", 650, 4, {196, 23}, true},
        {"the option off", 621, 4, {}, false},
    };
    for (const Case& c : cases) {
        Reset();
        SCInst* load = Load(24, 2);
        Read(621, load, 0);
        Read(c.user, load, 0, c.readSize);
        EXPECT_EQ(Run(c.options), c.folds) << c.name;
        EXPECT_EQ(load->opcode, c.folds ? 16u : 24u) << c.name;
    }
}

TEST_F(FoldD16Test, RoundTripsThroughHalfLoadsAreWidenedBack) {
    // The load starts in its half form, with one extract for each half and a conversion back to
    // full width on each extract.
    SCInst* load = Load(16, 2);
    SCInst* lo = Op(572, {load});
    lo->SetSrcSlotSize(0, 4);
    lo->SetSrcImmed(1, 0);
    lo->SetSrcImmed(2, 16);
    SCInst* hi = Op(572, {load});
    hi->SetSrcSlotSize(0, 4);
    hi->SetSrcImmed(1, 16);
    hi->SetSrcImmed(2, 16);
    Read(624, lo, 0, 2);
    Read(624, hi, 0, 2);
    EXPECT_TRUE(Run({105}));
    // The extract at bit 0 becomes a read of bytes 0 to 3 and the one at bit 16 a read of bytes 4
    // to 7. The extracts t2 and t3 are gone, and the conversions keep t4 and t5.
    EXPECT_EQ(Listing(), "B0:\n"
                         "  t0 = op539 #0x0, #0x0\n"
                         "  t1 = op24 t0, t0\n"
                         "  t4 = op824 t1[0:4]\n"
                         "  t5 = op824 t1[4:4]\n");
}

// Conversions to half and straight back: the load is narrowed, then the
// round trip it leaves is widened again in the same run.
TEST_F(FoldD16Test, ALoadNarrowedInARunIsWidenedBackWhenOnlyRoundTripsRemain) {
    // Each nested pair is created inner first, so the outer conversions are t3 and t5 here, not t4
    // and t5 as in the test above.
    SCInst* load = Load(24, 2);
    Read(624, Read(621, load, 0), 0, 2);
    Read(624, Read(621, load, 1), 0, 2);
    EXPECT_TRUE(Run({196, 105}));
    EXPECT_EQ(Listing(), "B0:\n"
                         "  t0 = op539 #0x0, #0x0\n"
                         "  t1 = op24 t0, t0\n"
                         "  t3 = op824 t1[0:4]\n"
                         "  t5 = op824 t1[4:4]\n");
}

TEST_F(FoldD16Test, StoresOfConvertedValuesPackTheirInputs) {
    struct Case {
        const char* name;
        uint32_t store;
        uint32_t components;
        uint32_t halfStore;
        const char* tail; // the gather, the new packs and the store
    };
    // Each pack takes two components with the even one as its second source, hence t1 before t0.
    // With three components the last pack has no partner for t2, so it takes a zero immediate and
    // a different selector. The old gather stays in the listing, but the store no longer reads it.
    const Case cases[] = {
        {"four components: two packs gathered", 55, 4, 47,
         "  t8 = op307 t4, t5, t6, t7\n"
         "  t9 = op855 t1, t0, #0x5040100\n"
         "  t10 = op855 t3, t2, #0x5040100\n"
         "  t11 = op307 t9, t10\n"
         "  op47 #0x0, #0x0, t11, #0x0\n"},
        {"three components: the last pack holds one half", 54, 3, 46,
         "  t6 = op307 t3, t4, t5\n"
         "  t7 = op855 t1, t0, #0x5040100\n"
         "  t8 = op855 #0x0, t2, #0xc0c0100\n"
         "  t9 = op307 t7, t8\n"
         "  op46 #0x0, #0x0, t9, #0x0\n"},
    };
    for (const Case& c : cases) {
        Reset();
        SCInst* conv[4] = {};
        // The gather is created here but gets its result number only after the conversions have
        // theirs, which makes it t8 for four components and t6 for three.
        SCInst* gather = SCInst::Create(h_->compiler(), 307);
        for (uint32_t j = 0; j < c.components; ++j) {
            SCInst* v = Op(539, {});
            v->SetSrcImmed(0, j);
            v->SetSrcImmed(1, 0);
            conv[j] = v;
        }
        // A second loop, so that all inputs are numbered before any conversion: with four
        // components t0 to t3 are inputs and t4 to t7 conversions. Each array slot changes from
        // the input to its conversion.
        for (uint32_t j = 0; j < c.components; ++j) conv[j] = ToHalf(conv[j]);
        gather->SetDst(0, OPERAND_VECTOR_TEMP,
                       static_cast<int32_t>(ir::NextRegNumber(h_->compiler(), OPERAND_VECTOR_TEMP)),
                       static_cast<int>(4 * c.components));
        h_->Add(entry_, gather);
        for (uint32_t j = 0; j < c.components; ++j) gather->SetSrcOperand(j, conv[j]->GetDst(0));
        SCInst* store = Store(c.store, gather);
        // No option is set: folding into stores does not depend on the ones that control loads.
        EXPECT_TRUE(Run({})) << c.name;
        EXPECT_EQ(store->opcode, c.halfStore) << c.name;
        // The conversions stay for their other readers; the packs read
        // their unconverted inputs.
        const std::string listing = Listing();
        EXPECT_NE(listing.find(c.tail), std::string::npos) << c.name << "\n" << listing;
    }
}

TEST_F(FoldD16Test, StoresOfOtherValuesStayWide) {
    // A gathered immediate other than zero, and a conversion with a modifier.
    SCInst* a = ToHalfImmediate(0x3c00);
    SCInst* gather = Op(307, {a}, 8);
    // The other half of the gather is a proper conversion, so this 7 alone must stop the fold: one
    // component that cannot be packed keeps the whole store wide.
    gather->SetSrcImmed(1, 7);
    SCInst* store = Store(53, gather);
    SCInst* neg = ToHalfImmediate(1);
    // The narrower store would take the unconverted input and lose the negation, so the conversion
    // cannot be bypassed.
    neg->AsVectorAlu()->negMask = 1;
    SCInst* single = Store(52, neg);
    const std::string before = Listing();
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(store->opcode, 53u);
    EXPECT_EQ(single->opcode, 52u);
    EXPECT_EQ(Listing(), before);
}

TEST_F(FoldD16Test, ASingleConvertedValueIsStoredUnconverted) {
    SCInst* v = Op(539, {});
    v->SetSrcImmed(0, 1);
    v->SetSrcImmed(1, 0);
    SCInst* store = Store(528, ToHalf(v));
    EXPECT_TRUE(Run({}));
    EXPECT_EQ(store->opcode, 520u);
    // With one component there is nothing to pack, so the store reads the input of the conversion
    // directly.
    EXPECT_EQ(store->GetSrcOperand(2), v->GetDst(0));
}

// Image operations keep their opcode and switch their d16 bit; the status
// dword of texel-fail or LOD-warning stays a whole dword behind the texels.
TEST_F(FoldD16Test, ImageLoadsReadThroughConversionsTakeTheirHalfForm) {
    constexpr uint32_t kImageLoad = 226, kImageSample = 224, kGather4 = 218;
    struct Case {
        const char* name;
        uint32_t opcode;
        uint32_t channels; // enabled channels (gathers return four texels)
        uint8_t control;
        uint32_t reads;
        // Result bytes after narrowing: two texels share a dword, rounded up, plus a dword for the
        // status. Three channels with a status take 2 + 1 dwords, so 12 bytes.
        int narrowSize;
    };
    const Case cases[] = {
        {"an image load of two channels", kImageLoad, 2, 0, 2, 4},
        {"a sample of three channels", kImageSample, 3, 0, 3, 8},
        {"a sample of two channels with its texel-fail dword", kImageSample, 2, 0x1, 2, 8},
        {"a sample of three channels with its LOD-warning dword", kImageSample, 3, 0x2, 3, 12},
        {"a gather of four texels", kGather4, 1, 0, 4, 8},
    };
    for (const Case& c : cases) {
        Reset();
        const bool status = (c.control & 3) != 0;
        // A gather enables one channel but returns four texels, so its size cannot come from the
        // enabled channels.
        const uint32_t texels = c.opcode == kGather4 ? 4 : c.channels;
        SCInst* load = Load(c.opcode, texels + (status ? 1 : 0));
        auto* image = static_cast<SCInstImage*>(load);
        for (uint32_t k = 0; k < c.channels; ++k) image->channelEnable[k] = 1;
        image->imageControl = c.control;
        for (uint16_t k = 0; k < c.reads; ++k) Read(621, load, k);
        EXPECT_TRUE(Run({196})) << c.name;
        EXPECT_EQ(load->opcode, c.opcode) << c.name;
        EXPECT_EQ(image->imageControl, c.control | 0x8) << c.name;
        EXPECT_EQ(load->GetDst(0)->size, c.narrowSize) << c.name;
        // One extract per conversion, taking the low and high half in turn.
        const std::string listing = Listing();
        for (uint32_t k = 0; k < c.reads; ++k) {
            const std::string half = std::string(k % 2 ? "#0x10" : "#0x0") + ", #0x10\n";
            // Texel k sits in dword k / 2, so texel 2 is the low half of t1[4:4]. A result of a
            // single dword is printed without a byte range.
            const std::string at = k / 2 ? "t1[4:4], " : (c.narrowSize > 4 ? "t1[0:4], " : "t1, ");
            EXPECT_NE(listing.find("= op572 " + at + half), std::string::npos) << c.name << " " << k << "\n" << listing;
        }
    }
}

TEST_F(FoldD16Test, ImageLoadsThatCannotNarrowStayAsTheyAre) {
    struct Case {
        const char* name;
        uint8_t control;
        uint32_t otherReader; // 0: none
        std::initializer_list<uint32_t> options;
    };
    // Components 0 and 1 are read through conversions in each row, and an extra reader takes dword
    // 2. With control bit 0 set that dword is the status behind the two enabled channels.
    const Case cases[] = {
        {"already in the 16-bit form", 0x8, 0, {196}},
        {"the status dword has a reader of its own", 0x1, 539, {196}},
        {"a reader of another opcode", 0, 539, {196}},
        {"the option off", 0, 0, {}},
    };
    for (const Case& c : cases) {
        Reset();
        SCInst* load = Load(226, 3);
        auto* image = static_cast<SCInstImage*>(load);
        image->channelEnable[0] = image->channelEnable[1] = 1;
        image->imageControl = c.control;
        Read(621, load, 0);
        Read(621, load, 1);
        if (c.otherReader != 0) Read(c.otherReader, load, 2);
        const std::string before = Listing();
        EXPECT_FALSE(Run(c.options)) << c.name;
        EXPECT_EQ(Listing(), before) << c.name;
        EXPECT_EQ(image->imageControl, c.control) << c.name;
        EXPECT_EQ(load->GetDst(0)->size, 12) << c.name;
    }
}

TEST_F(FoldD16Test, ImageRoundTripsThroughHalvesAreWidenedBack) {
    for (uint8_t control : {uint8_t{0x8}, uint8_t{0x9}}) {
        Reset();
        // The result is one dword for both control values, so the widened size checked below has
        // to come from the channels and the status bit, not from scaling the old size.
        SCInst* load = Load(226, 1);
        auto* image = static_cast<SCInstImage*>(load);
        image->channelEnable[0] = image->channelEnable[1] = 1;
        image->imageControl = control;
        for (uint32_t half : {0u, 16u}) {
            SCInst* extract = Op(572, {load});
            extract->SetSrcSlotSize(0, 4);
            extract->SetSrcImmed(1, half);
            extract->SetSrcImmed(2, 16);
            Read(624, extract, 0, 2);
        }
        EXPECT_TRUE(Run({105})) << int{control};
        // Only the 16-bit form is switched off: 0x9 becomes 0x1, which keeps the status request.
        EXPECT_EQ(image->imageControl, control & ~0x8) << int{control};
        // Two channels, and the status dword when the operation has one.
        EXPECT_EQ(load->GetDst(0)->size, control & 1 ? 12 : 8) << int{control};
        EXPECT_EQ(Listing(), "B0:\n"
                             "  t0 = op539 #0x0, #0x0\n"
                             "  t1 = op226 t0, t0\n"
                             "  t3 = op824 t1[0:4]\n"
                             "  t5 = op824 t1[4:4]\n")
            << int{control};
    }
}

// Image stores have no 16-bit form to take here.
TEST_F(FoldD16Test, ImageStoresAreLeftAlone) {
    SCInst* v = Op(539, {});
    v->SetSrcImmed(0, 1);
    v->SetSrcImmed(1, 0);
    SCInst* store = Store(233, ToHalf(v));
    // Both load options are on and the data is a plain conversion, the shape that buffer stores
    // fold, yet the pass must report no change.
    EXPECT_FALSE(Run({196, 105}));
    EXPECT_EQ(static_cast<SCInstImage*>(store)->imageControl, 0);
    EXPECT_EQ(store->opcode, 233u);
}

} // namespace
} // namespace sc
