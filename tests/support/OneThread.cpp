// Linked into every test program that is not labelled "threads" (tests/CMakeLists.txt). Only the
// programs with that label run under ThreadSanitizer, so a thread started by any other fails its
// program here, saying how to put it right, instead of going unchecked.

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) noexcept {
    std::fprintf(
        stderr,
        "%s starts a thread: give it THREADS where its CMakeLists.txt discovers its tests, "
        "so that ThreadSanitizer runs them\n",
        program_invocation_short_name);
    std::abort();
}
