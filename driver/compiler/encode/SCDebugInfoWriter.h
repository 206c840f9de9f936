#pragma once
// The debug information of one stage's code: a line row for every source
// position the encoding reports, and at the end the ELF image holding the
// line table and a compile unit. No compile-unit builder exists yet, so the
// image carries the stub unit that points at the line table.
#include "DWARFDebugLine.h"
#include "SCDebugElfWriter.h"

#include <cstdint>

namespace sc {

class Arena;

class SCDebugInfoWriter {
public:
    explicit SCDebugInfoWriter(Arena& arena) : arena_(arena) {}
    // The table and the image live in the arena, which never runs their
    // destructors: their heap-held vectors and names are released here, also
    // when a compile unwinds past the writer.
    ~SCDebugInfoWriter();
    SCDebugInfoWriter(const SCDebugInfoWriter&) = delete;
    SCDebugInfoWriter& operator=(const SCDebugInfoWriter&) = delete;

    void Begin();
    // Rows come in address order; the line is what the encoding recorded.
    void AddLineRow(int64_t line, uint64_t address);
    // Ends the sequence at `codeEnd` (bytes) and builds the image.
    const StreamBuffer& Finish(uint64_t codeEnd);

private:
    Arena& arena_;
    DWARFDebugLine* lines_ = nullptr;
    SCDebugElfWriter* elf_ = nullptr;
    int64_t lastLine_ = 0;
    uint64_t lastAddress_ = 0;
};

} // namespace sc
