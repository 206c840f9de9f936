/*
 * Appends each debug string, prefixed with the writer's process id, to one log file shared by
 * processes; if the file can't be opened, the text is dropped silently.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "win32/debugout.h"

namespace {

void Append(std::string text) {
  // The record adds its own newline, so one trailing newline is removed first to avoid a blank
  // line.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::string line = std::to_string(getpid()) + "\t" + text + "\n";
  auto path = valtor::machine::Folder("debug") / "output.log";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // O_APPEND with one write keeps lines of concurrent processes whole.
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

}  // namespace

extern "C" {

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  Append(win32::Narrow(win32::WView(text)));
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  Append(text);
}
}
