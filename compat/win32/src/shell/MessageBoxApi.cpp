// Message boxes answered from the queue a test filled, or with the answer
// that changes nothing, and recorded.
#include <fstream>
#include <sstream>
#include <vector>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "shell/ShellFiles.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/messagebox.h"
#include "window/WindowHandle.h"

namespace {

struct ButtonSet {
    std::vector<int> answers;
    int fallback;
};

bool Buttons(UINT type, ButtonSet* out) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: *out = {{IDOK}, IDOK}; return true;
    case MB_OKCANCEL: *out = {{IDOK, IDCANCEL}, IDCANCEL}; return true;
    case MB_ABORTRETRYIGNORE: *out = {{IDABORT, IDRETRY, IDIGNORE}, IDABORT}; return true;
    case MB_YESNOCANCEL: *out = {{IDYES, IDNO, IDCANCEL}, IDCANCEL}; return true;
    case MB_YESNO: *out = {{IDYES, IDNO}, IDNO}; return true;
    case MB_RETRYCANCEL: *out = {{IDRETRY, IDCANCEL}, IDCANCEL}; return true;
    case MB_CANCELTRYCONTINUE: *out = {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL}; return true;
    default: return false;
    }
}

std::filesystem::path AnswerFile() { return win32::shell::Folder() / "message-box-answers"; }

// The first queued answer, taken off the queue; 0 when none is queued.
int TakeAnswer() {
    std::ifstream in(AnswerFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    if (lines.empty()) return 0;
    std::string rest;
    for (size_t i = 1; i < lines.size(); ++i) rest += lines[i] + "\n";
    valtor::machine::WriteFileAtomically(AnswerFile(), rest);
    try {
        return std::stoi(lines.front());
    } catch (...) {
        return 0;
    }
}

} // namespace

extern "C" int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    ButtonSet buttons;
    if (!Buttons(type, &buttons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int answer = 0;
    {
        win32::shell::FolderLock lock(win32::shell::Folder());
        answer = TakeAnswer();
    }
    bool offered = false;
    for (int a : buttons.answers) offered = offered || a == answer;
    if (!offered) answer = buttons.fallback;
    const nlohmann::json record = {{"pid", GetCurrentProcessId()},
                                   {"owner", win32::window::H(owner)},
                                   {"text", text ? win32::Narrow(win32::WView(text)) : std::string()},
                                   // A null caption is shown as "Error", as the system does.
                                   {"caption", caption ? win32::Narrow(win32::WView(caption)) : std::string("Error")},
                                   {"type", type},
                                   {"answer", answer}};
    win32::shell::AppendJsonLine(win32::shell::Folder() / "message-boxes", record);
    return answer;
}

extern "C" BOOL WINAPI ValtorQueueMessageBoxAnswer(int answer) {
    win32::shell::FolderLock lock(win32::shell::Folder());
    std::ifstream in(AnswerFile());
    std::stringstream all;
    all << in.rdbuf();
    return valtor::machine::WriteFileAtomically(AnswerFile(), all.str() + std::to_string(answer) + "\n") ? TRUE : FALSE;
}
