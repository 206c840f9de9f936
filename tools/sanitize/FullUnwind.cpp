// Linked into the programs of sanitizer builds whose exit leaves Qt Quick's
// caches behind. The leak suppressions name frames below Qt's own code,
// which is built without frame pointers: only the unwinder that reads debug
// information reaches them, so this program's allocations are recorded with
// it (slower). Options given in LSAN_OPTIONS still win.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
