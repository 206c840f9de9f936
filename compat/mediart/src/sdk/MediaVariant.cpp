/*
 * Implements the tagged value MediaVariant and the string helpers it is built on. Strings held by
 * a variant come from the COM task allocator, and interfaces are held by reference count. The
 * Assign methods go through Clear, which gives up the old content, before they store a kind and
 * its payload; Copy picks the Assign method that fits the source's kind. ChangeType copies when
 * the kinds agree and otherwise converts from a private copy, with the TextTo helpers parsing
 * strings.
 */
#include "nqs/MediaVariant.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <windows.h>

namespace nqs {

// The caller owns the result and frees it with FreeString. Null comes back for null input and when
// the allocation fails.
char* DuplicateString(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CoTaskMemAlloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

char16_t* DuplicateWideString(const char16_t* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    // Sizes are in bytes and include the terminator: two characters take (2 + 1) * 2 = 6 bytes.
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((n + 1) * sizeof(char16_t)));
    if (copy) std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

// Takes the address of the pointer so that it can be nulled, which makes a second call do nothing.
// CoTaskMemFree itself accepts null.
void FreeString(char** text) {
    if (!text) return;
    CoTaskMemFree(*text);
    *text = nullptr;
}

void FreeWideString(char16_t** text) {
    if (!text) return;
    CoTaskMemFree(*text);
    *text = nullptr;
}

// n counts bytes including the terminator. On success the old string is consumed; if the
// allocation fails, null is returned and the caller still owns text.
char* ResizeString(char* text, size_t n) {
    if (n == 0) {
        CoTaskMemFree(text);
        return nullptr;
    }
    auto* resized = static_cast<char*>(CoTaskMemAlloc(n));
    if (!resized) return nullptr;
    // Zeroing the block supplies the terminator, since at most n - 1 characters are copied:
    // "hello" resized to 4 becomes "hel".
    std::memset(resized, 0, n);
    if (text) {
        const size_t keep = std::min(n - 1, std::strlen(text));
        std::memcpy(resized, text, keep);
        CoTaskMemFree(text);
    }
    return resized;
}

// Converts in two passes, one to measure and one to write. Null, empty and unconvertible text all
// give an empty string.
std::string ToUtf8(const char16_t* text) {
    if (!text || !*text) return {};
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<size_t>(needed) + 8, '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    // A length of -1 makes the count include the terminator, which is removed here. One character
    // of two UTF-8 bytes reports 3 written and leaves a size of 2.
    out.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
    return out;
}

// The reverse of ToUtf8, with the same two passes and the same empty result on failure.
std::u16string FromUtf8(const char* text) {
    if (!text || !*text) return {};
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (needed <= 0) return {};
    std::u16string out(static_cast<size_t>(needed) + 8, u'\0');
    const int written = MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()));
    out.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
    return out;
}

} // namespace nqs

namespace {

// Only these exact spellings count; "yes" or " true" is an error.
MediaResultCode TextToBool(const std::string& text, MediaVariant* out) {
    for (const char* word : {"true", "True", "TRUE", "1"}) {
        if (text == word) return MediaVariant::AssignBool(out, true);
    }
    // Stored before the false words are checked, so unrecognised text also leaves a valid false in
    // the output.
    MediaVariant::AssignBool(out, false);
    for (const char* word : {"false", "False", "FALSE", "0"}) {
        if (text == word) return MediaResult::Ok;
    }
    return MediaResult::InvalidArgument;
}

MediaResultCode TextToInt64(const std::string& text, MediaVariant* out) {
    int64_t value = 0;
    int read = 0;
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0) {
        // Hex is read as unsigned and then reinterpreted, so 0xFFFFFFFFFFFFFFFF becomes -1.
        uint64_t hex = 0;
        read = std::sscanf(text.c_str(), "0x%" SCNx64, &hex);
        value = static_cast<int64_t>(hex);
    } else if (!text.empty()) {
        read = std::sscanf(text.c_str(), "%" SCNd64, &value);
    }
    // Failed parsing still stores an integer, 0, next to the error code. Text after a leading
    // number is ignored: "12abc" gives 12.
    if (read != 1) value = 0;
    MediaVariant::AssignInt64(out, value);
    return read == 1 ? MediaResult::Ok : MediaResult::InvalidArgument;
}

MediaResultCode TextToPair(const std::string& text, int32_t kind, MediaVariant* out) {
    MediaVariant::Pair pair{0, 0};
    const int read = text.empty() ? 0 : std::sscanf(text.c_str(), "%d,%d", &pair.first, &pair.second);
    MediaVariant::AssignPair(out, kind, pair);
    // One number is enough: "1920,1080" gives (1920, 1080), while "30" gives (30, 0) and still
    // succeeds.
    return read >= 1 ? MediaResult::Ok : MediaResult::InvalidArgument;
}

// A double outside the int64 range, or not a number, has no truncation of
// its own; the nearest end (or 0) stands for it.
int64_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    // The limit is 2^63, one above the largest int64, because a double cannot hold that largest
    // value exactly. Casting a value this large would be undefined behaviour.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

} // namespace

// The kind decides what is freed, so it must be truthful on entry; a variant with uninitialised
// memory must not be passed here.
MediaResultCode MediaVariant::Clear(MediaVariant* v) {
    if (!v) return MediaResult::NullPointer;
    if (v->kind == kString) nqs::FreeString(&v->stringValue);
    if (v->kind == kWideString) nqs::FreeWideString(&v->wideStringValue);
    if (v->kind == kInterface && v->interfaceValue) v->interfaceValue->Release();
    // Wiped only after the release, since the pointers being released live in this same storage.
    std::memset(v->payload, 0, sizeof(v->payload));
    v->kind = kEmpty;
    return MediaResult::Ok;
}

// The copy owns its content: strings are duplicated and an interface gains a reference. An unknown
// source kind leaves the destination unchanged.
MediaResultCode MediaVariant::Copy(MediaVariant* d, const MediaVariant* s) {
    if (!d || !s) return MediaResult::NullPointer;
    if (d == s) return MediaResult::Ok;
    switch (s->kind) {
    case kEmpty: return Clear(d);
    case kBool: return AssignBool(d, s->boolValue);
    case kInt64: return AssignInt64(d, s->int64Value);
    case kDouble: return AssignDouble(d, s->doubleValue);
    case kRect: return AssignRect(d, s->rectValue);
    case kSize:
    case kPoint:
    case kRate:
    case kRatio: return AssignPair(d, s->kind, s->pairValue);
    case kColour: return AssignColour(d, s->colourValue);
    case kString: return AssignString(d, s->stringValue);
    case kWideString: return AssignWideString(d, s->wideStringValue);
    case kInterface: return AssignInterface(d, s->interfaceValue);
    default: return MediaResult::InvalidArgument;
    }
}

MediaResultCode MediaVariant::ChangeType(MediaVariant* d, const MediaVariant* s, int32_t kind) {
    if (!d || !s) return MediaResult::NullPointer;
    if (s->kind == kind) return d == s ? MediaResult::Ok : Copy(d, s);
    // The destination may be the source: work from a copy of the source.
    MediaVariant source;
    if (MediaResultCode rc = Copy(&source, s); rc != MediaResult::Ok) return rc;
    // The destination is emptied before converting, so an unsupported conversion leaves it empty,
    // even when it was also the source.
    if (MediaResultCode rc = Clear(d); rc != MediaResult::Ok) return rc;

    if (source.kind == kString || source.kind == kWideString) {
        const std::string text = source.kind == kString ? std::string(source.stringValue ? source.stringValue : "")
                                                        : nqs::ToUtf8(source.wideStringValue);
        // Text converts only to a boolean, an integer, a size or a rate. Wide text goes through
        // UTF-8 first so that one set of parsers serves both.
        switch (kind) {
        case kBool: return TextToBool(text, d);
        case kInt64: return TextToInt64(text, d);
        case kSize:
        case kRate: return TextToPair(text, kind, d);
        default: return MediaResult::InvalidArgument;
        }
    }
    if (kind == kBool) {
        switch (source.kind) {
        case kEmpty: return AssignBool(d, false);
        case kInt64: return AssignBool(d, source.int64Value != 0);
        case kDouble: return AssignBool(d, source.doubleValue != 0.0);
        default: return MediaResult::InvalidArgument;
        }
    }
    if (kind == kInt64) {
        switch (source.kind) {
        case kEmpty: return AssignInt64(d, 0);
        case kBool: return AssignInt64(d, source.boolValue ? 1 : 0);
        // The fraction is dropped towards zero: 2.9 becomes 2 and -2.9 becomes -2.
        case kDouble: return AssignInt64(d, Truncate(source.doubleValue));
        default: return MediaResult::InvalidArgument;
        }
    }
    // No other target kind has a conversion, so a number cannot become text here, for example.
    return MediaResult::InvalidArgument;
}

MediaResultCode MediaVariant::AssignBool(MediaVariant* v, bool value) {
    // Clear also does the null check for v, here and in the other Assign methods that start with
    // it.
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) return rc;
    v->kind = kBool;
    v->boolValue = value;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignInt64(MediaVariant* v, int64_t value) {
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) return rc;
    v->kind = kInt64;
    v->int64Value = value;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignDouble(MediaVariant* v, double value) {
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) return rc;
    v->kind = kDouble;
    v->doubleValue = value;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignRect(MediaVariant* v, Quad value) {
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) return rc;
    v->kind = kRect;
    v->rectValue = value;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignPair(MediaVariant* v, int32_t kind, Pair value) {
    // Checked before the clear, so a kind that is not a pair leaves the old value in place.
    if (kind != kSize && kind != kPoint && kind != kRate && kind != kRatio) return MediaResult::InvalidArgument;
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) return rc;
    v->kind = kind;
    v->pairValue = value;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignColour(MediaVariant* v, const uint8_t value[4]) {
    if (!value) return MediaResult::NullPointer;
    // Clear zeroes the payload before the bytes are copied, so value must not point into this same
    // variant.
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) return rc;
    v->kind = kColour;
    std::memcpy(v->colourValue, value, 4);
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignString(MediaVariant* v, const char* text) {
    if (!v || !text) return MediaResult::NullPointer;
    // Duplicated before the clear, so text may be the variant's own string, and running out of
    // memory leaves the old value intact.
    char* copy = nqs::DuplicateString(text);
    if (!copy) return MediaResult::OutOfMemory;
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) {
        nqs::FreeString(&copy);
        return rc;
    }
    v->kind = kString;
    v->stringValue = copy;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignWideString(MediaVariant* v, const char16_t* text) {
    if (!v || !text) return MediaResult::NullPointer;
    // Same order as in AssignString, for the same reasons.
    char16_t* copy = nqs::DuplicateWideString(text);
    if (!copy) return MediaResult::OutOfMemory;
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) {
        nqs::FreeWideString(&copy);
        return rc;
    }
    v->kind = kWideString;
    v->wideStringValue = copy;
    return MediaResult::Ok;
}

MediaResultCode MediaVariant::AssignInterface(MediaVariant* v, nqs::NQSInterface* value) {
    if (!v) return MediaResult::NullPointer;
    // Taken before the clear: the variant may be giving up this same reference.
    if (value) value->Acquire();
    if (MediaResultCode rc = Clear(v); rc != MediaResult::Ok) {
        if (value) value->Release();
        return rc;
    }
    // A null value is allowed and gives an interface variant that holds nothing; Clear tests for
    // that before releasing.
    v->kind = kInterface;
    v->interfaceValue = value;
    return MediaResult::Ok;
}
