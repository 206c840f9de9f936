#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "machine/MachineRoot.h"
#include "win32/debugout.h"

namespace {

std::string ReadOutput() {
  std::ifstream in(valtor::machine::Folder("debug") / "output.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DebugOutput, LinesCarryTheSenderAndEndOnce) {
  OutputDebugStringW(u"first line\n");
  OutputDebugStringA("second");
  OutputDebugStringW(nullptr);
  std::string pid = std::to_string(getpid());
  EXPECT_EQ(ReadOutput(), pid + "\tfirst line\n" + pid + "\tsecond\n");
}

}  // namespace
