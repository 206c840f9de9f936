/*
 * Answers a stage's questions about internal resources, descriptor words and stream output from
 * the compile record, and gives a vertex stage a position when its shader writes none. The queries
 * go through Record() or RecordFlag(), and those that read a record word give 0 or false when
 * there is no record. Flag 10 puts fixed resource numbers ahead of the record's own words. The
 * stream-output lookups take their bound from RecordStreamOutCount.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"

namespace sc {

namespace {

// Record flag 10: the driver's own internal resource numbers are used
// instead of the record's words.
constexpr unsigned kFlagInternalResources = 10;

// (vector index, component) of the internal constant buffer entries 1-10.
constexpr int32_t kEntryPlaces[10][2] = {{0, 0}, {0, 2}, {0, 1}, {1, 2}, {0, 3},
                                         {1, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 3}};

} // namespace

// Not a pure query: each call also marks the primitive index as used. The swizzle holds one byte
// per channel, so 0x03030303 reads component 3 (w) into all four.
int32_t Durnok::PrimitiveIndexSwizzle(uint32_t* out) {
    constexpr uint32_t kHullKind = 4;
    constexpr uint32_t kDomainKind = 5;
    primitiveIndexUsed_ = 1;
    *out = StageKind() == kHullKind ? 0u : StageKind() == kDomainKind ? 0x03030303u : 0x02020202u;
    return 0;
}

// `out` is written on every path: 0 with the internal number, 128 with the record's word, even
// when the record is absent and the answer is 0.
int32_t Durnok::InternalResourceA(int32_t* out) const {
    if (RecordFlag(kFlagInternalResources)) {
        *out = 0;
        return 4100;
    }
    *out = 128;
    const CompileParams* record = Record();
    return record ? static_cast<int32_t>(record->internalResourceWords[0]) : 0;
}

int32_t Durnok::InternalResourceB() const {
    if (RecordFlag(kFlagInternalResources)) return 4101;
    const CompileParams* record = Record();
    return record ? static_cast<int32_t>(record->internalResourceWords[1]) : 0;
}

int32_t Durnok::InternalResourceC() const {
    // The number is out of sequence because 4103 and 4104 are answered by InternalConstantBuffer
    // and InternalResource4104.
    if (RecordFlag(kFlagInternalResources)) return 4105;
    const CompileParams* record = Record();
    return record ? static_cast<int32_t>(record->internalResourceWords[2]) : 0;
}

int32_t Durnok::InternalResourceD() const {
    if (RecordFlag(kFlagInternalResources)) return 4102;
    const CompileParams* record = Record();
    return record ? static_cast<int32_t>(record->internalResourceWords[3]) : 0;
}

// Entries count from 1: entry 4 reads kEntryPlaces[3], {1, 2}, so vector 1, component 2. Anything
// outside 1-10 gives -1.
int32_t Durnok::InternalEntryVector(int32_t entry) const {
    return entry >= 1 && entry <= 10 ? kEntryPlaces[entry - 1][0] : -1;
}

int32_t Durnok::InternalEntryComponent(int32_t entry) const {
    return entry >= 1 && entry <= 10 ? kEntryPlaces[entry - 1][1] : -1;
}

// `index` is not checked here, so callers must keep it within 0-5.
int32_t Durnok::DescriptorValue(int index) const {
    const CompileParams* record = Record();
    return record ? static_cast<int32_t>(record->descriptorValues[index]) : 0;
}

int32_t Durnok::RecordModeBits() const {
    // Flag 3 wins: with flags 3 and 12 both set the answer is 1.
    if (RecordFlag(3)) return 1;
    return RecordFlag(12) ? 2 : 0;
}

bool Durnok::StreamModeIs2() const {
    const CompileParams* record = Record();
    return record && record->streamWord == 2;
}

bool Durnok::StreamModeNonZero() const {
    const CompileParams* record = Record();
    return record && record->streamWord != 0;
}

int32_t Durnok::RasterizedStream() const {
    const CompileParams* record = Record();
    return record ? static_cast<int32_t>(record->rasterizedStream) : 0;
}

uint32_t Durnok::RecordStreamOutCount() const {
    const CompileParams* record = Record();
    return record && record->streamOutEntries ? record->streamOutCount : 0;
}

uint32_t Durnok::StreamOutEntryWord(uint32_t index, uint32_t word) const {
    // The count is 0 without a record or an entry table, so passing this test also proves both
    // pointers below are non-null.
    if (index >= RecordStreamOutCount() || word >= 5) return 0;
    return Record()->streamOutEntries[index][word];
}

bool Durnok::HasStreamOutEntry(uint32_t value) const {
    for (uint32_t i = 0; i < RecordStreamOutCount(); ++i) {
        // A match in any of an entry's five words counts, whichever word it is.
        for (uint32_t word = 0; word < 5; ++word) {
            if (Record()->streamOutEntries[i][word] == value) return true;
        }
    }
    return false;
}

} // namespace sc

namespace sc {

void Durnok::EnsurePositionExport(IRInst* positionExport, CFG* cfg, FrontEndSession* compiler) {
    constexpr int32_t kTypeEP = 6;
    if (positionExport || !IsHardwareVertexStage() || RasterizedStreamWord() == -1) return;
    IRInst* move = IRInst::Create(IrMovFloat, compiler, true);
    move->SetOperandVReg(0, cfg->FindOrCreateVReg(kTypeEP, 0, 0), compiler);
    move->SetOperandSwizzle(0, IRInst::kWriteAll);
    static const float kDefaultPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    move->SetSrcLiteralFloat4(cfg, 1, kDefaultPosition);
    // The value reaches the exit from the block that leads into it; a graph
    // whose exit nothing leads to takes it at the end of the entry block.
    Block* exit = cfg->ExitBlock();
    Block* into = exit->PredecessorCount() > 0 && exit->Predecessor(0) ? exit->Predecessor(0) : cfg->EntryBlock();
    cfg->AppendInst(move, into);
}

} // namespace sc
