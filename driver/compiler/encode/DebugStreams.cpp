/*
 * Turns integers and strings into bytes and stores them in an arena-backed vector. The Stream
 * writers reduce a value to bytes and pass them to the virtual WriteBytes, which StreamBuffer
 * implements by appending; Patch instead rewrites bytes already stored.
 */
#include "DebugStreams.h"

#include "support/Arena.h"

#include <cstring>

namespace sc {

void Stream::WriteLittle(uint64_t value, uint32_t bytes) {
    uint8_t out[8];
    for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBytes(out, bytes);
}

// Seven bits go out per byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02, and 0 still takes one byte.
void Stream::WriteUleb128(uint64_t value) {
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        WriteU8(byte);
    } while (value != 0);
}

void Stream::WriteSleb128(int64_t value) {
    for (;;) {
        const uint8_t byte = static_cast<uint8_t>(value & 0x7F);
        value >>= 7; // arithmetic: the sign stays
        // Stops only when bit 6 of the last byte matches the sign: -64 fits in 40, but 64 needs C0
        // 00.
        const bool done = (value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40));
        WriteU8(done ? byte : static_cast<uint8_t>(byte | 0x80));
        if (done) return;
    }
}

void Stream::WriteCString(const std::string& text) {
    WriteBytes(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1));
}

StreamBuffer::StreamBuffer(Arena& arena, uint32_t addressSize) : Stream(Flags::kRawBytes, addressSize), bytes_(&arena) {
    bytes_.Reserve(8);
}

uint32_t StreamBuffer::WriteBytes(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) return 0;
    for (uint32_t i = 0; i < length; ++i) bytes_.PushBack(bytes[i]);
    return length;
}

// A patch that straddles the end also grows the buffer.
void StreamBuffer::Patch(uint64_t value, uint32_t bytes, uint32_t offset) {
    while (bytes_.Size() < offset + bytes) bytes_.PushBack(0);
    for (uint32_t i = 0; i < bytes; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

DataBufferHeap::DataBufferHeap(Arena& arena) : bytes_(&arena) {
    for (uint32_t i = 0; i < kBytes; ++i) bytes_.PushBack(0);
}

} // namespace sc
