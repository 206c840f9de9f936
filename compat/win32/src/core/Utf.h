#pragma once
// The one UTF-8 <-> UTF-16 converter of the layer: the exported code-page
// calls and the layer's own Widen/Narrow both sit on it, so text crosses the
// API the same way whichever side converts it.
#include <string>
#include <string_view>

namespace win32::utf {

// Decodes UTF-8, appending UTF-16 units to `out`. Each maximal ill-formed
// subsequence (a byte that cannot start a sequence, or the valid start of a
// sequence cut short) becomes one U+FFFD; overlong forms, encoded surrogates
// and values above U+10FFFF are ill-formed. Returns false when any was met.
bool DecodeUtf8(std::string_view in, std::u16string* out);

// Encodes UTF-16 as UTF-8, appending to `out`; an unpaired surrogate becomes
// U+FFFD. Returns false when any was met.
bool EncodeUtf8(std::u16string_view in, std::string* out);

} // namespace win32::utf
