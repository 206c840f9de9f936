/*
 * Builds a line table in a byte stream: a header first, then a compact program of line and address
 * steps. BeginTable writes the header with both length fields zero and records its size,
 * EncodeAdvance appends one row per call, and PatchLengths fills in the lengths. That order
 * matters, and the table must start at stream offset 0, because the patches go to fixed offsets.
 */
#include "DWARFDebugLine.h"

namespace sc {

namespace {

// Standard and extended opcodes of the line-number program.
constexpr uint8_t kCopy = 1, kAdvancePc = 2, kAdvanceLine = 3, kConstAddPc = 8;
constexpr uint8_t kExtended = 0, kExtendedEndSequence = 1;
// The largest address delta a special opcode carries: (255 - 13) / 14.
constexpr uint64_t kMaxSpecialAddress = 17;

} // namespace

void DWARFDebugLine::Header::Write(Stream& stream) const {
    stream.WriteU32(unitLength);
    stream.WriteU16(version);
    stream.WriteU32(headerLength);
    stream.WriteU8(minimumInstructionLength);
    stream.WriteU8(defaultIsStatement);
    stream.WriteU8(static_cast<uint8_t>(lineBase));
    stream.WriteU8(lineRange);
    stream.WriteU8(opcodeBase);
    for (uint8_t length : standardOpcodeLengths) stream.WriteU8(length);
    for (const std::string& dir : includeDirectories) stream.WriteCString(dir);
    stream.WriteU8(0);
    for (const FileEntry& file : fileNames) {
        stream.WriteCString(file.name);
        stream.WriteUleb128(file.directory);
        stream.WriteUleb128(file.time);
        stream.WriteUleb128(file.length);
    }
    stream.WriteU8(0);
}

DWARFDebugLine::DWARFDebugLine(Arena& arena) : stream_(arena, 8) {}

void DWARFDebugLine::BeginTable() {
    header_ = Header{};
    header_.version = 2;
    header_.minimumInstructionLength = 1;
    header_.defaultIsStatement = 1;
    header_.lineBase = kLineBase;
    header_.lineRange = kLineRange;
    header_.opcodeBase = kOpcodeBase;
    // One operand count for each opcode below kOpcodeBase, so 12 entries for opcodes 1 to 12.
    header_.standardOpcodeLengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    header_.includeDirectories = {"<no directory>"};
    header_.fileNames = {FileEntry{"<shader>", 1, 0, 0}};
    header_.Write(stream_);
    headerSize_ = stream_.Size();
}

void DWARFDebugLine::EncodeAdvance(int64_t lineDelta, uint64_t addressDelta) {
    if (lineDelta == kEndSequence) {
        if (addressDelta == kMaxSpecialAddress) {
            Emit(kConstAddPc);
        } else {
            Emit(kAdvancePc);
            stream_.WriteUleb128(addressDelta);
        }
        Emit(kExtended);
        Emit(1);
        Emit(kExtendedEndSequence);
        return;
    }
    // Deltas from -5 to 8 give t from 0 to 13. Anything lower wraps to a huge unsigned value, so
    // the single comparison below catches both ends.
    uint64_t t = static_cast<uint64_t>(lineDelta) - static_cast<uint64_t>(kLineBase);
    bool copyPending = false;
    if (t >= kLineRange) {
        Emit(kAdvanceLine);
        stream_.WriteSleb128(lineDelta);
        lineDelta = 0;
        t = static_cast<uint64_t>(-kLineBase);
        copyPending = true;
    }
    if (lineDelta == 0 && addressDelta == 0) {
        Emit(kCopy);
        return;
    }
    t += kOpcodeBase;
    // The bound keeps the products small enough not to overflow. Line +1 with address +4 gives 6 +
    // 13 + 14 * 4 = 75, one byte. Address +20 would give 299, so kConstAddPc takes 17 and 19 + 14
    // * 3 = 61 follows.
    if (addressDelta < 256 + kMaxSpecialAddress) {
        if (t + kLineRange * addressDelta <= 255) {
            Emit(static_cast<uint8_t>(t + kLineRange * addressDelta));
            return;
        }
        if (addressDelta >= kMaxSpecialAddress && t + kLineRange * (addressDelta - kMaxSpecialAddress) <= 255) {
            Emit(kConstAddPc);
            Emit(static_cast<uint8_t>(t + kLineRange * (addressDelta - kMaxSpecialAddress)));
            return;
        }
    }
    Emit(kAdvancePc);
    stream_.WriteUleb128(addressDelta);
    Emit(copyPending ? kCopy : static_cast<uint8_t>(t));
}

void DWARFDebugLine::PatchLengths() {
    // The unit length leaves out its own four bytes.
    stream_.PatchU32(stream_.Size() - 4, 0);
    // The header length counts from behind its own field, which ends at byte 10 (4 + 2 + 4).
    stream_.PatchU32(headerSize_ - 10, 6);
}

} // namespace sc
