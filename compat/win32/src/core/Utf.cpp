#include "core/Utf.h"

namespace win32::utf {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

// The range the second byte of a sequence may take after `lead`: narrower
// than 80..BF where it rules out overlong forms (E0, F0), surrogates (ED)
// and values above U+10FFFF (F4).
void SecondByteRange(unsigned char lead, unsigned char* low, unsigned char* high) {
    *low = 0x80;
    *high = 0xBF;
    if (lead == 0xE0)
        *low = 0xA0;
    else if (lead == 0xED)
        *high = 0x9F;
    else if (lead == 0xF0)
        *low = 0x90;
    else if (lead == 0xF4)
        *high = 0x8F;
}

void AppendUtf16(char32_t cp, std::u16string* out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(static_cast<char16_t>(cp));
    }
}

void AppendUtf8(char32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

bool DecodeUtf8(std::string_view in, std::u16string* out) {
    out->reserve(out->size() + in.size());
    bool valid = true;
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            out->push_back(lead);
            ++i;
            continue;
        }
        size_t extra;
        char32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            // A stray trail byte, an overlong two-byte lead (C0, C1) or a lead of
            // a value beyond U+10FFFF.
            out->push_back(kReplacement);
            valid = false;
            ++i;
            continue;
        }
        unsigned char low, high;
        SecondByteRange(lead, &low, &high);
        size_t taken = 1;
        for (; taken <= extra && i + taken < in.size(); ++taken) {
            const unsigned char c = static_cast<unsigned char>(in[i + taken]);
            const bool fits = taken == 1 ? c >= low && c <= high : IsTrail(c);
            if (!fits) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (taken <= extra) {
            // The bytes read so far are one ill-formed piece; the byte that broke
            // the sequence starts over.
            out->push_back(kReplacement);
            valid = false;
            i += taken;
            continue;
        }
        AppendUtf16(cp, out);
        i += taken;
    }
    return valid;
}

bool EncodeUtf8(std::u16string_view in, std::string* out) {
    out->reserve(out->size() + in.size());
    bool valid = true;
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kReplacement;
            valid = false;
        }
        AppendUtf8(cp, out);
    }
    return valid;
}

} // namespace win32::utf
