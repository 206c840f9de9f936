#pragma once
// The run-time binding of the maker's display library: loads the library file
// by name, resolves its entry points into a process-wide table, creates the
// library context, and refreshes it after display changes.
#include <cstdint>

namespace Core {

enum class OxlEntry : int {
#define OXL_REQUIRED(name) name,
#define OXL_OPTIONAL(name) name,
#include "OxlEntryPoints.def"
#undef OXL_REQUIRED
#undef OXL_OPTIONAL
    Count
};

// The library's record naming one display; -1 in an index means unknown.
struct DisplayIdentifier {
    int32_t logicalDisplayIndex;
    int32_t physicalDisplayIndex;
    int32_t logicalAdapterIndex;
    int32_t physicalAdapterIndex;
};

typedef void* (*OxlMemoryAllocCallback)(int size);
typedef void (*OxlProc)();

class DisplayLibrary {
public:
    static constexpr int kRequiredCount = 132;
    static constexpr int kOptionalCount = 89;

    // False when no library file loads or the binding fails.
    static bool Load();
    // Whether Load found a library file, bound or not.
    static bool IsFileLoaded();
    static void Unload();
    static void* GetContext();
    static void* GetRefreshedContext();
    static void SetDirty();
    static bool IsDirty();
    static void* MemoryAlloc(int size);
    static void FreeBuffer(void** buffer);
    static bool IsSameDisplay(const DisplayIdentifier& a, const DisplayIdentifier& b);

    // The bound entry point, or null.
    static OxlProc Entry(OxlEntry which);
    static const char* EntryName(OxlEntry which);
    static bool IsRequired(OxlEntry which);

    template <typename Fn> static Fn Get(OxlEntry which) { return reinterpret_cast<Fn>(Entry(which)); }
};

int MakeBDF(int bus, int device, int function);

} // namespace Core
