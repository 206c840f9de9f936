// The IL instructions that load from, store to or atomically update an
// unordered-access view: decoded once into an ILInstExpansionState (the
// view, the control bits, the operands, the prepared address), then handed
// to the load or store expansion (ExpansionUavAccess.cpp).
//
// Opcode token: bits 16-25 the view, 26-27 the cache mode, 28 a resource
// index source, 29 64-bit addresses, 30 aligned, 31 an extended control
// token follows (bit 0 indirect, 2-3 access, 4-7 and 8-10 the buffer data
// and number formats, 11 prt, 13 rov, 14 direct, 17 d16, 18 a16, 20 a
// non-uniform index, 21 coherent).
//
// The direct path builds raw and structured views' loads and stores (of
// dwords, bytes and shorts) and integer atomics (ExpansionUavAtomic.cpp): a
// raw view is addressed by the byte offset in the address's x, a structured
// one by the element index in x and the byte offset in y (a read-only
// view's two folded into one byte address: x * stride + y). The indexed
// forms describe their view in their own words and read its descriptor at
// the named id plus the index. Typed image views take stores
// (ExpansionUavImage.cpp), loads and integer atomics. The other forms
// (indirect and non-uniformly indexed views, float and 64-bit atomics) and the front-end
// forms other than the raw and typed loads and stores are not built yet and end the compile as not supported, never as
// an access of another meaning.
#include "ExpansionUav.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "ir/SCShaderInfo.h"

namespace sc {

namespace {

enum : uint32_t {
    kUavLoad = 224,
    kUavRawLoad = 225,
    kUavStructLoad = 226,
    kUavStore = 227,
    kUavRawStore = 228,
    kUavStructStore = 229,
    kUavByteLoad = 402,
    kUavUshortLoad = 405,
    kUavByteStore = 406,
    kUavShortStore = 407,
    kUavStoreMask = 675,
    kUavLoadMip = 699,
    kUavStoreMip = 700,
};

constexpr int32_t kIrUavLoad = 302;
constexpr int32_t IrMulLowInt = 196;
constexpr int32_t IrAddInt = 144;
constexpr uint32_t kAccessReadOnly = 1;
// A typed declaration, and its first format field's dimension code of a
// buffer (the 6-bit field: the resource dimensions run to 13, the element
// formats, the 4-bit field, to 7).
constexpr uint32_t kKindTyped = 3;
constexpr uint32_t kDimensionBuffer = 7;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr int32_t kIrUavStore = 303;
// Set by the option that ignores unbound resources: an access to a view
// without a declaration reads zero and writes nothing.
constexpr uint32_t kOptionIgnoreUnbound = 169;
constexpr int32_t kErrorResourceId = 5;
constexpr uint32_t kKindRaw = 1;
constexpr uint32_t kKindStructured = 2;
constexpr uint32_t kViewRaw = 1;
constexpr uint32_t kViewStructured = 2;

bool IsAtomic(uint32_t op) {
    return (op >= 233 && op <= 255) || op == 390 || op == 391 || op == 394 || op == 395 || (op >= 705 && op <= 709);
}

bool ReturnsValue(uint32_t op) {
    return (op >= 244 && op <= 255) || op == 394 || op == 395 || (op >= 707 && op <= 709);
}

bool IsCompareExchange(uint32_t op) { return op == 243 || op == 255 || op == 709; }

// The front-end operation of an atomic: the exchange and the
// compare-exchanges have their own, the others share one with a
// sub-operation.
int32_t AtomicFrontEndOpcode(uint32_t op) {
    if (op == 254) return 315;
    if (op == 243 || op == 255) return 314;
    if (op == 705 || op == 707) return 706;
    if (op == 706 || op == 708) return 707;
    if (op == 709) return 708;
    return 803;
}

bool IsLoad(uint32_t op) {
    return op == kUavLoad || op == kUavRawLoad || op == kUavStructLoad ||
           (op >= kUavByteLoad && op <= kUavUshortLoad) || op == kUavLoadMip;
}

bool IsStore(uint32_t op) {
    return op == kUavStore || op == kUavRawStore || op == kUavStructStore || op == kUavByteStore ||
           op == kUavShortStore || op == kUavStoreMask || op == kUavStoreMip;
}

} // namespace

ILInstExpansionState::ILInstExpansionState(ExpansionInfo& context, uint32_t op)
    : opcode(op), returnsValue(ReturnsValue(op)), compareExchange(IsCompareExchange(op)), context_(context),
      frontEndOpcode_(IsAtomic(op) ? AtomicFrontEndOpcode(op)
                      : IsLoad(op) ? kIrUavLoad
                                   : kIrUavStore) {
    const uint32_t token = context_.reader_->Tokens()[0];
    resourceId = declaredId = (token >> 16) & 0x3FFu;
    const uint32_t cacheMode = (token >> 26) & 3u;
    cached = cacheMode == 1;
    uncached = cacheMode == 2;
    isVolatile = cacheMode == 3;
    addr64 = ILToken::Bit(token, 29);
    aligned = ILToken::Bit(token, 30);
}

const UavRecord& ILInstExpansionState::Declaration() const {
    return indexed ? indexedDeclaration_ : context_.cfg_->Declarations().uavs[resourceId];
}

// The indexed ("_ext") forms pick their view by a resource-index source:
// the view is the one their words describe (the view word after the
// extended control token, or after the opcode token without one), its
// descriptor the written id's entry plus the index.
void ILInstExpansionState::DecodeResource() {
    ILReader* reader = context_.reader_;
    const uint32_t* tokens = reader->Tokens();
    if (!ILToken::Bit(tokens[0], 28)) return;
    indexed = true;
    indirect = direct = nonUniformIndex = false;
    const bool extended = ILToken::Bit(tokens[0], 31);
    const uint32_t viewAt = extended ? 2 : 1;
    if (reader->TokenCount() <= viewAt) context_.Malformed();
    const uint32_t view = tokens[viewAt];
    resourceId = StageDeclarations::kUavLimit;
    uint32_t viewKind = 0;
    uint32_t access = 0;
    if (extended) {
        const uint32_t ext = tokens[1];
        indirect = ILToken::Bit(ext, 0);
        direct = ILToken::Bit(ext, 14);
        nonUniformIndex = ILToken::Bit(ext, 20);
        viewKind = (ext >> 15) & 3u;
        access = (ext >> 2) & 3u;
        // An indirect view's id is a dynamic one the direct path does not
        // hand out; a non-uniform index needs a descriptor per lane, where
        // the access reads one for the wave.
        if (indirect || nonUniformIndex) context_.NotSupported();
        if (ILToken::Bit(ext, 19)) {
            if (reader->TokenCount() <= viewAt + 1) context_.Malformed();
            declaredId = tokens[viewAt + 1];
        }
    } else {
        // Without an extended control token the opcode gives the view.
        viewKind = opcode == kUavLoad || opcode == kUavStore || opcode == kUavStoreMask || opcode == kUavLoadMip ||
                           opcode == kUavStoreMip
                       ? 0
                       : kViewRaw;
    }
    if (declaredId >= StageDeclarations::kUavLimit)
        context_.compiler_->Fail(kErrorResourceId, static_cast<int32_t>(declaredId));
    const bool rawOpcode =
        opcode == kUavRawLoad || opcode == kUavRawStore || (opcode >= kUavByteLoad && opcode <= kUavShortStore);
    UavRecord& decl = indexedDeclaration_;
    decl = {};
    if (viewKind == kViewStructured || opcode == kUavStructLoad || opcode == kUavStructStore) {
        decl.kind = kKindStructured;
        decl.strideDwords = view / 4;
        decl.extra = access;
    } else if (viewKind != kViewRaw && !rawOpcode) {
        decl.kind = kKindTyped;
        decl.formatA = view & 0x3Fu;
        decl.formatB = (view >> 6) & 0xFu;
    } else {
        decl.kind = kKindRaw;
        decl.extra = access;
    }
}

void ILInstExpansionState::DecodeExtendedControl() {
    const uint32_t* tokens = context_.reader_->Tokens();
    if (!ILToken::Bit(tokens[0], 31)) return;
    if (context_.reader_->TokenCount() < 2) context_.Malformed();
    const uint32_t ext = tokens[1];
    indirect = ILToken::Bit(ext, 0);
    direct = ILToken::Bit(ext, 14);
    bufDataFormat = (ext >> 4) & 0xFu;
    bufNumberFormat = (ext >> 8) & 7u;
    prt = ILToken::Bit(ext, 11);
    rov = ILToken::Bit(ext, 13);
    d16 = ILToken::Bit(ext, 17);
    a16 = ILToken::Bit(ext, 18);
    nonUniformIndex = ILToken::Bit(ext, 20);
    coherent = ILToken::Bit(ext, 21);
}

void ILInstExpansionState::ResolveOperands() {
    ILReader* reader = context_.reader_;
    const bool atomic = IsAtomic(opcode);
    const uint32_t sources = (IsLoad(opcode) ? 1 : compareExchange ? 3 : 2) + (indexed ? 1 : 0);
    // A typed store names no memory operand: it writes all four components.
    const uint32_t destinations = (atomic && !returnsValue) || opcode == kUavStore ? 0 : 1;
    if (reader->DestinationCount() != destinations || reader->SourceCount() != sources) context_.Malformed();
    if (indexed && context_.machineMode_)
        resourceIndex = context_.CopySource(context_.DecodeSource(reader->Source(sources - 1)), frontEndOpcode_);
    if (atomic) {
        uint32_t copy[3];
        if (returnsValue)
            destination = context_.DecodeDestination(AtomicOperandWords(reader->Destination(0), true, copy));
        if (context_.machineMode_) {
            address = context_.MachineSource(context_.DecodeSource(reader->Source(0)), frontEndOpcode_);
            data = context_.MachineSource(context_.DecodeSource(AtomicOperandWords(reader->Source(1), false, copy)),
                                          frontEndOpcode_);
            if (compareExchange)
                compare = context_.MachineSource(context_.DecodeSource(reader->Source(2)), frontEndOpcode_);
        }
        return;
    }
    // A store's destination names the memory: only its write mask counts.
    const uint32_t* dst = destinations != 0 ? reader->Destination(0) : nullptr;
    if (!dst) {
    } else if (IsLoad(opcode)) {
        destination = context_.DecodeDestination(dst);
        // A loaded value is never scaled or clamped.
        if (destination.clamp) context_.compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
        dstMask = destination.word;
    } else if (ILToken::HasModifier(dst[0])) {
        const uint32_t modifier = dst[ILToken::Extended(dst[0]) ? 2 : 1];
        dstMask = 0;
        for (unsigned c = 0; c < 4; ++c)
            dstMask |= static_cast<uint64_t>(ILToken::WriteState(modifier, c) == 1 ? 'w' : 'D') << (8 * c);
    }
    if (context_.machineMode_) {
        address = context_.MachineSource(context_.DecodeSource(reader->Source(0)), frontEndOpcode_);
        if (!IsLoad(opcode)) data = context_.MachineSource(context_.DecodeSource(reader->Source(1)), frontEndOpcode_);
    }
}

void ILInstExpansionState::PrepareAddress() {
    // Only the address's selects count: a modifier on it has no meaning.
    address.negate = false;
    address.absolute = false;
    if (Unbound()) return;
    const UavRecord& decl = Declaration();
    const bool structured = decl.kind == 2 || opcode == kUavStructLoad || opcode == kUavStructStore;
    if (decl.kind == kKindTyped && decl.formatA == kDimensionBuffer) {
        // The element index in the address's first select.
        typedBuffer = true;
        address.swizzle = (address.swizzle & 0xFFu) * 0x01010101u;
        return;
    }
    if (decl.kind == kKindTyped) {
        // An image: the integer coordinates as they stand
        // (ExpansionUavImage.cpp).
        typedImage = true;
        return;
    }
    // A view the program has not declared (before this access) has no kind
    // to address it by.
    if (decl.kind != 1 && decl.kind != 2) context_.NotSupportedAt("an access of a view not declared before it");
    if (!structured) {
        // A raw view: the byte offset in the address's first select.
        address.swizzle = (address.swizzle & 0xFFu) * 0x01010101u;
        return;
    }
    if (decl.extra != kAccessReadOnly) {
        // A view the shader may write: the element index and the byte
        // offset in it, for an access that indexes by the descriptor's
        // stride.
        offsetOnly = false;
        return;
    }
    // A read-only view: the byte address index x stride + offset in x.
    VRegInfo* byteAddress = context_.NewTempValue();
    ExpansionInfo::Source product[2] = {address, ExpansionInfo::Source{}};
    product[0].swizzle = (address.swizzle & 0xFFu) * 0x01010101u;
    product[1].immediate = true;
    product[1].bits = decl.strideDwords * 4;
    context_.EmitMachine(IrMulLowInt, byteAddress, kWriteX, product, 2, false);
    ExpansionInfo::Source sum[2] = {ExpansionInfo::ValueSource(byteAddress, 0), address};
    sum[1].swizzle = ((address.swizzle >> 8) & 0xFFu) * 0x01010101u;
    context_.EmitMachine(IrAddInt, byteAddress, kWriteX, sum, 2, false);
    address = ExpansionInfo::ValueSource(byteAddress, 0);
    offsetOnly = true;
}

bool ILInstExpansionState::Unbound() const {
    return context_.compiler_->TestOption(kOptionIgnoreUnbound) && Declaration().kind == 0;
}

void ILInstExpansionState::RecordUse(bool written) const {
    SCShaderInfo* info = context_.compiler_->ShaderInfo();
    if (!info) return;
    // An indexed access marks the id it names.
    const uint32_t id = indexed ? declaredId : resourceId;
    const uint32_t word = id / 32;
    const uint32_t bit = 1u << (id % 32);
    info->uavUsed[word] |= bit;
    if (written) info->uavWritten[word] |= bit;
}

bool ILInstExpansionState::ExpandUavInstruction(ExpansionInfo& context, uint32_t op) {
    const bool atomic = IsAtomic(op);
    const bool load = IsLoad(op);
    const bool store = IsStore(op);
    if (!atomic && !load && !store) return false;
    // The direct path builds the raw and structured loads and stores, the
    // front-end path the raw and typed ones (ExpansionUavFrontEnd.cpp) and the
    // integer atomics on raw views and typed views of buffers
    // (ExpansionUavAtomicFrontEnd.cpp).
    const bool built = op == kUavLoad || op == kUavStore || op == kUavRawLoad || op == kUavStructLoad ||
                       op == kUavRawStore || op == kUavStructStore || (op >= kUavByteLoad && op <= kUavShortStore) ||
                       (atomic && op < 705);
    const bool frontEndForm =
        op == kUavRawLoad || op == kUavRawStore || op == kUavLoad || op == kUavStore || (atomic && op < 705);
    if (!built) context.NotSupported();
    if (!context.machineMode_ && !frontEndForm)
        context.RefuseNaming("structured, byte and short view accesses on the front-end path");
    ILInstExpansionState state(context, op);
    state.DecodeResource();
    state.DecodeExtendedControl();
    // A typed view's dimension comes with its declaration (dcl_uav's
    // _type); without one no path has an address form for the access.
    const UavRecord& decl = state.Declaration();
    if (decl.kind == kKindTyped && decl.formatA == 0)
        context.NotSupportedAt("a typed view whose declaration gives no dimension (its _type)");
    if (!context.machineMode_) {
        state.ResolveOperands();
        if (atomic)
            state.ExpandAtomicFrontEnd();
        else
            state.ExpandFrontEnd();
        return true;
    }
    // Rasterizer-ordered and coherent accesses are the front-end path's.
    if (state.rov || (load && state.coherent)) context.RequireFrontEndMode(load ? kIrUavLoad : kIrUavStore);
    state.ResolveOperands();
    state.PrepareAddress();
    if (atomic)
        state.ExpandAtomic();
    else if (state.typedImage && load)
        state.ExpandTypedImageLoad();
    else if (state.typedImage)
        state.ExpandTypedImageStore();
    else if (load)
        state.ExpandLoad();
    else
        state.ExpandRawStore();
    return true;
}

} // namespace sc
