#pragma once
// Logs "<name> start" when made and "<name> end (<milliseconds>)" when it
// goes out of scope, under the given component.
#include <cstdint>

namespace Core {

class ScopeTimer {
public:
    ScopeTimer(int component, const char* name);
    ~ScopeTimer();

private:
    int component_;
    int64_t start_;
    char name_[1024];
};

} // namespace Core
