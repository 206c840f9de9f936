// Loads and stores of scratch arrays become scratch-memory accesses: buffer
// accesses through the scratch resource on the older generations, scratch
// instructions on the newest. Each lane's accesses run on the evaluator,
// which keeps the lane's scratch memory: a wrong address reads what another
// array's store wrote, or what no store wrote.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "transform/SCObjectDescriptorExpansion.h"

#include "ir/ObjectDescriptor.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCScratchSetup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kLoad = 235, kStore = 241;

struct ArrayProgram {
    IRTestHarness h;
    SCBlock* block;
    std::vector<SCOperand*> arrays;

    explicit ArrayProgram(uint32_t chip) : h(chip) { block = h.Graph(1, {})[0]; }

    // A scratch array of `elements` four-dword elements and the value that
    // names it.
    SCOperand* Array(uint32_t elements) {
        ScratchGlobalObjectDescriptor* d = h.cfg().NewScratchObjectDescriptor(elements, 4);
        SCInst* def = h.Add(block, h.Def(297, OPERAND_VECTOR_TEMP, 4));
        def->SetDst(0, OPERAND_OBJECT_DESCRIPTOR, static_cast<int32_t>(d->id), static_cast<int>(d->size));
        arrays.push_back(def->GetDst(0));
        return def->GetDst(0);
    }
    // Index source: lane register v0 (a byte offset), or the immediate 0.
    SCInst* Access(uint32_t opcode, SCOperand* array, bool indexed, uint32_t offset, uint32_t data = 0) {
        SCInst* inst = h.Add(block, h.Def(opcode, opcode == kStore ? 24u : static_cast<uint32_t>(OPERAND_VECTOR_TEMP)));
        inst->SetSrcOperand(0, array);
        if (indexed)
            inst->SetSrcOperand(1, InputRegister(h.compiler(), 0, 4));
        else
            inst->SetSrcImmed(1, 0);
        if (opcode == kStore) inst->SetSrcImmed(2, data);
        static_cast<SCInstObjectDescriptor*>(inst)->offset = offset;
        return inst;
    }
    void Expand() {
        SCObjectDescriptorExpansion(h.compiler()).ExpandAll();
        for (SCInst* i = block->FirstInst(); i != nullptr; i = i->NextInBlock()) {
            EXPECT_NE(i->opcode, kLoad);
            EXPECT_NE(i->opcode, kStore);
            EXPECT_NE(i->opcode, 267u);
            EXPECT_NE(i->opcode, 312u);
        }
    }
    // Runs the lane whose v0 is `index` with the wave's scratch at `wave`;
    // the entry definitions get their values and leave the block.
    bool Run(SCEvaluator& e, uint32_t index, uint32_t wave) {
        e.SetRegister(0, index);
        const SCScratchSetup setup = FindScratchSetup(h.cfg().FirstBlock());
        if (setup.resource && setup.resource->GetDst(0)->kind == OPERAND_FLAT_SCRATCH)
            e.SetValue(setup.resource->GetDst(0), 0x1122334455667788ull);
        else if (setup.resource)
            e.SetDwords(setup.resource->GetDst(0), {0x11, 0x22, 0x33, 0x44});
        if (setup.offset) e.SetValue(setup.offset->GetDst(0), wave);
        for (SCInst* i = block->FirstInst(); i != nullptr;) {
            SCInst* next = i->NextInBlock();
            if (i->opcode == 297) block->Unlink(i);
            i = next;
        }
        return e.Run(h.cfg());
    }
};

// Two arrays, stores at the offsets' edges of the immediate field and past
// it, then the loads: each reads what its own store wrote, on both forms.
TEST(DescriptorAccess, EachLaneReadsWhatItsStoresWroteInItsArrays) {
    for (const uint32_t chip : {IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7}) {
        for (const uint32_t index : {0u, 16u, 4080u}) {
            ArrayProgram p(chip);
            SCOperand* a = p.Array(300);
            SCOperand* b = p.Array(2);
            const uint32_t offsets[] = {0, 4092, 4096, 8};
            std::vector<SCInst*> loads;
            for (uint32_t k = 0; k < 4; ++k) p.Access(kStore, a, true, offsets[k], 0xA0 + k);
            p.Access(kStore, b, false, 12, 0xB0);
            p.Access(kStore, b, false, 0, 0xB1);
            for (uint32_t k = 0; k < 4; ++k) loads.push_back(p.Access(kLoad, a, true, offsets[k]));
            loads.push_back(p.Access(kLoad, b, false, 12));
            loads.push_back(p.Access(kLoad, b, false, 0));
            std::vector<const SCOperand*> results;
            for (SCInst* l : loads) results.push_back(l->GetDst(0));
            p.Expand();
            ASSERT_EQ(p.h.cfg().Verify(), "") << DumpIR(p.h.cfg());
            SCEvaluator e;
            ASSERT_TRUE(p.Run(e, index, 0x4000)) << e.Error() << "\n" << DumpIR(p.h.cfg());
            const uint32_t expected[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1};
            for (size_t k = 0; k < results.size(); ++k)
                EXPECT_EQ(e.Value(results[k]), expected[k]) << "chip " << chip << " index " << index << " load " << k;
        }
    }
}

// The older generations' form of a constant address: a buffer load through
// the scratch resource at the array's place, the wave's offset as the
// scalar offset.
TEST(DescriptorAccess, AConstantAddressIsTheArraysPlace) {
    ArrayProgram p(IRTestHarness::kChipFamily4);
    p.Array(2);
    SCOperand* second = p.Array(1);
    SCInst* load = p.Access(kLoad, second, false, 8);
    const SCOperand* result = load->GetDst(0);
    p.Expand();
    SCInst* buffer = result->Definer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->opcode, 10u) << DumpIR(p.h.cfg());
    auto* access = static_cast<SCInstMemBuf*>(buffer);
    EXPECT_EQ(access->offset, 8u);
    EXPECT_EQ(access->scratchAccess, 1u);
    EXPECT_EQ(access->offen, 1u);
    EXPECT_EQ(access->idxen, 0u);
    ASSERT_EQ(buffer->GetSrcOperand(0)->kind, OPERAND_IMMEDIATE);
    EXPECT_EQ(buffer->GetSrcOperand(0)->payload, 32u);
    const SCScratchSetup setup = FindScratchSetup(p.h.cfg().FirstBlock());
    SCInst* offset = buffer->GetSrcDefInst(1);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->opcode, 447u);
    EXPECT_EQ(offset->GetSrcOperand(0), setup.offset->GetDst(0));
    SCInst* resource = buffer->GetSrcDefInst(2);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->opcode, 307u);
    EXPECT_EQ(resource->GetSrcOperand(0), setup.resource->GetDst(0));
}

} // namespace
