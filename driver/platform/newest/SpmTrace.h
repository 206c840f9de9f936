#pragma once
// The newest generation's streaming counter trace: its counters sample into
// a ring through per-segment multiplexer tables (one segment per shader
// engine, and a global one), each line of a table holding sixteen 16-bit
// selects.
#include "core/SpmTrace.h"
#include "newest/PerfCounters.h"

#include <cstdint>

namespace Platform {
class CmdStream;
} // namespace Platform

namespace Ardo4 {

class SpmTrace final : public ::Platform::SpmTrace {
public:
    static constexpr uint32_t SegmentCount = 5;
    static constexpr uint32_t SelectsPerLine = 16;
    static constexpr uint32_t DwordsPerLine = SelectsPerLine / 2;
    static constexpr uint32_t BytesPerLine = SelectsPerLine * 2;
    // The line-count fields of the trace's set-up register.
    static constexpr uint32_t MaxSegmentLines = 31;
    static constexpr uint32_t MaxTotalLines = 255;
    // Fills the unused selects of a segment's last line.
    static constexpr uint16_t NoSelect = 0xFFFF;

    // indexRegister: the register that steers writes to engines.
    SpmTrace(const ::Platform::AllocCallbacks* callbacks, uint32_t indexRegister);
    ~SpmTrace() override;

    // Keeps the control value (<< 16), the ring size and a copy of the
    // counter list; -4 when the copy cannot be had.
    ::Platform::Result Init(const ::Platform::SpmTraceInfo& info) override;
    // Builds each segment's table from its counters' selects in creation
    // order; -9 when a segment or the whole trace needs more lines than the
    // set-up register can count.
    ::Platform::Result PrepareSegments() override;
    uint64_t GetSize() const override { return ringSize_; }
    uint32_t EventCount() const override;
    void GetLayout(::Platform::SpmTraceLayout* layout, ::Platform::SpmCounterLayoutEntry* entries) const override;

    // Programs the counters, the tables and the ring at results + offset.
    void WriteSetupCommands(uint64_t results, ::Platform::CmdStream& stream) const;
    void WriteStartCommands(::Platform::CmdStream& stream) const;
    void WriteEndCommands(::Platform::CmdStream& stream) const;

    uint32_t SegmentLines(uint32_t segment) const { return lines_[segment]; }
    uint32_t TotalLines() const { return totalLines_; }
    const uint16_t* SegmentTable(uint32_t segment) const { return tables_[segment]; }
    uint32_t Control() const { return control_; }
    uint32_t RequestCount() const { return requestCount_; }

private:
    void FreeTables();
    uint32_t* WriteSegmentIndex(uint32_t segment, uint32_t* p) const;

    const ::Platform::AllocCallbacks* callbacks_;
    uint32_t indexRegister_;
    uint32_t control_ = 0;
    uint64_t ringSize_ = 0;
    uint32_t requestCount_ = 0;
    ::Platform::SpmCounterRequest* requests_ = nullptr;
    uint32_t lines_[SegmentCount] = {};
    uint16_t* tables_[SegmentCount] = {};
    uint32_t totalLines_ = 0;
};

} // namespace Ardo4
