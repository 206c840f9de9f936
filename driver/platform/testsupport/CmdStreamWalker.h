#pragma once
// Splits recorded command memory into packets by their type-3 headers, checks
// each packet's length against its indirect buffer, follows chains across
// chunks, calls into nested buffers and conditional branches, and prints a
// listing that tests compare.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PlatformTest {

// Reads dwords of GPU memory; false when any of them is not mapped.
using GpuReader = std::function<bool(uint64_t address, uint32_t dwords, uint32_t* out)>;

// GPU memory as the CPU sees it: ranges of host memory at GPU addresses.
class GpuMemoryMap {
public:
    void Add(uint64_t gpuAddress, const uint32_t* cpu, uint32_t dwords);
    bool Read(uint64_t address, uint32_t dwords, uint32_t* out) const;
    GpuReader Reader() const {
        return [this](uint64_t a, uint32_t n, uint32_t* out) { return Read(a, n, out); };
    }

private:
    struct Range {
        const uint32_t* cpu;
        uint32_t dwords;
    };
    std::map<uint64_t, Range> ranges_;
};

struct WalkedPacket {
    uint64_t address;
    uint32_t depth; // 0 the walked buffer and its chains, 1 and up nested calls
    std::vector<uint32_t> dwords; // header first
    uint32_t Header() const { return dwords[0]; }
    uint32_t Opcode() const { return (dwords[0] >> 8) & 0xFF; }
    bool IsNop() const { return dwords[0] == 0xFFFF1000u || Opcode() == 0x10; }
};

class CmdStreamWalker {
public:
    // The branch (1 or 2) a conditional packet takes; without one, branch 1.
    using BranchChooser = std::function<uint32_t(const WalkedPacket& conditional)>;

    explicit CmdStreamWalker(GpuReader reader) : reader_(std::move(reader)) {}
    void SetBranchChooser(BranchChooser chooser) { chooser_ = std::move(chooser); }
    // Buffers entered before the walk gives up (loops that never end).
    void SetBufferLimit(uint32_t limit) { bufferLimit_ = limit; }

    // Walks the indirect buffer of size dwords at address, following what it
    // runs; false with Error() set when a packet does not hold together.
    bool Walk(uint64_t address, uint32_t dwords);
    // Splits host memory alone (no chains followed).
    bool WalkHost(const uint32_t* dwords, uint32_t count);

    const std::vector<WalkedPacket>& Packets() const { return packets_; }
    const std::string& Error() const { return error_; }
    // One line per packet: a name, and for calls and conditionals where they
    // go; padding is listed as "NOP n". Nested packets are indented.
    std::string Listing(bool withNops = true) const;
    // Packets of the opcode, in order.
    std::vector<WalkedPacket> OfOpcode(uint32_t opcode) const;
    uint32_t BuffersEntered() const { return buffers_; }

private:
    bool WalkBuffer(uint64_t address, uint32_t dwords, uint32_t depth);
    bool WalkDwords(uint64_t address, const std::vector<uint32_t>& memory, uint32_t depth, bool follow);
    bool Fail(const std::string& why);

    GpuReader reader_;
    BranchChooser chooser_;
    uint32_t bufferLimit_ = 4096;
    uint32_t buffers_ = 0;
    std::vector<WalkedPacket> packets_;
    std::string error_;
};

// Describes a packet for listings ("SET_CONTEXT 0x2d6 x1" and the like).
std::string DescribePacket(const WalkedPacket& packet);

} // namespace PlatformTest
