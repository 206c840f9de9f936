/*
 * Walks command memory the way the engine would run it and records each packet with its address
 * and nesting depth. Walk resets the state and enters WalkBuffer, which reads one buffer at a time
 * through the reader, has WalkDwords split it, and then follows a chain or conditional found at
 * its end. WalkDwords in turn calls WalkBuffer for nested calls, so the two recurse only as deep
 * as calls nest. The first error stops the walk and is kept, along with the packets collected so
 * far, which Listing and OfOpcode then read.
 */
#include "CmdStreamWalker.h"

#include <cstdio>
#include <sstream>

namespace PlatformTest {

namespace {

constexpr uint32_t OpCallConstantEngine = 0x33;
constexpr uint32_t OpCall = 0x3F;
constexpr uint32_t CallDwords = 4;
// A conditional holds its first branch in dwords 8 to 10 and its second in 11 to 13, each as low
// address, high address and size.
constexpr uint32_t ConditionalDwords = 14;

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

bool IsCallOpcode(uint32_t opcode) { return opcode == OpCall || opcode == OpCallConstantEngine; }

uint64_t Address(const std::vector<uint32_t>& d, size_t at) { return uint64_t{d[at]} | uint64_t{d[at + 1]} << 32; }

} // namespace

// Only the pointer is kept, so the host memory must outlive the map. Adding the same address again
// replaces the earlier range.
void GpuMemoryMap::Add(uint64_t gpuAddress, const uint32_t* cpu, uint32_t dwords) {
    ranges_[gpuAddress] = {cpu, dwords};
}

bool GpuMemoryMap::Read(uint64_t address, uint32_t dwords, uint32_t* out) const {
    // Finds the first range that starts beyond the address; the one before it is the only
    // candidate. If there is none before it, the address lies below all ranges.
    auto it = ranges_.upper_bound(address);
    if (it == ranges_.begin()) {
        return false;
    }
    --it;
    const uint64_t offset = address - it->first;
    // A read must start on a dword and stay inside one range; neighbouring ranges are not joined.
    // In a range of 8 dwords at 0x1000, a read at 0x1010 has offset 16, so 4 dwords fit and 5
    // don't.
    if (offset % 4 != 0 || offset / 4 + dwords > it->second.dwords) {
        return false;
    }
    for (uint32_t i = 0; i < dwords; ++i) {
        out[i] = it->second.cpu[offset / 4 + i];
    }
    return true;
}

// Keeps the first reason, and returns false so that callers can report and leave in one statement.
bool CmdStreamWalker::Fail(const std::string& why) {
    if (error_.empty()) {
        error_ = why;
    }
    return false;
}

bool CmdStreamWalker::Walk(uint64_t address, uint32_t dwords) {
    packets_.clear();
    error_.clear();
    buffers_ = 0;
    return WalkBuffer(address, dwords, 0);
}

// Packet addresses are byte offsets from the start of the array here, as there is no GPU address
// to report.
bool CmdStreamWalker::WalkHost(const uint32_t* dwords, uint32_t count) {
    packets_.clear();
    error_.clear();
    return WalkDwords(0, std::vector<uint32_t>(dwords, dwords + count), 0, false);
}

bool CmdStreamWalker::WalkBuffer(uint64_t address, uint32_t dwords, uint32_t depth) {
    // Chains continue in a loop rather than recursion: long streams chain
    // through many chunks.
    uint64_t at = address;
    uint32_t size = dwords;
    for (;;) {
        // The count covers chained and nested buffers of the whole walk, so a chain that leads
        // back to itself ends with an error instead of looping forever.
        if (++buffers_ > bufferLimit_) {
            return Fail("more than " + std::to_string(bufferLimit_) + " buffers entered");
        }
        if (size == 0) {
            return Fail("empty indirect buffer at " + Hex(at));
        }
        std::vector<uint32_t> memory(size);
        if (!reader_ || !reader_(at, size, memory.data())) {
            return Fail("indirect buffer at " + Hex(at) + " of " + std::to_string(size) + " dwords is not mapped");
        }
        const size_t first = packets_.size();
        if (!WalkDwords(at, memory, depth, true)) {
            return false;
        }
        if (packets_.size() == first) {
            return true;
        }
        // The buffer's last packet decides where the engine goes next.
        const WalkedPacket& last = packets_.back();
        uint64_t next = 0;
        uint32_t nextSize = 0;
        // Bit 20 of dword 3 marks a chain and the low 20 bits give the size: 0x100040 chains to a
        // buffer of 64 dwords. If the buffer ended in a nested call, `last` is that nested walk's
        // final packet, which is never a jump.
        if (IsCallOpcode(last.Opcode()) && last.dwords.size() == CallDwords && (last.dwords[3] & (1u << 20)) != 0) {
            next = Address(last.dwords, 1);
            nextSize = last.dwords[3] & 0xFFFFF;
        } else if (IsCallOpcode(last.Opcode()) && last.dwords.size() == ConditionalDwords) {
            const uint32_t branch = chooser_ ? chooser_(last) : 1;
            // Any answer other than 2 takes the first branch. The size is two dwords after the
            // branch's address, at index 10 or 13.
            const size_t b = branch == 2 ? 11 : 8;
            next = Address(last.dwords, b);
            nextSize = last.dwords[b + 2] & 0xFFFFF;
            // Address and size both zero mean the branch is absent. A size of zero with a real
            // address is reported as an empty buffer on the next round.
            if (next == 0 && nextSize == 0) {
                return Fail("conditional at " + Hex(last.address) + " has no branch " + std::to_string(branch));
            }
        } else {
            return true;
        }
        at = next;
        size = nextSize;
    }
}

bool CmdStreamWalker::WalkDwords(uint64_t address, const std::vector<uint32_t>& memory, uint32_t depth, bool follow) {
    size_t pos = 0;
    const size_t size = memory.size();
    while (pos < size) {
        const uint32_t header = memory[pos];
        size_t length = 0;
        // These single-dword forms must be tested first: 0xFFFF1000 also has the type-3 bits set
        // and would otherwise read as a packet of 0x3FFF + 2 = 16385 dwords.
        if (header == 0xFFFF1000u || header == 0x80000000u) {
            length = 1;
        } else if ((header >> 30) == 3) {
            // The count field is two less than the packet's full length, header included.
            // 0xC0023F00 has count 2, so it is a call of 4 dwords.
            length = ((header >> 16) & 0x3FFF) + 2;
        } else {
            return Fail("dword " + Hex(header) + " at " + Hex(address + pos * 4) + " is not a packet header");
        }
        if (length > size - pos) {
            return Fail("packet " + Hex(header) + " at " + Hex(address + pos * 4) + " runs " +
                        std::to_string(length - (size - pos)) + " dwords past its buffer");
        }
        WalkedPacket packet{address + pos * 4, depth, {memory.begin() + pos, memory.begin() + pos + length}};
        const bool call = IsCallOpcode(packet.Opcode());
        const bool jumps =
            call && ((length == CallDwords && (packet.dwords[3] & (1u << 20)) != 0) || length == ConditionalDwords);
        // A jump doesn't come back, so anything behind it in the buffer would never run.
        if (jumps && pos + length != size) {
            return Fail("jump at " + Hex(packet.address) + " is not the last packet of its buffer");
        }
        // Recorded before a nested buffer is entered, so a call comes ahead of the packets it
        // runs.
        packets_.push_back(packet);
        // Only calls that return are entered here; chains and conditionals are left to the loop in
        // WalkBuffer.
        if (follow && call && length == CallDwords && (packet.dwords[3] & (1u << 20)) == 0) {
            // A call runs the nested buffer and returns here.
            if (!WalkBuffer(Address(packet.dwords, 1), packet.dwords[3] & 0xFFFFF, depth + 1)) {
                return false;
            }
        }
        pos += length;
    }
    return true;
}

std::string DescribePacket(const WalkedPacket& p) {
    if (p.Header() == 0xFFFF1000u) {
        return "NOP 1";
    }
    const uint32_t opcode = p.Opcode();
    const auto count = static_cast<uint32_t>(p.dwords.size());
    const bool typed = (p.Header() & 2u) != 0;
    std::string text;
    switch (opcode) {
    case 0x10: text = "NOP " + std::to_string(count); break;
    case 0x33:
    case 0x3F:
        if (count == CallDwords) {
            text = ((p.dwords[3] & (1u << 20)) != 0 ? "CHAIN " : "CALL ") + std::to_string(p.dwords[3] & 0xFFFFF);
        } else if (count == ConditionalDwords) {
            text = "COND f" + std::to_string((p.dwords[1] >> 8) & 7) + " b1 " + std::to_string(p.dwords[10] & 0xFFFFF) +
                   " b2 " + std::to_string(p.dwords[13] & 0xFFFFF);
        } else {
            text = "CALL? " + std::to_string(count);
        }
        if (opcode == 0x33) {
            text += " CE";
        }
        break;
    case 0x37: text = "WRITE_DATA " + Hex(p.dwords[2]) + " = " + Hex(p.dwords[4]); break;
    case 0x50: text = "DATA_TRANSFER " + std::to_string(p.dwords[6]); break;
    case 0x51: text = "RMW_CONTEXT " + Hex(p.dwords[1]); break;
    // The header and the register dword are not values, so a packet of 3 dwords prints as x1.
    case 0x69: text = "SET_CONTEXT " + Hex(p.dwords[1]) + " x" + std::to_string(count - 2); break;
    case 0x76: text = "SET_SH " + Hex(p.dwords[1]) + " x" + std::to_string(count - 2); break;
    case 0x77: text = "SET_SH_FROM_ADDRESS " + Hex(p.dwords[1] & 0xFFFF); break;
    case 0x79: text = "SET_UCONFIG " + Hex(p.dwords[1]) + " x" + std::to_string(count - 2); break;
    default: text = "OP " + Hex(opcode) + " " + std::to_string(count); break;
    }
    return typed ? text + " typed" : text;
}

std::string CmdStreamWalker::Listing(bool withNops) const {
    std::ostringstream out;
    for (const WalkedPacket& p : packets_) {
        if (!withNops && p.IsNop()) {
            continue;
        }
        out << std::string(p.depth * 2, ' ') << DescribePacket(p) << "\n";
    }
    return out.str();
}

std::vector<WalkedPacket> CmdStreamWalker::OfOpcode(uint32_t opcode) const {
    std::vector<WalkedPacket> out;
    for (const WalkedPacket& p : packets_) {
        // The one-dword filler has 0x10 in its opcode bits, so without this test it would be
        // returned among the NOP packets.
        if (p.Header() != 0xFFFF1000u && p.Opcode() == opcode) {
            out.push_back(p);
        }
    }
    return out;
}

} // namespace PlatformTest
