// Memory ordering: what the scope and order of a memory instruction or fence
// ask of the program before the wait-counter walk, and the waits the walk
// then places for them.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCAssembler.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

// Picks the instruction a table row builds. The two fence kinds share one opcode and differ only
// in the source operand that Make gives them.
enum Kind {
    kBufferLoad,
    kBufferStore,
    kBufferAtomic,
    kGlobalLoad,
    kGlobalStore,
    kGlobalAtomic,
    kShareLoad,
    kShareAtomic,
    kFenceLocal,
    kFenceGlobal,
    kScalarAtomic
};

// Builds one bare instruction of the kind asked for, allocated in the compiler's instruction arena
// and not yet in a block, so the caller must add it. Apart from the fences' source, no operands
// are set; a test that needs a destination sets it afterwards.
SCInst* Make(IRTestHarness& h, Kind kind) {
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    SCInst* inst = nullptr;
    switch (kind) {
    case kBufferLoad: inst = SCInstUbufLoad::Create(arena, h.compiler(), 508, id); break;
    case kBufferStore: inst = SCInstUbufStore::Create(arena, h.compiler(), 530, id); break;
    case kBufferAtomic: inst = SCInstUbufAtomic::Create(arena, h.compiler(), 510, id); break;
    case kGlobalLoad: inst = SCInstGlobalLoad::Create(arena, h.compiler(), 185, id); break;
    case kGlobalStore: inst = SCInstGlobalStore::Create(arena, h.compiler(), 195, id); break;
    case kGlobalAtomic: inst = SCInstGlobalAtomic::Create(arena, h.compiler(), 182, id); break;
    case kShareLoad: inst = SCInstDataShareLoad::Create(arena, h.compiler(), 90, id); break;
    case kShareAtomic: inst = SCInstDataShareAtomic::Create(arena, h.compiler(), 70, id); break;
    case kFenceLocal:
    case kFenceGlobal:
        // Fences go through the general factory, which takes only the compiler and the opcode, so
        // the arena and the id fetched above are not passed on here.
        inst = SCInst::Create(h.compiler(), 279);
        // The memory the fence orders: the local data share (19) or global
        // memory (20).
        inst->SetSrcOperand(0, Reg(h, kind == kFenceLocal ? 19 : 20, 0));
        break;
    case kScalarAtomic: inst = SCInstScalarMemAtomic::Create(arena, h.compiler(), 440, id); break;
    }
    return inst;
}

// Scope and order live in two separate class families, so the instruction's dynamic type decides
// which pair of fields is written. An instruction of neither family is left unchanged, and nothing
// reports it.
void SetOrdering(SCInst* inst, uint8_t scope, uint8_t order) {
    if (auto* mem = dynamic_cast<SCInstHsaMem*>(inst)) {
        mem->memScope = scope;
        mem->memOrder = order;
    } else if (auto* smem = dynamic_cast<SCInstScalarMem*>(inst)) {
        smem->memScope = scope;
        smem->memOrder = order;
    }
}

// The block after the rewrite: per instruction "I" (the one ordered), "inv"
// (cache invalidate) or "fence", with "+g" for a set glc and the waits asked
// before it: "V" vector memory, "L" the scalar and data-share counter.
std::string Rewritten(SCBlock* block) {
    std::string out;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        // An inserted fence is told from the fence under test by its sources: Make gives the
        // latter one source operand, so it prints as "I", while a fence without sources prints as
        // "fence".
        std::string text = inst->opcode == 59                                 ? "inv"
                           : inst->opcode == 279 && inst->SrcSlotCount() == 0 ? "fence"
                                                                              : "I";
        // The glc bit is looked up on buffer and flat instructions only, so a data-share or scalar
        // instruction is listed without "+g" whatever its own fields hold.
        const auto* buffer = dynamic_cast<const SCInstMemBuf*>(inst);
        const auto* flat = dynamic_cast<const SCInstFlatBase*>(inst);
        if ((buffer && buffer->glc) || (flat && flat->glc)) text += "+g";
        // The cast is unchecked, so this listing is only valid while passData holds the
        // assembler's own record. An instruction with no record is listed without waits.
        if (const auto* data = static_cast<const SCInstAssemblerPhaseData*>(inst->passData)) {
            // V is written before L, and both after "+g". The expected strings are compared
            // exactly, so they must keep this order.
            if (data->waitVm) text += " V";
            if (data->waitLgkm) text += " L";
        }
        out += (out.empty() ? "" : " | ") + text;
    }
    return out;
}

// One row of the table: scope 2 is the workgroup, 3 the agent and 4 the system; order 1 is
// monotonic, 2 acquire, 3 release and 4 acquire-release. Zero in either means no ordering is
// asked.
struct Case {
    const char* name;
    Kind kind;
    uint8_t scope;
    uint8_t order;
    bool option8;
    const char* result;
};

// Checks the requests alone, since the wait walk is not run here. For example, a buffer load with
// scope 4 and order 2 gives "I+g V | inv V": the load gets glc and a vector-memory wait before it,
// and an invalidate follows with its own wait. At workgroup scope the same load gives just "I L".
TEST(MemoryOrdering, ScopeAndOrderBecomeWaitsCacheBitsAndInvalidates) {
    const Case cases[] = {
        {"no scope: untouched", kBufferLoad, 0, 2, false, "I"},
        {"no order: untouched", kBufferLoad, 3, 0, false, "I"},
        {"buffer load, workgroup acquire", kBufferLoad, 2, 2, false, "I L"},
        {"buffer load, agent monotonic", kBufferLoad, 3, 1, false, "I+g"},
        {"buffer load, system acquire", kBufferLoad, 4, 2, false, "I+g V | inv V"},
        {"buffer load, acquire under option 8", kBufferLoad, 3, 2, true, "I+g | inv V"},
        {"buffer store, agent release", kBufferStore, 3, 3, false, "I V"},
        {"buffer store, release under option 8", kBufferStore, 3, 3, true, "I V | fence V"},
        {"buffer store, workgroup release", kBufferStore, 2, 3, false, "I"},
        {"buffer atomic, acquire", kBufferAtomic, 3, 2, false, "I V L | inv V"},
        {"buffer atomic, release", kBufferAtomic, 4, 3, false, "I V"},
        {"buffer atomic, acquire-release", kBufferAtomic, 3, 4, false, "I V | inv V"},
        {"global load, monotonic", kGlobalLoad, 4, 1, false, "I+g"},
        {"global load, acquire", kGlobalLoad, 3, 2, false, "I+g V | inv V"},
        {"global load, workgroup acquire", kGlobalLoad, 2, 2, false, "I"},
        {"global store, release", kGlobalStore, 3, 3, false, "I V"},
        {"global atomic, acquire", kGlobalAtomic, 3, 2, false, "I V | inv V | fence V"},
        {"global atomic, acquire under option 8", kGlobalAtomic, 3, 2, true, "I | inv V | fence V"},
        {"global atomic, release under option 8", kGlobalAtomic, 3, 3, true, "I V | fence V"},
        {"global atomic, acquire-release", kGlobalAtomic, 4, 4, false, "I V | inv V"},
        {"fence on local memory, workgroup acquire", kFenceLocal, 2, 2, false, "I L"},
        {"fence on global memory, workgroup acquire", kFenceGlobal, 2, 2, false, "I"},
        {"fence on local memory, agent acquire", kFenceLocal, 3, 2, false, "I | inv L"},
        {"fence on global memory, agent acquire", kFenceGlobal, 3, 2, false, "I | inv V"},
        {"fence, release", kFenceGlobal, 3, 3, false, "I V"},
        {"fence, acquire-release", kFenceLocal, 4, 4, false, "I | inv V"},
        {"data-share load, agent acquire", kShareLoad, 3, 2, false, "I V | fence L"},
        {"data-share load, system acquire", kShareLoad, 4, 2, false, "I"},
        {"data-share atomic, acquire", kShareAtomic, 3, 2, false, "I V | inv"},
        {"data-share atomic, acquire-release under option 8", kShareAtomic, 3, 4, true, "I | inv"},
        {"data-share atomic, release", kShareAtomic, 3, 3, false, "I V"},
        {"scalar atomic, release", kScalarAtomic, 3, 3, false, "I V"},
        {"scalar atomic, acquire", kScalarAtomic, 3, 2, false, "I"},
    };
    for (const Case& c : cases) {
        // A new harness for each row keeps option 8 and the rewritten block from carrying over
        // into the next row.
        IRTestHarness h;
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* inst = h.Add(block, Make(h, c.kind));
        SetOrdering(inst, c.scope, c.order);
        // Set before the assembler is created, so the option is already in place for every later
        // step.
        if (c.option8) h.compiler().SetOption(8);
        auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        assembler->PrepareBlocks();
        assembler->ApplyMemoryOrdering(block);
        EXPECT_EQ(Rewritten(block), c.result) << c.name;
    }
}

// The requests become wait-counter instructions: a system-scope acquire
// load waits for earlier vector memory, and its invalidate waits for the
// load itself.
TEST(MemoryOrdering, TheWaitWalkPlacesTheRequestedWaits) {
    IRTestHarness h(IRTestHarness::kChipFamily1);
    SCBlock* block = h.Graph(1, {})[0];
    // This load has no scope or order. It is the earlier vector memory access that the acquire has
    // to wait for.
    SCInst* earlier = h.Add(block, Make(h, kBufferLoad));
    earlier->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
    SCInst* acquire = h.Add(block, Make(h, kBufferLoad));
    // The two loads write different registers and neither reads the other's result, so the
    // expected waits come from the ordering and not from a register dependence.
    acquire->SetDst(0, OPERAND_VECTOR_REG, 2, 4);
    SetOrdering(acquire, 4, 2);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    assembler->PrepareBlocks();
    assembler->ApplyMemoryOrdering(block);
    // Must follow the ordering step, whose recorded requests this walk turns into wait
    // instructions.
    assembler->InsertWaitcnts();
    std::string order;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        order += (order.empty() ? "" : " ") + std::to_string(inst->opcode);
        // Only the wait instruction is listed with its immediate, so the string checks the counter
        // value as well as the position.
        if (inst->opcode == 497)
            order += "(" + std::to_string(static_cast<int32_t>(inst->GetSrcOperand(0)->payload)) + ")";
    }
    // Reads as the earlier load, a wait, the acquire load, a wait, then the invalidate. No wait
    // precedes the first load, which has no ordering and nothing before it.
    EXPECT_EQ(order, "508 497(0) 508 497(0) 59");
}

} // namespace
} // namespace sc
