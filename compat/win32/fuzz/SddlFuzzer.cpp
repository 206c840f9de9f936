// Bytes as a security descriptor string (UTF-16 code units) through
// ConvertStringSecurityDescriptorToSecurityDescriptorW, the way the programs
// hand their SDDL to the layer: a well-formed string gives a descriptor, any
// other a clear error, never a crash or a read past the terminator.
#include <cstdint>
#include <cstring>
#include <string>
#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG bytes = 0;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, &bytes))
        LocalFree(descriptor);
    return 0;
}
