#pragma once
// The process's icons: images parsed from icon files, reached by handle.
// Handles are small numbers of their own range, apart from the stock icon
// identifiers LoadIconW hands out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win32/base.h"

namespace win32::window {

struct Icon {
    int width = 0;
    int height = 0;
    // The chosen image of the file: a bitmap or a PNG stream.
    std::string image;
};

// The image of an .ico file that best fits width x height (0 x 0: the
// first); nothing when the file is not a well-formed icon file.
std::optional<Icon> ParseIconFile(std::string_view bytes, int width, int height);

class IconTable {
public:
    static IconTable& Instance();
    // A shared icon is found again by its key (file and size).
    HICON Add(Icon icon, const std::string& sharedKey);
    HICON FindShared(const std::string& key);
    // False for an unknown handle; a shared icon stays and gives true.
    bool Destroy(HICON icon);
    bool Exists(HICON icon);
};

} // namespace win32::window
