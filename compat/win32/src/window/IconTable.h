#pragma once
// Icons: images parsed from icon files, reached by handle. Handles are
// numbers of their own range, apart from the stock icon identifiers LoadIconW
// hands out, and unique across the machine root: each icon is also published
// there, so a process that got the handle from another one (a window's icon)
// reads the same picture, as the system's shared icons allow.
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
    // This process's icon, else one another process of the machine root
    // published and has not destroyed.
    std::optional<Icon> Find(HICON icon);
};

} // namespace win32::window
