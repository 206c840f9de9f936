#pragma once

#include <cstdint>

namespace sc {

class CFG;
class FrontEndSession;
class IRInst;
class ValueTable;

// The value record of one definition during value numbering: per channel
// the value word, flag byte and value the channel resolves to, the
// instruction, the channels it selects and, per source operand, the record
// of the value that source reads. Records live as long as the stage's
// front-end graph.
class ILCombineContext {
public:
    static constexpr uint64_t kAllChannels = 0x77777777u;
    static constexpr uint64_t kIdentityChannels = 0x03020100u;

    // A whole record for `inst`, carved in the front-end arena: every channel
    // clear, all channels selected, one source slot per operand the
    // instruction reads plus room for the extra last source (two for a move
    // to an indexed output or a data-share read, which carry two). Every
    // definition the value links meet takes one, so the slots' array and
    // the instruction's combine list are made on their first store.
    static ILCombineContext* Create(IRInst* inst, FrontEndSession* compiler);
    ILCombineContext(IRInst* inst, FrontEndSession* compiler);
    // The short record a new combine list starts with: the leading part
    // only, no source slots.
    static ILCombineContext* CreateShort(IRInst* inst, uint64_t selector, FrontEndSession* compiler);
    ILCombineContext(IRInst* inst, uint64_t selector, FrontEndSession* compiler);

    // The leading part only: channels cleared, the instruction, selector and
    // compiler stored; the source slots and markers are left as they are.
    ILCombineContext* Reset(IRInst* inst, uint64_t selector, FrontEndSession* compiler);

    IRInst* Inst() const { return inst_; }
    uint64_t Selector() const { return selector_; }
    uint32_t ChannelValue(int channel) const { return channels_ ? channels_->values[channel & 3] : 0; }
    uint8_t ChannelFlags(int channel) const { return channels_ ? channels_->flags[channel & 3] : 0; }
    void* ChannelPointer(int channel) const { return channels_ ? channels_->pointers[channel & 3] : nullptr; }
    void SetChannel(int channel, uint32_t value, uint8_t flags, void* pointer);
    static constexpr int32_t kLeadingWords = 5;
    // Word i of the leading part (see IRInst::CombineRecordWord).
    uint32_t LeadingWord(int32_t i) const;

    // Source slots (1-based, as operands are numbered); a slot past the
    // record's room answers null and refuses a store.
    uint32_t SourceSlots() const { return sourceSlots_; }
    ILCombineContext* SourceRecord(int32_t operand) const;
    bool SetSourceRecord(int32_t operand, ILCombineContext* record);
    int32_t Marker(int i) const { return markers_[i & 1]; }

    // The key of the value the instruction computes: its opcode, operand
    // count, destination type and write mask, modifiers, kind words and, per
    // source, the value it reads (the defining instruction, or for a
    // register nothing in the program writes the register itself) with its
    // swizzle and modifiers. Two records of equal keys compute one value.
    void BuildKey();
    uint64_t KeyHash() const { return keyHash_; }
    // Under option 65, while values are numbered: each source of `inst` fed
    // by a plain move (up to four deep) of a register whose type allows it
    // reads the move's source through the combined selects and modifiers,
    // where the hardware object takes the operand; a read of a component
    // the move does not write keeps the move. Answers the sources folded.
    static int32_t FoldSourceModifiers(IRInst* inst, CFG* cfg, FrontEndSession* compiler);
    // The newest record of `table` in scope whose key equals this one's;
    // null when none (or when this record has no key built).
    ILCombineContext* FindEqual(const ValueTable& table) const;

private:
    friend class ValueTable;
    void ClearChannels();
    bool SameKey(const ILCombineContext& other) const;

    // Per channel the value word, the flag byte and the value the channel
    // resolves to, made on the first channel set: until then every channel
    // reads as clear. The value links make a record for each definition and
    // set no channel.
    struct Channels {
        uint32_t values[4];
        uint8_t flags[4];
        void* pointers[4];
    };

    // The narrow fields first, packed into the first two words; every field
    // after them is eight bytes wide (pointers and the 64-bit key words).
    bool keyed_ = false;
    uint32_t sourceSlots_ = 0;
    int32_t markers_[2] = {-1, -1};
    Channels* channels_ = nullptr;
    IRInst* inst_;
    uint64_t selector_;
    FrontEndSession* compiler_;
    ILCombineContext** sources_ = nullptr;
    uint64_t keyHash_ = 0;
    // The record entered before this one under the same hash.
    ILCombineContext* sameHash_ = nullptr;
};

} // namespace sc
