/*
 * Keeps track of which output locations each of four streams carries and uses that to give ring
 * exports their stream. InitStreamMasks fills a location mask and a highest location per stream
 * from the stream-output entries, RecordStreamOutput widens them for rasterised streams and
 * collects outputs as records, and AssignExportStreams walks the graph backwards to find the emit
 * an export belongs to. EmitStreamCopies hands the records of the rasterised streams to the
 * interface list. The masks must be filled before outputs are recorded or exports settled, because
 * both are tested against them.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "support/Arena.h"

namespace sc {

namespace {

// Stream-output entry words of the compile-parameter record.
constexpr uint32_t kEntryLocationWord = 0;
constexpr uint32_t kEntryStreamWord = 1;

bool IsEmit(const IRInst* inst) { return inst->Opcode() == IrEmit || inst->Opcode() == IrEmitThenCut; }

bool IsRingExport(const IRInst* inst) { return inst->Opcode() == IrExportRingYB; }

// What the backward walk knows of one block.
struct StreamState {
    IRInst* reaching; // the emit the block's start reaches first
    IRInst* atEnd; // the emit the block's end reaches
    ArenaVector<IRInst*>* pending; // exports no emit of the block follows
    uint8_t conflict; // the successors reach emits of different streams
    uint8_t ownEmit; // `reaching` is an emit of the block itself
};

} // namespace

// Starts over on each call, with -1 as the highest location of a stream that has none. Entries for
// stream 1 at locations 3 and 5 leave the mask 0x28 and the highest location 5.
void Durnok::InitStreamMasks(FrontEndSession*) {
    for (uint32_t s = 0; s < 4; ++s) {
        streamMasks_[s] = 0;
        streamWords_[s] = -1;
    }
    if (!StreamOutEnabled()) return;
    for (uint32_t i = 0; i < RecordStreamOutCount(); ++i) {
        const uint32_t stream = StreamOutEntryWord(i, kEntryStreamWord);
        const int32_t location = static_cast<int32_t>(StreamOutEntryWord(i, kEntryLocationWord));
        // Entries come from the pipeline; one naming a stream or location
        // the masks do not have is ignored rather than written past them.
        if (location == -1 || stream >= 4 || location < 0 || location >= 64) continue;
        if (location > streamWords_[stream]) streamWords_[stream] = location;
        // The shifted one has 64 bits because locations run up to 63, past the width of a plain
        // int.
        streamMasks_[stream] |= uint64_t{1} << location;
    }
}

// An output of a rasterised stream counts even when no stream-output entry names it, so its bit is
// set before the mask test. For another stream only a location already in the mask gets a record.
void Durnok::RecordStreamOutput(uint32_t stream, uint32_t reg, uint32_t location, uint32_t mask, uint8_t value) {
    if (stream >= 4 || location >= 64) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(location));
    const int32_t rasterised = RasterizedStreamWord();
    // In mode 2 the word is a set of bits, one per stream; otherwise it is the number of one
    // stream. A word of 2 means stream 1 in the first reading and stream 2 in the second.
    const bool isRasterised = StreamModeIs2() ? ((static_cast<uint32_t>(rasterised) >> stream) & 1u) != 0
                                              : rasterised == static_cast<int32_t>(stream);
    if (isRasterised) {
        streamMasks_[stream] |= uint64_t{1} << location;
        if (static_cast<int32_t>(location) > streamWords_[stream])
            streamWords_[stream] = static_cast<int32_t>(location);
    }
    if (!TestIndexedMaskBit(stream, location)) return;
    InterfaceRecord* records = streamRecords_[stream];
    uint32_t& count = streamCounts_[stream];
    // The same register at the same location is one output written in parts: component masks 0x3
    // and then 0x4 leave a single record with 0x7. The record keeps the `value` of the first call.
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].code == reg && records[i].semanticLocation == location) {
            records[i].componentMask |= mask;
            return;
        }
    }
    // A stream holds at most this many records; more outputs than that
    // cannot be described to the pipeline.
    if (count >= kStreamRecordLimit) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(count));
    InterfaceRecord& record = records[count++];
    record = InterfaceRecord{};
    record.code = reg;
    record.semanticLocation = location;
    record.declLocation = location;
    record.componentMask = mask;
    for (uint8_t& byte : record.location) byte = static_cast<uint8_t>(location);
    record.pairable = value;
}

// The range tests come first because a shift of a 64-bit value by 64 or more is undefined and the
// stream indexes an array.
bool Durnok::TestIndexedMaskBit(uint32_t stream, uint32_t location) const {
    return stream < 4 && location < 64 && ((streamMasks_[stream] >> location) & 1u) != 0;
}

// With several streams the count runs to the highest location, gaps included: a highest location
// of 5 gives 6.
int32_t Durnok::IndexedOrUsedCount(uint32_t stream) const {
    const CFG* cfg = compiler_->GetFrontEndCFG();
    if (cfg && (cfg->Flags() & CFG::kFlagSeveralStreams)) return HighestStreamLocation(stream) + 1;
    return UsedCount();
}

// Answers 0 when the graph does not have the several-streams flag, else the number of the one
// active stream. The answer -1 stands for two or more as well as for none.
int32_t Durnok::SingleActiveStream(FrontEndSession* compiler) const {
    const CFG* cfg = compiler->GetFrontEndCFG();
    if (!cfg || !(cfg->Flags() & CFG::kFlagSeveralStreams)) return 0;
    int32_t single = -1;
    for (int32_t s = 0; s < ConstantH(); ++s) {
        if (!TestFlagMaskBit(static_cast<uint32_t>(s))) continue;
        if (single >= 0) return -1;
        single = s;
    }
    return single;
}

// Refills the masks as a side effect, which wipes the bits RecordStreamOutput added, so it belongs
// before the recording. Stream 0 is not asked about, since locations on it alone keep nothing
// apart.
bool Durnok::KeepsStreamsApart(FrontEndSession* compiler) {
    InitStreamMasks(compiler);
    if (!StreamOutEnabled()) return false;
    for (uint32_t s = 1; s < 4; ++s)
        if (HighestStreamLocation(s) >= 0) return true;
    return false;
}

void Durnok::EmitStreamCopies(FrontEndSession* compiler) {
    const int32_t rasterised = RasterizedStreamWord();
    // Read as a set of bits in mode 2, -1 would select all four streams, so it is turned away
    // first.
    if (rasterised == -1) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    for (uint32_t s = 0; s < 4; ++s) {
        const bool copied = StreamModeIs2() ? ((static_cast<uint32_t>(rasterised) >> s) & 1u) != 0
                                            : static_cast<uint32_t>(rasterised) == s;
        if (!copied) continue;
        for (uint32_t j = 0; j < streamCounts_[s]; ++j) RecordInterfaceEntry(s, j, cfg);
    }
}

void Durnok::RecordInterfaceEntry(uint32_t stream, uint32_t index, CFG*) {
    if (stream >= 4 || index >= streamCounts_[stream]) return;
    const InterfaceRecord& record = streamRecords_[stream][index];
    AppendInterfaceRecord(record, false);
    NoteUsedIndex(static_cast<int32_t>(record.semanticLocation));
}

// The walk settles each export that has an emit behind it in its own block and lists the others as
// pending. Those wait until the passes end and are then settled by the emit their block's end
// reaches. In a block with export A, emit 0, export B, emit 1, export C, B takes the stream of
// emit 1, A that of emit 0, and C is pending.
void Durnok::AssignExportStreams(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    Arena* scratch = compiler->EnsureArena(CompileSession::kArenaScratch);
    auto* states = scratch->New<ArenaVector<StreamState>>(scratch, true);
    auto* stack = scratch->New<ArenaVector<Block*>>(scratch);
    auto state = [&](Block* block) -> StreamState& { return states->Grow(static_cast<uint32_t>(block->Id())); };
    // An export takes the stream of `emit` when that stream carries its
    // location; otherwise it cannot be written and goes.
    auto settle = [&](IRInst* exportInst, IRInst* emit) {
        if (emit && TestIndexedMaskBit(emit->StreamWord(), exportInst->LocationWord()))
            exportInst->SetStreamWord(emit->StreamWord());
        else
            exportInst->Remove();
    };

    // Each pass can only move a block's emits one step further back; the
    // bound keeps a graph that never settles from looping forever.
    const uint32_t passLimit = 2 * cfg->BlockCount() + 4;
    bool changed = true;
    for (uint32_t pass = 0; changed && pass < passLimit; ++pass) {
        changed = false;
        const int32_t mark = cfg->NextVisitMark();
        Block* entry = cfg->EntryBlock();
        entry->SetVisit(mark);
        stack->PushBack(entry);
        // A block stays on the stack until it has no unvisited successor, so the successors it
        // pushed are worked out before it. The target of a loop's back edge may still be
        // unfinished then, which is why further passes follow.
        while (!stack->Empty()) {
            Block* block = stack->Back();
            bool pushed = false;
            for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
                Block* succ = block->GetSuccessor(i);
                if (!succ || succ->Visit() == mark) continue;
                succ->SetVisit(mark);
                stack->PushBack(succ);
                pushed = true;
            }
            if (pushed) continue;
            IRInst* reached = nullptr;
            uint8_t conflict = 0;
            for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
                Block* succ = block->GetSuccessor(i);
                if (!succ) continue;
                const StreamState& next = state(succ);
                // Where the successors reach different emits, the first one in edge order is kept.
                if (!next.reaching) continue;
                if (!reached)
                    reached = next.reaching;
                else if (next.reaching->StreamWord() != reached->StreamWord())
                    conflict = 1;
                if (next.conflict) conflict = 1;
            }
            // Taken after the loop over the successors, so that no Grow for one of them comes
            // while this reference is in use.
            StreamState& own = state(block);
            // Only the first pass reads the instructions; a second reading would list the pending
            // exports twice.
            if (pass == 0) {
                IRInst* following = nullptr;
                for (IRInst* inst = block->LastInstruction(); inst && inst != block->EntryMarker();) {
                    // Read before the export is settled, because settling can remove it.
                    IRInst* prev = static_cast<IRInst*>(inst->prev);
                    if (IsEmit(inst)) {
                        following = inst;
                    } else if (IsRingExport(inst) && (inst->Flags() & IRInst::kFlagLive)) {
                        if (following) {
                            settle(inst, following);
                        } else {
                            if (!own.pending) own.pending = scratch->New<ArenaVector<IRInst*>>(scratch);
                            own.pending->PushBack(inst);
                        }
                    }
                    inst = prev;
                }
                // The walk ran backwards, so `following` is now the first emit of the block, the
                // one predecessors reach. The ownEmit mark keeps later passes from replacing it.
                if (following) {
                    own.reaching = following;
                    own.conflict = 0;
                    own.ownEmit = 1;
                }
            }
            if (!own.ownEmit && !(own.reaching == reached && own.conflict == conflict)) {
                own.reaching = reached;
                own.conflict = conflict;
                changed = true;
            }
            // Kept up to date even for a block with emits of its own, since exports behind its
            // last emit depend on what follows the block.
            if (own.atEnd != reached) {
                own.atEnd = reached;
                changed = true;
            }
            stack->PopBack();
        }
    }
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
        if (static_cast<uint32_t>(block->Id()) >= states->Size()) continue;
        const StreamState& own = states->At(static_cast<uint32_t>(block->Id()));
        if (!own.pending) continue;
        // Where no emit can be reached from the block's end, atEnd is null and the export is
        // removed.
        for (IRInst* exportInst : *own.pending) settle(exportInst, own.atEnd);
    }
}

} // namespace sc
