/*
 * Duplicates a media item in its own memory type, then carries its properties over one by one by
 * index.
 */
#include "nqs/NQSDataCopy.h"

namespace nqs {

MediaResultCode DuplicateWithProperties(NQSData* item, NQSData** copy) {
    if (!item || !copy) return MediaResult::NullPointer;
    NQSData* made = nullptr;
    const MediaResultCode r = item->Duplicate(item->GetMemoryType(), &made);
    if (r != MediaResult::Ok) return r;
    if (!made) return MediaResult::Unexpected;
    // A property that cannot be read is skipped; the caller's pointer is set only after the loop.
    for (int32_t i = 0, n = item->GetPropertyCount(); i < n; ++i) {
        char16_t* name = nullptr;
        MediaVariant value;
        if (item->GetPropertyAt(i, &name, &value) == MediaResult::Ok) made->SetProperty(name, value);
        FreeWideString(&name);
    }
    *copy = made;
    return MediaResult::Ok;
}

} // namespace nqs
