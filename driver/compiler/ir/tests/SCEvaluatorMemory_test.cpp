// The evaluator's memory and lane-count instructions, each against what a
// plain C++ model of the instruction gives: the data share, buffer loads and
// stores through constant-buffer and table descriptors, and the counts of a
// mask's bits below the lane.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarAlu.h"
#include "SCWaveEvaluator.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <utility>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kDataShareStore = 135, kDataShareLoad = 113, kTableLoad = 426, kInterfaceRead = 280;

struct Program {
    IRTestHarness h;
    SCBlock* block = h.Graph(1, {})[0];

    SCInst* Immediate(uint32_t opcode, const std::vector<uint32_t>& sources, uint32_t kind = OPERAND_VECTOR_TEMP,
                      int size = 4) {
        SCInst* inst = h.Add(block, h.Def(opcode, kind, size));
        uint32_t n = 0;
        for (uint32_t s : sources) inst->SetSrcImmed(n++, s);
        return inst;
    }
    SCInst* Store(uint32_t opcode) { return h.Add(block, SCInst::Create(h.compiler(), opcode)); }
};

// A data-share store writes its dword at the address plus the offset; a
// load reads it back from there, and one of a byte no store wrote fails.
TEST(SCEvaluatorMemory, TheDataShareHoldsWhatItsStoresWrote) {
    struct Case {
        uint32_t address, offset;
    };
    for (const Case c : {Case{0, 0}, Case{16, 0}, Case{16, 12}, Case{0xfffffffcu, 4}}) {
        Program p;
        SCInst* store = p.Store(kDataShareStore);
        store->SetSrcImmed(0, c.address);
        store->SetSrcImmed(1, 0x12345678u);
        static_cast<SCInstDataShare*>(store)->offset0 = c.offset;
        SCInst* load = p.h.Add(p.block, p.h.Def(kDataShareLoad));
        load->SetSrcImmed(0, c.address + c.offset);
        SCEvaluator e;
        ASSERT_TRUE(e.Run(p.h.cfg())) << e.Error();
        const uint64_t at = (c.address + c.offset) & 0xffffffffu;
        EXPECT_EQ(e.DataShare(), (std::map<uint64_t, uint32_t>{{at, 0x12345678u}}));
        EXPECT_EQ(e.Value(load->GetDst(0)), 0x12345678u);
    }
    Program p;
    p.h.Add(p.block, p.h.Def(kDataShareLoad))->SetSrcImmed(0, 8);
    SCEvaluator e;
    EXPECT_FALSE(e.Run(p.h.cfg()));
    EXPECT_EQ(e.Error(), "data-share load of byte 8 no store wrote");
}

// Buffer stores through a descriptor of the driver's table (by its offset)
// write their dwords at source 1 plus the offset plus, where the access
// takes one, the vector address; loads read what they wrote, and through a
// constant buffer's descriptor the buffer's dwords (zeros beyond its end).
TEST(SCEvaluatorMemory, BufferStoresAndLoadsMeetAtTheirBuffersAddresses) {
    struct Case {
        uint32_t store, dwords, load; // the load reading the same dwords, 0 for none
        uint32_t vector, scalar, offset;
        bool offen;
    };
    const Case cases[] = {
        {39, 1, 10, 8, 4, 16, true},  {39, 1, 10, 8, 4, 16, false},  {40, 2, 11, 0, 64, 4092, true},
        {41, 3, 12, 4, 0, 0, true},   {528, 1, 10, 12, 0, 0, true},  {529, 2, 11, 0, 8, 0, true},
        {530, 3, 12, 0, 0, 32, true}, {531, 4, 0, 16, 16, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        Program p;
        SCInst* table = p.Immediate(kTableLoad, {0, 0xa0, 0}, OPERAND_SCALAR_TEMP, 16);
        const std::vector<uint32_t> dwords = {0x11u, 0x22u, 0x33u, 0x44u};
        SCInst* data = p.Immediate(307, {dwords.begin(), dwords.begin() + c.dwords}, OPERAND_VECTOR_TEMP, 4 * c.dwords);
        SCInst* store = p.Store(c.store);
        store->SetSrcImmed(0, c.vector);
        store->SetSrcImmed(1, c.scalar);
        store->SetSrcOperand(2, data->GetDst(0));
        store->SetSrcOperand(3, table->GetDst(0));
        auto* buffer = static_cast<SCInstMemBuf*>(store);
        buffer->offset = c.offset;
        buffer->offen = c.offen;
        SCInst* load = nullptr;
        if (c.load != 0) {
            load = p.h.Add(p.block, p.h.Def(c.load, OPERAND_VECTOR_TEMP, 4 * c.dwords));
            load->SetSrcImmed(0, 0);
            load->SetSrcImmed(1, c.scalar + c.offset + (c.offen ? c.vector : 0));
            load->SetSrcOperand(2, table->GetDst(0));
        }
        SCEvaluator e;
        ASSERT_TRUE(e.Run(p.h.cfg())) << e.Error();
        std::map<std::pair<uint32_t, uint64_t>, uint32_t> right;
        const uint64_t at = c.scalar + c.offset + (c.offen ? c.vector : 0);
        for (uint32_t d = 0; d < c.dwords; ++d) right[{SCEvaluator::TableBuffer(0xa0), at + 4 * d}] = 0x11u * (d + 1);
        EXPECT_EQ(e.BufferMemory(), right);
        if (load != nullptr) EXPECT_EQ(e.Value(load->GetDst(0)), c.dwords == 1 ? 0x11u : 0x0000002200000011ull);
    }
    // A constant buffer: its dwords, zeros beyond its end.
    for (const uint32_t offset : {4u, 8u, 12u}) {
        Program p;
        SCInst* descriptor = p.Immediate(kInterfaceRead, {5, 3, 0}, OPERAND_SCALAR_TEMP, 16);
        SCInst* load = p.h.Add(p.block, p.h.Def(11, OPERAND_VECTOR_TEMP, 8));
        load->SetSrcImmed(0, 0);
        load->SetSrcImmed(1, offset);
        load->SetSrcOperand(2, descriptor->GetDst(0));
        SCEvaluator e;
        e.SetConstantBuffer(3, {1, 2, 3, 4});
        ASSERT_TRUE(e.Run(p.h.cfg())) << e.Error();
        const uint64_t low = offset / 4 < 4 ? offset / 4 + 1 : 0, high = offset / 4 + 1 < 4 ? offset / 4 + 2 : 0;
        EXPECT_EQ(e.Value(load->GetDst(0)), low | high << 32) << offset;
    }
}

// A buffer access the evaluator cannot place fails the run: through a
// descriptor nothing gave, by element index, at an unaligned address.
TEST(SCEvaluatorMemory, BufferAccessesItCannotPlaceFailTheRun) {
    struct Case {
        const char* error;
        bool known, idxen;
        uint32_t scalar;
    };
    const Case cases[] = {
        {"buffer access without a known buffer's descriptor", false, false, 0},
        {"buffer access by element index", true, true, 0},
        {"buffer access at an unaligned offset", true, false, 2},
    };
    for (const Case& c : cases) {
        Program p;
        SCInst* table = p.Immediate(c.known ? kTableLoad : 297, {0, 0x20, 0}, OPERAND_SCALAR_TEMP, 16);
        SCInst* store = p.Store(39);
        store->SetSrcImmed(0, 0);
        store->SetSrcImmed(1, c.scalar);
        store->SetSrcImmed(2, 1);
        store->SetSrcOperand(3, table->GetDst(0));
        static_cast<SCInstMemBuf*>(store)->idxen = c.idxen;
        SCEvaluator e;
        EXPECT_FALSE(e.Run(p.h.cfg()));
        EXPECT_EQ(e.Error(), c.error);
        EXPECT_TRUE(e.BufferMemory().empty());
    }
}

// The lane counts give the set bits of the mask below the lane (the low
// count the low half's, the high count the low half's taken as lanes 32 to
// 63) plus the addend, on one lane run as that lane and on a whole wave.
TEST(SCEvaluatorMemory, LaneCountsCountTheMasksBitsBelowTheLane) {
    const uint64_t mask = 0xf0f0f0f0a5a5a5a5ull;
    for (const uint32_t opcode : {791u, 792u, 793u}) {
        const auto reference = [&](int lane) {
            const uint64_t m = opcode == 793 ? mask : opcode == 792 ? mask & 0xffffffffu : (mask & 0xffffffffu) << 32;
            return static_cast<uint64_t>(std::popcount(m & ((1ull << lane) - 1))) + (opcode == 793 ? 0 : 7);
        };
        Program p;
        SCInst* count = p.Immediate(opcode, {});
        count->SetSrcImmed64(0, mask);
        if (opcode != 793) count->SetSrcImmed(1, 7);
        for (const int lane : {0, 1, 31, 32, 33, 63}) {
            SCEvaluator e;
            e.SetLane(lane);
            ASSERT_TRUE(e.Run(p.h.cfg())) << e.Error();
            EXPECT_EQ(e.Value(count->GetDst(0)), reference(lane)) << opcode << " lane " << lane;
        }
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(p.h.cfg(), ~0ull)) << wave.Error();
        for (int lane = 0; lane < SCWaveEvaluator::kLanes; ++lane)
            EXPECT_EQ(wave.Lane(lane).Value(count->GetDst(0)), reference(lane)) << opcode << " lane " << lane;
    }
}

// The masks a merged program's halves build from their thread counts: the
// 64-bit field of ones (source 0's low six bits wide, from bit source 1) and
// the select of one of two masks on an unsigned 32-bit compare.
TEST(SCEvaluatorMemory, ThreadCountMasksAreTheirFieldsAndSelections) {
    struct Field {
        uint32_t count, from;
    };
    for (const Field f : {Field{0, 0}, Field{1, 0}, Field{32, 0}, Field{63, 0}, Field{64 + 3, 2}, Field{8, 56}}) {
        Program p;
        SCInst* field = p.Immediate(354, {f.count, f.from}, OPERAND_SCALAR_TEMP, 8);
        SCEvaluator e;
        ASSERT_TRUE(e.Run(p.h.cfg())) << e.Error();
        const uint64_t right = ((1ull << (f.count & 63)) - 1) << (f.from & 63);
        EXPECT_EQ(e.Value(field->GetDst(0)), right) << f.count << " from " << f.from;
    }
    struct Select {
        uint32_t condition, left, right;
        bool first;
    };
    // Unsigned: 0xffffffff is above 1.
    for (const Select c : {Select{5, 1, 2, true}, Select{5, 2, 1, false}, Select{5, 0xffffffffu, 1, false},
                           Select{3, 0xffffffffu, 1, true}, Select{1, 7, 7, true}}) {
        Program p;
        SCInst* select = p.Immediate(387, {c.left, c.right}, OPERAND_SCALAR_TEMP, 8);
        select->SetSrcImmed64(2, 0xffff0000ffff0000ull);
        select->SetSrcImmed64(3, 0x0000ffff0000ffffull);
        auto* scalar = dynamic_cast<SCInstScalarOpc*>(select);
        ASSERT_NE(scalar, nullptr);
        scalar->compareCondition = c.condition;
        SCEvaluator e;
        ASSERT_TRUE(e.Run(p.h.cfg())) << e.Error();
        EXPECT_EQ(e.Value(select->GetDst(0)), c.first ? 0xffff0000ffff0000ull : 0x0000ffff0000ffffull)
            << c.condition << " " << c.left << " " << c.right;
    }
}

// A jump to the address in a scalar pair hands the wave to code the graph
// does not hold (a merged program's second half): the wave's run ends
// there, what came before it done and nothing after it.
TEST(SCEvaluatorMemory, AJumpToAnAddressEndsTheWavesRun) {
    Program p;
    for (const uint32_t address : {0u, 4u}) {
        SCInst* store = p.Store(kDataShareStore);
        store->SetSrcImmed(0, address);
        store->SetSrcImmed(1, address + 1);
        if (address == 0) p.Store(479)->SetSrcImmed64(0, 0x1000);
    }
    SCWaveEvaluator wave;
    ASSERT_TRUE(wave.Run(p.h.cfg(), ~0ull)) << wave.Error();
    for (int lane = 0; lane < SCWaveEvaluator::kLanes; ++lane)
        EXPECT_EQ(wave.Lane(lane).DataShare(), (std::map<uint64_t, uint32_t>{{0, 1}})) << lane;
}

} // namespace
} // namespace sc
