#pragma once
// One chat message as the chat clients send it in their chat data and as
// the chat panel keeps it: fixed UTF-16 fields, each ended by a NUL inside
// it. The chat data is an int32 message count, an int32 viewer count and
// that many records.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Core {

struct ChatMessage {
    char16_t author[200];
    char16_t text[200];
    // "#rrggbb" or "#aarrggbb"; empty for the default colour.
    char16_t colorCode[10];
    // Tokens "id:first,last" separated by "/": emote id and the first and
    // last index of its code in text.
    char16_t emotes[1004];
};
static_assert(sizeof(ChatMessage) == 2828, "the chat clients' record");

struct ChatDataHeader {
    int32_t messageCount;
    int32_t viewerCount;
};
static_assert(sizeof(ChatDataHeader) == 8, "the chat clients' header");

// A field as text, up to its NUL or its end (a sender may leave it open).
template <size_t N> std::u16string FieldText(const char16_t (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::u16string(field, n);
}

} // namespace Core
