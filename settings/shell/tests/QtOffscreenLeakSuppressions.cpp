// Qt's offscreen platform plugin never frees the screen it creates. The leak
// checker of sanitizer builds reads these suppressions, so it reports only
// leaks of our own code in tests that run on that platform.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
