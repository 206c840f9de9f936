#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sc {

// Writes an IL token stream as the IL text ILAssembler reads, so that a
// stream made by other means (a fuzz seed) can be compiled by sccompile and
// compared across compilers. The text is given only where the assembler
// turns it back into the same words: a stream with a field no text form
// sets (or one the writer does not know) is refused, saying at which word.
bool WriteILText(const uint32_t* tokens, size_t count, std::string& text, std::string& error);

} // namespace sc
