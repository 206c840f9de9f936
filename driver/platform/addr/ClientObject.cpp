/*
 * Routes object memory through the client's callbacks: both helpers wrap the request in a record
 * that carries its own size and the client value, and delete ends the object before returning its
 * block.
 */
#include "ClientObject.h"

namespace SurfaceAddr {
inline namespace Lib {

void* ClientObject::AllocBytes(const ClientFields& fields, uint64_t bytes) {
    if (fields.alloc == nullptr) {
        return nullptr;
    }
    AllocRecord record{sizeof(AllocRecord), 0, bytes, fields.client};
    return fields.alloc(&record);
}

void ClientObject::FreeBytes(const ClientFields& fields, void* memory) {
    if (fields.free == nullptr || memory == nullptr) {
        return;
    }
    FreeRecord record{sizeof(FreeRecord), 0, memory, fields.client};
    fields.free(&record);
}

void ClientObject::operator delete(ClientObject* object, std::destroying_delete_t) {
    // The callbacks live inside the object: keep them past its destructor.
    const ClientFields fields = object->fields_;
    // A destroying delete receives a live object, so the virtual destructor has to be called here.
    object->~ClientObject();
    FreeBytes(fields, object);
}

} // namespace Lib
} // namespace SurfaceAddr
