// Scratch bounds checks: an access of a scratch array at a constant address
// past the array's end is removed (a load reads 0, a store leaves the state
// before it), one through a register gets the lanes below the end as a new
// last source.
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace ScratchBoundsChecks_test {
namespace {

constexpr uint32_t kOpDef = 297;
constexpr uint32_t kOpBufferLoad = 10;
constexpr uint32_t kOpBufferStore = 39;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kScratchReference = 24;

// One scratch array of 16 dwords (bytes 0-63), its state started by a
// definition; accesses read their address from v0 or an immediate.
struct ScratchProgram {
    ScratchProgram() {
        block = h.Graph(1, {})[0];
        h.cfg().NewScratchObjectDescriptor(16, 1);
        SCInst* def = h.Add(block, SCInst::Create(h.compiler(), kOpDef));
        def->SetDst(0, kScratchReference, 0, 64);
        state = def->GetDst(0);
    }
    int32_t Id() { return static_cast<int32_t>(ir::NextInstId(h.compiler())); }
    void Address(SCInst* inst, SCOperand* address, uint32_t immediate) {
        if (address != nullptr)
            inst->SetSrcOperand(0, address);
        else
            inst->SetSrcImmed(0, immediate);
    }
    SCInst* Load(uint32_t offset, SCOperand* address, uint32_t immediate = 0) {
        auto* inst = static_cast<SCInstMemBuf*>(
            SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferLoad, Id()));
        inst->SetDst(0, OPERAND_VECTOR_REG, 6, 4);
        Address(inst, address, immediate);
        inst->SetSrcOperand(1, state);
        inst->offset = offset;
        return h.Add(block, inst);
    }
    SCInst* Store(uint32_t offset, SCOperand* address, uint32_t immediate = 0) {
        auto* inst = static_cast<SCInstMemBuf*>(
            SCInstUbufStore::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferStore, Id()));
        inst->SetDst(0, kScratchReference, 0, state->size);
        Address(inst, address, immediate);
        inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 5));
        inst->SetSrcOperand(4, state);
        inst->offset = offset;
        state = inst->GetDst(0);
        return h.Add(block, inst);
    }
    void End() {
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    IRTestHarness h;
    SCBlock* block;
    SCOperand* state;
};

// The array's last dword (60) is inside it, 64 is past its end.
TEST(ScratchBoundsChecks, ConstantAddressesPastTheEndAreRemoved) {
    struct Case {
        const char* what;
        bool store;
        uint32_t address, offset;
        const char* after; // null: unchanged
    };
    const Case cases[] = {
        {"a load at 64 reads 0", false, 64, 0, "B0:\n  k24:0 = op297\n  v6 = op824 #0x0\n  op404 #0x0\n"},
        {"a load at 60 + 4 reads 0", false, 60, 4, "B0:\n  k24:0 = op297\n  v6 = op824 #0x0\n  op404 #0x0\n"},
        {"a load at 60 stays", false, 60, 0, nullptr},
        {"a store at 64 keeps the state before it", true, 64, 0,
         "B0:\n  k24:0 = op297\n  k24:0 = op306 k24:0\n  op404 #0x0\n"},
        {"a store at 48 + 12 stays", true, 48, 12, nullptr},
    };
    for (const Case& c : cases) {
        ScratchProgram p;
        if (c.store)
            p.Store(c.offset, nullptr, c.address);
        else
            p.Load(c.offset, nullptr, c.address);
        p.End();
        const std::string before = DumpIR(p.h.cfg());
        EXPECT_EQ(p.h.cfg().AddScratchBoundsChecks(), c.after != nullptr) << c.what;
        EXPECT_EQ(DumpIR(p.h.cfg()), c.after != nullptr ? c.after : before) << c.what;
    }
}

// A register address: an add of the immediate offset (scalar where a scalar
// instruction defines the address) and a compare below the array's end,
// whose mask the access takes last.
TEST(ScratchBoundsChecks, RegisterAddressesGetTheLanesBelowTheEnd) {
    {
        ScratchProgram p;
        p.Store(16, Reg(p.h, OPERAND_VECTOR_REG, 0));
        p.Load(0, Reg(p.h, OPERAND_VECTOR_REG, 0));
        p.End();
        EXPECT_TRUE(p.h.cfg().AddScratchBoundsChecks());
        EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  k24:0 = op297\n  t0 = op545 v0, #0x10\n  m0 = op607 t0, #0x40\n"
                                     "  k24:0 = op39 v0, _, v5, _, k24:0, m0\n  m1 = op607 v0, #0x40\n"
                                     "  v6 = op10 v0, k24:0, m1\n  op404 #0x0\n");
    }
    ScratchProgram p;
    SCInst* uniform = p.h.Add(p.block, SCInst::Create(p.h.compiler(), kOpScalarMove));
    uniform->SetDst(0, OPERAND_SCALAR_REG, 2, 4);
    uniform->SetSrcImmed(0, 8);
    p.Load(8, uniform->GetDst(0));
    p.End();
    EXPECT_TRUE(p.h.cfg().AddScratchBoundsChecks());
    EXPECT_NE(DumpIR(p.h.cfg()).find("  st0 = op330 s2, #0x8\n  m0 = op607 st0, #0x40\n  v6 = op10 s2, k24:0, m0\n"),
              std::string::npos)
        << DumpIR(p.h.cfg());
}

// Two arrays, A (bytes 0-63) and B (64-127). Where each access names its
// own array, one of A at 64 lies past A; where every access names one
// state for both (as the direct path's accesses do), the checks keep it
// inside the two arrays together: 64 stays (it may be B's), 128 goes.
TEST(ScratchBoundsChecks, AStateSharedByTheArraysBoundsThemTogether) {
    struct Case {
        const char* what;
        int32_t secondNames; // the array the second access names
        uint32_t address;
        bool removed;
    };
    const Case cases[] = {
        {"own arrays: A at 64 is past A", 1, 64, true},
        {"one state: 64 may be B's", 0, 64, false},
        {"one state: 124 is B's last dword", 0, 124, false},
        {"one state: 128 is past both", 0, 128, true},
    };
    for (const Case& c : cases) {
        ScratchProgram p;
        p.h.cfg().NewScratchObjectDescriptor(16, 1);
        p.Load(0, nullptr, 0);
        SCInst* second = p.Load(0, nullptr, 0);
        second->SetSrcOperand(1, Reg(p.h, kScratchReference, c.secondNames, 64));
        SCInst* checked = p.Load(0, nullptr, c.address);
        p.End();
        p.h.cfg().AddScratchBoundsChecks();
        EXPECT_EQ((checked->flags & SCInst::FlagRemoved) != 0, c.removed) << c.what << "\n" << DumpIR(p.h.cfg());
    }
}

// An access naming an array the list does not hold is left alone.
TEST(ScratchBoundsChecks, AnArrayNumberPastTheListIsLeft) {
    ScratchProgram p;
    SCInst* load = p.Load(0, nullptr, 64);
    load->SetSrcOperand(1, Reg(p.h, kScratchReference, 1, 64));
    p.End();
    const std::string before = DumpIR(p.h.cfg());
    EXPECT_FALSE(p.h.cfg().AddScratchBoundsChecks());
    EXPECT_EQ(DumpIR(p.h.cfg()), before);
}

} // namespace
} // namespace ScratchBoundsChecks_test
} // namespace sc
