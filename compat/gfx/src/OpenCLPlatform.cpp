#include "gfx/OpenCLPlatform.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace gfx {

bool RegisterOpenCLPlatform(const std::string& folder) {
    std::filesystem::path dir = folder;
    if (dir.empty()) {
        std::error_code error;
        dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        if (error) return false;
    }
    const std::filesystem::path library = dir / "libqvxocl.so";
    if (access(library.c_str(), R_OK) != 0) return false;
    // The loader takes a library path here in place of its vendors folder, so
    // the system's platforms stay out of this process's sight.
    return setenv("OCL_ICD_VENDORS", library.c_str(), 1) == 0;
}

} // namespace gfx
