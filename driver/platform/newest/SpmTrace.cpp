/*
 * Builds the register writes that stream performance counter samples into a ring, and describes
 * where each counter lies in a sample. Init stores the settings, then PrepareSegments sorts the
 * selects of the created counters into one table per segment. WriteSetupCommands and GetLayout
 * both read those tables or their line counts, so PrepareSegments has to succeed before either.
 * Start and end commands go around the measured work, after the setup.
 */
#include "newest/SpmTrace.h"

#include "core/AllocCallbacks.h"
#include "core/CmdStream.h"
#include "newest/PerfRegisterWrites.h"

#include <cstring>

namespace Ardo4 {

using ::Platform::AllocTemp;
using ::Platform::ErrorInvalidValue;
using ::Platform::ErrorOutOfMemory;
using ::Platform::Result;
using ::Platform::Success;

namespace {

constexpr uint32_t RegControl = 0xDC80;
constexpr uint32_t RegRingBaseLow = 0xDC81;
constexpr uint32_t RegRingBaseHigh = 0xDC82;
constexpr uint32_t RegRingSize = 0xDC83;
constexpr uint32_t RegLines = 0xDC84;
constexpr uint32_t RegEngineMuxAddress = 0xDC85;
constexpr uint32_t RegEngineMuxData = 0xDC86;
constexpr uint32_t RegGlobalMuxAddress = 0xDC9B;
constexpr uint32_t RegGlobalMuxData = 0xDC9C;
constexpr uint32_t RegSampleDelay = 0xDC9D;
constexpr uint32_t RegPerfmonControl = 0xD808;
constexpr uint32_t PerfmonStart = 0x411;
constexpr uint32_t ControlClearedBits = 3u << 12;
// The last segment is the global one; the segments before it each belong to one shader engine and
// use its index.
constexpr uint32_t GlobalSegment = SpmTrace::SegmentCount - 1;

void* Alloc(const ::Platform::AllocCallbacks* cb, uint64_t bytes) {
    return cb->alloc(cb->userData, bytes, 8, AllocTemp);
}

} // namespace

SpmTrace::SpmTrace(const ::Platform::AllocCallbacks* callbacks, uint32_t indexRegister)
    : ::Platform::SpmTrace(callbacks), callbacks_(callbacks), indexRegister_(indexRegister) {}

SpmTrace::~SpmTrace() {
    FreeTables();
    if (requests_ != nullptr) {
        callbacks_->free(callbacks_->userData, requests_);
    }
}

// Clears the line counts along with the tables, keeping the rule that a segment with lines has a
// table. After a failed PrepareSegments the trace is therefore empty, not half built, and writes
// no selects.
void SpmTrace::FreeTables() {
    for (uint32_t s = 0; s < SegmentCount; ++s) {
        if (tables_[s] != nullptr) {
            callbacks_->free(callbacks_->userData, tables_[s]);
            tables_[s] = nullptr;
        }
        lines_[s] = 0;
    }
    totalLines_ = 0;
}

Result SpmTrace::Init(const ::Platform::SpmTraceInfo& info) {
    // The control value occupies the upper half of the register word.
    control_ = uint32_t{info.control} << 16;
    ringSize_ = info.ringSize;
    if (info.counterCount != 0) {
        const uint64_t bytes = sizeof(::Platform::SpmCounterRequest) * uint64_t{info.counterCount};
        requests_ = static_cast<::Platform::SpmCounterRequest*>(Alloc(callbacks_, bytes));
        if (requests_ == nullptr) {
            return ErrorOutOfMemory;
        }
        // The requests are copied, so the caller's array is not needed after Init. With no
        // counters, requests_ stays null.
        std::memcpy(requests_, info.counters, bytes);
    }
    requestCount_ = info.counterCount;
    return Success;
}

// Can be called again after counters were added, since it starts by dropping the old tables. It
// counts the selects per segment, checks the limits, and only then allocates and fills, so a trace
// that is too large fails before any allocation.
Result SpmTrace::PrepareSegments() {
    FreeTables();
    uint32_t selects[SegmentCount] = {};
    for (uint32_t i = 0; i < counters.Size(); ++i) {
        // The cast relies on every entry of the counter list being this generation's SpmCounter. A
        // counter has four event slots, and each one in use needs a select of its own.
        const auto* c = static_cast<const SpmCounter*>(counters[i]);
        for (uint32_t k = 0; k < 4; ++k) {
            selects[c->Segment()] += c->Event(k) != SpmCounter::Empty ? 1 : 0;
        }
    }
    uint32_t total = 0;
    for (uint32_t s = 0; s < SegmentCount; ++s) {
        // Rounds up to whole lines: one select more than a full line holds costs a second line,
        // and a segment without selects has none.
        lines_[s] = (selects[s] + SelectsPerLine - 1) / SelectsPerLine;
        total += lines_[s];
        if (lines_[s] > MaxSegmentLines) {
            FreeTables();
            return ErrorInvalidValue;
        }
    }
    // The sum has its own limit, which can be exceeded even when each segment is within its own.
    if (total > MaxTotalLines) {
        FreeTables();
        return ErrorInvalidValue;
    }
    totalLines_ = total;
    uint32_t filled[SegmentCount] = {};
    for (uint32_t s = 0; s < SegmentCount; ++s) {
        if (lines_[s] == 0) {
            continue;
        }
        tables_[s] = static_cast<uint16_t*>(Alloc(callbacks_, uint64_t{lines_[s]} * SelectsPerLine * 2));
        if (tables_[s] == nullptr) {
            FreeTables();
            return ErrorOutOfMemory;
        }
        // Slots left over at the end of a segment's last line must hold NoSelect, because whole
        // lines are written to the hardware and the allocation is not cleared.
        for (uint32_t i = 0; i < lines_[s] * SelectsPerLine; ++i) {
            tables_[s][i] = NoSelect;
        }
    }
    // Uses the same test as the counting pass, so filled[s] cannot run past the table. GetLayout
    // repeats this order to find each counter's place; change one and the offsets it reports go
    // wrong.
    for (uint32_t i = 0; i < counters.Size(); ++i) {
        const auto* c = static_cast<const SpmCounter*>(counters[i]);
        const uint32_t s = c->Segment();
        for (uint32_t k = 0; k < 4; ++k) {
            if (c->Event(k) != SpmCounter::Empty) {
                tables_[s][filled[s]++] = c->GetMuxSelect(k);
            }
        }
    }
    return Success;
}

// Gives the number of entries GetLayout writes, one per event slot in use, and so the size its
// caller's array needs.
uint32_t SpmTrace::EventCount() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < counters.Size(); ++i) {
        const auto* c = static_cast<const SpmCounter*>(counters[i]);
        for (uint32_t k = 0; k < 4; ++k) {
            n += c->Event(k) != SpmCounter::Empty ? 1 : 0;
        }
    }
    return n;
}

// The entries follow the tables: segment by segment, and inside one in the
// order PrepareSegments placed the selects (counters in creation order).
void SpmTrace::GetLayout(::Platform::SpmTraceLayout* layout, ::Platform::SpmCounterLayoutEntry* entries) const {
    layout->offset = offset;
    layout->size = ringSize_;
    // One sample takes every line of every segment, padding included.
    layout->sampleBytes = totalLines_ * BytesPerLine;
    uint32_t written = 0;
    uint32_t firstLine = 0;
    for (uint32_t s = 0; s < SegmentCount; ++s) {
        uint32_t slot = 0;
        for (uint32_t i = 0; i < counters.Size(); ++i) {
            const auto* c = static_cast<const SpmCounter*>(counters[i]);
            if (c->Segment() != s) {
                continue;
            }
            for (uint32_t k = 0; k < 4; ++k) {
                if (c->Event(k) == SpmCounter::Empty) {
                    continue;
                }
                // The offset is in bytes from the start of a sample: the lines of earlier
                // segments, then two bytes per select before this one. The fourth select of a
                // segment that has two lines ahead of it is at 2 * BytesPerLine + 6.
                entries[written++] = {s, c->block, c->instance, static_cast<uint32_t>(c->Event(k)),
                                      firstLine * BytesPerLine + slot * 2};
                ++slot;
            }
        }
        // Advances by whole lines, so the padding of this segment is skipped as well.
        firstLine += lines_[s];
    }
}

// Directs the following writes at one engine, or at all of them for the global segment, and sets
// that segment's table address back to 0. The index comes first, as it decides which engine
// receives the address.
uint32_t* SpmTrace::WriteSegmentIndex(uint32_t segment, uint32_t* p) const {
    const uint32_t index = segment == GlobalSegment ? BroadcastAll : EngineBroadcast(segment);
    p = WritePerfRegister(indexRegister_, index, p);
    return WritePerfRegister(segment == GlobalSegment ? RegGlobalMuxAddress : RegEngineMuxAddress, 0, p);
}

void SpmTrace::WriteSetupCommands(uint64_t results, ::Platform::CmdStream& stream) const {
    for (uint32_t i = 0; i < counters.Size(); ++i) {
        uint32_t* p = stream.ReserveCommands();
        // An earlier write may have left the index on a single engine, so it is set to broadcast
        // before each counter's setup.
        if (needsIndex) {
            p = WritePerfRegister(indexRegister_, BroadcastAll, p);
        }
        stream.CommitCommands(static_cast<const SpmCounter*>(counters[i])->WriteSetupCommands(p));
    }
    for (uint32_t s = 0; s < SegmentCount; ++s) {
        if (lines_[s] == 0) {
            continue;
        }
        uint32_t* p = stream.ReserveCommands();
        // The address is reset once per segment, ahead of its first line; the lines then go in
        // order through the one data register.
        stream.CommitCommands(WriteSegmentIndex(s, p));
        const uint32_t data = s == GlobalSegment ? RegGlobalMuxData : RegEngineMuxData;
        // One line per reservation: a table may be longer than one.
        for (uint32_t line = 0; line < lines_[s]; ++line) {
            p = stream.ReserveCommands();
            const uint16_t* selects = tables_[s] + line * SelectsPerLine;
            for (uint32_t d = 0; d < DwordsPerLine; ++d) {
                // Two 16-bit selects share a dword, the even one in the low half: 0x0012 and
                // 0x0034 are written as 0x00340012.
                p = WritePerfRegister(data, uint32_t{selects[2 * d]} | uint32_t{selects[2 * d + 1]} << 16, p);
            }
            stream.CommitCommands(p);
        }
    }
    const uint64_t ring = results + offset;
    // Packs the total into bits 0-7, the global segment's lines into bits 11-15 and those of
    // segments 0, 1 and 2 into five bits each from bit 16. One global line and two in segment 0
    // give 3 | 1 << 11 | 2 << 16 = 0x20803.
    const uint32_t lines = (totalLines_ & 0xFF) | (lines_[GlobalSegment] & 0x1F) << 11 | (lines_[0] & 0x1F) << 16 |
                           (lines_[1] & 0x1F) << 21 | (lines_[2] & 0x1F) << 26;
    uint32_t* p = stream.ReserveCommands();
    p = WritePerfRegister(RegControl, control_ & ~ControlClearedBits, p);
    p = WritePerfRegister(RegLines, lines, p);
    p = WritePerfRegister(RegRingBaseLow, static_cast<uint32_t>(ring), p);
    p = WritePerfRegister(RegRingBaseHigh, static_cast<uint32_t>(ring >> 32), p);
    p = WritePerfRegister(RegRingSize, static_cast<uint32_t>(ringSize_), p);
    p = WritePerfRegister(RegSampleDelay, 0, p);
    // Left at zero here, so that sampling waits for the value WriteStartCommands writes.
    p = WritePerfRegister(RegPerfmonControl, 0, p);
    stream.CommitCommands(p);
}

void SpmTrace::WriteStartCommands(::Platform::CmdStream& stream) const {
    uint32_t* p = stream.ReserveCommands();
    stream.CommitCommands(WritePerfRegister(RegPerfmonControl, PerfmonStart, p));
}

void SpmTrace::WriteEndCommands(::Platform::CmdStream& stream) const {
    uint32_t* p = stream.ReserveCommands();
    // Clears the ring's address and size together with the control and line registers, so the
    // hardware no longer refers to the results memory.
    for (uint32_t reg : {RegControl, RegLines, RegRingSize, RegRingBaseLow, RegRingBaseHigh}) {
        p = WritePerfRegister(reg, 0, p);
    }
    // Returns the table address to 0 for the segments that setup used; the others were not
    // touched.
    for (uint32_t s = 0; s < SegmentCount; ++s) {
        if (lines_[s] != 0) {
            p = WriteSegmentIndex(s, p);
        }
    }
    stream.CommitCommands(p);
}

} // namespace Ardo4
