#pragma once

#include <string>

namespace sc {

// The whole of the file a command-line tool is given; false where it cannot
// be read, a folder among them (it opens, and only its read fails).
bool ReadToolInput(const char* path, std::string& bytes);

} // namespace sc
