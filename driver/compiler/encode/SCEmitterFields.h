#pragma once
#include <cstdint>
#include <cstdlib>

namespace sc {

// Field packing of the instruction word emitters. The assembler decides
// beforehand that every value fits its format; a value that does not would
// silently lose its high bits and run different code, so debug builds stop
// on it. Release builds keep the hardware's rule: the field takes the low bits.
#ifndef NDEBUG
#define SC_FIELD_FITS(cond)                                                                                            \
    do {                                                                                                               \
        if (!(cond)) std::abort();                                                                                     \
    } while (0)
#else
#define SC_FIELD_FITS(cond) ((void)0)
#endif

inline uint32_t FieldMask(unsigned width) { return width >= 32 ? ~0u : (1u << width) - 1u; }

// An unsigned field of the given width.
inline uint32_t Field(uint32_t value, unsigned width) {
    SC_FIELD_FITS((value & ~FieldMask(width)) == 0);
    return value & FieldMask(width);
}

// A field that holds either an unsigned value or a two's-complement one
// (immediates, branch distances, signed offsets): any value from -2^(w-1)
// to 2^w - 1 fits.
inline uint32_t SignedField(uint32_t value, unsigned width) {
    const int64_t s = static_cast<int32_t>(value);
    // Either the field's bits themselves or a negative value the field holds;
    // a positive value past the field is no negative one.
    SC_FIELD_FITS(value <= FieldMask(width) || (s < 0 && s >= -(int64_t{1} << (width - 1))));
    (void)s;
    return value & FieldMask(width);
}

// A one-bit flag: set when the low byte of the parameter is non-zero.
inline uint32_t Flag(uint32_t value) { return (value & 0xFFu) != 0 ? 1u : 0u; }

} // namespace sc
