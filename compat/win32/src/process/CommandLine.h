#pragma once
// The platform's command-line conventions: a program receives one string and
// splits it itself, with the quoting rules below (backslashes are literal
// unless they precede a quote).
#include <string>
#include <vector>

namespace win32 {

std::vector<std::u16string> SplitCommandLine(std::u16string_view line);
// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view arg);

} // namespace win32
