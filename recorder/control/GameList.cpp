/*
 * Maps executable and package names to game titles. Load reads the database whole and Parse cuts
 * it into entries, taking the strings out with ExtractJsonString and passing each name to Add. Add
 * sorts them into exact names, found by hash, and wildcard patterns, tried one by one. Parse and
 * FindTitle both lower-case their names, so the two sides meet in the same form.
 */
#include "control/GameList.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include <windows.h>

#include "core/base/ExecutableDirectory.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

constexpr std::string_view kGameId = "\"game_id\":";
constexpr std::string_view kTitle = "\"title\":";
constexpr std::string_view kExecutables[] = {
    "\"steam_executable\":", "\"uplay_executable\":", "\"origin_executable\":", "\"standalone_executable\":"};

// Folds ASCII letters only; accented and other letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string LowerText(std::u16string text) {
    for (char16_t& c : text) c = Lower(c);
    return text;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The value of `key` inside [from, end), or empty when the key is not there.
std::u16string ValueOf(std::string_view text, size_t from, size_t end, std::string_view key) {
    // The search runs over the whole text, so a hit at or past end belongs to a later entry and
    // counts as absent.
    const size_t at = text.find(key, from);
    if (at == std::string_view::npos || at >= end) return {};
    return ExtractJsonString(text.data() + at + key.size(), text.data() + end);
}

} // namespace

std::u16string ExtractJsonString(const char* at, const char* end) {
    const char* open = static_cast<const char*>(std::memchr(at, '"', static_cast<size_t>(end - at)));
    if (!open) return {};
    const char* close = static_cast<const char*>(std::memchr(open + 1, '"', static_cast<size_t>(end - open - 1)));
    if (!close) return {};
    // The limit is applied to the raw bytes, before conversion and decoding, so an escape counts
    // as six bytes towards the 259.
    std::string_view raw(open + 1, std::min<size_t>(static_cast<size_t>(close - open - 1), 259));
    if (raw == "NA") return {};
    const std::u16string text = ToWide(raw);
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 5 < text.size() && text[i + 1] == u'u') {
            int value = 0;
            bool hex = true;
            for (size_t k = 2; k < 6; ++k) {
                const int d = HexDigit(text[i + k]);
                if (d < 0) hex = false;
                value = value * 16 + (d < 0 ? 0 : d);
            }
            if (hex) {
                out += static_cast<char16_t>(value);
                // Skips five units; the loop's own increment takes the sixth.
                i += 5;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool WildcardMatch(const char16_t* pattern, const char16_t* name, bool caseSensitive) {
    // Iterative, with one back-tracking point at the last '*'.
    const char16_t* star = nullptr;
    // Where the last '*' would take one more character. For "a*c" against "abcc", the 'c' first
    // meets 'b' and the star swallows it, then the pattern runs out with one 'c' left, so the star
    // grows again and the last 'c' matches.
    const char16_t* resume = nullptr;
    while (*name) {
        const bool same = caseSensitive ? *pattern == *name : Lower(*pattern) == Lower(*name);
        if (*pattern == u'?' || (*pattern && *pattern != u'*' && same)) {
            ++pattern;
            ++name;
        } else if (*pattern == u'*') {
            // A later star replaces the earlier one, as whatever the earlier one matched never
            // needs revisiting.
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*') ++pattern;
    // The name is used up, so only a pattern that is used up as well is a match.
    return *pattern == 0;
}

void GameList::Add(std::u16string name, const std::u16string& title) {
    const size_t cut = name.find_last_of(u"\\/");
    // A name ending in a separator has nothing after it and is kept whole.
    if (cut != std::u16string::npos && cut + 1 < name.size()) name = name.substr(cut + 1);
    if (name.find_first_of(u"*?") != std::u16string::npos) {
        // The vector does not refuse duplicates as the map does, so a repeated pattern is looked
        // for by hand.
        for (const auto& [pattern, _] : patterns_) {
            if (pattern == name) return;
        }
        patterns_.emplace_back(std::move(name), title);
    } else {
        // emplace leaves an existing entry alone. The key is stored as given, so a direct caller
        // must pass it in lower case for FindTitle to find it.
        exact_.emplace(std::move(name), title);
    }
}

void GameList::Load() { Load(GetExecutableDirectory() + u"\\qk.blb"); }

void GameList::Load(const std::u16string& path) {
    std::string file = ToUtf8(path);
    for (char& c : file) {
        if (c == '\\') c = '/';
    }
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
    Parse(text);
}

void GameList::Parse(std::string_view all) {
    size_t at = all.find(kGameId);
    while (at != std::string_view::npos) {
        // The search starts behind the key, whose own quotes would otherwise be found.
        const size_t quote = all.find('"', at + kGameId.size());
        if (quote == std::string_view::npos) break;
        // An entry's members are looked for up to the next entry only: a
        // member it lacks must not be taken from the game after it.
        const size_t next = all.find(kGameId, quote);
        const size_t end = next == std::string_view::npos ? all.size() : next;
        const std::u16string title = ValueOf(all, quote, end, kTitle);
        // Names without a title are dropped, since an empty title is how FindTitle reports no
        // match.
        if (!title.empty()) {
            for (std::string_view key : kExecutables) {
                const std::u16string names = LowerText(ValueOf(all, quote, end, key));
                size_t start = 0;
                // For "a.exe||b.exe" the bars are at 5 and 6: the first name is added, the empty
                // piece is skipped, the last runs to the end at 12, and start becomes 13, which
                // ends the loop.
                while (start <= names.size()) {
                    size_t bar = names.find(u'|', start);
                    if (bar == std::u16string::npos) bar = names.size();
                    if (bar > start) Add(names.substr(start, bar - start), title);
                    start = bar + 1;
                }
            }
        }
        at = next;
    }
}

std::u16string GameList::FindTitle(const std::u16string& name) {
    // While the list is empty every lookup tries the file again, so a database that appears later
    // is picked up.
    if (!IsLoaded()) Load();
    const std::u16string key = LowerText(name);
    // Patterns come before exact names, in the order they were added, so a broad pattern can hide
    // an exact entry.
    for (const auto& [pattern, title] : patterns_) {
        if (WildcardMatch(pattern.c_str(), key.c_str(), false)) return title;
    }
    auto it = exact_.find(key);
    return it == exact_.end() ? std::u16string() : it->second;
}

} // namespace Core
