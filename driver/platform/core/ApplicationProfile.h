#pragma once
// What the platform's application-profile query takes and answers.
#include <cstdint>

namespace Platform {

struct ApplicationProfileQuery {
    const char* name;
    const char* executablePath; // null: the name alone identifies the profile
};

struct ApplicationProfile {
    uint32_t kind;
    uint32_t value;
};

} // namespace Platform
