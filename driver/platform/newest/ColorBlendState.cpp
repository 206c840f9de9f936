/*
 * Turns the platform's blend description of eight colour targets into a ready register image and,
 * at draw time, into small masked register writes. The constructor fills the blend control words
 * first, because the optimisation codes are then read back out of them, and it settles the
 * second-source flag before either optimisation step tests it. A last pass over the raw
 * description derives the destination-use masks. At draw time one shared walk compares each
 * target's code pair with the caller's cache and hands the changed ones to one of two emitters.
 * The draw-time methods are const: what changes is the cache, the stream and the command space.
 */
#include "newest/ColorBlendState.h"

#include "newest/BlendOptimization.h"
#include "newest/CmdStream.h"
#include "newest/Packets.h"
#include "newest/Settings.h"

#include <initializer_list>

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

constexpr uint32_t FactorCount = 19;
constexpr uint32_t FuncCount = 5;

// A value past the table's end gives 0. In the factor and hardware function tables that is also
// the code of value 0, so the two cannot be told apart; BlendFuncOptCode has no 0 entry, so there
// 0 does mark an unknown function.
template <uint32_t N> uint32_t Lookup(const uint32_t (&table)[N], uint32_t value) {
    return value < N ? table[value] : 0;
}

// Factors that read the destination.
bool ReadsDestination(uint32_t factor) {
    return factor == 4 || factor == 5 || factor == 8 || factor == 9 || factor == 14;
}

// Takes platform factors, before translation to hardware codes.
bool IsSecondSource(uint32_t factor) { return factor >= 15 && factor <= 18; }

// Functions that ignore the factors.
bool IgnoresFactors(uint32_t funcCode) { return funcCode == 2 || funcCode == 3; }

// One channel's blend in platform numbering, not hardware codes: function 3 here is hardware code
// 2.
struct Channel {
    uint32_t src;
    uint32_t dst;
    uint32_t func;
};

// The channel leaves the destination as the shader's output would without
// blending. alphaChannel picks the alpha forms of the destination factors.
bool IsPassThrough(const Channel& c, bool alphaChannel) {
    // The same test serves both channels by swapping two factor numbers: colour compares with 4
    // and 2, alpha with 8 and 6.
    const uint32_t dstColour = alphaChannel ? 8 : 4;
    const uint32_t dstAlphaLike = alphaChannel ? 6 : 2;
    auto oneOf = [](uint32_t v, std::initializer_list<uint32_t> set) {
        for (uint32_t s : set) {
            if (v == s) {
                return true;
            }
        }
        return false;
    };
    const bool addOrReverse = c.func == 0 || c.func == 2;
    // These two functions are hardware codes 2 and 3, which ignore the factors, so they are
    // accepted before any factor is looked at.
    if (c.func == 3 || c.func == 4) {
        return true;
    }
    // The accepted source factors leave out every one that ReadsDestination lists, and 12 and 13
    // besides.
    if (c.dst == 1 && oneOf(c.src, {0, 1, 2, 3, 6, 7, 10, 11, 15, 16, 17, 18}) && addOrReverse) {
        return true;
    }
    // The mirrored case, with the source factor at 0. The destination list is the one above
    // without the second-source factors 15 to 18.
    if (c.src == 0 && addOrReverse && oneOf(c.dst, {0, 1, 2, 3, 6, 7, 10, 11})) {
        return true;
    }
    if (c.dst == 0 && (c.func == 0 || c.func == 1) && (c.src == 0 || c.src == dstColour)) {
        return true;
    }
    // Reached for one remaining pair: with function 0, colour needs source 4 with destination 2,
    // alpha needs source 8 with destination 6.
    return c.func == 0 && c.dst == dstAlphaLike && c.src == dstColour;
}

} // namespace

uint32_t BlendFactorCode(uint32_t factor) {
    static constexpr uint32_t kCodes[FactorCount] = {0, 1, 2, 3, 8, 9, 4, 5, 6, 7, 13, 14, 19, 20, 10, 15, 16, 17, 18};
    return Lookup(kCodes, factor);
}

uint32_t BlendFuncCode(uint32_t func) {
    static constexpr uint32_t kCodes[FuncCount] = {0, 1, 4, 2, 3};
    return Lookup(kCodes, func);
}

// 7 is the answer for every factor without a code of its own in the optimisation word, and for
// values out of range.
uint32_t MapColorFactorForOpt(uint32_t factor) {
    static constexpr uint32_t kCodes[FactorCount] = {0, 1, 2, 3, 7, 7, 4, 5, 7, 7, 7, 7, 7, 7, 6, 7, 7, 7, 7};
    return factor < FactorCount ? kCodes[factor] : 7;
}

// Differs from the colour table for factors 2 and 3, which become 4 and 5, and for factor 14,
// which becomes 1 instead of 6.
uint32_t MapAlphaFactorForOpt(uint32_t factor) {
    static constexpr uint32_t kCodes[FactorCount] = {0, 1, 4, 5, 7, 7, 4, 5, 7, 7, 7, 7, 7, 7, 1, 7, 7, 7, 7};
    return factor < FactorCount ? kCodes[factor] : 7;
}

uint32_t BlendFuncOptCode(uint32_t func) {
    static constexpr uint32_t kCodes[FuncCount] = {1, 2, 5, 3, 4};
    return Lookup(kCodes, func);
}

ColorBlendState::ColorBlendState(const GfxIp::ColorBlendStateCreateInfo& createInfo, const Settings& settings) {
    // Two packets of ten dwords each: header, register offset, then eight values. The 9 counts the
    // offset and the values. Control words therefore sit at 2 to 9 and export words at 12 to 19,
    // which the accessors in the header rely on.
    image_[0] = Type3Header(OpSetContextReg, 9);
    image_[1] = 0x1E0;
    image_[10] = Type3Header(OpSetContextReg, 9);
    image_[11] = 0x1D8;
    uint32_t* control = image_ + 2;
    for (uint32_t t = 0; t < TargetCount; ++t) {
        const auto& target = createInfo.targets[t];
        uint32_t v = 1u << 29;
        if (target.blendEnable != 0) {
            blendEnableMask_ |= 1u << t;
            v |= 1u << 30;
        }
        const uint32_t colorFunc = BlendFuncCode(target.colorFunc);
        const uint32_t alphaFunc = BlendFuncCode(target.alphaFunc);
        uint32_t srcColor = BlendFactorCode(target.srcColor);
        uint32_t dstColor = BlendFactorCode(target.dstColor);
        uint32_t srcAlpha = BlendFactorCode(target.srcAlpha);
        uint32_t dstAlpha = BlendFactorCode(target.dstAlpha);
        // Expects the translated function code. With the factors ignored, both are set to 1, so
        // such blends give the same word whatever factors the caller passed.
        if (IgnoresFactors(colorFunc)) {
            srcColor = dstColor = 1;
        }
        if (IgnoresFactors(alphaFunc)) {
            srcAlpha = dstAlpha = 1;
        }
        // Example: enabled, colour factors 6 and 7, alpha factors 1 and 7, both functions 0. The
        // factor codes are 4, 5, 1 and 5, and the word is 0x65010504.
        control[t] = v | srcColor | colorFunc << 5 | dstColor << 8 | srcAlpha << 16 | alphaFunc << 21 | dstAlpha << 24;
    }
    const auto& first = createInfo.targets[0];
    // Only target 0 decides this, and its blendEnable is not consulted.
    usesSecondSource_ = IsSecondSource(first.srcColor) || IsSecondSource(first.dstColor) ||
                        IsSecondSource(first.srcAlpha) || IsSecondSource(first.dstAlpha);
    if (usesSecondSource_) {
        // Second-source blending also sets the enable bit in target 1's control word.
        // blendEnableMask_ is not updated, so it still reports what the description asked for.
        control[1] |= 1u << 30;
    }
    // Must follow the loop above and the second-source test, since it reads the control words, the
    // enable mask and that flag.
    InitBlendOptimizations();
    // When this block is skipped the eight export words keep their initial 0, but the packet that
    // carries them stays in the image.
    if (settings.h639180784 && !usesSecondSource_) {
        uint32_t* exportOpt = image_ + 12;
        for (uint32_t t = 0; t < TargetCount; ++t) {
            const auto& target = createInfo.targets[t];
            if (target.blendEnable == 0) {
                exportOpt[t] = 0x06000600;
                continue;
            }
            // A source factor that reads the destination forces the destination code to 7; alpha
            // factor 14 is exempt. Example: the blend traced for the control word gives 0x01510154
            // here.
            uint32_t w =
                MapColorFactorForOpt(target.srcColor) |
                (ReadsDestination(target.srcColor) ? 7u : MapColorFactorForOpt(target.dstColor)) << 4 |
                MapAlphaFactorForOpt(target.srcAlpha) << 16 |
                (ReadsDestination(target.srcAlpha) && target.srcAlpha != 14 ? 7u
                                                                            : MapAlphaFactorForOpt(target.dstAlpha))
                    << 20 |
                BlendFuncOptCode(target.colorFunc) << 8 | BlendFuncOptCode(target.alphaFunc) << 24;
            const uint32_t colorOpt = (w >> 8) & 7u;
            const uint32_t alphaOpt = (w >> 24) & 7u;
            // Optimisation codes 3 and 4 are the functions that ignore factors, so both factor
            // fields become 1, as in the control word.
            if (colorOpt == 3 || colorOpt == 4) {
                w = (w & ~0x77u) | 0x11u;
            }
            if (alphaOpt == 3 || alphaOpt == 4) {
                w = (w & ~(0x77u << 16)) | 0x11u << 16;
            }
            exportOpt[t] = w;
        }
    }
    InitDestinationUse(createInfo);
}

void ColorBlendState::InitBlendOptimizations() {
    // Leaves every pair at {0, 0}, as the loop below does for targets with blending off.
    if (usesSecondSource_) {
        return;
    }
    for (uint32_t t = 0; t < TargetCount; ++t) {
        if ((blendEnableMask_ & (1u << t)) == 0) {
            continue;
        }
        const uint32_t v = BlendControl(t);
        const uint32_t colorFunc = (v >> 5) & 7u;
        const uint32_t alphaFunc = (v >> 21) & 7u;
        // One entry per write case, in the order ForEachChangedTarget indexes them; the last two
        // query fields say whether colour and alpha are written.
        for (uint32_t k = 0; k < 3; ++k) {
            const BlendDescription query = {BlendFactorBase + (v & 0x1Fu),
                                            BlendFactorBase + ((v >> 8) & 0x1Fu),
                                            BlendFactorBase + ((v >> 16) & 0x1Fu),
                                            BlendFactorBase + ((v >> 24) & 0x1Fu),
                                            k == 1 || k == 2,
                                            k == 0 || k == 2};
            uint32_t high = 0;
            if ((colorFunc == 0 || colorFunc == 4) && (alphaFunc == 0 || alphaFunc == 4)) {
                high = ClassifyBlend(query, 1);
            }
            // The second classification is tried only if the first found nothing, and only for
            // function 0 in both channels.
            if (high == 0 && colorFunc == 0 && alphaFunc == 0) {
                high = ClassifyBlend(query, 2);
            }
            blendOpt_[t][k] = {0, high};
        }
    }
}

void ColorBlendState::InitDestinationUse(const GfxIp::ColorBlendStateCreateInfo& createInfo) {
    for (uint32_t t = 0; t < TargetCount; ++t) {
        const auto& target = createInfo.targets[t];
        const Channel color = {target.srcColor, target.dstColor, target.colorFunc};
        const Channel alpha = {target.srcAlpha, target.dstAlpha, target.alphaFunc};
        for (const Channel& c : {color, alpha}) {
            // Judged from the factors alone, whether or not blending is enabled; noOpBlendMask_
            // below does require it.
            if (c.dst != 0 || c.src == 4 || c.src == 5 || c.src == 8 || c.src == 9) {
                dstReadMask_ |= 1u << t;
            }
        }
        if (target.blendEnable != 0 && IsPassThrough(color, false) && IsPassThrough(alpha, true)) {
            noOpBlendMask_ |= 1u << t;
        }
    }
}

template <typename Emit>
uint32_t* ColorBlendState::ForEachChangedTarget(const uint32_t* exports, const uint8_t* writeMasks,
                                                bool useOptimizations, BlendOptPair* cache, uint32_t* space,
                                                Emit&& emit) const {
    for (uint32_t t = 0; t < TargetCount; ++t) {
        const uint8_t mask = writeMasks[t];
        // A skipped target keeps its cache entry, so it is compared again once it is exported and
        // written.
        if (exports[2 * t] == 0 || mask == 0) {
            continue;
        }
        // Without optimisations the pair is {1, 1}, which makes the data 0x00900000.
        BlendOptPair pair = {1, 1};
        if (useOptimizations) {
            // Mask 0x8 gives case 0, 0x7 gives 1 and 0xF gives 2. A zero mask would wrap below 0,
            // which the skip above prevents.
            const uint32_t writeCase = ((mask & 7u) != 0 ? 2u : 0u) + ((mask & 8u) != 0 ? 1u : 0u) - 1;
            pair = blendOpt_[t][writeCase];
        }
        // The cache has to describe what the register holds, because an equal pair suppresses the
        // write.
        if (pair == cache[t]) {
            continue;
        }
        // Low code in bits 20 to 22, high code in bits 23 to 25: exactly the bits of the
        // 0x03F00000 write mask.
        const uint32_t data = ((pair.highOpt & 7u) << 3 | (pair.lowOpt & 7u)) << 20;
        space = emit(0xA31C + 15 * t, data, space);
        cache[t] = pair;
    }
    return space;
}

uint32_t* ColorBlendState::WriteBlendOptimizations(CmdStream& stream, const uint32_t* exports,
                                                   const uint8_t* writeMasks, bool useOptimizations,
                                                   BlendOptPair* cache, uint32_t* space) const {
    return ForEachChangedTarget(exports, writeMasks, useOptimizations, cache, space,
                                [&stream](uint32_t reg, uint32_t data, uint32_t* p) {
                                    return stream.WriteContextRegRmw(reg, 0x03F00000, data, p);
                                });
}

uint32_t* ColorBlendState::WriteBlendOptimizationsDirect(CmdStream& stream, const uint32_t* exports,
                                                         const uint8_t* writeMasks, bool useOptimizations,
                                                         BlendOptPair* cache, uint32_t* space) const {
    // Needs room for four dwords per changed target, 32 at most.
    uint32_t* end = ForEachChangedTarget(exports, writeMasks, useOptimizations, cache, space,
                                         [](uint32_t reg, uint32_t data, uint32_t* p) {
                                             p[0] = Type3Header(OpContextRegRmw, 3);
                                             p[1] = reg - ::Platform::ContextRegBase;
                                             p[2] = 0x03F00000;
                                             p[3] = data;
                                             return p + 4;
                                         });
    // These packets bypass the stream's register writers, so its changed flag has to be raised
    // here, and only if something was written.
    if (end != space) {
        stream.MarkContextWritten();
    }
    return end;
}

} // namespace Ardo4
