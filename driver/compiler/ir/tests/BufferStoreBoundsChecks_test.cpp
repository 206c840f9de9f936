// The store-coalescing workaround: a buffer store of at most a dword through
// an index or offset register gets the lanes inside the buffer (its
// descriptor's dword 2 above the address) as a new last source.
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace BufferStoreBoundsChecks_test {
namespace {

// Buffer stores of 2, 4 and 8 bytes.
constexpr uint32_t kOpStoreShort = 56, kOpStoreDword = 39, kOpStoreDwords2 = 40;
constexpr uint32_t kOpEndProgram = 404;

struct StoreProgram {
    // A store of `bytes` from v1 through v0, with s[4:7] as its descriptor.
    StoreProgram(uint8_t idxen, uint8_t offen, uint32_t offset, uint16_t bytes = 4) {
        block = h.Graph(1, {})[0];
        store = static_cast<SCInstMemBuf*>(SCInstUbufStore::Create(ir::InstArena(h.compiler()), h.compiler(),
                                                                   bytes == 2   ? kOpStoreShort
                                                                   : bytes == 8 ? kOpStoreDwords2
                                                                                : kOpStoreDword,
                                                                   static_cast<int32_t>(ir::NextInstId(h.compiler()))));
        store->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
        store->SetSrcImmed(1, 0);
        store->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 1, bytes));
        store->SetSrcOperand(3, Reg(h, OPERAND_SCALAR_REG, 4, 16));
        store->idxen = idxen;
        store->offen = offen;
        store->offset = offset;
        h.Add(block, store);
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    IRTestHarness h{IRTestHarness::kChipFamily4};
    SCBlock* block;
    SCInstMemBuf* store;
};

TEST(BufferStoreBoundsChecks, SmallStoresThroughAnAddressRegisterGetTheirMask) {
    struct Case {
        const char* what;
        uint8_t idxen, offen;
        uint32_t offset;
        uint16_t bytes;
        const char* after; // null: unchanged
    };
    const Case cases[] = {
        {"an offset register and an immediate offset: the byte offset is built", 0, 1, 16, 4,
         "B0:\n  t0 = op824 v0\n  t1 = op545 #0x10, t0\n  m0 = op607 s4[8:4], t1\n"
         "  op39 v0, #0x0, v1, s4, m0\n  op404 #0x0\n"},
        {"an offset register alone: a copy of it", 0, 1, 0, 4,
         "B0:\n  t0 = op824 v0\n  m0 = op607 s4[8:4], t0\n  op39 v0, #0x0, v1, s4, m0\n  op404 #0x0\n"},
        {"an index register: the index itself", 1, 0, 16, 4,
         "B0:\n  m0 = op607 s4[8:4], v0\n  op39 v0, #0x0, v1, s4, m0\n  op404 #0x0\n"},
        {"a store of two bytes is small too", 1, 0, 0, 2,
         "B0:\n  m0 = op607 s4[8:4], v0\n  op56 v0, #0x0, v1, s4, m0\n  op404 #0x0\n"},
        {"a store of 8 bytes is left", 0, 1, 0, 8, nullptr},
        {"neither register is left", 0, 0, 0, 4, nullptr},
    };
    for (const Case& c : cases) {
        StoreProgram p(c.idxen, c.offen, c.offset, c.bytes);
        const std::string before = DumpIR(p.h.cfg());
        const bool changed = p.h.cfg().AddBufferStoreBoundsChecks();
        EXPECT_EQ(changed, c.after != nullptr) << c.what;
        EXPECT_EQ(DumpIR(p.h.cfg()), c.after != nullptr ? c.after : before) << c.what;
    }
}

// The address register the compare reads is that of the store, and the
// mask's condition is "greater": bound > address.
TEST(BufferStoreBoundsChecks, TheCompareIsBoundAboveAddress) {
    StoreProgram p(1, 0, 0);
    ASSERT_TRUE(p.h.cfg().AddBufferStoreBoundsChecks());
    const SCInst* mask = p.store->GetSrcOperand(p.store->SrcSlotCount() - 1)->Definer();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetCondition(), 3u);
    EXPECT_EQ(mask->GetDst(0)->kind, uint32_t{OPERAND_LANE_MASK_TEMP});
    EXPECT_EQ(mask->GetSrcOperand(1), p.store->GetSrcOperand(0));
}

} // namespace
} // namespace BufferStoreBoundsChecks_test
} // namespace sc
