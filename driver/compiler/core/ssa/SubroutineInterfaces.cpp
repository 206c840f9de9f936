// The data flow of a kept subroutine made explicit before SSA form: what
// the body reads on entry is defined there by an entry pseudo instruction
// and passed by every call as an extra source; what the body writes is read
// at its exit by an exit pseudo instruction and defined by every call as an
// extra destination. Renaming then sees each call as a plain definition and
// use of the values it carries.
//
//   caller:  r0 = ...                     callee entry:  r0 = op295
//            (ra, r0) = op271 f, _, r0      body:        r0 = r0 + r0
//            ... = r0                     callee exit:   op317 r0
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/CFG.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"
#include "support/BitVector.h"

namespace sc {

using namespace ssa;

namespace {

constexpr uint32_t kOpSubroutineInputs = 295;
constexpr uint32_t kOpCallerMemoryState = 297;
constexpr uint32_t kOpReturnAddress = 298;
constexpr uint32_t kOpSubroutineResults = 317;
// The call's sources: the callee's entry, a reserved slot, then the inputs.
constexpr uint32_t kFirstInputSource = 2;

void FillValueMap(Compiler& compiler, ArenaVector<VRegInfo*>& map, bool* filled) {
    if (*filled) return;
    CFG* cfg = compiler.GetFrontEndCFG();
    for (uint32_t i = 0; cfg != nullptr && i < cfg->VRegCount(); ++i) {
        VRegInfo* v = cfg->VRegAt(i);
        if (v->Id() >= 0) map[static_cast<uint32_t>(v->Id())] = v;
    }
    *filled = true;
}

VRegInfo* MappedValue(ArenaVector<VRegInfo*>& map, uint32_t id) { return id < map.Size() ? map[id] : nullptr; }

bool IsMemoryStateArgument(int32_t type) { return type == kTypeSMB || type == kTypeUAV; }

uint32_t ArgumentBytes(const VRegInfo* v) {
    switch (v->RegType()) {
    case kTypeCB: return static_cast<uint32_t>(v->ByteSize());
    case kTypeBufUavDesc: return 16;
    case kTypeImgUavDesc: return 32;
    default: return 16;
    }
}

// The function the block's code belongs to: a subroutine's blocks lie from
// its entry to its exit in layout order, every other block is the main
// program's. (A call block's own function link names the function it calls.)
FuncRegion* EnclosingFunction(SCCFG& cfg, const SCBlock* block) {
    FuncRegion* main = nullptr;
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
        if (f->mainMarker) {
            main = f;
            continue;
        }
        if (f->HoldsBlock(block)) return f;
    }
    return main;
}

SCControlFlowConstruct::Entry NewEntry(uint32_t bytes) { return SCControlFlowConstruct::Entry{1, 1, 0, bytes}; }

SCControlFlowConstruct* ConstructOf(SCCFG& cfg, FuncRegion* region) {
    if (region->construct == nullptr) region->construct = cfg.NewControlFlowConstruct();
    return region->construct;
}

} // namespace

namespace {

// What the blocks of the cycle's bodies write: a call of another body of
// the cycle writes what that body and its own calls write, which need not
// be known yet.
void AddCycleWrites(const ArenaVector<FuncRegion*>& cycle, BitVector* written) {
    for (uint32_t f = 0; f < cycle.Size(); ++f)
        for (SCBlock* b = cycle.At(f)->header; b != nullptr && b != cycle.At(f)->closing; b = b->NextBlock()) {
            const SCBlockSSAPhaseData* d = Compiler::SSAData(b);
            if (d == nullptr) continue;
            for (const uint32_t id : d->defs)
                if (id < written->BitCount()) written->Set(id);
        }
}

} // namespace

bool Compiler::AddSubroutineOutputs(FuncRegion* region, const ArenaVector<FuncRegion*>& cycle,
                                    ArenaVector<VRegInfo*>& map, bool* mapFilled) {
    FillValueMap(*this, map, mapFilled);
    SCCFG& cfg = *MachineCFG();
    Arena& scratch = ir::PassArena(*this);
    BitVector* written = BitVector::Create(RegisterIdsIssued(), &scratch);
    AddCycleWrites(cycle, written);
    ArenaVector<VRegInfo*> results(&scratch);
    ArenaVector<VRegInfo*> memory(&scratch);
    for (uint32_t id = 0; id < written->BitCount(); ++id) {
        if (!written->Test(id)) continue;
        VRegInfo* v = MappedValue(map, id);
        // A literal a body defines for itself is the same constant after it.
        if (v == nullptr || v->RegType() == kTypeLiteral) continue;
        if (v->RegType() != kTypeR)
            memory.PushBack(v);
        else if (v->RegNum() >= 0)
            results.PushBack(v);
    }
    if (results.Empty() && memory.Empty()) return false;
    SCControlFlowConstruct* construct = ConstructOf(cfg, region);
    SCInst* exit = SCInst::Create(*this, kOpSubroutineResults);
    for (uint32_t n = 0; n < results.Size(); ++n) {
        exit->SetSrcValue(n, results[n]);
        construct->AddEntryToSecondList(NewEntry(16));
    }
    // The exit only reads: its one destination is an empty placeholder.
    exit->SetDst(0, OPERAND_NONE, 0, 4);
    region->closing->Prepend(exit);
    cfg.FindOrAddInstById(exit);
    // Every call defines the results first, then the memory state the body
    // stores to.
    for (uint32_t s = 0; s < region->callSites.Size(); ++s) {
        SCInst* call = region->callSites.At(s)->FirstInst();
        if (call == nullptr) Fail(kErrorGeneric, -1);
        uint32_t d = 1;
        for (uint32_t n = 0; n < results.Size(); ++n) call->SetDstValue(d++, results[n]);
        for (uint32_t n = 0; n < memory.Size(); ++n) call->SetDstValue(d++, memory[n]);
    }
    SCInst* ret = SCInst::Create(*this, kOpReturnAddress);
    ret->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*this, OPERAND_SCALAR_TEMP)), 8);
    region->header->Prepend(ret);
    cfg.FindOrAddInstById(ret);
    construct->returnAddress = NewEntry(8);
    construct->hasReturnAddress = true;
    return true;
}

bool Compiler::AddSubroutineInputs(FuncRegion* region, const ArenaVector<FuncRegion*>& cycle,
                                   ArenaVector<VRegInfo*>& map, bool* mapFilled) {
    FillValueMap(*this, map, mapFilled);
    SCCFG& cfg = *MachineCFG();
    Arena& scratch = ir::PassArena(*this);
    // What any body of the cycle reads before writing it may come from the
    // outer caller through this one.
    const SCBlockSSAPhaseData* entryData = SSAData(region->header);
    if (entryData == nullptr) Fail(kErrorGeneric, -1);
    BitVector* read = BitVector::Create(entryData->valueCount, &scratch);
    for (uint32_t f = 0; f < cycle.Size(); ++f) {
        const SCBlockSSAPhaseData* d = SSAData(cycle.At(f)->header);
        if (d == nullptr) Fail(kErrorGeneric, -1);
        for (const uint32_t id : d->liveIn)
            if (id < read->BitCount()) read->Set(id);
    }
    // A result another body writes is this one's input where it writes
    // none itself.
    if (cycle.Size() > 1) AddCycleWrites(cycle, read);
    ArenaVector<VRegInfo*> inputs(&scratch);
    ArenaVector<VRegInfo*> memory(&scratch);
    for (uint32_t id = 0; id < read->BitCount(); ++id) {
        if (!read->Test(id)) continue;
        VRegInfo* v = MappedValue(map, id);
        if (v == nullptr) continue;
        if (IsMemoryStateArgument(v->RegType()))
            memory.PushBack(v);
        else
            inputs.PushBack(v);
    }
    if (inputs.Empty() && memory.Empty()) return false;
    SCInst* entry = SCInst::Create(*this, kOpSubroutineInputs);
    // Ahead of the return address's definition when there is one.
    region->header->Prepend(entry);
    cfg.FindOrAddInstById(entry);
    SCControlFlowConstruct* construct = ConstructOf(cfg, region);
    for (uint32_t j = 0; j < inputs.Size(); ++j) {
        entry->SetDstValue(j, inputs[j]);
        construct->AddEntryToFirstList(NewEntry(ArgumentBytes(inputs[j])));
    }
    if (inputs.Empty()) entry->SetDst(0, OPERAND_NONE, 0, 4);
    CFG* front = GetFrontEndCFG();
    for (uint32_t s = 0; s < region->callSites.Size(); ++s) {
        SCBlock* site = region->callSites.At(s);
        SCInst* call = site->FirstInst();
        if (call == nullptr) Fail(kErrorGeneric, -1);
        uint32_t k = kFirstInputSource;
        for (uint32_t j = 0; j < inputs.Size(); ++j) call->SetSrcValue(k++, inputs[j]);
        // The memory state the body reads is the caller's own of the same
        // register, which its function defines on entry when nothing has.
        FuncRegion* caller = EnclosingFunction(cfg, site);
        for (uint32_t m = 0; m < memory.Size(); ++m) {
            const VRegInfo* callee = memory[m];
            const uint32_t before = front->VRegCount();
            VRegInfo* own = front->FindOrCreateVReg(callee->RegType(), callee->RegNum(), caller->functionId + 1);
            if (front->VRegCount() != before) {
                SCInst* def = SCInst::Create(*this, kOpCallerMemoryState);
                def->SetDstValue(0, own);
                caller->header->Append(def);
                cfg.FindOrAddInstById(def);
                if (own->Id() >= 0) map[static_cast<uint32_t>(own->Id())] = own;
            }
            call->SetSrcValue(k++, own);
        }
    }
    return true;
}

} // namespace sc
