#pragma once
// The folder of the running program: where the host's helper programs and
// resource libraries lie beside it.
#include <string>

namespace Core {

// Empty when the module file name cannot be read or fills the whole
// 260-character buffer.
std::u16string GetExecutableDirectory();

} // namespace Core
