/*
 * Walks a shader's IL tokens once and records what later compiles ask about it. Run reads the
 * header, then alternates between Reader::Next, which decodes one instruction and moves past it,
 * and Visit, which turns that instruction into flags, buffer bits or a failure. Reader keeps the
 * position and a failure mark that stays set, so decoding steps can run on and be checked at the
 * end. Declared buffers and the highest index only accumulate, so each program needs a fresh
 * object.
 */
#include "api/bridge/IlPrescan.h"

#include "api/bridge/BridgeResults.h"
#include "frontend/ILInstructionWords.h"

namespace Gr {

namespace {

constexpr uint32_t kDclInput = 126;
constexpr uint32_t kAppendAlloc = 256;
constexpr uint32_t kAppendConsume = 257;
constexpr uint32_t kEvalSampleIndex = 338;
constexpr uint32_t kMaxThreadPerGroup = 352;
constexpr uint32_t kTsOutputPrimitive = 311;
constexpr uint32_t kDclInputSecond = 633;
constexpr uint32_t kDclUserData = 660;

using sc::ILToken::Bit;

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
    // Each of the four two-bit fields of 0x55 is non-zero, which Visit would count as four
    // channels.
    uint32_t destinationModifier = 0x55;

    // Past the end this yields 0 and marks the failure; the 0 is no real token, so callers must
    // look at the mark before trusting a result.
    uint32_t Fetch() {
        if (position >= count) {
            failed = true;
            return 0;
        }
        return tokens[position++];
    }
    void Skip(uint32_t words) {
        // Compares with the words left instead of adding first, since position + words could wrap
        // for a huge count. It relies on position never exceeding count.
        if (words > count - position) {
            failed = true;
            position = count;
            return;
        }
        position += words;
    }
    void SkipComments() {
        while (position < count && (tokens[position] & 0xFFFFu) == sc::IL_OP_COMMENT) {
            // Steps over the comment's opcode token, so that the Fetch below reads the word its
            // length is taken from.
            ++position;
            Skip(sc::ILInstructionWords::CommentLength(Fetch()));
        }
    }
    auto Fetcher() {
        return [this] { return Fetch(); };
    }
    // False at the end token or when the tokens do not hold together.
    bool Next(uint32_t* opcode) {
        SkipComments();
        token = Fetch();
        extension = 0;
        destination = 0;
        const uint32_t op = token & 0xFFFFu;
        *opcode = op;
        // The opcode is stored before this test, so Run can still see the end token when the loop
        // stops.
        if (failed || op == sc::IL_OP_END) {
            return false;
        }
        if (!sc::ILOpcodeTable::Exists(op) || op >= sc::IL_OP_LAST) {
            failed = true;
            return false;
        }
        // With bit 31 set the declaration is a counted block: the next word gives the number of
        // words to pass over. If that word is lacking, Fetch returns 0, Skip does nothing and the
        // failure mark is reported.
        if (op == sc::IL_OP_DCL_CB && Bit(token, 31)) {
            Skip(Fetch());
            return !failed;
        }
        // Counted lists: a function table's functions, an interface
        // pointer's tables after its two sizes.
        if (op == sc::ILInstructionWords::kOpFunctionTable || op == sc::ILInstructionWords::kOpInterfacePointer) {
            if (op == sc::ILInstructionWords::kOpInterfacePointer) {
                Skip(2);
            }
            Skip(Fetch());
            return !failed;
        }
        const sc::ILInstructionWords::Extra extra = sc::ILInstructionWords::ReadExtraWords(token, Fetcher());
        extension = extra.extension;
        const uint32_t trailing = sc::ILInstructionWords::TrailingCount(token);
        const uint32_t control = (token >> 16) & 0x3FFFu;
        // The source count is not final yet: a destination operand may bring a further source, so
        // the destinations have to be read before the sources.
        uint32_t sources = sc::ILInstructionWords::SourceCount(token, extra.sources);
        for (uint32_t i = 0; i < sc::ILInstructionWords::DestinationCount(token) && !failed; ++i) {
            const sc::ILInstructionWords::Destination read = sc::ILInstructionWords::ReadDestination(Fetcher());
            destination = read.operand;
            destinationModifier = read.modifier;
            sources += sc::ILInstructionWords::AddsSource(token, read.operand) ? 1 : 0;
        }
        for (uint32_t j = 0; j < sources && !failed; ++j) {
            sc::ILInstructionWords::ReadSource(Fetcher());
        }
        // Keeps the start of the trailing words, because Skip moves on and checks the bounds
        // before they are read below.
        const uint32_t first = position;
        Skip(trailing);
        if (failed) {
            return false;
        }
        if (op == sc::IL_OP_DCL_NUM_THREAD_PER_GROUP) {
            threadsDeclared = true;
            uint64_t threads = 1;
            for (uint32_t i = 0; i < control; ++i) {
                threads *= tokens[first + i];
                // Capping after each factor keeps the next product of two 32-bit values within 64
                // bits. Sizes 8, 8, 1 give 64; a product too large stays at 0xFFFFFFFF and so
                // still exceeds a smaller limit.
                threads = threads > 0xFFFFFFFFu ? 0xFFFFFFFFu : threads;
            }
            threadCount = static_cast<uint32_t>(threads);
        } else if (op == kMaxThreadPerGroup && trailing > 0) {
            threadsDeclared = true;
            threadCount = tokens[first];
        }
        return !failed;
    }
};

Platform::Result IlPrescan::Run(const uint32_t* tokens, uint64_t bytes, uint32_t options, uint32_t* stage) {
    const uint64_t words = bytes / 4;
    Reader reader{tokens, static_cast<uint32_t>(words > 0xFFFFFFFFu ? 0xFFFFFFFFu : words)};
    reader.SkipComments();
    // The first header token is passed over unread; the second carries the shader type in bits
    // 16-23.
    reader.Fetch();
    const uint32_t version = reader.Fetch();
    if (reader.failed) {
        return BridgeCompileFailed;
    }
    static constexpr uint32_t kStageOfType[6] = {IlStageVertex,  IlStagePixel, IlStageGeometry,
                                                 IlStageCompute, IlStageHull,  IlStageDomain};
    const uint32_t type = (version >> 16) & 0xFFu;
    // Must precede the table lookup, which has six entries.
    if (type >= 6) {
        return BridgeCompileFailed;
    }
    stage_ = kStageOfType[type];
    *stage = stage_;
    // Only the two option bits tested here enter the flags. Visit reads both, so they have to be
    // in place before the walk.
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
    // Next returns false for the end token and for a failure alike; this tells the two apart.
    if (reader.failed || opcode != sc::IL_OP_END) {
        return BridgeCompileFailed;
    }
    // A compute shader that declares no thread count gets the reader's initial 1, the other stages
    // get 0.
    threadCount_ = stage_ == IlStageCompute ? reader.threadCount : 0;
    // Without option 0 the flag is set for every shader; with it, only Visit sets it, on an append
    // or consume instruction.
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
            // Counts the channels whose two-bit field is non-zero: 0x01 gives one, 0x15 gives
            // three.
            channels += ((reader.destinationModifier >> (2 * c)) & 3u) != 0 ? 1 : 0;
        }
        const bool accepted = (kind <= 2 && stage_ == IlStageVertex && channels == 1) ||
                              (kind == 3 && stage_ == IlStageCompute && channels == 3) ||
                              (kind == 4 && stage_ != IlStageCompute && channels == 1);
        if (!accepted) {
            return BridgeCompileFailed;
        }
        // The test above limits kind to 0-4, so the shift stays within bits 6-10, below
        // FlagSampleInfo; kind 3 sets bit 9.
        flags_ |= FlagUserData0 << kind;
    }
    if (op == kDclInput && stage_ == IlStageVertex && (flags_ & FlagPatchable) != 0 &&
        ((reader.token >> 16) & 0x1Fu) == 11) {
        flags_ |= 1u << 3;
    }
    if (op >= 221 && op <= 223) {
        flags_ |= FlagUav;
    }
    if (op == sc::IL_OP_DCL_CB && !Bit(reader.token, 31) && reader.destination != 0) {
        const uint32_t index = reader.destination & 0xFFFFu;
        if (static_cast<int32_t>(index) > highestConstantBuffer_) {
            highestConstantBuffer_ = static_cast<int32_t>(index);
        }
        // Buffer 40 sets bit 8 of word 1. The wrap keeps the write inside the eight words, so 300
        // shares the bit of 44, while the highest index keeps the full value.
        constantBuffers_[index / 32 % 8] |= 1u << (index % 32);
    }
    if (op == sc::IL_OP_SAMPLEINFO || op == sc::IL_OP_SAMPLEPOS) {
        // The latest of these instructions decides: one with bit 24 clear also removes a flag set
        // earlier.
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
    // A hull shader without this instruction keeps the member's initial 4.
    if (op == kTsOutputPrimitive && stage_ == IlStageHull) {
        hullOutputPrimitive_ = (reader.token >> 16) & 0x3FFFu;
    }
    return Platform::Success;
}

} // namespace Gr
