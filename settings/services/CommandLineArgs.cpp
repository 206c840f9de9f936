#include "CommandLineArgs.h"

#include <cstring>
#include <string>

#include "TextConvert.h"

namespace Core {

CommandLineArgs::CommandLineArgs() {
    int count = 0;
    LPWSTR* parsed = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!parsed || count <= 0) {
        if (parsed) LocalFree(parsed);
        return;
    }
    // One extra null entry ends each vector, as a C argument vector ends.
    narrow_ = new char*[count + 1]();
    wide_ = new WCHAR*[count + 1]();
    for (int i = 0; i < count; ++i) {
        std::u16string wide = parsed[i];
        wide_[i] = new WCHAR[wide.size() + 1];
        std::memcpy(wide_[i], wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        std::string narrow = Utilities::Utf16ToUtf8(wide);
        narrow_[i] = new char[narrow.size() + 1];
        std::memcpy(narrow_[i], narrow.c_str(), narrow.size() + 1);
    }
    count_ = count;
    LocalFree(parsed);
}

CommandLineArgs::~CommandLineArgs() {
    for (int i = 0; narrow_ && narrow_[i]; ++i) delete[] narrow_[i];
    for (int i = 0; wide_ && wide_[i]; ++i) delete[] wide_[i];
    delete[] narrow_;
    delete[] wide_;
}

} // namespace Core
