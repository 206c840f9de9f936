#pragma once
// Every object of the library lives in memory that the client's allocation
// callback returned and goes back through the client's free callback; the
// process heap is never used.
#include "Records.h"

#include <new>
#include <utility>

namespace SurfaceAddr {
inline namespace Lib {

struct ClientFields {
    uint64_t client = 0;
    AllocFunc alloc = nullptr;
    FreeFunc free = nullptr;
    void* unusedCallback = nullptr;
};

class ClientObject {
public:
    explicit ClientObject(const ClientFields& fields) : fields_(fields) {}
    virtual ~ClientObject() = default;
    ClientObject(const ClientObject&) = delete;
    ClientObject& operator=(const ClientObject&) = delete;

    // `delete object` tears the object down and hands its memory back
    // through the free callback it was made with.
    void operator delete(ClientObject* object, std::destroying_delete_t);

    const ClientFields& Fields() const { return fields_; }

    // Allocates sizeof(T) through the callbacks and builds T there; null
    // when the callback has no memory.
    template <class T, class... Args> static T* Make(const ClientFields& fields, Args&&... args) {
        void* memory = AllocBytes(fields, sizeof(T));
        if (memory == nullptr) {
            return nullptr;
        }
        return new (memory) T(fields, std::forward<Args>(args)...);
    }

    static void* AllocBytes(const ClientFields& fields, uint64_t bytes);
    static void FreeBytes(const ClientFields& fields, void* memory);

private:
    ClientFields fields_;
};

} // namespace Lib
} // namespace SurfaceAddr
