// Objects that live as long as the process by design, which the leak checker
// of sanitizer builds would otherwise report: the screen of Qt's offscreen
// platform plugin, and the Windows layer's process-wide registry watch list.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n"
           "leak:win32::registry::WatchList::Instance\n";
}
