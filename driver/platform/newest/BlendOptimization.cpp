/*
 * Sorts each colour target's blend state into a small mode number, once for colour alone, once for
 * alpha alone and once for both. The factors fill class slots, and slots that agree within the A
 * group and within the B group index a table of modes. Variant 1 is tried first, and variant 2
 * when that gives 0, under a stricter condition on the blend functions. Mode 0 means that no class
 * fits.
 */
#include "newest/BlendOptimization.h"

namespace Ardo4 {

namespace {

// Class slots: A1-A4 and B1-B4 (index 0-3 each).
struct Slots {
    // 0 leaves a slot open; the variants fill slots with 1 or 2.
    uint32_t a[4] = {};
    uint32_t b[4] = {};
    bool invalid = false;
};

bool Common(const uint32_t* slots, uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        if (slots[i] != 0) {
            // Open slots agree with everything: {1, 0, 1, 0} gives 1, {1, 2, 0, 0} fails, and four
            // open slots give 0.
            if (*value != 0 && *value != slots[i]) {
                return false;
            }
            *value = slots[i];
        }
    }
    return true;
}

// Variant 1; false when the destination alpha factor ends it at once.
bool Variant1(const BlendDescription& d, Slots* s) {
    // The differences are unsigned, so a factor below the base wraps to a large number and lands
    // in the default case.
    if (d.colorCase) {
        switch (d.srcColor - BlendFactorBase) {
        case 0: break;
        case 3: s->a[0] = 2; break;
        case 4:
        case 10: s->b[0] = 1; break;
        case 5: s->b[0] = 2; break;
        default: s->a[0] = 1; break;
        }
        switch (d.dstColor - BlendFactorBase) {
        case 1: break;
        case 2: s->a[1] = 2; break;
        case 3: s->a[1] = 1; break;
        case 4: s->b[1] = 2; break;
        case 5: s->b[1] = 1; break;
        default: s->invalid = true; break;
        }
    }
    // Alpha factors fill B slots alone, so in the combined case they must agree with whatever the
    // colour factors put there.
    if (d.alphaCase) {
        switch (d.srcAlpha - BlendFactorBase) {
        case 0: break;
        case 5: s->b[2] = 2; break;
        default: s->b[2] = 1; break;
        }
        switch (d.dstAlpha - BlendFactorBase) {
        case 1:
        case 10: break;
        case 4: s->b[3] = 2; break;
        case 5: s->b[3] = 1; break;
        default: return false;
        }
    }
    return true;
}

bool Variant2(const BlendDescription& d, Slots* s) {
    if (d.colorCase) {
        // This variant accepts a single source factor, 8 for colour and 6 for alpha, and leaves
        // the choice to the destination factor.
        if (d.srcColor - BlendFactorBase == 8) {
            s->a[0] = 2;
        } else {
            s->invalid = true;
        }
        switch (d.dstColor - BlendFactorBase) {
        case 0: break;
        case 2: s->a[1] = 1; break;
        case 3: s->a[1] = 2; break;
        case 4:
        case 10: s->b[1] = 1; break;
        case 5: s->b[1] = 2; break;
        default: s->invalid = true; break;
        }
    }
    if (d.alphaCase) {
        if (d.srcAlpha - BlendFactorBase == 6) {
            s->b[2] = 2;
        } else {
            s->invalid = true;
        }
        switch (d.dstAlpha - BlendFactorBase) {
        case 0: break;
        case 4: s->b[3] = 1; break;
        case 5: s->b[3] = 2; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

uint32_t ClassifyBlend(const BlendDescription& blend, uint32_t variant) {
    Slots s;
    const bool going = variant == 1 ? Variant1(blend, &s) : Variant2(blend, &s);
    uint32_t a = 0;
    uint32_t b = 0;
    // A failed variant, an unsupported factor and slots that disagree all end as mode 0.
    if (!going || s.invalid || !Common(s.a, &a) || !Common(s.b, &b)) {
        return 0;
    }
    // Both indices stay within 0 to 2, as the slots hold nothing larger. Source factor 4 with
    // destination factor 5 under variant 1 fills two B slots with 1, so a = 0 and b = 1 give mode
    // 2; source factor 1 instead gives a = 1 and mode 4.
    static constexpr uint32_t Modes[3][3] = {{0, 2, 5}, {3, 4, 0}, {6, 0, 7}};
    return Modes[a][b];
}

void ClassifyBlendTargets(const uint32_t blendControl[8], uint32_t modes[24]) {
    for (uint32_t t = 0; t < 8; ++t) {
        const uint32_t v = blendControl[t];
        const uint32_t colorFunc = (v >> 5) & 7;
        const uint32_t alphaFunc = (v >> 21) & 7;
        BlendDescription d{BlendFactorBase + (v & 0x1F),
                           BlendFactorBase + ((v >> 8) & 0x1F),
                           BlendFactorBase + ((v >> 16) & 0x1F),
                           BlendFactorBase + ((v >> 24) & 0x1F),
                           false,
                           false};
        // The order fixes the output layout, three modes per target: target 2 with both colour and
        // alpha lands at index 8.
        const bool cases[3][2] = {{true, false}, {false, true}, {true, true}};
        for (uint32_t c = 0; c < 3; ++c) {
            d.colorCase = cases[c][0];
            d.alphaCase = cases[c][1];
            uint32_t mode = 0;
            // Variant 1 accepts functions 0 and 4, variant 2 just 0. Both functions are tested
            // even when the case covers colour or alpha alone.
            if ((colorFunc & 3) == 0 && (alphaFunc & 3) == 0) {
                mode = ClassifyBlend(d, 1);
            }
            if (mode == 0 && colorFunc == 0 && alphaFunc == 0) {
                mode = ClassifyBlend(d, 2);
            }
            modes[t * 3 + c] = mode;
        }
    }
}

} // namespace Ardo4
