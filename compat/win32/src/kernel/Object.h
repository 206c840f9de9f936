#pragma once
// The base of everything a HANDLE can name in this process. One Object stands
// for one opened instance: Create*/Open* make a new Object, DuplicateHandle
// puts the same Object under a second handle. The Object dies with its last
// handle (and with the last waiter or view still using it), which is when a
// named object drops this process's hold on the machine-wide object.
#include <cstdint>

namespace win32 {

enum class ObjectType : uint32_t {
    Event = 1,
    Mutex,
    Semaphore,
    WaitableTimer,
    FileMapping,
    Thread,
    Process,
    // Kinds of other areas that need no tag of their own use this one and tell
    // themselves apart with dynamic_cast (HandleTable::Get<T> does that).
    Other,
};

class Object {
public:
    explicit Object(ObjectType type) : type_(type) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectType Type() const { return type_; }

private:
    const ObjectType type_;
};

} // namespace win32
