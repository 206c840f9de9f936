#include "api/bridge/IlPrescan.h"

#include "api/bridge/BridgeResults.h"
#include "frontend/ILOpcodeFamilies.h"
#include "frontend/ILOpcodeTable.h"

namespace Gr {

namespace {

constexpr uint32_t kComment = 15;
constexpr uint32_t kEnd = 40;
constexpr uint32_t kDclCb = 118;
constexpr uint32_t kDclLiteral = 121;
constexpr uint32_t kDclInput = 126;
constexpr uint32_t kResInfo = 135;
constexpr uint32_t kSampleInfo = 200;
constexpr uint32_t kSamplePos = 207;
constexpr uint32_t kNumThreadPerGroup = 212;
constexpr uint32_t kTotalNumThreadGroup = 213;
constexpr uint32_t kDclTypedUav = 423;
constexpr uint32_t kDclTypelessUav = 424;
constexpr uint32_t kAppendAlloc = 256;
constexpr uint32_t kAppendConsume = 257;
constexpr uint32_t kEvalSampleIndex = 338;
constexpr uint32_t kDclStream = 348;
constexpr uint32_t kMaxThreadPerGroup = 352;
constexpr uint32_t kTsOutputPrimitive = 311;
constexpr uint32_t kDclFunctionTable = 314;
constexpr uint32_t kDclInterfacePointer = 315;
constexpr uint32_t kDclInputSecond = 633;
constexpr uint32_t kDclUserData = 660;
constexpr uint32_t kSrvRawLoad = 260;
constexpr uint32_t kSrvStructLoad = 261;

constexpr bool Bit(uint32_t word, unsigned bit) { return (word >> bit) & 1u; }

} // namespace

// One instruction at a time over the token area; every read is bounded by
// the area, so a stream cut short fails instead of running past it.
struct IlPrescan::Reader {
    const uint32_t* tokens;
    uint32_t count;
    uint32_t position = 0;
    bool failed = false;
    uint32_t token = 0;
    uint32_t extension = 0;
    uint32_t threadCount = 1;
    bool threadsDeclared = false;
    uint32_t destination = 0; // the destination operand token, 0 without one
    uint32_t destinationModifier = 0x55;

    uint32_t Fetch() {
        if (position >= count) {
            failed = true;
            return 0;
        }
        return tokens[position++];
    }
    void Skip(uint32_t words) {
        if (words > count - position) {
            failed = true;
            position = count;
            return;
        }
        position += words;
    }
    void SkipComments() {
        while (position < count && (tokens[position] & 0xFFFFu) == kComment) {
            ++position;
            Skip(Fetch());
        }
    }
    void Destination() {
        const uint32_t operand = Fetch();
        const uint32_t type = ((operand >> 16) & 0x3Fu) + (Bit(operand, 28) ? 64u : 0u);
        destination = operand;
        destinationModifier = 0x55;
        if (Bit(operand, 31)) {
            Fetch();
        }
        if (Bit(operand, 22)) {
            destinationModifier = Fetch();
        }
        if ((type == 33 || type == 48 || type == 51) && Bit(operand, 25)) {
            Fetch();
        }
        const uint32_t relative = (operand >> 23) & 3u;
        if (relative == 1) {
            Fetch();
        } else if (relative == 2) {
            const uint32_t index = Fetch();
            if (Bit(index, 22)) {
                Fetch();
            }
            if (((index >> 23) & 3u) == 0 && Bit(index, 25)) {
                Fetch();
            }
            if (Bit(index, 26)) {
                Fetch();
            }
        }
        if (Bit(operand, 26)) {
            Fetch();
        }
    }
    // A source operand; a two-dimensional one (bit 25) is two parts, each
    // an operand token with its own words.
    void Source() {
        uint32_t parts = 1;
        for (uint32_t part = 0; part < parts && !failed; ++part) {
            const uint32_t operand = Fetch();
            if (part == 0 && Bit(operand, 25)) {
                parts = 2;
            }
            if (Bit(operand, 31)) {
                Fetch();
            }
            if (Bit(operand, 22)) {
                Fetch();
            }
            const uint32_t relative = (operand >> 23) & 3u;
            if (relative == 1) {
                Fetch();
            } else if (relative == 2) {
                const uint32_t index = Fetch();
                Fetch();
                if (Bit(index, 31)) {
                    Fetch();
                }
            }
            if (Bit(operand, 26)) {
                Fetch();
            }
        }
    }
    // The instruction's extra words between the token and its operands;
    // how many sources the forms add.
    uint32_t ExtraWords(uint32_t op) {
        if (op == 125 || op == 128 || op == 231 || op == 232 || op == kNumThreadPerGroup ||
            op == kTotalNumThreadGroup || (op >= 796 && op <= 799)) {
            return 0;
        }
        uint32_t extraSources = 0;
        if (sc::ILOpcodeFamilies::IsSampling(op)) {
            if (Bit(token, 31)) {
                extension = Fetch();
                Skip(Bit(extension, 17) + Bit(extension, 18));
            }
            if (Bit(token, 30)) {
                Fetch();
            }
            if (Bit(token, 29)) {
                Fetch();
            }
            if (Bit(token, 28)) {
                if (op != 318) {
                    Fetch();
                }
                extraSources += 2;
            }
            return extraSources;
        }
        if (op == kResInfo || op == kSampleInfo || op == kSamplePos) {
            const unsigned extBit = op == kResInfo ? 28 : 26;
            if (Bit(token, 31)) {
                extension = Fetch();
                if (Bit(extension, 17)) {
                    Fetch();
                }
            }
            if (Bit(token, 30)) {
                Fetch();
            }
            if (Bit(token, extBit)) {
                Fetch();
                extraSources += 2;
            }
            return extraSources;
        }
        if (sc::ILOpcodeFamilies::IsMemory(op)) {
            if (Bit(token, 31)) {
                extension = Fetch();
                const uint32_t x = (Bit(extension, 0) || Bit(extension, 14)) ? 1 : 0;
                Skip(Bit(token, 28) ? Bit(extension, 19) + 1 : x + Bit(extension, 19));
            } else if (Bit(token, 28)) {
                Fetch();
            }
            return Bit(token, 28) ? 1 : 0;
        }
        if (op == kSrvRawLoad || op == kSrvStructLoad) {
            if (Bit(token, 31)) {
                extension = Fetch();
                if (Bit(extension, 10)) {
                    Fetch();
                }
            }
            if (Bit(token, 28)) {
                Fetch();
                extraSources += 1;
            }
            if (Bit(token, 30)) {
                Fetch();
            }
            return extraSources;
        }
        if (op == kDclTypedUav) {
            Fetch();
            return 0;
        }
        if (op == kDclTypelessUav) {
            Skip(2);
            return 0;
        }
        if (Bit(token, 31)) {
            extension = Fetch();
        }
        if (Bit(token, 30)) {
            Fetch();
        }
        return 0;
    }
    // False at the end token or when the tokens do not hold together.
    bool Next(uint32_t* opcode) {
        SkipComments();
        token = Fetch();
        extension = 0;
        destination = 0;
        const uint32_t op = token & 0xFFFFu;
        *opcode = op;
        if (failed || op == kEnd) {
            return false;
        }
        if (!sc::ILOpcodeTable::Exists(op) || op >= 968) {
            failed = true;
            return false;
        }
        const sc::ILOpcodeInfo& info = sc::ILOpcodeTable::Info(op);
        if (op == kDclCb && Bit(token, 31)) {
            Skip(Fetch());
            return !failed;
        }
        // Counted lists: a function table's functions, an interface
        // pointer's tables after its two sizes.
        if (op == kDclFunctionTable || op == kDclInterfacePointer) {
            if (op == kDclInterfacePointer) {
                Skip(2);
            }
            Skip(Fetch());
            return !failed;
        }
        uint32_t trailing = info.Trailing();
        const uint32_t extraSources = ExtraWords(op);
        const uint32_t control = (token >> 16) & 0x3FFFu;
        if (op == kNumThreadPerGroup || op == kTotalNumThreadGroup) {
            trailing = control > trailing ? control : trailing;
        }
        for (uint32_t i = 0; i < info.Destinations(); ++i) {
            Destination();
        }
        for (uint32_t j = 0; j < info.Sources() + extraSources; ++j) {
            Source();
        }
        const uint32_t first = position;
        Skip(trailing);
        if (failed) {
            return false;
        }
        if (op == kNumThreadPerGroup) {
            threadsDeclared = true;
            uint64_t threads = 1;
            for (uint32_t i = 0; i < control; ++i) {
                threads *= tokens[first + i];
                threads = threads > 0xFFFFFFFFu ? 0xFFFFFFFFu : threads;
            }
            threadCount = static_cast<uint32_t>(threads);
        } else if (op == kMaxThreadPerGroup && trailing > 0) {
            threadsDeclared = true;
            threadCount = tokens[first];
        } else if (op == kDclLiteral && trailing == 0) {
            Skip(4);
        }
        return !failed;
    }
};

Platform::Result IlPrescan::Run(const uint32_t* tokens, uint64_t bytes, uint32_t options, uint32_t* stage) {
    const uint64_t words = bytes / 4;
    Reader reader{tokens, static_cast<uint32_t>(words > 0xFFFFFFFFu ? 0xFFFFFFFFu : words)};
    reader.SkipComments();
    reader.Fetch();
    const uint32_t version = reader.Fetch();
    if (reader.failed) {
        return BridgeCompileFailed;
    }
    static constexpr uint32_t kStageOfType[6] = {IlStageVertex,  IlStagePixel, IlStageGeometry,
                                                 IlStageCompute, IlStageHull,  IlStageDomain};
    const uint32_t type = (version >> 16) & 0xFFu;
    if (type >= 6) {
        return BridgeCompileFailed;
    }
    stage_ = kStageOfType[type];
    *stage = stage_;
    flags_ = options & FlagOption0;
    if (stage_ != IlStageCompute && (options & FlagPatchable) != 0) {
        flags_ |= FlagPatchable;
    }
    uint32_t opcode = 0;
    while (reader.Next(&opcode)) {
        const Platform::Result visited = Visit(reader);
        if (visited != Platform::Success) {
            return visited;
        }
    }
    if (reader.failed || opcode != kEnd) {
        return BridgeCompileFailed;
    }
    threadCount_ = stage_ == IlStageCompute ? reader.threadCount : 0;
    if ((flags_ & FlagOption0) == 0) {
        flags_ |= FlagNoAppend;
    }
    return Platform::Success;
}

Platform::Result IlPrescan::Visit(const Reader& reader) {
    const uint32_t op = reader.token & 0xFFFFu;
    if (op == kAppendAlloc || op == kAppendConsume) {
        flags_ |= FlagAppendBuffer;
        if ((flags_ & FlagOption0) != 0) {
            flags_ |= FlagNoAppend;
        }
    }
    if (op == kDclUserData) {
        const uint32_t kind = reader.extension & 0xFFFFFFu;
        uint32_t channels = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            channels += ((reader.destinationModifier >> (2 * c)) & 3u) != 0 ? 1 : 0;
        }
        const bool accepted = (kind <= 2 && stage_ == IlStageVertex && channels == 1) ||
                              (kind == 3 && stage_ == IlStageCompute && channels == 3) ||
                              (kind == 4 && stage_ != IlStageCompute && channels == 1);
        if (!accepted) {
            return BridgeCompileFailed;
        }
        flags_ |= FlagUserData0 << kind;
    }
    if (op == kDclInput && stage_ == IlStageVertex && (flags_ & FlagPatchable) != 0 &&
        ((reader.token >> 16) & 0x1Fu) == 11) {
        flags_ |= 1u << 3;
    }
    if (op >= 221 && op <= 223) {
        flags_ |= FlagUav;
    }
    if (op == kDclCb && !Bit(reader.token, 31) && reader.destination != 0) {
        const uint32_t index = reader.destination & 0xFFFFu;
        if (static_cast<int32_t>(index) > highestConstantBuffer_) {
            highestConstantBuffer_ = static_cast<int32_t>(index);
        }
        constantBuffers_[index / 32 % 8] |= 1u << (index % 32);
    }
    if (op == kSampleInfo || op == kSamplePos) {
        flags_ = Bit(reader.token, 24) ? flags_ | FlagSampleInfo : flags_ & ~FlagSampleInfo;
    } else if (op == kEvalSampleIndex) {
        flags_ |= FlagSampleInfo;
    }
    if (op == kDclInputSecond && Bit(reader.token, 24)) {
        flags_ |= 1u << 12;
    }
    if (op == kDclInput && Bit(reader.token, 24)) {
        flags_ |= 1u << 13;
    }
    if (op == kTsOutputPrimitive && stage_ == IlStageHull) {
        hullOutputPrimitive_ = (reader.token >> 16) & 0x3FFFu;
    }
    (void)kDclStream;
    return Platform::Success;
}

} // namespace Gr
