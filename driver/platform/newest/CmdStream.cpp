/*
 * Writes packets into a command stream's chunks and leaves out register writes whose values the
 * stream's RegisterFilter already knows. Begin settles the stream's flags and, if wanted, creates
 * the filter in the linear allocator; ReleaseTemporaries drops it before that memory is reused.
 * OnChunkStarted reserves a prefetch slot that OnChunkEnding fills once the chunk's size is known,
 * along with room for a jump to the next chunk. The writers take a pointer into reserved space and
 * answer the advanced one, which equals the input when everything was filtered out, so callers
 * must go on from the returned pointer.
 */
#include "newest/CmdStream.h"

#include "core/Device.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/Packets.h"

#include <cstring>
#include <new>

namespace Ardo4 {

using Platform::ContextRegBase;
using Platform::ShRegBase;
using Platform::Type3Header;
using Platform::UConfigRegBase;

namespace {

bool ChainingEngine(uint32_t engineType) {
    return engineType == 0 || engineType == 1 || engineType == 5 || engineType == 6;
}

// Nested command buffers of early firmware of the newest generation cannot
// be chained into.
uint32_t ChainSizeFor(Platform::Device* device, uint32_t engineType, bool nested) {
    if (!ChainingEngine(engineType)) {
        // With size 0, OnChunkEnding leaves no placeholder for a jump, so chunks of such a stream
        // are not chained.
        return 0;
    }
    if (nested && device->GetChipProperties().gfxIpLevel == 5 &&
        device->GetEngineInfo(Platform::EngineTypeUniversal).firmwareVersion <= 30) {
        return 0;
    }
    return CmdStream::CallDwords;
}

// Compare functions 0-7 as the engine numbers them.
constexpr uint32_t HardwareFunc[8] = {0, 1, 3, 2, 6, 4, 5, 0};

} // namespace

CmdStream::CmdStream(Platform::Device* device, const CmdStreamSetup* setup, Platform::CmdAllocator* allocator,
                     uint32_t engineType, uint32_t subEngine, bool nested, bool suppressBit8)
    : GfxCmdStream(device, allocator, engineType, subEngine, ChainSizeFor(device, engineType, nested), 1,
                   ConditionalCallDwords, nested, suppressBit8),
      setup_(setup) {}

Platform::Result CmdStream::Begin(uint32_t beginFlags, Platform::VirtualLinearAllocator* linearAllocator) {
    // Streams of the constant engine get neither of the two options in bits 0 and 1, whatever the
    // caller or the settings ask for.
    if ((Flags() & FlagConstantEngine) != 0) {
        beginFlags &= ~0x3u;
    } else {
        // The register filter is placed in the linear allocator, so bit 1 cannot be honoured
        // without one.
        if (linearAllocator == nullptr) {
            beginFlags &= ~0x2u;
        }
        // Mode 0 forces bit 0 off, 3 forces it on, and 2 turns it on for engine type 0 and off for
        // the others. Another mode, or no setup, keeps the caller's choice.
        switch (setup_ == nullptr ? 1 : setup_->prefetchMode) {
        case 0: beginFlags &= ~0x1u; break;
        case 2: beginFlags = EngineType() == 0 ? beginFlags | 0x1u : beginFlags & ~0x1u; break;
        case 3: beginFlags |= 0x1u; break;
        default: break;
        }
    }
    Platform::Result result = GfxCmdStream::Begin(beginFlags, linearAllocator);
    linearAllocator_ = linearAllocator;
    if (result == Platform::Success && (Flags() & FlagOptimizeRegisters) != 0) {
        void* memory = linearAllocator->Allocate(sizeof(RegisterFilter), 8);
        // This failure comes after the base stream has begun successfully, so the caller sees an
        // error on a stream that is already open.
        if (memory == nullptr) {
            return Platform::ErrorOutOfMemory;
        }
        // Placement new into the allocator's memory: the stream drops the pointer later and runs
        // no destructor or delete.
        shadow_ = new (memory) RegisterFilter;
        shadow_->Reset(setup_ == nullptr ? nullptr : setup_->registerInfo,
                       setup_ == nullptr ? 0 : setup_->filterOption);
    }
    return result;
}

Platform::Result CmdStream::Reset(Platform::CmdAllocator* newAllocator, bool giveBack) {
    // The slot points into a chunk that the reset may give away; kept, it would make the next
    // OnChunkEnding write into foreign memory.
    prefetchSlot_ = nullptr;
    changed_ = false;
    return GfxCmdStream::Reset(newAllocator, giveBack);
}

void CmdStream::ReleaseTemporaries() {
    if (linearAllocator_ != nullptr) {
        // The shadow lives in the linear allocator, which the command buffer
        // rewinds.
        shadow_ = nullptr;
        linearAllocator_ = nullptr;
    }
}

void CmdStream::OnChunkStarted() {
    if ((Flags() & FlagPrefetch) != 0) {
        prefetchSlot_ = AllocateCommands(PrefetchDwords);
        // Holds the place until OnChunkEnding knows how many bytes the chunk has.
        prefetchSlot_[0] = 0xC0051000u;
    }
}

void CmdStream::OnChunkEnding(bool final) {
    Platform::CmdStreamChunk* chunk = CurrentChunk();
    // Filtering comes first because it shortens the chunk; the jump space must follow the last
    // command that is kept.
    if ((Flags() & FlagFilterOnChunkEnd) != 0 && shadow_ != nullptr) {
        uint32_t used = chunk->usedDwords;
        // The prefetch placeholder sits at the start and is no register
        // write, so filtering leaves it where it is.
        shadow_->ObserveCommands(chunk->writeAddr, chunk->writeAddr, &used);
        TruncateCurrentChunk(used);
    }
    const uint32_t chain = ChainSizeDwords();
    uint32_t* p = EndCurrentBlock(chain, true, nullptr);
    if (chain != 0 && p != nullptr) {
        if (final) {
            // The last chunk has no successor yet, so its jump space is filled with a NOP and its
            // position recorded for a later chain. Other chunks get a pending patch that supplies
            // the next chunk's address.
            WriteNop(chain, p);
            // p points into writeAddr while the recorded location must lie in cpuAddr, so the
            // dword offset is carried from one to the other.
            const auto offset = static_cast<size_t>(p - chunk->writeAddr);
            SetTailChainLocation(chunk->cpuAddr + offset);
        } else {
            WriteNopPacket(chain, p);
            AddPendingPatch(PatchCall, p);
        }
    }
    // Done last, since truncating the chunk and ending its block can both change usedDwords, from
    // which the prefetch takes its size.
    if (prefetchSlot_ != nullptr) {
        DataTransfer prefetch{};
        prefetch.destinationKind = 2;
        prefetch.sourceKind = 3;
        prefetch.sourceAddressOrData = chunk->GpuVirtAddr();
        prefetch.byteCount = chunk->usedDwords * 4;
        prefetch.flags = 1;
        WriteDataTransfer(prefetch, prefetchSlot_);
        prefetchSlot_ = nullptr;
    }
}

uint32_t CmdStream::WriteNop(uint32_t dwords, uint32_t* space) { return WriteNopPacket(dwords, space); }

uint32_t CmdStream::WriteConditionalCall(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask,
                                         uint32_t* space) {
    // Dwords 8-10 and 11-13 stay zero here and are filled by PatchConditionalCall once the branch
    // targets are known.
    std::memset(space, 0, ConditionalCallDwords * 4);
    space[0] = (Flags() & FlagConstantEngine) != 0 ? 0xC00C3300u : 0xC00C3F00u;
    // Compare function 2 maps to hardware code 3 and gives 0x302. The mask with 7 keeps the lookup
    // inside the table.
    space[1] = 2u | HardwareFunc[compareFunc & 7u] << 8;
    space[2] = static_cast<uint32_t>(address);
    space[3] = static_cast<uint32_t>(address >> 32);
    space[4] = static_cast<uint32_t>(mask);
    space[5] = static_cast<uint32_t>(mask >> 32);
    space[6] = static_cast<uint32_t>(reference);
    space[7] = static_cast<uint32_t>(reference >> 32);
    return ConditionalCallDwords;
}

uint32_t CmdStream::WriteCall(uint64_t address, uint32_t sizeDwords, uint32_t preemptionFlags, bool chain,
                              uint32_t* space) {
    space[0] = (Flags() & FlagConstantEngine) != 0 ? 0xC0023300u : 0xC0023F00u;
    space[1] = static_cast<uint32_t>(address);
    space[2] = static_cast<uint32_t>(address >> 32);
    uint32_t control = (sizeDwords & 0xFFFFFu) | (chain ? 1u : 0u) << 20;
    // Compute streams set bit 23 and ignore the preemption flag; others carry it in bit 21. A
    // chained compute call of 0x100 dwords gives 0x900100.
    control |= EngineType() == Platform::EngineTypeCompute ? 1u << 23 : (preemptionFlags & 1u) << 21;
    space[3] = control;
    return CallDwords;
}

void CmdStream::PatchConditionalCall(const PendingPatch& entry, uint64_t address, uint32_t sizeDwords) {
    uint32_t* branch = nullptr;
    if (entry.kind == PatchBranch1) {
        branch = entry.packet + 8;
    } else if (entry.kind == PatchBranch2) {
        branch = entry.packet + 11;
    } else {
        return;
    }
    branch[0] = static_cast<uint32_t>(address);
    branch[1] = static_cast<uint32_t>(address >> 32);
    // Just the low 20 bits hold the size; the upper bits of the dword are kept as they were.
    branch[2] = (branch[2] & ~0xFFFFFu) | (sizeDwords & 0xFFFFFu);
}

uint32_t* CmdStream::WriteOne(uint32_t opcode, uint32_t shaderType, uint32_t offset, uint32_t value, uint32_t* space) {
    space[0] = Type3Header(opcode, 2, shaderType);
    space[1] = offset;
    space[2] = value;
    return space + 3;
}

uint32_t* CmdStream::WriteCommands(uint32_t dwords, const uint32_t* source, uint32_t* space) {
    if (FilterOnWrite()) {
        // Lowers dwords to what was kept, so the returned pointer covers the surviving commands
        // alone.
        changed_ = shadow_->ObserveCommands(source, space, &dwords);
    } else {
        std::memmove(space, source, uint64_t{dwords} * 4);
    }
    return space + dwords;
}

uint32_t* CmdStream::WritePrepared(const PreparedImage& image, uint32_t* space) {
    if (FilterOnWrite()) {
        return shadow_->WritePrepared(image, space, &changed_);
    }
    std::memmove(space, image.Words(), uint64_t{image.Dwords()} * 4);
    return space + image.Dwords();
}

uint32_t* CmdStream::WriteSetShRegs(uint32_t first, uint32_t last, uint32_t shaderType, const uint32_t* values,
                                    uint32_t* space) {
    const uint32_t count = last - first + 1;
    // Only the two ends are looked up, which is enough for a contiguous range. If either has no
    // shadow entry, the whole range is written unfiltered.
    if (FilterOnWrite() && ShEntry(first) != nullptr && ShEntry(last) != nullptr) {
        return shadow_->WriteSetRegisters(Type3Header(OpSetShReg, count + 1, shaderType), first - ShRegBase, count,
                                          values, space, shadow_->ShEntries());
    }
    space[0] = Type3Header(OpSetShReg, count + 1, shaderType);
    space[1] = first - ShRegBase;
    std::memcpy(space + 2, values, uint64_t{count} * 4);
    return space + 2 + count;
}

uint32_t* CmdStream::WriteSetShRegsMapped(const uint16_t* registerMap, uint32_t firstIndex, uint32_t count,
                                          const uint32_t* values, uint32_t shaderType, uint32_t* space) {
    uint32_t kept[256];
    uint32_t j = 0;
    uint32_t lastReg = 0;
    for (uint32_t i = 0; i < count && j < 256; ++i) {
        const uint16_t reg = registerMap[firstIndex + i];
        // A map entry of 0 means the shader does not use that value, so it is skipped.
        if (reg != 0) {
            kept[j++] = values[i];
            lastReg = reg;
        }
    }
    if (j == 0) {
        return space;
    }
    // Just the last register is remembered, so the mapped ones must be consecutive and ascending.
    // A map of {0x2C0C, 0, 0x2C0D} keeps two values, and the range starts at 0x2C0D - 1 = 0x2C0C.
    return WriteSetShRegs(lastReg - (j - 1), lastReg, shaderType, kept, space);
}

uint32_t* CmdStream::WriteSetContextRegs(uint32_t first, uint32_t last, const uint32_t* values, uint32_t* space) {
    const uint32_t count = last - first + 1;
    if (FilterOnWrite() && ContextEntry(first) != nullptr && ContextEntry(last) != nullptr) {
        uint32_t* end = shadow_->WriteSetRegisters(Type3Header(OpSetContextReg, count + 1), first - ContextRegBase,
                                                   count, values, space, shadow_->ContextEntries());
        // Set only if the filter let something through, and never cleared here, so earlier changes
        // are not lost.
        changed_ = changed_ || end != space;
        return end;
    }
    space[0] = Type3Header(OpSetContextReg, count + 1);
    space[1] = first - ContextRegBase;
    std::memcpy(space + 2, values, uint64_t{count} * 4);
    return space + 2 + count;
}

// Writes without comparing against the shadow, for callers that need the packet even when the
// value is the same.
uint32_t* CmdStream::WriteContextRegPacket(uint32_t reg, uint32_t value, uint32_t* space) {
    if (shadow_ != nullptr) {
        shadow_->changed = 1;
    }
    changed_ = true;
    return WriteOne(OpSetContextReg, 0, reg - ContextRegBase, value, space);
}

uint32_t* CmdStream::WriteSetIndexedContextReg(uint32_t value, uint32_t* space) {
    constexpr uint32_t Offset = 0x2D6;
    ShadowEntry* entry = ContextEntry(ContextRegBase + Offset);
    // The shadow is looked up by the plain offset; the extra high bits in the packet's offset word
    // are not part of the register number.
    if (entry != nullptr && !RegisterFilter::Update(entry, value)) {
        return space;
    }
    if (shadow_ != nullptr) {
        shadow_->changed = 1;
    }
    changed_ = true;
    return WriteOne(OpSetContextReg, 0, 0x20000000u | Offset, value, space);
}

uint32_t* CmdStream::WriteContextRegRmw(uint32_t reg, uint32_t mask, uint32_t data, uint32_t* space) {
    // The filter can drop the packet if it knows the register and the masked bits would not
    // change; without a shadow entry the packet must go out.
    if (ContextEntry(reg) != nullptr && !shadow_->FilterReadModifyWrite(reg - ContextRegBase, mask, data)) {
        return space;
    }
    space[0] = Type3Header(OpContextRegRmw, 3);
    space[1] = reg - ContextRegBase;
    space[2] = mask;
    space[3] = data;
    return space + 4;
}

uint32_t* CmdStream::WriteSetOneShReg(uint32_t reg, uint32_t value, uint32_t* space) {
    ShadowEntry* entry = ShEntry(reg);
    if (entry != nullptr && !RegisterFilter::Update(entry, value)) {
        return space;
    }
    return WriteOne(OpSetShReg, 0, reg - ShRegBase, value, space);
}

uint32_t* CmdStream::WriteSetOneShRegTyped(uint32_t reg, uint32_t value, uint32_t* space) {
    // Unlike WriteSetOneShReg, this filters only while filtering on write is active, and it sets
    // the packet's shader type to 1.
    ShadowEntry* entry = FilterOnWrite() ? ShEntry(reg) : nullptr;
    if (entry != nullptr && !RegisterFilter::Update(entry, value)) {
        return space;
    }
    return WriteOne(OpSetShReg, 1, reg - ShRegBase, value, space);
}

uint32_t* CmdStream::WriteSetShRegFromAddress(uint32_t reg, uint64_t address, bool typed, uint32_t* space) {
    if (ShadowEntry* entry = ShEntry(reg); entry != nullptr) {
        // The GPU loads the value from memory, so the CPU no longer knows it. Left marked as
        // known, the old value could make the filter drop a later write that is needed.
        entry->flags &= ~ShadowKnown;
    }
    space[0] = Type3Header(OpSetShRegFromAddress, 3, typed ? 1 : 0);
    space[1] = (reg - ShRegBase) | 0x80000000u;
    space[2] = static_cast<uint32_t>(address);
    space[3] = static_cast<uint32_t>(address >> 32);
    return space + 4;
}

uint32_t* CmdStream::WriteSetOneUconfigReg(uint32_t reg, uint32_t value, uint32_t* space) {
    // Both bounds are inclusive: 0x9FFF still goes out as a data write, while 0xA000 takes the
    // ordinary register packet. WriteDataWrite answers a dword count, hence the addition to space.
    if (reg >= 0x2000 && reg <= 0x9FFF) {
        return space + WriteDataWrite(4, reg, 5, value, space);
    }
    return WriteOne(OpSetUconfigReg, 0, reg - UConfigRegBase, value, space);
}

uint32_t* CmdStream::WriteSetOneRegByDataWrite(uint32_t reg, uint32_t value, uint32_t* space) {
    // Uses a data write for every register; the range decides just the first argument, 4 inside it
    // and 0 outside.
    return space + WriteDataWrite(reg >= 0x2000 && reg <= 0x9FFF ? 4 : 0, reg, 5, value, space);
}

} // namespace Ardo4
