#pragma once
// Texts the host hands over in UTF-16 (paths, addresses) as the UTF-8 that
// FFmpeg and the file system take.
#include <string>

namespace mediart {

std::string Utf8(const std::u16string& text);

} // namespace mediart
