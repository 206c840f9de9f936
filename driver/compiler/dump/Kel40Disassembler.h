// The listing object: disassembles one program with zr4 and prints the text
// through the client's print callback.
#pragma once

#include <cstdint>

#include "PrintCallback.h"

namespace sc {

class Kel40ShaderProcessor {
public:
    virtual ~Kel40ShaderProcessor() = default;
};

class Kel40Disassembler : public Kel40ShaderProcessor {
public:
    Kel40Disassembler(PrintCallbackFn* callback, void* handle, uint32_t chipFamily, int shaderType)
        : callback_(callback), handle_(handle), chipFamily_(chipFamily), shaderType_(shaderType) {}

    // The user-data registers the program starts with, which the header
    // states and after which it names the system inputs.
    void SetUserSgprCount(uint32_t count) { userSgprCount_ = count; }
    // True when a disassembly was printed.
    bool DisassembleToListing(const void* code, uint32_t length, const char* name);
    void ListingPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    PrintCallbackFn* callback_;
    void* handle_;
    // Kept by value: a caller may pass a temporary (a literal family), which
    // is gone before the listing is printed.
    uint32_t chipFamily_;
    int shaderType_;
    uint32_t codeLength_ = 0;
    uint32_t userSgprCount_ = 0;
};

// The ASIC name zr4 is asked for, by compiler chip family.
const char* ListingAsicName(uint32_t chipFamily);
// Cuts the run of all-zero code words before the closing "end" line.
void TrimZeroWordTail(char* text);

} // namespace sc
