#pragma once
// A property value of the media framework runtime: a kind and a 16-byte
// payload, in the runtime's layout. Strings live in COM task buffers owned
// by the variant; an interface is a counted reference it holds.
#include <cstdint>
#include <string>

#include "nqs/MediaResult.h"

namespace nqs {

// The counted interfaces of the runtime: what a variant of kind 12 holds.
class NQSInterface {
public:
    virtual int32_t Acquire() = 0;
    virtual int32_t Release() = 0;

protected:
    ~NQSInterface() = default;
};

} // namespace nqs

struct MediaVariant {
    enum Kind : int32_t {
        kEmpty = 0,
        kBool = 1,
        kInt64 = 2,
        kDouble = 3,
        kRect = 4,
        kSize = 5,
        kPoint = 6,
        kRate = 7,
        kRatio = 8,
        kColour = 9,
        kString = 10,
        kWideString = 11,
        kInterface = 12,
    };
    struct Pair {
        int32_t first, second;
    };
    struct Quad {
        int32_t left, top, right, bottom;
    };

    int32_t kind = kEmpty;
    union {
        bool boolValue;
        int64_t int64Value;
        double doubleValue;
        Quad rectValue;
        Pair pairValue; // size (width, height), point, rate (numerator, denominator), ratio
        uint8_t colourValue[4];
        char* stringValue;
        char16_t* wideStringValue;
        nqs::NQSInterface* interfaceValue;
        uint8_t payload[16];
    };

    MediaVariant() : payload{} {}
    ~MediaVariant() { Clear(this); }
    MediaVariant(const MediaVariant&) = delete;
    MediaVariant& operator=(const MediaVariant&) = delete;

    static MediaResultCode Clear(MediaVariant* variant);
    static MediaResultCode Copy(MediaVariant* destination, const MediaVariant* source);
    static MediaResultCode ChangeType(MediaVariant* destination, const MediaVariant* source, int32_t kind);

    static MediaResultCode AssignBool(MediaVariant* variant, bool value);
    static MediaResultCode AssignInt64(MediaVariant* variant, int64_t value);
    static MediaResultCode AssignDouble(MediaVariant* variant, double value);
    static MediaResultCode AssignRect(MediaVariant* variant, Quad value);
    // Size, point, rate and ratio: two 32-bit values of the given kind.
    static MediaResultCode AssignPair(MediaVariant* variant, int32_t kind, Pair value);
    static MediaResultCode AssignColour(MediaVariant* variant, const uint8_t value[4]);
    static MediaResultCode AssignString(MediaVariant* variant, const char* text);
    static MediaResultCode AssignWideString(MediaVariant* variant, const char16_t* text);
    static MediaResultCode AssignInterface(MediaVariant* variant, nqs::NQSInterface* value);
};

namespace nqs {

// Text buffers from the COM task allocator; null stays null.
char* DuplicateString(const char* text);
char16_t* DuplicateWideString(const char16_t* text);
void FreeString(char** text);
void FreeWideString(char16_t** text);
// Keeps the head of the buffer in a buffer of n characters; 0 frees it.
char* ResizeString(char* text, size_t n);
// The system's UTF-8 conversions; empty or null text gives no text.
std::string ToUtf8(const char16_t* text);
std::u16string FromUtf8(const char* text);

} // namespace nqs
