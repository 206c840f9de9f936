// ValtorSettings: the settings application's entry point.
#include <windows.h>

#include <string>

#include "AppMain.h"
#include "TextConvert.h"

int main(int, char**) {
  // The platform hands the entry function the whole command line; the layer
  // keeps it in the form the platform would.
  std::string commandLine = Utilities::Utf16ToUtf8(GetCommandLineW());
  return Core::AppMain(GetModuleHandleW(nullptr), commandLine.c_str());
}
