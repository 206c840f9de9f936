// A call inside its callee's own cycle of calls runs the same code again on
// the same registers, so it cannot be linked into one graph with its caller
// as other calls are. Every temporary live across such a call is stored
// into the caller's frame before it and loaded again after it: dword i of
// the save area at the frame register plus 4i in each lane, the callee's
// stack handed over above the area. The saves and reloads run under the
// call's own EXEC, which is never empty (wave control flow skips an arm
// with no lanes): the nested run writes only those lanes, so the others
// keep their values in place, and a scalar goes through a vector move and
// comes back from the first running lane. The frame register is not saved:
// the callee gives its stack back in the register it received it in, and
// the caller takes its frame back from there.
#include "SCRegisterAllocator.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCCallCycles.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInterfaceTable.h"
#include "SCOperand.h"
#include "SCSSABuilder.h"
#include "SCScratchSetup.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpFrame = 318, kFrameAllocate = 1;
constexpr uint32_t kOpCombine = 307, kOpScalarAdd = 330, kOpScalarSub = 493;
constexpr uint32_t kOpVectorMove = 824, kOpReadFirstLane = 922, kOpEndUse = 322;
// The lanes of a wave on the older generations, whose frame registers
// count bytes of the whole wave.
constexpr uint32_t kWaveLanes = 64;

bool IsTemp(const SCOperand* op) {
    return op->kind == OPERAND_VECTOR_TEMP || op->kind == OPERAND_SCALAR_TEMP || op->kind == OPERAND_LANE_MASK_TEMP;
}

bool IsSaved(const SCOperand* op) { return op != nullptr && IsTemp(op); }

// A temporary, or a register the program defines (an input the hardware
// writes).
bool IsHeld(const SCOperand* op) {
    return op != nullptr && (IsTemp(op) || ((op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG) &&
                                            op->Definer() != nullptr));
}

bool IsVector(const SCOperand* op) { return op->kind == OPERAND_VECTOR_TEMP || op->kind == OPERAND_VECTOR_REG; }

using ValueSet = std::unordered_set<SCOperand*>;

// The save area's dwords a value takes, one a dword of it.
uint32_t Slots(const SCOperand* v) { return (v->size + 3) / 4; }

// The values `counts` takes, live into each block over the graph as it
// stands (the saves see the calls not yet linked to their callees, the
// values kept through a cycle see them linked). The wave runs the blocks
// in layout order whatever its lanes take, so a scalar value also lives
// along the layout edges into the arms that follow.
std::unordered_map<const SCBlock*, ValueSet> LiveIns(SCCFG& cfg, bool (*counts)(const SCOperand*) = IsSaved) {
    std::unordered_map<const SCBlock*, ValueSet> in;
    for (bool changed = true; changed;) {
        changed = false;
        for (SCBlock* b = cfg.LastBlock(); b != nullptr; b = b->PrevBlock()) {
            ValueSet live;
            for (uint32_t s = 0; s < b->SuccessorCount(); ++s) {
                SCBlock* succ = b->Successor(s);
                for (SCOperand* v : in[succ]) live.insert(v);
                for (SCInst* phi = succ->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock())
                    for (uint32_t p = 0; p < succ->PredecessorCount() && p < phi->SrcSlotCount(); ++p)
                        if (succ->Predecessor(p) == b && counts(phi->GetSrcOperand(p)))
                            live.insert(phi->GetSrcOperand(p));
            }
            for (uint32_t s = 0; s < b->AltSuccessorCount(); ++s)
                for (SCOperand* v : in[b->AltSuccessor(s)])
                    if (!IsVector(v)) live.insert(v);
            for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) live.erase(inst->GetDst(d));
                if (inst->IsPhi()) continue;
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    SCOperand* op = inst->GetSrcOperand(s);
                    if (counts(op)) live.insert(op);
                }
            }
            ValueSet& old = in[b];
            if (old.size() != live.size()) {
                old = std::move(live);
                changed = true;
            }
        }
    }
    return in;
}

SCInst* FrameOf(const FuncRegion* f) {
    for (SCInst* inst = f->header->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpFrame && static_cast<SCInstInternalStack*>(inst)->stackArgA == kFrameAllocate)
            return inst;
    return nullptr;
}

bool Dominates(const SCBlock* a, const SCBlock* b) {
    for (; b != nullptr; b = b->Idom())
        if (b == a) return true;
    return false;
}

} // namespace

// The older generations reach scratch memory through the resource the
// hardware gives the main program; a function has none of its own. Its
// saves use the main program's, which stays live to the function's exit, so
// no nested run takes its registers.
SCInst* SCRegisterAllocator::MainScratchResource(FuncRegion* function) {
    SCInst* resource = PlacedMainScratchSetup().resource;
    for (SCInst* inst = function->closing->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpEndUse && inst->SrcSlotCount() > 0 && inst->GetSrcOperand(0) == resource->GetDst(0))
            return resource;
    SCInst* end = SCInst::Create(*compiler, kOpEndUse);
    end->SetDst(0, OPERAND_NONE, 0, 4);
    end->SetSrcOperand(0, resource->GetDst(0));
    function->closing->AppendBeforeBranch(end);
    cfg->FindOrAddInstById(end);
    return resource;
}

void SCRegisterAllocator::SaveAroundRecursiveCalls(const ArenaVector<RecursiveCallSite>& sites) {
    if (sites.Empty()) return;
    const bool scratchForm = UsesScratchInstructions(ir::Target(*compiler));
    const uint32_t scale = scratchForm ? 1 : kWaveLanes;
    const std::unordered_map<const SCBlock*, ValueSet> liveIns = LiveIns(*cfg);
    cfg->BuildDominators();
    // The carriers lie above every register the program names and, on the
    // older generations, above where the hardware writes the wave's scratch
    // registers.
    uint32_t carrier = NamedScalarEnd();
    if (!scratchForm) {
        const SCInterfaceTable* interface = compiler->InterfaceTable();
        carrier = std::max(carrier,
                           ScratchEntryRegistersAfter(interface != nullptr ? interface->userRegCursor : carrier).End());
    }
    // Every saved value and its reloads become definitions of one variable.
    SCSymbolTable table(*compiler);
    auto define = [&](SCOperand* value, SCOperand* again) {
        SCSymbol* symbol = table.SymbolOf(value);
        if (symbol == nullptr) {
            symbol = table.CreateSymbol(value->kind, value->number, table.Count() + 1);
            symbol->baseOperand = value;
            symbol->defs.PushBack(value->Definer());
            table.Link(value, symbol);
        }
        symbol->defs.PushBack(again->Definer());
        table.Link(again, symbol);
    };
    auto place = [&](SCBlock* block, SCInst* before, SCInst* inst) {
        if (before != nullptr)
            SCBlock::InsertBefore(block, before, inst);
        else
            block->InsertBeforeTrailingBranches(inst);
        cfg->FindOrAddInstById(inst);
    };
    for (uint32_t i = 0; i < sites.Size(); ++i) {
        const RecursiveCallSite& site = sites.At(i);
        SCInst* frame = FrameOf(site.caller);
        SCBlock* back = site.block->Successor(0);
        const auto found = liveIns.find(back);
        if (frame == nullptr || found == liveIns.end()) ir::RaiseError(*compiler, kErrorInternal);
        SCScratchSetup setup{};
        if (!scratchForm) setup.resource = MainScratchResource(site.caller);
        // Neither the frame (taken back from the returned stack) nor the
        // scratch resource (the same in every run, live through the body)
        // needs saving.
        std::vector<SCOperand*> saved;
        for (SCOperand* v : found->second)
            if (v != frame->GetDst(0) && (setup.resource == nullptr || v != setup.resource->GetDst(0)) &&
                v->Definer() != nullptr)
                saved.push_back(v);
        // One order for every compile of the same program.
        std::sort(saved.begin(), saved.end(), [](const SCOperand* a, const SCOperand* b) {
            return a->kind != b->kind ? a->kind < b->kind : a->number < b->number;
        });
        uint32_t dwords = 0;
        for (const SCOperand* v : saved) dwords += Slots(v);

        // The saves, ahead of the argument copies.
        SCInst* before = site.firstPinned;
        setup.offset = frame;
        uint32_t slot = 0;
        for (SCOperand* v : saved)
            for (uint32_t d = 0; d < Slots(v); ++d, ++slot) {
                SCOperand* data = v;
                uint32_t sub = 4 * d;
                if (!IsVector(v)) {
                    SCInst* move = SCInst::Create(*compiler, kOpVectorMove);
                    move->SetDstOperand(0, NewTemp(kVectorClass, 4));
                    move->SetSrcOperandSub(0, v, static_cast<int32_t>(sub), 4, *compiler, 0);
                    place(site.block, before, move);
                    data = move->GetDst(0);
                    sub = 0;
                }
                SCInst* store = MakeSpillAccess(setup, true, 4 * slot);
                store->SetSrcOperandSub(2, data, static_cast<int32_t>(sub), 4, *compiler, 0);
                place(site.block, before, store);
            }

        // The callee's stack starts above the save area.
        SCInst* handed = site.call->GetSrcOperand(site.stackSlot)->Definer();
        SCInst* above = SCInst::Create(*compiler, kOpScalarAdd);
        above->SetDstOperand(0, NewTemp(kScalarClass, 4));
        above->SetSrcOperand(0, frame->GetDst(0));
        above->SetSrcImmed(1, scale * 4 * dwords);
        SCBlock::InsertBefore(site.block, handed, above);
        cfg->FindOrAddInstById(above);
        handed->SetSrcOperandSub(0, above->GetDst(0), 0, 4, *compiler, 0);

        // The callee gives its stack back in the register it came in.
        const SCControlFlowConstruct::Entry& e = site.callee->construct->stackRegister;
        const uint32_t extra = site.call->GetDstCount();
        SCOperand* returned = NewTemp(kScalarClass, 4);
        site.call->SetDstOperand(extra, returned);
        SCInst* afterPins = site.firstAfter;
        PinDestinationThroughCopy(back, site.call, extra, e, true);
        SCInst* base = SCInst::Create(*compiler, kOpScalarSub);
        base->SetDstOperand(0, NewTemp(kScalarClass, 4));
        base->SetSrcOperand(0, returned);
        base->SetSrcImmed(1, scale * 4 * dwords);
        place(back, afterPins, base);
        define(frame->GetDst(0), base->GetDst(0));

        SCScratchSetup again{};
        again.resource = setup.resource;
        again.offset = base;
        slot = 0;
        for (SCOperand* v : saved) {
            const uint32_t n = Slots(v);
            std::vector<SCOperand*> parts;
            for (uint32_t d = 0; d < n; ++d, ++slot) {
                SCInst* load = MakeSpillAccess(again, false, 4 * slot);
                load->SetDstOperand(0, NewTemp(kVectorClass, 4));
                place(back, afterPins, load);
                SCOperand* part = load->GetDst(0);
                if (!IsVector(v)) {
                    SCInst* first = SCInst::Create(*compiler, kOpReadFirstLane);
                    first->SetDstOperand(0, NewTemp(kScalarClass, 4));
                    first->SetSrcOperand(0, part);
                    place(back, afterPins, first);
                    part = first->GetDst(0);
                }
                parts.push_back(part);
            }
            if (n == 1 && parts[0]->kind == v->kind) {
                define(v, parts[0]);
                continue;
            }
            SCInst* whole = SCInst::Create(*compiler, kOpCombine);
            for (uint32_t d = 0; d < n; ++d) whole->SetSrcOperandSub(d, parts[d], 0, 4, *compiler, 0);
            whole->SetDst(0, v->kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, v->kind)),
                          static_cast<int>(v->size));
            place(back, afterPins, whole);
            define(v, whole->GetDst(0));
        }

        // An arm the wave runs after the one holding the call (an else arm,
        // the copies of a join) is not reached from the call in the graph,
        // yet runs after it: a scalar it reads was written by the nested
        // run. The value reaches it in a register of its own, written where
        // the arm is entered in the graph and again at the end of the
        // call's arm with the reloaded value.
        for (SCOperand* v : saved) {
            if (IsVector(v)) continue;
            SCOperand* held = nullptr;
            for (SCBlock* x = back; x != nullptr; x = x->NextBlock()) {
                if (!Dominates(back, x)) continue;
                for (uint32_t a = 0; a < x->AltSuccessorCount(); ++a) {
                    SCBlock* arm = x->AltSuccessor(a);
                    const auto armLive = liveIns.find(arm);
                    if (Dominates(back, arm) || armLive == liveIns.end() || armLive->second.count(v) == 0) continue;
                    const uint32_t dwords = Slots(v);
                    if (held == nullptr) {
                        carrier += carrier % std::min<uint32_t>(dwords, 2);
                        if (carrier + dwords > budget.hwCount[kScalarClass])
                            ir::RaiseError(*compiler, kErrorOutOfRegisters);
                        held = SCOperand::Allocate(ir::InstArena(*compiler));
                        held->kind = OPERAND_SCALAR_REG;
                        held->number = static_cast<int32_t>(carrier);
                        held->size = v->size;
                        carrier += dwords;
                    }
                    auto into = [&](SCBlock* block) {
                        SCInst* copy = MakeCopy(OPERAND_SCALAR_REG, held->number, v, 0, dwords, false);
                        copy = PairMove(copy);
                        place(block, nullptr, copy);
                    };
                    into(x);
                    for (uint32_t p = 0; p < arm->PredecessorCount(); ++p) into(arm->Predecessor(p));
                    SCInst* out = MakeCopy(v->kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, v->kind)), held,
                                           0, dwords, false);
                    out = PairMove(out);
                    arm->InsertAfterPhis(out);
                    cfg->FindOrAddInstById(out);
                    define(v, out->GetDst(0));
                }
                if (x == site.caller->closing) break;
            }
        }
    }
    SCSSABuilder(*cfg, table).Build();
}

// The function that holds the call block, then the one holding its linked
// call, and so on up to the main program (null).
std::vector<const FuncRegion*> SCRegisterAllocator::LinkedCallersOf(const SCBlock* call) {
    std::vector<const FuncRegion*> holders;
    for (const FuncRegion* f = FunctionOf(call);; f = FunctionOf(call)) {
        holders.push_back(f);
        if (f == nullptr) return holders;
        call = nullptr;
        for (uint32_t i = 0; i + 3 < callLinks->Size() && call == nullptr; i += 4)
            if (callLinks->At(i + 2) == f->header) call = callLinks->At(i);
        if (call == nullptr || std::find(holders.begin(), holders.end(), FunctionOf(call)) != holders.end()) {
            holders.push_back(nullptr);
            return holders;
        }
    }
}

// The outer call of a cycle through several bodies is linked to the body it
// enters, so every value live across it keeps its register apart from that
// body's; the cycle's other bodies are linked to no caller. Each value
// is read again at their exits, which keeps it live through them (it has no
// definition there) and so apart from their registers too: a nested run
// of any of them leaves it in place.
void SCRegisterAllocator::KeepOuterValuesThroughCycles() {
    if (callLinks == nullptr || !recursiveCalls) return;
    std::unordered_map<const SCBlock*, ValueSet> liveIns;
    const SCCallCycles cycles(*cfg, *scratchArena);
    for (uint32_t i = 0; i + 3 < callLinks->Size(); i += 4) {
        FuncRegion* callee = nullptr;
        for (FuncRegion* f = cfg->FirstFunction(); f != nullptr && callee == nullptr; f = cfg->NextFunction(f))
            if (!f->mainMarker && f->header == callLinks->At(i + 2)) callee = f;
        if (callee == nullptr) continue;
        // The other bodies of the callee's cycle.
        std::vector<FuncRegion*> bodies = cycles.Members(callee);
        bodies.erase(bodies.begin());
        if (bodies.empty()) continue;
        if (liveIns.empty()) liveIns = LiveIns(*cfg, IsHeld);
        // Live into the block the call returns to and made by the caller or
        // a caller it is linked into: a register another cycle's bodies
        // write may seem live there too, through their unlinked calls.
        const std::vector<const FuncRegion*> holders = LinkedCallersOf(callLinks->At(i));
        std::vector<SCOperand*> across;
        for (SCOperand* v : liveIns[callLinks->At(i + 1)])
            if (v->Definer() != nullptr &&
                std::find(holders.begin(), holders.end(), FunctionOf(v->Definer()->block)) != holders.end())
                across.push_back(v);
        std::sort(across.begin(), across.end(), [](const SCOperand* a, const SCOperand* b) {
            return a->kind != b->kind ? a->kind < b->kind : a->number < b->number;
        });
        for (FuncRegion* body : bodies)
            for (SCOperand* v : across) {
                SCInst* end = SCInst::Create(*compiler, kOpEndUse);
                end->SetDst(0, OPERAND_NONE, 0, std::max(4, static_cast<int>(v->size)));
                end->SetSrcOperand(0, v);
                end->SetSrcSlotSize(0, static_cast<uint32_t>(v->size));
                body->closing->AppendBeforeBranch(end);
                cfg->FindOrAddInstById(end);
            }
    }
}

} // namespace sc
