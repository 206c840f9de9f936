// ValtorSettings: the settings application's entry point.
#include <pthread.h>
#include <signal.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "AppMain.h"
#include "TextConvert.h"

namespace {

constexpr UINT kExitCommand = 0x8004;  // WMQK_EXIT
std::atomic<bool> g_leaving{false};

// Ctrl-C and termination requests end the resident instance the way the
// session end does: WMQK_EXIT to the event window, so everything is torn down
// in order and QkSafeExit is set.
void WaitForTerminationSignals(sigset_t signals) {
  for (;;) {
    int sig = 0;
    if (sigwait(&signals, &sig) != 0) return;
    if (g_leaving) return;
    if (HWND window = FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow")) {
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      if (pid == GetCurrentProcessId()) PostMessageW(window, kExitCommand, 0, 0);
    }
  }
}

}  // namespace

int main(int, char**) {
  // Blocked before any thread exists, so every thread inherits the mask and
  // only the waiting thread receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread waiter(WaitForTerminationSignals, signals);

  // The platform hands the entry function the whole command line; the layer
  // keeps it in the form the platform would.
  std::string commandLine = Utilities::Utf16ToUtf8(GetCommandLineW());
  int result = Core::AppMain(GetModuleHandleW(nullptr), commandLine.c_str());

  g_leaving = true;
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return result;
}
