#pragma once
// The debug image's line table: a DWARF 2 `.debug_line` unit with one
// file, whose line-number program maps byte addresses of the shader's code
// to source positions. Rows come in address order; the last one ends the
// sequence.
#include "DebugStreams.h"

#include "support/ArenaVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class Arena;

class DWARFDebugLine {
public:
    static constexpr int8_t kLineBase = -5;
    static constexpr uint8_t kLineRange = 14;
    static constexpr uint8_t kOpcodeBase = 13;
    // The line delta that ends the sequence after advancing the address.
    static constexpr int64_t kEndSequence = 0x7FFFFFFFFFFFFFFF;

    struct FileEntry {
        std::string name;
        uint32_t directory = 0;
        uint32_t time = 0;
        uint32_t length = 0;
    };
    struct Header {
        uint32_t unitLength = 0;
        uint16_t version = 0;
        uint32_t headerLength = 0;
        uint8_t minimumInstructionLength = 0;
        uint8_t defaultIsStatement = 0;
        int8_t lineBase = 0;
        uint8_t lineRange = 0;
        uint8_t opcodeBase = 0;
        std::vector<uint8_t> standardOpcodeLengths;
        std::vector<std::string> includeDirectories;
        std::vector<FileEntry> fileNames;

        void Write(Stream& stream) const;
    };

    explicit DWARFDebugLine(Arena& arena);
    virtual ~DWARFDebugLine() = default;

    void BeginTable();
    void EncodeAdvance(int64_t lineDelta, uint64_t addressDelta);
    // After the end of the sequence: the unit and header lengths written in.
    void PatchLengths();

    StreamBuffer& GetStream() { return stream_; }
    const Header& GetHeader() const { return header_; }
    uint32_t HeaderSize() const { return headerSize_; }
    uint32_t ProgramSize() const { return stream_.Size() - headerSize_; }

private:
    void Emit(uint8_t byte) { stream_.WriteU8(byte); }

    Header header_;
    uint32_t headerSize_ = 0;
    StreamBuffer stream_;
};

} // namespace sc
