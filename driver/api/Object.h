#pragma once
#include "gr/GrApi.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

struct DispatchBlock;
struct ExtensionTable;

// The 16 bytes at the start of every API object's allocation; the handle is
// its address and the object follows right behind it.
struct ObjectHeader {
    const DispatchBlock* dispatch;
    const ExtensionTable* extension;
};
static_assert(sizeof(ObjectHeader) == 16, "the loader reads two pointer words");

// The interface of every API object, in its slot order.
class Object {
public:
    virtual GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) = 0;
    virtual GR_OBJECT GetHandle() const = 0;
    virtual uint32_t GetType() const = 0;
    // The owning device (the device answers itself); messages about the
    // object are filtered through it.
    virtual Object* GetDevice() const = 0;
    // Core objects keep no tag.
    virtual GR_RESULT SetTag(GR_SIZE tagSize, const void* pTag) {
        (void)tagSize;
        (void)pTag;
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    virtual ~Object() = default;
    // Tears the object down; *keepAllocation non-zero keeps the handle's
    // allocation alive.
    virtual GR_RESULT Destroy(uint32_t* keepAllocation) = 0;
    virtual GR_RESULT BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) = 0;
    // The bind a migration makes once the object's data is on its way to
    // the new memory (a GPU memory object). Only objects whose memory the
    // driver may move take it.
    virtual GR_RESULT RebindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) {
        (void)memory;
        (void)offset;
        (void)memoryHandle;
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
};

// Entries take the object 16 bytes behind the handle as one of their own kind
// without a test: the table a handle carries already decided its kind.
inline Object* ObjectOf(GR_OBJECT handle) {
    return handle == nullptr
               ? nullptr
               : reinterpret_cast<Object*>(reinterpret_cast<unsigned char*>(handle) + sizeof(ObjectHeader));
}
template <typename T> T* ObjectAs(GR_OBJECT handle) { return static_cast<T*>(ObjectOf(handle)); }
// A handle that arrives inside a record or list carries no table the entry
// went through: its object is taken only when it is of the type asked for.
// Null for a null handle and for one of another type, which is never read
// as this one.
template <typename T> T* ObjectOfType(GR_OBJECT handle, uint32_t type) {
    Object* object = ObjectOf(handle);
    return object != nullptr && object->GetType() == type ? static_cast<T*>(object) : nullptr;
}
inline GR_OBJECT HandleOfPlacement(void* allocation) { return static_cast<GR_OBJECT>(allocation); }
inline void* ObjectPlacement(void* allocation) {
    return static_cast<unsigned char*>(allocation) + sizeof(ObjectHeader);
}

// One host allocation (type 0x2E00, alignment 8) of header and object with
// the two header words written; null when the host has no memory.
void* AllocApiObject(size_t objectSize, const DispatchBlock* dispatch, const ExtensionTable* extension);
void FreeApiObject(GR_OBJECT handle);
// The blocks of objects made in pairs (an image with its memory) go back
// together when the pair cannot be made; a null block is skipped.
inline void FreeApiObjectPair(void* first, void* second) {
    if (first != nullptr) {
        FreeApiObject(HandleOfPlacement(first));
    }
    if (second != nullptr) {
        FreeApiObject(HandleOfPlacement(second));
    }
}

} // namespace Gr
