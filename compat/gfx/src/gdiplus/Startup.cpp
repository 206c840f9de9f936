#include <atomic>

#include "GdiplusState.h"

namespace Gdiplus {
namespace {
std::atomic<int> g_startups{0};
std::atomic<ULONG_PTR> g_nextToken{1};
} // namespace

bool Started() { return g_startups.load() > 0; }

Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    ++g_startups;
    *token = g_nextToken++;
    return Ok;
}

void WINAPI GdiplusShutdown(ULONG_PTR token) {
    if (token != 0 && g_startups.load() > 0) --g_startups;
}

std::string Utf8(const WCHAR* text, INT length) {
    std::string out;
    if (!text) return out;
    const size_t n = length < 0 ? std::char_traits<char16_t>::length(text) : size_t(length);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Pixels are B, G, R, A bytes in memory in every format here.
void ToFormat(const uint8_t* premultiplied, uint8_t* out, size_t count, PixelFormat format) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = premultiplied + i * 4;
        uint8_t* o = out + i * 4;
        const uint8_t a = p[3];
        if (format == PixelFormat32bppARGB && a != 0 && a != 255) {
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
        } else {
            for (int c = 0; c < 3; ++c) o[c] = a == 0 && format == PixelFormat32bppARGB ? 0 : p[c];
        }
        o[3] = format == PixelFormat32bppRGB ? 255 : a;
    }
}

void FromFormat(const uint8_t* in, uint8_t* premultiplied, size_t count, PixelFormat format) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = in + i * 4;
        uint8_t* o = premultiplied + i * 4;
        const uint8_t a = format == PixelFormat32bppRGB ? 255 : p[3];
        for (int c = 0; c < 3; ++c) o[c] = format == PixelFormat32bppARGB ? uint8_t((p[c] * a + 127) / 255) : p[c];
        o[3] = a;
    }
}

} // namespace Gdiplus
