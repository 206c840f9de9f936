/*
 * Holds an API shader's tokens, hash and scan results for later compiles. The constructor stores
 * only the settings; Init must follow, as it copies the tokens, settles the hash and runs the
 * prescan that yields the stage. A failed Init leaves the shader unfit for use.
 */
#include "api/bridge/IlShader.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"
#include "core/MetroHash64.h"

#include <cstring>

namespace Gr {

// codeRoom must offer codeSize bytes and outlive the object, which keeps the pointer.
IlShader::IlShader(CompileContext* owner, const IlShaderCreateInfo& info, void* codeRoom)
    : owner_(owner), createFlags_(info.flags & 3u), codeSize_(info.codeSize), code_(static_cast<uint32_t*>(codeRoom)) {
    for (uint32_t i = 0; i < 4; ++i) {
        hints_[i] = info.hints[i];
        values_[i] = info.values[i];
    }
    // A limit of 0 is none.
    for (uint32_t i = 2; i < 4; ++i) {
        hints_[i] = hints_[i] == 0 ? 0xFFFFFFFFu : hints_[i];
    }
}

Platform::Result IlShader::Init(const IlShaderCreateInfo& info) {
    std::memcpy(code_, info.code, codeSize_);
    bool given = false;
    for (uint8_t b : info.hash) {
        given = given || b != 0;
    }
    if (given) {
        std::memcpy(hash_, info.hash, sizeof hash_);
    } else {
        Platform::MetroHash64::Hash(code_, codeSize_, hash_);
    }
    // Options 7 turns on option 0 and patchability; Run ignores the third bit.
    const Platform::Result scanned = prescan_.Run(code_, codeSize_, 7, &stage_);
    if (scanned != Platform::Success) {
        return scanned;
    }
    // The stage is known only after the scan, so the flags are checked here.
    if (((createFlags_ & 1u) != 0 && stage_ != IlStagePixel) || ((createFlags_ & 2u) != 0 && stage_ != IlStageVertex)) {
        return BridgeFlagsDoNotFit;
    }
    if (stage_ == IlStageCompute && prescan_.ThreadCount() > CompileContext::ComputeThreadLimit) {
        return BridgeThreadGroupTooBig;
    }
    (void)owner_;
    return Platform::Success;
}

void IlShader::GetHash(uint8_t hash[16]) const { std::memcpy(hash, hash_, sizeof hash_); }

uint32_t IlShader::GetUsageFlags() const {
    const uint32_t f = prescan_.Flags();
    auto bit = [f](unsigned n) { return (f >> n) & 1u; };
    // Repacks scattered flags: append use, bit 16, becomes bit 4.
    return bit(4) | bit(5) << 1 | bit(15) << 2 | bit(14) << 3 | bit(16) << 4 | bit(11) << 5;
}

} // namespace Gr
