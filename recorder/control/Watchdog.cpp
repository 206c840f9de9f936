#include "control/Watchdog.h"

#include <memory>
#include <thread>
#include <utility>

#include "core/base/ExecutableDirectory.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

constexpr char16_t kToolName[] = u"kinrecctl.exe";
constexpr char16_t kRestartWord[] = u"restart";

std::u16string ToolPath(const std::u16string& folder) {
    std::u16string path = folder.empty() ? GetExecutableDirectory() : folder;
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += kToolName;
    // The path lives in a buffer of MAX_PATH wide characters.
    if (path.size() >= MAX_PATH) path.resize(MAX_PATH - 1);
    return path;
}

} // namespace

Watchdog::Watchdog(Wiring wiring) : wiring_(std::move(wiring)) {}

void Watchdog::Run() {
    for (;;) {
        std::u16string toolPath = ToolPath(wiring_.toolFolder);
        HANDLE events[2] = {wiring_.restartEvent, wiring_.exitEvent};
        WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (WaitForSingleObject(wiring_.exitEvent, 0) == WAIT_OBJECT_0) return;
        if (WaitForSingleObject(wiring_.restartEvent, 0) != WAIT_OBJECT_0) continue;
        Restart(toolPath);
        return;
    }
}

void Watchdog::Restart(const std::u16string& toolPath) {
    Logger::LogError(kDvrManagerComponent, "Attempt to restart DVR process");

    // The closing thread may outlive the wait: it owns its copy of the work
    // and the signal it gives, and the process ends under it.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE doneForThread = nullptr;
    DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), &doneForThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    std::thread([closeFiles = wiring_.closeFiles, doneForThread] {
        if (closeFiles) closeFiles();
        SetEvent(doneForThread);
        CloseHandle(doneForThread);
    }).detach();
    DWORD waited = WaitForSingleObject(done, wiring_.saveWaitMs);
    if (waited != WAIT_OBJECT_0) Logger::LogDebug(kPipelineComponent, "Saving file time out %x.", waited);
    CloseHandle(done);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC;
    info.lpFile = toolPath.c_str();
    info.lpParameters = kRestartWord;
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        DWORD error = GetLastError();
        Logger::LogError(kDvrManagerComponent, "Failed to start %s %s. error %d (%s)", ToUtf8(kToolName).c_str(),
                         ToUtf8(kRestartWord).c_str(), static_cast<int>(error), ToUtf8(toolPath).c_str());
    }
    if (wiring_.endProcess) {
        wiring_.endProcess(0);
    } else {
        ExitProcess(0);
    }
}

} // namespace Core
