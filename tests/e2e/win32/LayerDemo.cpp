// What `make run` shows until the settings application takes its place: two
// processes of the machine root meet through the Windows layer, one with a
// hidden window, the other finding it by class and sending it a WM_COPYDATA
// record, a posted message, a named mapping's text and a registry value.
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "PeerRoles.h"
#include "machine/MachineRoot.h"

using namespace valtor::e2e;

int main() {
  std::printf("Windows layer demonstration (the settings application replaces it once it exists)\n");
  std::printf("machine root: %s\n", valtor::machine::Root().c_str());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
  if (!ready) {
    std::fprintf(stderr, "cannot create the ready event (error %u)\n", GetLastError());
    return 1;
  }
  std::fflush(stdout);
  pid_t server = fork();
  if (server == 0) {
    std::printf("[server %d] hidden window of class ValtorPeerWindowClass, waiting\n", getpid());
    std::fflush(stdout);
    _exit(RunServer(stdout));
  }
  if (WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  std::printf("[client %d] finds the window, sends WM_COPYDATA, posts a message, writes the mapping, sets the "
              "event, writes HKCU\\Software\\Valtor\\Peer\\Greeting\n",
              getpid());
  std::fflush(stdout);
  int clientResult = RunClient(stderr);
  int status = 0;
  waitpid(server, &status, 0);
  bool ok = clientResult == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("%s\n", ok ? "both processes finished cleanly" : "the exchange failed");
  CloseHandle(ready);
  return ok ? 0 : 1;
}
