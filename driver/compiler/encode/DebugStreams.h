#pragma once
// The byte streams the debug image is written through: raw little-endian
// output into a growable arena vector, and the zero-filled scratch buffer
// the line program is mirrored into.
#include "support/ArenaVector.h"

#include <cstdint>
#include <string>

namespace sc {

class Arena;

// One flag word; bit 3 asks for raw bytes rather than text.
class Flags {
public:
    static constexpr uint32_t kRawBytes = 1u << 3;
    explicit Flags(uint32_t word = 0) : word_(word) {}
    bool Test(uint32_t bit) const { return (word_ & bit) != 0; }
    uint32_t Word() const { return word_; }

private:
    uint32_t word_;
};

class Stream {
public:
    Stream(uint32_t flags, uint32_t addressSize) : flags_(flags), addressSize_(addressSize) {}
    virtual ~Stream() = default;
    virtual void Flush() {}
    virtual uint32_t WriteBytes(const uint8_t* bytes, uint32_t length) = 0;

    const Flags& GetFlags() const { return flags_; }
    uint32_t AddressSize() const { return addressSize_; }
    bool LittleEndian() const { return true; }

    void WriteU8(uint8_t value) { WriteBytes(&value, 1); }
    void WriteU16(uint16_t value) { WriteLittle(value, 2); }
    void WriteU32(uint32_t value) { WriteLittle(value, 4); }
    void WriteU64(uint64_t value) { WriteLittle(value, 8); }
    void WriteUleb128(uint64_t value);
    void WriteSleb128(int64_t value);
    // A zero-terminated string.
    void WriteCString(const std::string& text);

private:
    void WriteLittle(uint64_t value, uint32_t bytes);

    Flags flags_;
    uint32_t addressSize_;
};

class StreamBuffer : public Stream {
public:
    // Raw bytes, little-endian, over an empty vector with room for 8 bytes.
    StreamBuffer(Arena& arena, uint32_t addressSize = 8);
    uint32_t WriteBytes(const uint8_t* bytes, uint32_t length) override;
    // Overwrite bytes at an offset, least significant first; an offset at
    // or past the end first extends the buffer with zero bytes.
    void PatchU16(uint16_t value, uint32_t offset) { Patch(value, 2, offset); }
    void PatchU32(uint32_t value, uint32_t offset) { Patch(value, 4, offset); }
    void PatchU64(uint64_t value, uint32_t offset) { Patch(value, 8, offset); }

    uint32_t Size() const { return bytes_.Size(); }
    const uint8_t* Bytes() const { return bytes_.Size() ? const_cast<ArenaVector<uint8_t>&>(bytes_).Data() : nullptr; }
    uint8_t At(uint32_t i) const { return const_cast<ArenaVector<uint8_t>&>(bytes_)[i]; }

private:
    void Patch(uint64_t value, uint32_t bytes, uint32_t offset);

    ArenaVector<uint8_t> bytes_;
};

class DataBuffer {
public:
    virtual ~DataBuffer() = default;
    virtual uint8_t* Bytes() = 0;
    virtual const uint8_t* BytesForReading() const = 0;
    virtual uint32_t Size() const = 0;
};

// 1,024 bytes, all zero at creation.
class DataBufferHeap : public DataBuffer {
public:
    static constexpr uint32_t kBytes = 1024;
    explicit DataBufferHeap(Arena& arena);
    uint8_t* Bytes() override { return bytes_.Size() ? bytes_.Data() : nullptr; }
    const uint8_t* BytesForReading() const override {
        return bytes_.Size() ? const_cast<ArenaVector<uint8_t>&>(bytes_).Data() : nullptr;
    }
    uint32_t Size() const override { return bytes_.Size(); }

private:
    ArenaVector<uint8_t> bytes_;
};

} // namespace sc
