// The settings application's game database as the host reads it: any bytes
// must give a list (maybe empty) without reading past the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/GameList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so a read past its end is seen.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Core::GameList list;
    list.Parse(text);
    list.FindTitle(u"game.exe");
    list.FindTitle(u"Launcher64.EXE");
    return 0;
}
