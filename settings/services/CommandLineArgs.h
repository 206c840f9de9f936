#pragma once
// The process's command line split into arguments, once as wide text and
// once as narrow text, in the form the UI framework's start-up takes. The
// record owns every text.
#include <windows.h>

namespace Core {

class CommandLineArgs {
public:
    CommandLineArgs();
    ~CommandLineArgs();
    CommandLineArgs(const CommandLineArgs&) = delete;
    CommandLineArgs& operator=(const CommandLineArgs&) = delete;

    // Narrow arguments are stored as UTF-8, the code page of this process; the
    // UI framework may reorder the vector, never the texts.
    int& Count() { return count_; }
    char** Narrow() { return narrow_; }
    WCHAR** Wide() { return wide_; }

private:
    int count_ = 0;
    char** narrow_ = nullptr;
    WCHAR** wide_ = nullptr;
};

} // namespace Core
