#pragma once
// Secret texts (service tokens, stream keys) kept encrypted at rest through
// the platform's per-user data protection. Every writer and reader of these
// blocks, the recording host included, passes the same 16-byte entropy.
#include <cstdint>
#include <string>

namespace Utilities {

// Encrypts the text with its terminating zero. On success *block is a malloc
// block the caller frees. The text is cleared whatever the result.
bool ProtectStringData(std::wstring text, uint8_t** block, uint32_t* blockSize);

// The reverse: the plain data (UTF-16 with its terminating zero) of a block;
// false for a damaged block, one of another user, or other entropy.
bool UnprotectStringData(const uint8_t* block, uint32_t blockSize, std::u16string* text);

} // namespace Utilities
