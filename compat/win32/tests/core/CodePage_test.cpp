#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts with an exactly sized buffer after the size query, checking that
// both agree; `error` is the last error of a failed query.
struct Widened {
    bool ok;
    std::u16string text;
    DWORD error;
};

Widened Widen(const std::string& in, DWORD flags = 0, UINT page = CP_UTF8) {
    SetLastError(0);
    const int n = MultiByteToWideChar(page, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n == 0) return {false, u"", GetLastError()};
    std::u16string out(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(page, flags, in.data(), static_cast<int>(in.size()), out.data(), n), n);
    return {true, out, GetLastError()};
}

struct Narrowed {
    bool ok;
    std::string text;
    DWORD error;
};

Narrowed Narrow(const std::u16string& in, DWORD flags = 0, UINT page = CP_UTF8) {
    SetLastError(0);
    const int n =
        WideCharToMultiByte(page, flags, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
    if (n == 0) return {false, "", GetLastError()};
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(page, flags, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr),
              n);
    return {true, out, GetLastError()};
}

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

} // namespace

TEST(CodePage, DecodesUtf8WithOneReplacementPerIllFormedPiece) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string out; // with replacements; strict decoding fails exactly when it holds U+FFFD
    };
    const Case cases[] = {
        {"ascii", "plain", u"plain"},
        {"two-byte",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Gr\u00FC\u00DFe"},
        {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"four-byte is a surrogate pair", "\xF0\x9F\x8E\xAE", Units({0xD83C, 0xDFAE})},
        {"highest scalar", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
        {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"first after surrogates", "\xEE\x80\x80", u"\uE000"},
        {"zero inside the length", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"stray trail byte",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"invalid lead",
         "\xFF"
         "b",
         u"\uFFFDb"},
        {"lead beyond U+10FFFF", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end", "a\xC3", u"a\uFFFD"},
        {"truncated three-byte at the end", "\xE6\x97", u"\uFFFD"},
        {"truncated four-byte at the end", "\xF0\x9F\x8E", u"\uFFFD"},
        {"truncated before a character",
         "\xE6\x97"
         "b",
         u"\uFFFDb"},
        {"truncated before a sequence", "\xF0\x9F\xC3\xBC", u"\uFFFD\u00FC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Widened lenient = Widen(c.in);
        ASSERT_TRUE(lenient.ok);
        EXPECT_EQ(lenient.text, c.out);
        const bool illFormed = c.out.find(u'\uFFFD') != std::u16string::npos;
        const Widened strict = Widen(c.in, MB_ERR_INVALID_CHARS);
        EXPECT_EQ(strict.ok, !illFormed);
        if (illFormed) {
            EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        } else {
            EXPECT_EQ(strict.text, c.out);
        }
        // The ANSI page is UTF-8.
        EXPECT_EQ(Widen(c.in, 0, CP_ACP).text, c.out);
    }
}

TEST(CodePage, EncodesUtf16AndReplacesUnpairedSurrogates) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
        bool wellFormed;
    };
    const Case cases[] = {
        {"ascii", u"plain", "plain", true},
        {"edges of each length", Units({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}),
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", true},
        {"surrogate pair", Units({0xD83C, 0xDFAE}), "\xF0\x9F\x8E\xAE", true},
        {"highest pair", Units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF", true},
        {"lone high at the end", Units({u'a', 0xD800}), "a\xEF\xBF\xBD", false},
        {"lone high before a character", Units({0xD800, u'b'}),
         "\xEF\xBF\xBD"
         "b",
         false},
        {"lone low", Units({0xDC00}), "\xEF\xBF\xBD", false},
        {"pair reversed", Units({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Narrowed lenient = Narrow(c.in);
        ASSERT_TRUE(lenient.ok);
        EXPECT_EQ(lenient.text, c.out);
        const Narrowed strict = Narrow(c.in, WC_ERR_INVALID_CHARS);
        EXPECT_EQ(strict.ok, c.wellFormed);
        if (!c.wellFormed) {
            EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        }
        EXPECT_EQ(Narrow(c.in, 0, CP_ACP).text, c.out);
    }
}

TEST(CodePage, TerminatedInputCountsAndWritesTheTerminator) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                  "\xC3\xBC"
                                  "b",
                                  -1, nullptr, 0),
              3);
    WCHAR wide[3] = {u'x', u'x', u'x'};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                  "\xC3\xBC"
                                  "b",
                                  -1, wide, 3),
              3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"\u00FCb\0", 3));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);

    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00FCb", -1, nullptr, 0, nullptr, nullptr), 4);
    char narrow[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00FCb", -1, narrow, 4, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(narrow, 4), std::string("\xC3\xBC"
                                                  "b\0",
                                                  4));
}

TEST(CodePage, OutputSizeIsCheckedAtItsExactEdge) {
    // Three bytes give one WCHAR, four give a pair: the edge is in units.
    const struct {
        const char* in;
        int needed;
    } cases[] = {{"abc", 3}, {"\xE6\x97\xA5", 1}, {"\xF0\x9F\x8E\xAE", 2}, {"a\xF0\x9F\x8E\xAE", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<WCHAR> out(static_cast<size_t>(c.needed), 0);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.in, -1, out.data(), c.needed), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        out.resize(out.size() + 1);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.in, -1, out.data(), c.needed + 1), c.needed + 1);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.in, static_cast<int>(std::strlen(c.in)), out.data(), c.needed),
                  c.needed);
    }
    const std::u16string pair = Units({0xD83C, 0xDFAE});
    char narrow[4];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair.data(), 2, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair.data(), 2, narrow, 4, nullptr, nullptr), 4);
}

TEST(CodePage, BadArgumentsFailWithTheirErrors) {
    static WCHAR wide[8];
    static char narrow[8];
    static char text[] = "abc";
    static BOOL used = FALSE;
    const struct {
        const char* name;
        int (*call)();
        DWORD error;
    } cases[] = {
        {"unknown page", [] { return MultiByteToWideChar(1252, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"UTF-7 page", [] { return MultiByteToWideChar(CP_UTF7, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"null input", [] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"empty input", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"input length below -1", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 8); },
         ERROR_INVALID_PARAMETER},
        {"negative output size", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1); },
         ERROR_INVALID_PARAMETER},
        {"null output with a size", [] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"output over the input",
         [] { return MultiByteToWideChar(CP_UTF8, 0, text, 3, reinterpret_cast<LPWSTR>(text + 2), 1); },
         ERROR_INVALID_PARAMETER},
        {"precomposed flag", [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 8); },
         ERROR_INVALID_FLAGS},
        {"precomposed flag, ANSI page", [] { return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "a", 1, wide, 8); },
         ERROR_INVALID_FLAGS},
        {"wide: unknown page", [] { return WideCharToMultiByte(1252, 0, u"a", 1, narrow, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide: null input", [] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, 1, narrow, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide: empty input", [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrow, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide: negative output size",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, -1, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide: null output with a size",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide: default character", [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide: used-default flag", [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"wide: best-fit flag",
         [] { return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, narrow, 8, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(CodePage, ASucceedingCallLeavesTheLastErrorAlone) {
    WCHAR wide[4];
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xFF", 1, wide, 4), 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetACP(), CP_UTF8);
    EXPECT_EQ(GetOEMCP(), CP_UTF8);
}
