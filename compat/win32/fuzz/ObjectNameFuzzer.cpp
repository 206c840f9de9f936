// Bytes as the name of a kernel object (UTF-16 code units), created and
// opened as an event, a mutex and a file mapping: a name the namespace takes
// names an object, any other fails with its error, never a crash.
#include <cstdint>
#include <cstring>
#include <string>
#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string name(size / 2, u'\0');
    std::memcpy(name.data(), data, name.size() * 2);
    if (HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {
        if (HANDLE again = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str())) CloseHandle(again);
        CloseHandle(event);
    }
    if (HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str())) CloseHandle(mutex);
    if (HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str())) {
        if (HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str())) CloseHandle(again);
        CloseHandle(mapping);
    }
    return 0;
}
