// Buffer accesses the IR marks become flat (Lostram to Ardo31) or global
// (Ardo4) accesses at the 64-bit address of the descriptor's 48-bit base
// plus the offsets, each lane's address checked by evaluation.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCExpanderLate.h"
#include "SCInstHsaMem.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

// Builds one buffer access per case, runs the early stage on it, and then either evaluates the
// arithmetic that took its place or checks that nothing moved. MarkedAccess owns the harness and
// the one-block graph, so both tests start from the same instructions. The converting test also
// runs the late stage, then takes the final access and the input definitions out of the block and
// seeds their values, which leaves the evaluator the address arithmetic. The other test compares
// the IR text around the early stage alone.
constexpr uint32_t kLoadDword = 10, kStoreDword = 39, kTypedLoad = 516;
// The descriptor's first dwords: base bits 0-31, then 32-47 below a stride
// field that must not reach the address.
constexpr uint32_t kBaseLow = 0xFFFFFFF0u, kBaseHigh = 0xABCD1234u;
// The low 16 bits of kBaseHigh above kBaseLow: 0xABCD1234 gives 0x1234 and its upper half is
// dropped. The low dword is 16 short of wrapping, so small offsets already carry.
constexpr uint64_t kBase = 0x1234FFFFFFF0ull;

struct MarkedAccess {
    // Must stay declared before target and block: members are initialised in declaration order,
    // and both are made from it.
    IRTestHarness h;
    StageTestTarget& target;
    SCBlock* block;
    SCInst* resource;
    SCInst* scalarOffset = nullptr;
    SCInstMemBuf* access;

    MarkedAccess(uint32_t chip, uint32_t opcode, bool registerOffset, uint32_t scalarImmediate, uint32_t offset)
        : h(chip), target(UseTestTarget(h)), block(h.Graph(1, {})[0]) {
        resource = h.Add(block, h.Def(297, OPERAND_SCALAR_TEMP, 16));
        if (registerOffset) scalarOffset = h.Add(block, h.Def(297, OPERAND_SCALAR_TEMP, 4));
        const bool store = opcode == kStoreDword;
        access = static_cast<SCInstMemBuf*>(
            h.Add(block, h.Def(opcode, store ? 19u : static_cast<uint32_t>(OPERAND_VECTOR_TEMP), 4)));
        access->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        if (registerOffset)
            access->SetSrcOperand(1, scalarOffset->GetDst(0));
        else
            access->SetSrcImmed(1, scalarImmediate);
        // The data of a store takes slot 2 and moves the descriptor to slot 3; a load has its
        // descriptor in slot 2.
        if (store) access->SetSrcOperand(2, InputRegister(h.compiler(), 1, 4));
        access->SetSrcOperand(store ? 3 : 2, resource->GetDst(0));
        access->offset = offset;
        access->convertToAddressForm = 1;
        h.cfg().FindOrAddInstById(access);
    }
    bool Expand() { return SCExpanderEarly(h.compiler()).Run(); }
};

// The address: base + scalar offset + immediate offset + the lane's offset,
// at the 32-bit carries' edges; the data of a store is carried over.
TEST(EarlyAddressForm, EachLaneAddressesTheBasePlusItsOffsets) {
    const struct {
        uint32_t chip, opcode, form;
        bool registerOffset;
        uint32_t scalar, offset;
    } cases[] = {
        {IRTestHarness::kChipFamily4, kLoadDword, 158, false, 0, 0},
        {IRTestHarness::kChipFamily4, kLoadDword, 158, false, 0x20, 4095},
        {IRTestHarness::kChipFamily7, kLoadDword, 188, true, 0xFFFFFFFFu, 0},
        {IRTestHarness::kChipFamily7, kLoadDword, 188, true, 0x10, 12},
        {IRTestHarness::kChipFamily7, kStoreDword, 204, true, 0x7FFFFFFFu, 8},
        {IRTestHarness::kChipFamily4, kTypedLoad, 158, false, 4, 0},
    };
    for (const auto& c : cases) {
        // With the other offsets 0, lane 0x10 gives exactly 0x123500000000, the first carry into
        // the high dword. 0xFFFFFFFF has to count as unsigned: together with a scalar offset of
        // 0xFFFFFFFF and no immediate the address is 0x1236FFFFFFEE.
        for (const uint32_t lane : {0u, 0x10u, 0xFFFFFFFFu}) {
            // Built anew for each lane, because the evaluation below takes the block apart.
            MarkedAccess m(c.chip, c.opcode, c.registerOffset, c.scalar, c.offset);
            ASSERT_TRUE(m.Expand());
            SCExpanderLate(m.h.compiler()).Run();
            ASSERT_EQ(m.h.cfg().Verify(), "") << DumpIR(m.h.cfg());
            SCInst* flat = m.block->LastInst();
            ASSERT_EQ(flat->opcode, c.form) << DumpIR(m.h.cfg());
            EXPECT_TRUE(m.h.cfg().ContainsInst(flat));
            EXPECT_FALSE(m.h.cfg().ContainsInst(m.access));
            ASSERT_EQ(flat->GetSrcOperand(1)->kind, OPERAND_IMMEDIATE);
            // The access's own offset must be 0, or the address evaluated below would not be the
            // whole sum.
            EXPECT_EQ(flat->GetSrcOperand(1)->payload, 0u);
            if (c.opcode == kStoreDword) EXPECT_EQ(flat->GetSrcOperand(2)->number, 1);
            const SCOperand* address = flat->GetSrcOperand(0);
            m.block->Unlink(flat);
            SCEvaluator e;
            e.SetDwords(m.resource->GetDst(0), {kBaseLow, kBaseHigh, 0, 0});
            m.block->Unlink(m.resource);
            if (m.scalarOffset != nullptr) {
                e.SetValue(m.scalarOffset->GetDst(0), c.scalar);
                m.block->Unlink(m.scalarOffset);
            }
            e.SetRegister(0, lane);
            ASSERT_TRUE(e.Run(m.h.cfg())) << e.Error() << "\n" << DumpIR(m.h.cfg());
            EXPECT_EQ(e.Value(address), kBase + c.scalar + c.offset + lane)
                << c.opcode << " on " << c.chip << " lane offset " << lane;
        }
    }
}

// Unmarked, before Lostram, or a typed access that names a format: the
// buffer access stays.
TEST(EarlyAddressForm, OtherAccessesStay) {
    const struct {
        const char* what;
        uint32_t chip, opcode;
        bool marked;
        uint32_t format;
    } cases[] = {
        {"not marked", IRTestHarness::kChipFamily7, kLoadDword, false, 0},
        {"oldest generation", IRTestHarness::kChipFamily1, kLoadDword, true, 0},
        {"typed with a format", IRTestHarness::kChipFamily7, kTypedLoad, true, 4},
    };
    for (const auto& c : cases) {
        MarkedAccess m(c.chip, c.opcode, false, 0, 0);
        m.access->convertToAddressForm = c.marked ? 1 : 0;
        // Only the typed row has a non-zero format, so the cast is reached for a typed opcode
        // alone. The test above converts the same opcode with its format left as built.
        if (c.format != 0) static_cast<SCInstTbuf*>(m.access)->dataFormat = c.format;
        const std::string before = DumpIR(m.h.cfg());
        EXPECT_FALSE(m.Expand()) << c.what;
        EXPECT_EQ(DumpIR(m.h.cfg()), before) << c.what;
    }
}

} // namespace
