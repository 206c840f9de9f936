#pragma once

namespace UI_Common {

// The shared controls and their built-in images live in a static library;
// the program (or a test) pulls its resources in explicitly, since the linker
// drops unreferenced static initialisers. The types the controls need from
// C++ (the shared themes) are registered with them.
class QmlCommonResources {
public:
    static void Init();
};

} // namespace UI_Common
