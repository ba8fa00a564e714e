// Options every program of a sanitizer build starts with (ASAN_OPTIONS, read after these, can still set them).
//
// The sanitizer runtimes of gcc before 14 and clang before 17 guess where a thread's block of dynamic
// thread-local storage (a dlopen'd module's: Qt's platform plugin, the media module) lies from the two words
// before it whenever the block starts 16 bytes into a page, a layout a C library older than 2.19 gave it. Since
// 2.25 the block is an ordinary malloc'd one, and one in a page's worth lands there by chance: the two words are
// then the allocator's own header, the leak check at exit scans the "range" they name, and its tracer dies of a
// segmentation fault ("Tracer caught signal 11") after every test has passed. With the interception off the
// leak check loses nothing: the runtime records a size only for blocks it guessed, and a malloc'd block is
// scanned as any heap block reachable from the thread's vector of blocks.

#if defined(__clang__)
#define QV_TLS_GUESS_RUNTIME (__clang_major__ < 17)
#else
#define QV_TLS_GUESS_RUNTIME (__GNUC__ < 14)
#endif

extern "C" const char* __asan_default_options() {
#if QV_TLS_GUESS_RUNTIME
    return "intercept_tls_get_addr=0";
#else
    return "";
#endif
}
