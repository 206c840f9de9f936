/*
 * Records the error code, then throws, so it never returns normally.
 */
#include "Compiler.h"

#include <stdexcept>
#include <string>

void Compiler::SetErrorAndUnwind(int code)
{
    errorCode = code;
    throw std::runtime_error("compile error " + std::to_string(code));
}
