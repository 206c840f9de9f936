// A process-wide object of the library that is never destroyed: hosts that
// end from a thread of their own release what they hold (contexts, desktop
// devices) from their exit handlers, after the library's ordinary statics are
// gone. It lives in the library's own storage, not on the heap, so each load
// and unload of the library leaves nothing behind.
#pragma once

#include <new>

namespace oxl {

template <typename T> class Immortal {
public:
    Immortal() : object_(*new (storage_) T()) {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T* operator->() { return &object_; }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    T& object_;
};

} // namespace oxl
