/*
 * Gathers what is learned about one shader during compilation and writes it into the ShaderOutput
 * record of the hardware stage that hosts it. RecordShaderIo fills the input and output tables,
 * which WriteOutputMappings later packs into bytes; FillStageOutput copies the code, register and
 * resource figures and calls ComputeCodeHash and FillUserElements on the way. With merged stages
 * two shaders can share a record, so the `merging` state makes the later one combine its values
 * with those already there, mostly by maximum or bitwise OR, instead of overwriting them.
 */
#include "SCShaderInfo.h"

#include "IRContext.h"
#include "SCOpcodeInfo.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCTargetInfo.h"
#include "frontend/DbgMap.h"
#include "support/SCDebugMap.h"

#include <mutex>

namespace sc {

// The option bits set here surface again in FillStageOutput: the low byte of floatModeWord becomes
// FloatMode, bit 8 becomes floatModeBit8, and bit 13 of flagsWord becomes flagsBit13. With options
// 102 and 103 both on, the word is 0x1f0 and FloatMode is 0xf0.
SCShaderInfo::SCShaderInfo(MachineSession& compiler, uint32_t stage, SCStageDescriptor& stageDescriptor)
    : owner(&compiler), descriptor(&stageDescriptor), userElements(&ir::InstArena(compiler)), stage_(stage) {
    // The descriptor table is indexed by stage, so a stage number of 6 or more is kept in stage_
    // but gets no table entry.
    if (stage < 6) stageDescriptors[stage] = &stageDescriptor;
    floatModeWord = 0x100;
    if (ir::TestOption(compiler, 103)) floatModeWord |= 0x30;
    if (ir::TestOption(compiler, 102)) floatModeWord |= 0xc0;
    if (ir::TestOption(compiler, 107)) flagsWord |= 1u << 13;
    Arena& arena = ir::InstArena(compiler);
    debugMap = arena.New<DbgMap>(&arena, &arena, (stageDescriptor.flags & SCStageDescriptor::DebugInfo) != 0);
    outputMap = SCDebugMap::Create(arena);
}

// Stages 0, 2, 4 and 5 record outputs and stage 1 records inputs; for stage 3, or once the table
// is full, the call does nothing. `flat`, `custom` and `defaultValue` are kept for inputs only.
void SCShaderInfo::RecordShaderIo(uint32_t slot, uint32_t usage, uint32_t usageIndex, bool flat, bool custom,
                                  uint32_t channelFlags, uint32_t defaultValue, bool half16, bool halfPair,
                                  uint32_t paramSlot) {
    uint32_t channels = 0;
    for (uint32_t bit = 0; bit < 4; ++bit) channels += (channelFlags >> bit) & 1u;
    const bool vertexPipeline = stage_ == 0 || stage_ == 2 || stage_ == 4 || stage_ == 5;
    if (vertexPipeline && outputCount < kMaxOutputs) {
        SCShaderIoRecord& r = outputs[outputCount++];
        r = SCShaderIoRecord{};
        r.usage = usage;
        r.usageIndex = usageIndex;
        r.exportSlot = slot;
        r.channelFlags = channelFlags;
        // Stored as the count less one: channelFlags 0x7 has three of its low four bits set, so 2
        // is stored. Bits above the fourth do not count.
        r.componentCount = channels - 1;
        r.valid = 1;
        r.half16 = half16;
        r.halfPair = halfPair;
        r.paramSlot = paramSlot;
        if (static_cast<int32_t>(slot) > maxOutputSlot) maxOutputSlot = static_cast<int32_t>(slot);
    } else if (stage_ == 1 && inputCount < kMaxInputs) {
        SCShaderIoRecord& r = inputs[inputCount++];
        r = SCShaderIoRecord{};
        r.usage = usage;
        r.usageIndex = usageIndex;
        r.inputSlot = slot;
        r.channelFlags = channelFlags;
        r.componentCount = channels - 1;
        r.flat = flat;
        r.custom = custom;
        r.defaultValue = defaultValue;
        r.valid = 1;
        r.half16 = half16;
        r.halfPair = halfPair;
        r.paramSlot = paramSlot;
    }
}

// When this holds, FillStageOutput also fills the record's transformShader block and
// WriteOutputMappings writes nothing, so both must see the same answer.
bool SCShaderInfo::VertexInputNeedsOption60() const {
    return ir::TestOption(*owner, 60) && stage_ == 0 && HwStageWord() != 0 && !EsWord();
}

bool SCShaderInfo::UsesNewestTargetStagePathWithFlag() const {
    const bool path = ir::Target(*owner).IsNewestStagePath() && (stage_ == 0 || stage_ == 2 || stage_ == 5) &&
                      (descriptor->newestPathWord != 0 || HwStageWord() == 7);
    return path && ir::Target(*owner).UsesNewestPathExtension() && descriptor->newestExtensionWord != 0;
}

bool SCShaderInfo::NeedsNewestTargetStagePath() const {
    return (descriptor->flags & SCStageDescriptor::NewestPath) != 0 || UsesNewestTargetStagePathWithFlag();
}

// Returns 0 both when the target or the gate rules the parameter out and when the descriptor holds
// 0; a caller cannot tell these apart. NewestTargetStageParamB works the same way.
uint32_t SCShaderInfo::NewestTargetStageParamA() const {
    return ir::Target(*owner).IsNewestStagePath() && descriptor->newestGate != 0 ? descriptor->newestParamA : 0;
}

uint32_t SCShaderInfo::NewestTargetStageParamB() const {
    return ir::Target(*owner).IsNewestStagePath() && descriptor->newestGate != 0 ? descriptor->newestParamB : 0;
}

// With perShaderFlag set, only vector ALU instructions that carry flag bit 1 can pass. Option 23
// then turns the answer to false for every instruction.
bool SCShaderInfo::CheckInstOption23(const SCInst& inst) const {
    if (perShaderFlag != 0 && !(inst.IsVectorAlu() && (inst.flags & 2u) != 0)) return false;
    return !ir::TestOption(*owner, 23);
}

bool SCShaderInfo::MergedStages() const { return ir::Target(*owner).HasMergedStages() && owner->MultiStage(); }

// Null when the stage maps to no entry (-1); whoever uses the record has to check, as
// GetHardwareStageRecord and FillStageOutput do.
ShaderOutput* SCShaderInfo::HostingRecord() const {
    const int entry = HardwareStageRecord(MergedStages());
    return entry < 0 ? nullptr : owner->StageOutput(static_cast<uint32_t>(entry));
}

void* SCShaderInfo::GetHardwareStageRecord() const {
    ShaderOutput* record = HostingRecord();
    return record ? record->clientHandle : nullptr;
}

// hwTable points into the record and does not own it, so it is valid only as long as the record
// is. Attaching clears the statistics, so whatever was counted there before is lost.
void SCShaderInfo::AttachStatistics(int recordEntry) {
    ShaderOutput* record = recordEntry < 0 ? nullptr : owner->StageOutput(static_cast<uint32_t>(recordEntry));
    hwTable = record ? &record->stats : nullptr;
    if (hwTable) *hwTable = ShaderStats{};
}

// The result is an index for StageOutput. `es` is tested before `ls`, so a stage 0 for which both
// hold gets 14 when merged and 12 otherwise. When merged, the stages not singled out fall to 7, so
// stage 3 gives 7 there but 9 unmerged; -1 comes only from the unmerged switch.
int SCShaderInfo::HardwareStageRecord(bool mergedStages) const {
    const bool es = (stage_ == 0 || stage_ == 5) && EsWord();
    const bool ls = stage_ == 0 && HwStageWord() == 0;
    if (mergedStages) {
        if (es || stage_ == 2) return 14;
        if (ls || stage_ == 4) return 13;
        return stage_ == 1 ? 6 : 7;
    }
    if (es) return 12;
    if (ls) return 11;
    switch (stage_) {
    case 0:
    case 5: return 7;
    case 1: return 6;
    case 2: return 8;
    case 3: return 9;
    case 4: return 10;
    default: return -1;
    }
}

// Bubble sort by location, then by count. Only the pointers are swapped, so records stay at their
// addresses, and the strict comparison leaves equal elements in their order. The bounds are
// written as i + 1 < n so that an empty list does not wrap the unsigned arithmetic.
void SCShaderInfo::SortUserElements() {
    const uint32_t n = userElements.Size();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = 0; j + 1 < n - i; ++j) {
            SCUserElementRecord*& a = userElements.At(j);
            SCUserElementRecord*& b = userElements.At(j + 1);
            const SCUserDataElement& x = a->element;
            const SCUserDataElement& y = b->element;
            const bool later = x.location > y.location || (x.location == y.location &&
                                                           (x.countAndTable & 0xffffff) > (y.countAndTable & 0xffffff));
            if (later) {
                SCUserElementRecord* t = a;
                a = b;
                b = t;
            }
        }
    }
}

namespace {

uint32_t Count(const SCUserDataElement& e) { return e.countAndTable & 0xffffff; }

// Count and table share one word, the table in the top byte: 0x02000004 is table 2 with count 4.
// The mask on the new count keeps it from spilling into the table.
void SetCount(SCUserDataElement& e, uint32_t count) {
    e.countAndTable = (e.countAndTable & 0xff000000u) | (count & 0xffffff);
}

uint32_t Table(const SCUserDataElement& e) { return e.countAndTable >> 24; }

} // namespace

// Merges b into a in place and returns the new length of a, which the caller has to store.
// Elements of b only widen matching elements of a and are never appended, so the result is at most
// countA and needs no extra room.
uint32_t MergeUserElementLists(SCUserDataElement* a, uint32_t countA, const SCUserDataElement* b, uint32_t countB) {
    constexpr uint32_t kGeneric = SCShaderInfo::kDriverKindGenericUserData;
    for (uint32_t i = 0; i < countA; ++i) {
        SCUserDataElement& x = a[i];
        if (x.driverKind == kGeneric) continue;
        for (uint32_t j = 0; j < countB; ++j) {
            const SCUserDataElement& y = b[j];
            if (y.driverKind != x.driverKind || Table(y) != Table(x)) continue;
            // Ends are inclusive and signed 64-bit, so the arithmetic cannot wrap. Location 4
            // count 4 covers 4 to 7 and location 6 count 4 covers 6 to 9: endLo 7 is not below hi
            // 6, so x becomes location 4 count 6. Ranges that merely touch, such as 4 to 7 and 8
            // to 9, give 7 - 8 < 0 and stay apart.
            const int64_t xEnd = static_cast<int64_t>(x.location) + Count(x) - 1;
            const int64_t yEnd = static_cast<int64_t>(y.location) + Count(y) - 1;
            const int64_t lo = x.location < y.location ? x.location : y.location;
            const int64_t hi = x.location > y.location ? x.location : y.location;
            const int64_t endLo = xEnd < yEnd ? xEnd : yEnd;
            const int64_t endHi = xEnd > yEnd ? xEnd : yEnd;
            if (endLo - hi < 0) continue;
            x.location = static_cast<uint32_t>(lo);
            SetCount(x, static_cast<uint32_t>(endHi - lo + 1));
        }
    }
    // Runs after the widening above, so that generic ranges are cut against the final extent of
    // the other elements.
    for (uint32_t i = 0; i < countA; ++i) {
        SCUserDataElement& g = a[i];
        if (g.driverKind != kGeneric) continue;
        for (uint32_t j = 0; j < countA; ++j) {
            const SCUserDataElement& c = a[j];
            if (j == i || c.driverKind == kGeneric || Table(c) != Table(g) || Count(g) == 0) continue;
            const int64_t gEnd = static_cast<int64_t>(g.location) + Count(g);
            const int64_t cEnd = static_cast<int64_t>(c.location) + Count(c);
            const int64_t lo = g.location > c.location ? g.location : c.location;
            const int64_t hi = gEnd < cEnd ? gEnd : cEnd;
            if (hi <= lo) continue;
            // The generic range keeps only what the other element does not cover.
            const int64_t left = c.location > g.location ? c.location - g.location : 0;
            // One element can hold only one range, so when the cover lies in the middle the larger
            // remainder survives. A generic range at 0 count 16 cut by location 4 count 2 has 4
            // left and 10 right, and becomes location 6 count 10. A tie keeps the left part; full
            // cover leaves count 0.
            const int64_t right = gEnd > cEnd ? gEnd - cEnd : 0;
            if (right > left) {
                g.location = static_cast<uint32_t>(cEnd);
                SetCount(g, static_cast<uint32_t>(right));
            } else {
                SetCount(g, static_cast<uint32_t>(left));
            }
        }
    }
    // Drops the generic ranges that ended up empty. The write index never passes the read index,
    // so compacting in place is sound and keeps the order.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < countA; ++i)
        if (!(a[i].driverKind == kGeneric && Count(a[i]) == 0)) a[kept++] = a[i];
    return kept;
}

namespace {

// The table is filled on first use, and call_once makes concurrent first callers wait until it is
// complete. Entry i is the remainder of the single byte i, shifted right because the polynomial is
// bit-reflected.
const uint64_t* Crc64Table() {
    static uint64_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr uint64_t kReflectedPoly = 0xC96C5795D7870F42ull;
        for (uint32_t i = 0; i < 256; ++i) {
            uint64_t crc = i;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kReflectedPoly : crc >> 1;
            table[i] = crc;
        }
    });
    return table;
}

} // namespace

// An empty input gives 0, since the initial all-ones value is just inverted again; the pointer is
// not read then and may be null.
uint64_t ComputeCrc64(const void* bytes, uint64_t length) {
    const uint64_t* table = Crc64Table();
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t crc = ~0ull;
    for (uint64_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Hashes up to and including the first end-of-program word and returns that length in bytes: a
// match at index 5 gives 24. Without a match it covers all whole words within the first 16384
// bytes, so 10 bytes of code count as 8.
uint32_t ComputeCodeHash(const uint32_t* code, uint32_t codeBytes, uint32_t endProgramWord, uint64_t& crc) {
    const uint32_t words = (codeBytes < 16384 ? codeBytes : 16384) / 4;
    uint32_t length = words * 4;
    for (uint32_t i = 0; i < words; ++i) {
        if (code[i] == endProgramWord) {
            length = (i + 1) * 4;
            break;
        }
    }
    crc = ComputeCrc64(code, length);
    return length;
}

void SCShaderInfo::ComputeCodeHash(ShaderOutput* record) const {
    const auto* words = static_cast<const uint32_t*>(record->programCode);
    if (words == nullptr) {
        record->pm4CrcCodeLength = 0;
        record->pm4Crc = ComputeCrc64(nullptr, 0);
        return;
    }
    // The sc:: qualifier is required: inside the class the plain name finds this member, which
    // hides the free function.
    record->pm4CrcCodeLength =
        sc::ComputeCodeHash(words, record->codeLenInByte, ir::Target(*owner).EndProgramWord(), record->pm4Crc);
}

namespace {

uint32_t Larger(uint32_t a, uint32_t b) { return a > b ? a : b; }

// One past the last register of the element, so the largest end over a list is the number of
// registers it needs.
uint32_t ElementEnd(const SCUserDataElement& e) { return e.location + (e.countAndTable & 0xffffff); }

} // namespace

// Settles the record's user element lists in two steps: first which storage the lists use and how
// they combine with a stage already in the record, then what the entries and counts are. It also
// raises userSgprCount, which FillStageOutput reads afterwards.
void SCShaderInfo::FillUserElements(ShaderOutput* record, bool mergingNow) {
    SCStageDescriptor& d = *descriptor;
    if (!mergingNow) {
        record->userElements = d.userElements;
        record->extUserElements = d.extUserElements;
    } else if (stage_ == 2 || stage_ == 4) {
        record->userElementCount =
            MergeUserElementLists(record->userElements, record->userElementCount, d.userElements, d.userElementCount);
        record->extUserElementCount = MergeUserElementLists(record->extUserElements, record->extUserElementCount,
                                                            d.extUserElements, d.extUserElementCount);
        record->userElements = d.userElements;
        record->extUserElements = d.extUserElements;
    } else if (record->userElementCount != 0) {
        // The other stage has already filled the record, so its elements are merged into this
        // descriptor's list. The partner's descriptor gets the new count too, so that both agree
        // on the length.
        SCStageDescriptor* partner = GetMergedPartnerInput();
        d.userElementCount =
            MergeUserElementLists(d.userElements, d.userElementCount, record->userElements, record->userElementCount);
        if (partner) partner->userElementCount = d.userElementCount;
        if (record->extUserElementCount != 0) {
            d.extUserElementCount = MergeUserElementLists(d.extUserElements, d.extUserElementCount,
                                                          record->extUserElements, record->extUserElementCount);
            if (partner) partner->extUserElementCount = d.extUserElementCount;
        }
    } else {
        record->userElements = d.userElements;
        record->userElementCount = d.userElementCount;
    }

    const SCCFG* cfg = ir::CurrentCFG(*owner);
    const uint32_t driverPlaced = cfg ? cfg->driverElementCount : 0;
    const uint32_t extCount = cfg ? cfg->extElementCount : 0;
    // Elements the driver placed are already laid out in the list, so this path returns before the
    // copy loop below could overwrite them.
    if (driverPlaced != 0) {
        if (!mergingNow) {
            record->userElementCount = driverPlaced;
            for (uint32_t i = 0; i < driverPlaced && record->userElements; ++i)
                userSgprCount = Larger(userSgprCount, ElementEnd(record->userElements[i]));
            record->extUserElementCount = extCount;
        }
        return;
    }
    // Sorting first makes the reported list come out in location order. Unreported elements, and
    // those beyond the capacity, are left out of the list but still raise userSgprCount, because
    // they occupy registers.
    SortUserElements();
    uint32_t copied = 0;
    for (uint32_t i = 0; i < userElements.Size(); ++i) {
        const SCUserElementRecord* e = userElements.At(i);
        userSgprCount = Larger(userSgprCount, ElementEnd(e->element));
        // The list lives in the driver's storage: never write past it.
        if (e->reported && record->userElements && copied < descriptor->userElementCapacity)
            record->userElements[copied++] = e->element;
    }
    record->userElementCount = copied;
    if (!mergingNow) record->extUserElementCount = extCount;
}

// Returns 0 on success and 1 without a record. The order of the steps matters: later ones read
// record fields that earlier ones set.
int SCShaderInfo::FillStageOutput(ShaderOutput* record) {
    // A stage without a hosting record (the driver gave none) has nowhere to
    // write; the subclasses stop on the answer.
    if (record == nullptr) return 1;
    MachineSession& c = *owner;
    const SCStageDescriptor& d = *descriptor;
    const bool m = merging != 0;

    record->programCode = code;
    record->codeLenInByte = codeBytes;
    record->objectHeaderByteSize = ObjectHeaderSize();
    // Reads programCode and codeLenInByte back from the record, so both have to be set before this
    // call.
    if (stage_ != 1) ComputeCodeHash(record);

    // Of two merged stages, only stage 2 or 4 may set these modes when it comes second; any other
    // stage leaves the earlier values in place.
    if (!m || stage_ == 2 || stage_ == 4) {
        record->FloatMode = floatModeWord & 0xff;
        record->floatModeBit8 = (floatModeWord >> 8) & 1u;
        record->IeeeMode = (floatModeWord >> 9) & 1u;
        record->flagsBit13 = (flagsWord >> 13) & 1u;
    }
    record->launchModeFlags = d.launchModeFlags;

    const SCCFG* cfg = ir::CurrentCFG(c);
    uint32_t scratch = 0;
    if (cfg) {
        // Rounds up to units of four bytes, then to a multiple of four such units: 20 becomes 5,
        // then 8. The option's extra 4 keeps the multiple, giving 12.
        scratch = static_cast<uint32_t>((cfg->ScratchSize() + 3) / 4);
        scratch = (scratch + 3) & ~3u;
        if (ir::TestOption(c, 117) && cfg->extraScratch != nullptr) scratch += 4;
    }
    record->ScratchSize = m ? Larger(record->ScratchSize, scratch) : scratch;
    // Copied from the record, not from `scratch`, so that it follows the maximum of both stages.
    record->MemSizePerThread = record->ScratchSize;
    record->LDSByteSize = m ? Larger(record->LDSByteSize, ldsBytes) : ldsBytes;
    record->ScratchWaveOffsetReg = static_cast<uint16_t>(scratchWaveOffsetReg);
    record->secondReg = static_cast<uint16_t>(secondReg);

    FillUserElements(record, m);

    record->NumVgprs = m ? Larger(record->NumVgprs, numVgprs) : numVgprs;
    record->NumSgprs = m ? Larger(record->NumSgprs, numSgprs) : numSgprs;
    record->numVgprsReserved = m ? Larger(record->numVgprsReserved, d.reservedVgprs) : d.reservedVgprs;
    record->numSgprsReserved = m ? Larger(record->numSgprsReserved, d.reservedSgprs) : d.reservedSgprs;
    record->FirstReservedVgpr = m ? Larger(record->FirstReservedVgpr, firstReservedVgpr) : firstReservedVgpr;
    record->FirstReservedSgpr = m ? Larger(record->FirstReservedSgpr, firstReservedSgpr) : firstReservedSgpr;

    // The earlier value survives only when merging, and only if it is non-zero and smaller: a
    // stored 4 stays against a new 9. A stored 0 counts as not set and is replaced.
    if (!(m && record->minNonZeroLimit != 0 && record->minNonZeroLimit < minNonZero))
        record->minNonZeroLimit = minNonZero;
    record->flagD = m ? (record->flagD | flagD) : flagD;
    record->FlatPtr32 = m ? (record->FlatPtr32 | flatPtr32) : flatPtr32;
    record->flagB = m ? (record->flagB | flagB) : flagB;

    if (c.StageFlagBit0()) {
        record->debugStart = debugStart;
        record->debugEnd = debugEnd;
        record->debugSize = m ? Larger(record->debugSize, debugSize) : debugSize;
    }

    for (uint32_t i = 0; i < 32; ++i) {
        // One bit per resource: used 0b1011 and written 0b0010 give read-only 0b1001.
        const uint32_t readOnly = uavUsed[i] & ~uavWritten[i];
        record->uavResourceUsage[i] = m ? (record->uavResourceUsage[i] | uavUsed[i]) : uavUsed[i];
        record->uavReadOnlyUsage[i] = m ? (record->uavReadOnlyUsage[i] | readOnly) : readOnly;
    }

    // Copies the element list, its count and the scratch size from the record, so it has to follow
    // FillUserElements and the scratch merge above. A scratch offset register of 0xFFFF means
    // there is none.
    if (VertexInputNeedsOption60()) {
        TransformShaderBlock& t = record->transformShader;
        t.returnAddrReg = static_cast<uint16_t>(returnAddrReg);
        SCInst* setup = cfg ? cfg->scratchOffsetSetup : nullptr;
        t.scratchOffsetReg =
            setup && setup->GetDstCount() != 0 ? static_cast<uint16_t>(setup->GetDstRegNumber(0)) : 0xFFFF;
        t.userElementCount = static_cast<uint16_t>(record->userElementCount);
        t.userElements = record->userElements;
        t.dataInStart = dataInStart;
        t.dataInCount = dataInCount;
        t.dataOutStart = dataOutStart;
        t.dataOutCount = dataOutCount;
        t.scratchSize = record->ScratchSize;
        for (uint32_t i = 0; i < 4; ++i) t.sgpr_mod[i] = sgprMod[i];
        for (uint32_t i = 0; i < 8; ++i) t.vgpr_mod[i] = vgprMod[i];
    }

    if (!m || (HwStageWord() != 0 && HwStageWord() != 2)) record->hwStage = d.hwStageWord;
    const uint32_t firstUser = ir::Target(c).FirstUserDataRegister();
    record->firstUserReg = m ? Larger(record->firstUserReg, firstUser) : firstUser;
    // Must come after FillUserElements, which raises the member userSgprCount.
    record->userSgprCount = m ? Larger(record->userSgprCount, userSgprCount) : userSgprCount;
    record->Intent = intent;
    record->MinVgprStrategy = minVgprStrategy;
    return 0;
}

// Packs the valid outputs into consecutive eight-byte entries, sorts them, and sets the two
// counts. Gaps in the table are skipped, so entry numbers do not match table indices.
void SCShaderInfo::WriteOutputMappings(ShaderOutput* record) const {
    if (VertexInputNeedsOption60()) return;
    const bool explicitSlots =
        (descriptor->flags & SCStageDescriptor::ExplicitParamSlots) != 0 && ir::Target(*owner).UsesExplicitParamSlots();
    uint32_t count = 0;
    uint32_t highestParam = 0;
    for (uint32_t i = 0; i < kMaxOutputs; ++i) {
        const SCShaderIoRecord& r = outputs[i];
        if (!r.valid) continue;
        uint8_t* m = record->outputMappings[count++];
        m[0] = static_cast<uint8_t>(r.usage);
        m[1] = static_cast<uint8_t>(r.usageIndex);
        m[2] = static_cast<uint8_t>(r.exportSlot);
        m[3] = static_cast<uint8_t>((r.half16 ? 1u : 0u) | (r.halfPair ? 2u : 0u));
        // A half pair carries a second index in bits 16 to 23 of usageIndex: 0x00050002 gives 2 in
        // m[1] and 5 here.
        m[4] = r.halfPair ? static_cast<uint8_t>(r.usageIndex >> 16) : 0;
        m[5] = explicitSlots ? static_cast<uint8_t>(r.paramSlot) : 0;
        m[6] = m[7] = 0;
        if (explicitSlots && r.paramSlot + 1 > highestParam) highestParam = r.paramSlot + 1;
    }
    // Orders by usage, then by the low byte of the usage index. All eight bytes move together, so
    // each export and parameter slot stays with its usage.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        for (uint32_t j = 0; j + 1 < count - i; ++j) {
            uint8_t* a = record->outputMappings[j];
            uint8_t* b = record->outputMappings[j + 1];
            if (a[0] > b[0] || (a[0] == b[0] && a[1] > b[1])) {
                uint8_t t[8];
                for (int k = 0; k < 8; ++k) {
                    t[k] = a[k];
                    a[k] = b[k];
                    b[k] = t[k];
                }
            }
        }
    }
    record->outputMappingCount = count;
    // Explicit slots may leave holes, so the highest one decides: slots 0 and 3 give two mappings
    // but a parameter count of 4.
    record->paramExportCount = explicitSlots ? highestParam : count;
}

} // namespace sc
