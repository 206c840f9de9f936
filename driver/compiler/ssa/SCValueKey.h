#pragma once
// The keys by which value numbering decides that two destinations hold the
// same value: a 12-byte header, one 12-byte entry per keyed source, and for
// constants a 16-byte key of value, type class and size. Headers, entries
// and constant keys are hashed and compared as bytes, so every field is
// packed and every unused byte is zero.
#include <cstdint>
#include <cstddef>
#include <unordered_map>

namespace sc {

// Value numbers with a meaning of their own; 5 and up are handed out as
// values, -3 and down as constants.
enum : int32_t {
    kValueNone = 0,
    kValueRemoved = 2,
    kValueTop = 3,
    kFirstValue = 5,
    kFirstConstant = -3,
};

#pragma pack(push, 1)
struct SC_ValueKeyOperand {
    uint8_t absolute;
    uint8_t negate;
    uint8_t signExtend;
    uint8_t zeroExtend;
    uint16_t size;
    uint16_t offset;
    int32_t valueNumber;
};

struct SC_ValueKeyHeader {
    uint32_t opcode;
    uint32_t dstKind;
    uint16_t dstSize;
    uint16_t zero;
};

struct SC_ConstantKey {
    uint64_t value;
    uint32_t typeClass;
    uint16_t size;
    uint16_t zero;
    int32_t valueNumber;
};
#pragma pack(pop)
static_assert(sizeof(SC_ValueKeyOperand) == 12, "entries are hashed as 12 bytes");
static_assert(sizeof(SC_ValueKeyHeader) == 12, "the header is hashed as 12 bytes");
static_assert(sizeof(SC_ConstantKey) == 20, "constant keys hash their first 16 bytes");

// The attributes of an instruction that its key alone does not carry.
class SC_VNIntrinsicProp {
public:
    virtual ~SC_VNIntrinsicProp() = default;
    // 0 when this property and other make their instructions equal.
    virtual int Differs(const SC_VNIntrinsicProp& other) const = 0;
    // Mixed into the key's hash: properties that do not differ hash alike.
    // A family whose instructions are equal only within one block hashes
    // the block, or every loop's copy of one compare would share a hash and
    // each lookup would compare against all of them.
    virtual uint32_t Hash() const { return 0; }
};

struct SC_ValueKey {
    SC_ValueKeyHeader header;
    uint32_t count; // keyed sources
    SC_ValueKeyOperand* entries;
    // The entries as hashed and compared: a reordered copy for commutative opcodes.
    SC_ValueKeyOperand* ordered;
    const SC_VNIntrinsicProp* property;
    uint8_t aliasFlag;
};

// Row: the float mode of the probing instruction; column: that of the
// table element. Not symmetric: a stricter probe may reuse a looser value.
bool FloatModesCompatible(int probe, int element);

// Commutative opcodes key their sources in one order, so x+y meets y+x: the
// two-source rule swaps entries 0 and 1 into increasing value number, the
// three-source rule sorts all three. Returns `entries` when already
// ordered, else `room` (count entries) holding the reordered copy.
SC_ValueKeyOperand* OrderKeyEntries(SC_ValueKeyOperand* room, SC_ValueKeyOperand* entries, uint32_t count,
                                    bool commutative01, bool commutativeAll);

uint32_t ValueKeyHash(const SC_ValueKey& key);
// 0 for equal, -1 for different. Keys without sources match only for the
// two opcodes whose value is the same wherever they stand.
int ValueKeyCompare(const SC_ValueKey& a, const SC_ValueKey& b);

uint32_t ConstantKeyHash(const SC_ConstantKey& key);
int ConstantKeyCompare(const SC_ConstantKey& a, const SC_ConstantKey& b);

// The constant table: equal keys share one number, new ones count down.
class SCConstantNumbers {
public:
    // Gives key its number; true when an equal key was already present.
    bool Number(SC_ConstantKey& key);
    int32_t LastConstant() const { return nextConstant_; }

private:
    struct Hash {
        size_t operator()(const SC_ConstantKey& k) const { return ConstantKeyHash(k); }
    };
    struct Equal {
        bool operator()(const SC_ConstantKey& a, const SC_ConstantKey& b) const {
            return ConstantKeyCompare(a, b) == 0;
        }
    };
    std::unordered_map<SC_ConstantKey, int32_t, Hash, Equal> table_;
    int32_t nextConstant_ = kFirstConstant + 1;
};

} // namespace sc
