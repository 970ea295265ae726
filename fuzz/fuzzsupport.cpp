// Linked into every fuzz target.

// Leaks of the libraries under the suite, not of the suite: fontconfig, which Qt's widgets
// load, keeps font patterns it no longer points to.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
