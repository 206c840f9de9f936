// Qt's offscreen platform plugin never frees its screen, and the software
// scene graph keeps some of its textures and layers until process exit. The
// QML code under test allocates nothing itself, so sanitizer builds of this
// runner suppress leaks reported from Qt's own libraries.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n"
           "leak:libQt5Quick.so\n"
           "leak:libQt5Gui.so\n";
}
