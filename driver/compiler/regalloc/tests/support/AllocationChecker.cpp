/*
 * Checks a register allocation by tracking value identities rather than running the program. The
 * constructor walks the code while operands still name their definers and records which value each
 * source dword should read. After allocation, Check first tests operand ranges, alignment and
 * ties, then simulates register files, spill lanes and spill memory block by block until the block
 * states settle. A last pass compares what registers hold with the records and returns a fault
 * text, or an empty string. Records are keyed by instruction address, so recorded instructions
 * must stay alive and in place between the two steps.
 */
#include "AllocationChecker.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <algorithm>

namespace sc {

namespace {

// The slot of a spill access: its immediate offset.
uint32_t SpillOffset(const SCInst* inst) {
    // Opcodes 10 and 39 are read as SCInstMemBuf and the rest as SCInstFlatBase, so callers must
    // pass only the spill opcodes 10, 39, 243 and 259.
    if (inst->opcode == 10 || inst->opcode == 39) return static_cast<const SCInstMemBuf*>(inst)->offset;
    return static_cast<uint32_t>(static_cast<const SCInstFlatBase*>(inst)->offset);
}

constexpr uint32_t kOpSubroutineInputs = 295, kOpReturnAddress = 298, kOpSubroutineResults = 317;
// A call's sources: the callee's entry, a reserved slot, then the inputs;
// its destinations: the return address, then the results.
constexpr uint32_t kFirstCallInput = 2, kFirstCallResult = 1;

// Hashes three numbers into one 64-bit identity. Equal inputs give equal results, so two places
// hold the same value when their identities match, and no origin has to be stored beside them.
uint64_t Mix(uint64_t a, uint64_t b, uint64_t c) {
    uint64_t x =
        a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^ c * 0x94D049BB133111EBull;
    x ^= x >> 31;
    x *= 0xD6E8FEB86711FB4Dull;
    x ^= x >> 29;
    return x | 1; // 0 means "not checked"
}

// Names one dword of one result by the address of its instruction. The constructor and Transfer
// derive the same identity independently, which works only while that address stays the same.
uint64_t ValueId(const void* def, uint32_t dst, uint32_t dword) {
    return Mix(reinterpret_cast<uintptr_t>(def), dst, dword);
}
uint64_t ImmId(uint32_t value);
uint32_t ImmDword(const SCOperand* op, uint32_t subLoc, uint32_t j);

// A move of an immediate defines that immediate: the allocator may load the
// immediate again in place of copying the register, and both hold the value.
uint64_t DefinedValueId(const SCInst* def, uint32_t dst, uint32_t dword) {
    // Only result 0 of a one-source 824 or 447 is named by its immediate. Transfer gives an
    // allocator-made load of the same constant the same ImmId, so a reader accepts either
    // register.
    if ((def->opcode == 824 || def->opcode == 447) && dst == 0 && def->SrcSlotCount() == 1) {
        const SCOperand* src = def->GetSrcOperand(0);
        if (src != nullptr && src->kind == OPERAND_IMMEDIATE) return ImmId(ImmDword(src, def->SrcSubLoc(0), dword));
    }
    return ValueId(def, dst, dword);
}

// The value a register holds before the first instruction. It takes a file index, not a register
// number, so that s3 and v3 get different identities; Check fills its entry state with the same
// function.
uint64_t EntryId(uint32_t file) { return Mix(0xE17, file, 0); }
// Depends on the constant alone, so two separate loads of 7 count as the same value.
uint64_t ImmId(uint32_t value) { return Mix(0x1AA, value, 1); }
// An identity that stands for a lost value and matches no expected one. It is built from the place
// where the value was lost, so repeating a round gives the same poison and the states can settle.
uint64_t Poison(const void* at, uint32_t dword) { return Mix(reinterpret_cast<uintptr_t>(at), 0xBAD, dword); }

bool IsPhys(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_SCALAR_REG; }
bool IsScalarKind(uint32_t kind) { return kind == OPERAND_SCALAR_REG || kind == OPERAND_SCALAR_TEMP; }
bool IsClassKind(uint32_t kind) { return IsPhys(kind) || kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_TEMP; }

// Index in the simulated register files, -1 outside them.
int64_t FileIndex(uint32_t kind, int64_t reg) {
    // Scalar registers come first and vector registers follow, so v3 becomes kScalarRegisters + 3.
    // Callers treat -1 as poison when reading and drop the write when storing.
    if (reg < 0) return -1;
    if (kind == OPERAND_SCALAR_REG) return reg < AllocationChecker::kScalarRegisters ? reg : -1;
    if (kind == OPERAND_VECTOR_REG)
        return reg < AllocationChecker::kVectorRegisters ? AllocationChecker::kScalarRegisters + reg : -1;
    return -1;
}

uint32_t ImmDword(const SCOperand* op, uint32_t subLoc, uint32_t j) {
    // The payload holds two dwords. With subLoc 4 and j 0, d is 1 and the upper 32 bits are
    // returned; with j 1, d is 2 and the result is 0, which also keeps the shift below 64.
    const uint32_t d = subLoc / 4 + j;
    return d < 2 ? static_cast<uint32_t>(op->payload >> (32 * d)) : 0;
}

// Depth-first walk with an explicit stack, so deep graphs don't exhaust the call stack. Apart from
// loop back edges, a block comes after its predecessors. Blocks that can't be reached from the
// entry are left out, and with no entry block the result is empty.
template <typename Successors> std::vector<SCBlock*> ReversePostOrder(SCCFG& cfg, Successors successors) {
    std::vector<SCBlock*> post;
    SCBlock* entry = cfg.MainFuncEntry() ? cfg.MainFuncEntry() : cfg.FirstBlock();
    if (entry == nullptr) return post;
    std::unordered_map<SCBlock*, bool> seen;
    std::vector<std::pair<SCBlock*, std::vector<SCBlock*>>> stack{{entry, successors(entry)}};
    seen[entry] = true;
    while (!stack.empty()) {
        auto& [b, next] = stack.back();
        if (!next.empty()) {
            SCBlock* s = next.front();
            next.erase(next.begin());
            if (!seen[s]) {
                seen[s] = true;
                // The push may move the stack's storage and leave b and next dangling, so the loop
                // must restart without touching them again.
                stack.push_back({s, successors(s)});
            }
            continue;
        }
        post.push_back(b);
        stack.pop_back();
    }
    std::reverse(post.begin(), post.end());
    return post;
}

} // namespace

// Must run before allocation, while operands still lead to their definers. An instruction without
// a record is later taken as one the allocator inserted, so what is seen here also decides how
// Transfer treats each instruction.
AllocationChecker::AllocationChecker(SCCFG& cfg, bool twoStepHalfPacks) : cfg_(cfg) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->IsLinked()) continue;
            Record rec;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                Expect e;
                const SCOperand* op = inst->GetSrcOperand(s);
                // Sizes are in bytes and round up to whole dwords: a 2-byte source is tracked as
                // one dword, a 6-byte source as two.
                const uint32_t n = (inst->SrcSlotSize(s) + 3u) / 4u;
                const uint32_t sub = inst->SrcSubLoc(s);
                for (uint32_t j = 0; j < n; ++j) {
                    // Zero means the dword is not checked. It stays zero for missing operands, for
                    // immediates outside phis and opcode 307, and for temporaries without a
                    // definer.
                    uint64_t id = 0;
                    // Phis and opcode 307 are verified by what their result register already
                    // holds, so an immediate source needs an identity there. Elsewhere an
                    // immediate stays in the instruction and can't be lost.
                    if (op != nullptr && op->kind == OPERAND_IMMEDIATE && (inst->IsPhi() || inst->opcode == 307)) {
                        id = ImmId(ImmDword(op, sub, j));
                    } else if (op != nullptr && IsClassKind(op->kind)) {
                        const SCInst* def = op->Definer();
                        // An undefined value may read as anything.
                        if (def != nullptr && def->opcode == 325) {
                            id = 0;
                        } else if (def != nullptr) {
                            // Finds which result of the definer this operand is. Dwords count from
                            // the start of that result, so a source at byte offset 8 with j 1
                            // expects dword 3.
                            uint32_t e = 0;
                            while (e < def->GetDstCount() && def->GetDst(e) != op) ++e;
                            id = DefinedValueId(def, e, sub / 4 + j);
                        } else if (IsPhys(op->kind)) {
                            // A physical register that nothing defines carries its value from
                            // program entry.
                            id = EntryId(static_cast<uint32_t>(FileIndex(op->kind, op->number + sub / 4 + j)));
                        }
                    }
                    e.dwords.push_back(id);
                }
                // Pushed even when the slot has no operand, so that an index into sources stays
                // equal to the source slot number.
                rec.sources.push_back(e);
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* op = inst->GetDst(d);
                // Kinds and sizes are saved now because allocation replaces temporaries with
                // registers. Check later needs to know which results were scalar temporaries, and
                // the call helpers need the original dword counts.
                rec.dstKinds.push_back(op ? op->kind : 0);
                rec.dstDwords.push_back(op ? op->GetDwordCount() : 0);
            }
            // A vector operation with a scalar second result counts as a carry producer. Its
            // scalar sources go into keptSources, which Check forbids any result of the same
            // register kind to overlap.
            const bool carryOut = inst->IsVectorAlu() && inst->GetDstCount() > 1 && inst->GetDst(1) != nullptr &&
                                  IsScalarKind(inst->GetDst(1)->kind);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op != nullptr && IsScalarKind(op->kind) && (carryOut || (inst->opcode == 276 && s < 2)))
                    rec.keptSources.push_back(s);
            }
            // With two-step packing, the export still reads sources 0 and 2 after it has begun to
            // write, so they are kept too.
            if (twoStepHalfPacks && inst->IsExport() && static_cast<const SCInstExport*>(inst)->halfSources != 0)
                for (uint32_t s : {0u, 2u})
                    if (s < inst->SrcSlotCount() && inst->GetSrcOperand(s) != nullptr) rec.keptSources.push_back(s);
            // The scalar-memory, buffer and image atomics return the old
            // value in their data registers.
            if (inst->IsAtomic() && !inst->IsDataShare() && !inst->IsFlatBase() && !inst->IsGlobal() &&
                !inst->IsScratch() && inst->GetDstCount() > 0 && inst->GetDst(0) != nullptr &&
                IsClassKind(inst->GetDst(0)->kind))
                rec.overwritten = inst->IsScalarInst() ? 3 : 2;
            if (inst->IsDPP() && inst->SrcSlotCount() > 4) {
                // Takes the low four bits of an immediate mask; a missing or non-immediate operand
                // counts as the full mask 15. A payload of 7 gives 7, which is not 15, so source 4
                // becomes the old value that result 0 must be allocated over.
                const auto mask = [&](uint32_t s) {
                    const SCOperand* m = inst->GetSrcOperand(s);
                    return m != nullptr && m->kind == OPERAND_IMMEDIATE ? static_cast<uint32_t>(m->payload) & 0xFu
                                                                        : 15u;
                };
                if (static_cast<const SCInstVectorAluDPP*>(inst)->dppBoundKeep != 0 || mask(1) != 15 || mask(2) != 15)
                    rec.overwritten = 4;
            }
            records_[inst] = rec;
            // Phis are also listed by block, since one that the allocator unlinks can no longer be
            // found by walking the block.
            if (inst->IsPhi()) phis_[b].push_back(inst);
        }
}

// Gives the identity of an unlinked phi to each place where the incoming values already sit. If
// one predecessor leaves its operand in s5 and the other leaves its own operand in s5, the merge
// has poisoned s5, yet s5 is the phi's value. The search covers lanes and memory slots as well,
// and handles dword 0 only.
void AllocationChecker::DefineRemovedPhis(SCBlock* block, const std::vector<const State*>& predOut, State& in) const {
    auto phis = phis_.find(block);
    if (phis == phis_.end()) return;
    for (const SCInst* phi : phis->second) {
        if (phi->IsLinked()) continue;
        const Record& rec = records_.at(phi);
        for (size_t f = 0; f < in.size(); ++f) {
            bool holds = false;
            for (size_t p = 0; p < predOut.size() && p < rec.sources.size(); ++p) {
                // A predecessor without a state yet is passed over, so a loop header can be
                // entered from its forward edge first; later rounds test the back edge too.
                if (predOut[p] == nullptr || rec.sources[p].dwords.empty()) continue;
                // The place must match for each predecessor examined, and an unchecked operand (0)
                // counts as no match, so one miss rules the place out.
                holds = rec.sources[p].dwords[0] != 0 && (*predOut[p])[f] == rec.sources[p].dwords[0];
                if (!holds) break;
            }
            if (holds) in[f] = ValueId(phi, 0, 0);
        }
    }
}

// Applies one instruction to the state. While the states are still settling, fault is null and
// mismatches go unreported; in the last pass it collects the first message. predOut is used for
// phis, which read from the ends of the predecessors.
void AllocationChecker::Transfer(SCInst* inst, State& state, const std::vector<const State*>& predOut, SCBlock* block,
                                 std::string* fault) {
    if (!inst->IsLinked()) return;
    auto fail = [&](const std::string& text) {
        if (fault != nullptr && fault->empty())
            *fault = "B" + std::to_string(block->id) + " inst " + std::to_string(inst->id) + " op" +
                     std::to_string(inst->opcode) + ": " + text;
    };
    // Gives the identity a source dword reads now, after allocation. Missing operands and
    // registers outside the files read as poison; the offsets 1000 and 2000 keep those poisons
    // apart.
    auto srcWord = [&](uint32_t s, uint32_t j) -> uint64_t {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr) return Poison(inst, 1000 + j);
        if (op->kind == OPERAND_IMMEDIATE) return ImmId(ImmDword(op, inst->SrcSubLoc(s), j));
        const int64_t f = FileIndex(op->kind, op->number + inst->SrcSubLoc(s) / 4 + j);
        return f < 0 ? Poison(inst, 2000 + j) : state[static_cast<size_t>(f)];
    };
    // Stores words from the start of the result, stopping at the shorter of the two lengths, so a
    // short list leaves the remaining registers as they were.
    auto writeDst = [&](uint32_t d, const std::vector<uint64_t>& words) {
        const SCOperand* op = inst->GetDst(d);
        if (op == nullptr) return;
        for (uint32_t j = 0; j < op->GetDwordCount() && j < words.size(); ++j) {
            const int64_t f = FileIndex(op->kind, op->number + j);
            if (f >= 0) state[static_cast<size_t>(f)] = words[j];
        }
    };

    auto it = records_.find(inst);
    if (it == records_.end()) {
        // Made by the allocator: copies and exchanges move values.
        const uint32_t op = inst->opcode;
        // Sources are laid end to end, so two 4-byte sources fill dwords 0 and 1 of the result.
        // They are all read before the write, which keeps a copy correct when source and result
        // overlap.
        if (op == 447 || op == 448 || op == 824 || op == 825 || op == 307) {
            std::vector<uint64_t> words;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                for (uint32_t j = 0; j < (inst->SrcSlotSize(s) + 3u) / 4u; ++j) words.push_back(srcWord(s, j));
            writeDst(0, words);
        } else if (op == 505 || op == 998) {
            // Identities are combined with the same XOR as the values, so a three-step swap works
            // out. With A and B: the first becomes A^B, the second B^A^B = A, the first A^B^A = B.
            writeDst(0, {srcWord(0, 0) ^ srcWord(1, 0)});
        } else if (op == 996) {
            // A lane write keeps a spilled scalar in one lane; the register
            // as a whole no longer holds what it held.
            const int64_t lane = LaneIndex(inst->GetDst(0), inst->GetSrcOperand(1));
            // The lane has its own index beyond the registers, so poisoning the register
            // afterwards leaves the saved scalar intact.
            if (lane >= 0) state[static_cast<size_t>(lane)] = srcWord(0, 0);
            writeDst(0, {Poison(inst, 0)});
        } else if (op == 923) {
            // Reading back a lane that no inserted write has filled gives poison, so a later use
            // of it is reported.
            const int64_t lane = LaneIndex(inst->GetSrcOperand(0), inst->GetSrcOperand(1));
            writeDst(0, {lane >= 0 ? state[static_cast<size_t>(lane)] : Poison(inst, 0)});
        } else if (op == 39 || op == 259) {
            // A spill store keeps the value in its slot of scratch memory.
            const int64_t slot = MemorySlot(inst);
            // One dword is kept per slot: the first dword of source 2.
            if (slot >= 0) state[static_cast<size_t>(slot)] = srcWord(2, 0);
        } else if (op == 10 || op == 243) {
            const int64_t slot = MemorySlot(inst);
            writeDst(0, {slot >= 0 ? state[static_cast<size_t>(slot)] : Poison(inst, 0)});
        } else if (op == 967) {
            // Both sources are read before either result is written; otherwise an exchange in
            // place would copy one value over the other.
            const uint64_t a = srcWord(0, 0);
            const uint64_t b = srcWord(1, 0);
            writeDst(0, {a});
            writeDst(1, {b});
        } else {
            // An inserted instruction of any other kind has an unknown effect, so its results are
            // poisoned, up to 64 dwords each, and a recorded use of them is reported.
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) writeDst(d, std::vector<uint64_t>(64, Poison(inst, d)));
        }
        return;
    }
    const Record& rec = it->second;
    if (inst->IsPhi()) {
        const SCOperand* d = inst->GetDst(0);
        std::vector<uint64_t> words;
        for (uint32_t j = 0; d && j < d->GetDwordCount(); ++j) {
            const int64_t f = FileIndex(d->kind, d->number + j);
            bool good = f >= 0;
            // Looks in the states at the predecessors' ends, not in the merged state, where
            // differing operands are already poison. For a phi in s5, the first predecessor must
            // end with operand 0 in s5, the second with operand 1.
            for (uint32_t p = 0; p < predOut.size() && p < rec.sources.size() && good; ++p) {
                if (predOut[p] == nullptr || j >= rec.sources[p].dwords.size()) continue;
                const uint64_t want = rec.sources[p].dwords[j];
                // A wrong operand only matters if the phi's value is read:
                // the read then finds the poisoned identity.
                if (want != 0 && (*predOut[p])[static_cast<size_t>(f)] != want) good = false;
            }
            words.push_back(good ? ValueId(inst, 0, j) : Poison(inst, j));
        }
        writeDst(0, words);
        return;
    }
    if (inst->opcode == 307) {
        std::vector<uint64_t> want;
        // Joins the expected pieces in source order, so that dword j of the result lines up with
        // want[j]. The registers of the result must already hold these pieces when the instruction
        // is reached.
        for (const Expect& e : rec.sources) want.insert(want.end(), e.dwords.begin(), e.dwords.end());
        const SCOperand* d = inst->GetDst(0);
        std::vector<uint64_t> words;
        for (uint32_t j = 0; d && j < d->GetDwordCount(); ++j) {
            const int64_t f = FileIndex(d->kind, d->number + j);
            const bool good = f >= 0 && (j >= want.size() || want[j] == 0 || state[static_cast<size_t>(f)] == want[j]);
            // A piece in the wrong register only matters if someone reads it.
            words.push_back(good ? ValueId(inst, 0, j) : Poison(inst, j));
        }
        writeDst(0, words);
        return;
    }
    // The central test: a register source must hold the identity recorded before allocation. Other
    // operand kinds are passed over, as are dwords with a recorded 0.
    for (uint32_t s = 0; s < inst->SrcSlotCount() && s < rec.sources.size(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || !IsPhys(op->kind)) continue;
        for (uint32_t j = 0; j < rec.sources[s].dwords.size(); ++j) {
            const uint64_t want = rec.sources[s].dwords[j];
            if (want != 0 && srcWord(s, j) != want)
                fail("source " + std::to_string(s) + " dword " + std::to_string(j) + " (register " +
                     std::to_string(op->number + inst->SrcSubLoc(s) / 4 + j) + ") lost its value");
        }
    }
    // Results are written after the sources are compared, since a result may reuse the register of
    // a source that ends here.
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* op = inst->GetDst(d);
        if (op == nullptr) continue;
        std::vector<uint64_t> words;
        for (uint32_t j = 0; j < op->GetDwordCount(); ++j) words.push_back(DefinedValueId(inst, d, j));
        writeDst(d, words);
    }
    // An export of halves may convert its sources in their registers.
    if (inst->IsExport() && static_cast<const SCInstExport*>(inst)->halfSources != 0)
        for (uint32_t s = 0; s < inst->SrcSlotCount() && s < 4; ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            if (op == nullptr || !IsPhys(op->kind)) continue;
            // Poisons the first register of each source, so a later read that still expects the
            // old value is reported.
            const int64_t f = FileIndex(op->kind, op->number + static_cast<int32_t>(inst->SrcSubLoc(s) / 4));
            if (f >= 0) state[static_cast<size_t>(f)] = Poison(inst, 3000 + s);
        }
}

// Relies on the map Check builds first. An offset that no inserted store uses has no slot and
// gives -1. The offset alone is the key, so both access forms reach the same slot.
int64_t AllocationChecker::MemorySlot(const SCInst* inst) const {
    auto found = memorySlots_.find(SpillOffset(inst));
    return found == memorySlots_.end() ? -1 : static_cast<int64_t>(found->second);
}

// Lanes are keyed by vector register number and immediate lane number. Check numbers them before
// the simulation; a pair that no inserted lane write uses gives -1.
int64_t AllocationChecker::LaneIndex(const SCOperand* reg, const SCOperand* lane) const {
    if (reg == nullptr || reg->kind != OPERAND_VECTOR_REG || lane == nullptr || lane->kind != OPERAND_IMMEDIATE)
        return -1;
    auto found = laneSlots_.find(std::make_pair(reg->number, lane->payload));
    return found == laneSlots_.end() ? -1 : static_cast<int64_t>(found->second);
}

// The counts are the register totals the allocator reported. An empty string means no fault was
// found.
std::string AllocationChecker::Check(uint32_t scalarCount, uint32_t vectorCount) {
    std::string fault;
    // Operands: no temporary left, registers within the reported counts,
    // alignments and ties kept.
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr && fault.empty(); b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr && fault.empty(); inst = inst->NextInBlock()) {
            if (!inst->IsLinked()) continue;
            // The end is exclusive. Register 6 with byte offset 4 and 8 bytes ends at 6 + 1 + 2 =
            // 9, so a count of 9 is enough, and a count of 8 is reported as use of register 8.
            auto checkOperand = [&](const SCOperand* op, uint32_t sub, uint32_t bytes) {
                if (op == nullptr) return;
                if (op->kind == OPERAND_VECTOR_TEMP || op->kind == OPERAND_SCALAR_TEMP)
                    fault = "inst " + std::to_string(inst->id) + " still names a temporary";
                if (!IsPhys(op->kind)) return;
                const uint32_t end = static_cast<uint32_t>(op->number) + sub / 4 + (bytes + 3) / 4;
                const uint32_t limit = op->kind == OPERAND_SCALAR_REG ? scalarCount : vectorCount;
                if (end > limit)
                    fault = "inst " + std::to_string(inst->id) + " uses register " + std::to_string(end - 1) +
                            " beyond the reported count " + std::to_string(limit);
            };
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                checkOperand(inst->GetDst(d), 0, inst->GetDst(d) ? inst->GetDst(d)->size : 0);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                checkOperand(inst->GetSrcOperand(s), inst->SrcSubLoc(s), inst->SrcSlotSize(s));
            auto it = records_.find(inst);
            // Instructions the allocator added have no record, so they are held to the range test
            // alone.
            if (it == records_.end()) continue;
            for (uint32_t d = 0; d < it->second.dstKinds.size() && d < inst->GetDstCount(); ++d) {
                const SCOperand* op = inst->GetDst(d);
                const uint32_t n = it->second.dstDwords[d];
                if (it->second.dstKinds[d] != OPERAND_SCALAR_TEMP || op == nullptr) continue;
                // Pairs must start at an even register and sizes that are multiples of four at a
                // multiple of 4; 1, 3 or 6 dwords may start anywhere. Results that were fixed
                // registers before allocation are exempt.
                const uint32_t align = n == 2 ? 2 : (n % 4 == 0 ? 4 : 1);
                if (op->number % static_cast<int32_t>(align) != 0)
                    fault = "inst " + std::to_string(inst->id) + " scalar result at s" + std::to_string(op->number) +
                            " is not aligned to " + std::to_string(align);
            }
            for (uint32_t s : it->second.keptSources) {
                const SCOperand* src = s < inst->SrcSlotCount() ? inst->GetSrcOperand(s) : nullptr;
                if (src == nullptr || !IsPhys(src->kind)) continue;
                const int32_t first = src->number + static_cast<int32_t>(inst->SrcSubLoc(s) / 4);
                const int32_t end = first + static_cast<int32_t>((inst->SrcSlotSize(s) + 3u) / 4u);
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                    const SCOperand* op = inst->GetDst(d);
                    if (op == nullptr || op->kind != src->kind) continue;
                    // Overlap of two half-open ranges. A source in s4 and s5 spans 4 to 6: a
                    // result at s5 overlaps it, while one at s6 passes because 6 < 6 is false.
                    if (op->number < end && first < op->number + static_cast<int32_t>(op->GetDwordCount()))
                        fault = "inst " + std::to_string(inst->id) + " writes " +
                                (op->kind == OPERAND_SCALAR_REG ? "s" : "v") + std::to_string(op->number) +
                                " over source " + std::to_string(s) + ", which it still reads";
                }
            }
            // A negative value means that the instruction keeps no old value. Otherwise result 0
            // must have the same register kind and first register as that source.
            if (it->second.overwritten >= 0 && inst->GetDstCount() > 0) {
                const uint32_t slot = static_cast<uint32_t>(it->second.overwritten);
                const SCOperand* old = slot < inst->SrcSlotCount() ? inst->GetSrcOperand(slot) : nullptr;
                const SCOperand* d = inst->GetDst(0);
                if (old && d && IsPhys(old->kind) &&
                    (old->kind != d->kind ||
                     old->number + static_cast<int32_t>(inst->SrcSubLoc(slot) / 4) != d->number))
                    fault = "inst " + std::to_string(inst->id) + " does not write over the old value it keeps";
            }
            // A negative index means no tie. A tied source supplies the part of result 0 that the
            // instruction leaves unwritten, so both must start at the same register.
            const int tied = inst->GetPartialDstSrcIndex();
            if (tied >= 0 && static_cast<uint32_t>(tied) < inst->SrcSlotCount() && inst->GetDstCount() > 0) {
                const SCOperand* s = inst->GetSrcOperand(static_cast<uint32_t>(tied));
                const SCOperand* d = inst->GetDst(0);
                if (s && d && IsPhys(s->kind) && IsPhys(d->kind) &&
                    s->number + static_cast<int32_t>(inst->SrcSubLoc(static_cast<uint32_t>(tied)) / 4) != d->number)
                    fault = "inst " + std::to_string(inst->id) + " does not write over its tied source";
            }
        }
    // The simulation assumes that operands are physical and in range, so a fault found so far ends
    // the check.
    if (!fault.empty()) return fault;

    // Must come before the block order is computed, because FlowSuccessors follows the call links.
    LinkCalls();
    const std::vector<SCBlock*> order = ReversePostOrder(cfg_, [this](SCBlock* b) { return FlowSuccessors(b); });
    // State indices run through the registers first, then the lanes, then the memory slots. Each
    // group is numbered from the current total, so files must grow before the next group is
    // numbered.
    size_t files = kScalarRegisters + kVectorRegisters;
    laneSlots_.clear();
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const SCOperand* lane = inst->SrcSlotCount() > 1 ? inst->GetSrcOperand(1) : nullptr;
            // Only lane writes without a record get an index. A repeated register and lane keeps
            // its first one, and the map does not grow, so the numbering has no gaps.
            if (inst->IsLinked() && inst->opcode == 996 && !records_.count(inst) && inst->GetDst(0) != nullptr &&
                lane != nullptr && lane->kind == OPERAND_IMMEDIATE)
                laneSlots_.emplace(std::make_pair(inst->GetDst(0)->number, lane->payload), files + laneSlots_.size());
        }
    files += laneSlots_.size();
    memorySlots_.clear();
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->IsLinked() && (inst->opcode == 39 || inst->opcode == 259) && !records_.count(inst))
                memorySlots_.emplace(SpillOffset(inst), files + memorySlots_.size());
    files += memorySlots_.size();
    State entry(files);
    for (size_t f = 0; f < files; ++f) entry[f] = EntryId(static_cast<uint32_t>(f));
    std::unordered_map<SCBlock*, State> out;
    // Builds a block's starting state from its predecessors, adjusts it for removed phis and
    // calls, then runs the instructions. The order matters: the merge poisons places where
    // predecessors differ, and the adjustments then name the ones that hold a known value.
    auto runBlock = [&](SCBlock* b, std::string* sink) {
        std::vector<const State*> preds;
        State in;
        bool first = true;
        for (SCBlock* pred : FlowPredecessors(b)) {
            auto found = out.find(pred);
            // An unvisited predecessor is stored as null, not dropped, so that position p still
            // matches source p of a phi.
            preds.push_back(found == out.end() ? nullptr : &found->second);
            if (found == out.end()) continue;
            if (first) {
                in = found->second;
                first = false;
                continue;
            }
            for (size_t f = 0; f < files; ++f)
                if (in[f] != found->second[f]) in[f] = Poison(b, static_cast<uint32_t>(f));
        }
        // With no predecessor state to start from, as at the program entry, registers hold their
        // entry values.
        if (first) in = entry;
        DefineRemovedPhis(b, preds, in);
        auto caller = callerOfEntry_.find(b);
        if (caller != callerOfEntry_.end()) DefineCalleeInputs(calls_.at(caller->second).call, b, in);
        // This looks at the block's real predecessors, because FlowPredecessors has already
        // replaced a call block with the exit of its callee.
        for (uint32_t p = 0; p < b->PredecessorCount(); ++p) {
            auto link = calls_.find(b->Predecessor(p));
            if (link != calls_.end()) DefineCallResults(link->second, in);
        }
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            Transfer(inst, in, preds, b, sink);
        return in;
    };
    // Repeats until a full round changes no block's end state, which loops need because a header
    // is first visited before its back edge is known. The round count is capped at 200.
    for (int round = 0; round < 200; ++round) {
        bool changed = false;
        for (SCBlock* b : order) {
            State s = runBlock(b, nullptr);
            auto found = out.find(b);
            if (found == out.end() || found->second != s) {
                out[b] = std::move(s);
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (SCBlock* b : order) {
        // Faults are collected only now, since during the rounds a state may still lack some
        // predecessors.
        runBlock(b, &fault);
        if (!fault.empty()) return fault;
    }
    return "";
}

// Joins each call block to the callee's entry and exit so that values can be followed through the
// body. The maps are rebuilt on each Check.
void AllocationChecker::LinkCalls() {
    callerOfEntry_.clear();
    calls_.clear();
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const SCInst* last = b->LastInst();
        // A call block without a successor is skipped because FlowSuccessors takes successor 0 as
        // the place the call returns to.
        if (last == nullptr || last->opcode != SCOpCallBlock || last->SrcSlotCount() == 0 || b->SuccessorCount() == 0)
            continue;
        const SCOperand* target = last->GetSrcOperand(0);
        SCBlock* entry = target != nullptr ? target->Block() : nullptr;
        if (entry == nullptr) continue;
        for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f)) {
            if (f->header != entry || f->closing == nullptr) continue;
            callerOfEntry_[entry] = b;
            calls_[b] = CallLink{last, f->closing};
        }
    }
}

// A callee's entry is reached from its caller. After a call, the callee's exit takes the call
// block's position in the list, so phi sources still match by index.
std::vector<SCBlock*> AllocationChecker::FlowPredecessors(SCBlock* block) const {
    auto caller = callerOfEntry_.find(block);
    if (caller != callerOfEntry_.end()) return {caller->second};
    std::vector<SCBlock*> preds;
    for (uint32_t p = 0; p < block->PredecessorCount(); ++p) {
        SCBlock* pred = block->Predecessor(p);
        auto link = calls_.find(pred);
        preds.push_back(link != calls_.end() ? link->second.calleeExit : pred);
    }
    return preds;
}

std::vector<SCBlock*> AllocationChecker::FlowSuccessors(SCBlock* block) const {
    auto link = calls_.find(block);
    // Control goes from a call block into the callee; the edge to the return block is taken from
    // the callee's exit instead.
    if (link != calls_.end()) return {link->second.call->GetSrcOperand(0)->Block()};
    std::vector<SCBlock*> succs;
    for (uint32_t i = 0; i < block->SuccessorCount(); ++i) succs.push_back(block->Successor(i));
    // A callee's exit goes back to the block its call returns to.
    for (const auto& [callBlock, call] : calls_)
        if (call.calleeExit == block) succs.push_back(callBlock->Successor(0));
    return succs;
}

// The registers an instruction's source slot names hold `def`'s result
// `dst` from now on (the allocation moved the pseudo's own operands into
// copies: the registers the call passes are what the body reads).
void AllocationChecker::DefineFromSlot(const SCInst* at, uint32_t slot, const SCInst* def, uint32_t dst,
                                       State& state) const {
    auto rec = records_.find(def);
    // The dword count comes from the definer's record, so a definer without one, or a slot the
    // instruction lacks, leaves the state unchanged.
    if (rec == records_.end() || dst >= rec->second.dstDwords.size() || slot >= at->SrcSlotCount()) return;
    const SCOperand* op = at->GetSrcOperand(slot);
    if (op == nullptr || !IsPhys(op->kind)) return;
    for (uint32_t j = 0; j < rec->second.dstDwords[dst]; ++j) {
        const int64_t f = FileIndex(op->kind, op->number + at->SrcSubLoc(slot) / 4 + j);
        if (f >= 0) state[static_cast<size_t>(f)] = DefinedValueId(def, dst, j);
    }
}

// Must run before the entry block's instructions, so that reads in the body find the pseudo's
// identities in the registers the call passes.
void AllocationChecker::DefineCalleeInputs(const SCInst* call, SCBlock* entry, State& state) const {
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        auto rec = records_.find(inst);
        if (rec == records_.end()) continue;
        if (inst->opcode == kOpSubroutineInputs) {
            // Input i comes from call source 2 + i, so the third input (i = 2) is in source 4.
            for (uint32_t i = 0; i < rec->second.dstDwords.size(); ++i)
                DefineFromSlot(call, kFirstCallInput + i, inst, i, state);
        } else if (inst->opcode == kOpReturnAddress && !rec->second.dstDwords.empty() && call->GetDstCount() > 0) {
            // The call's first result, the return address, is the pseudo's.
            const SCOperand* op = call->GetDst(0);
            for (uint32_t j = 0; op != nullptr && IsPhys(op->kind) && j < rec->second.dstDwords[0]; ++j) {
                const int64_t f = FileIndex(op->kind, op->number + j);
                if (f >= 0) state[static_cast<size_t>(f)] = DefinedValueId(inst, 0, j);
            }
        }
    }
}

// After the return, readers expect the call's own results, while the registers hold identities
// from the callee's body. This renames them: source 0 of the results pseudo becomes call result 1,
// source 1 becomes result 2. Result 0 is the return address and is left out.
void AllocationChecker::DefineCallResults(const CallLink& link, State& state) const {
    const SCInst* results = nullptr;
    for (SCInst* inst = link.calleeExit->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpSubroutineResults) results = inst;
    auto rec = records_.find(link.call);
    for (uint32_t i = 0;
         results != nullptr && rec != records_.end() && kFirstCallResult + i < rec->second.dstDwords.size(); ++i)
        DefineFromSlot(results, i, link.call, kFirstCallResult + i, state);
}

} // namespace sc
