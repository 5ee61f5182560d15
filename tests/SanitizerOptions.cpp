// The sanitized test program's own defaults (ASAN_OPTIONS still overrides them).
#if defined(__SANITIZE_ADDRESS__)

// The leak checker guesses each thread's dynamic thread storage from the block
// __tls_get_addr returns. A block that starts 16 bytes into a page (one small heap
// chunk in 256) it takes for a glibc 2.19 block and reads a header in front of it,
// which is really the heap's own chunk header: at exit it then scans from a small
// address and its tracer crashes ("Tracer caught signal 11"). The software
// renderer's compiler keeps such a block, so whether a run crashed depended on the
// heap's layout, the same on every run of one machine and environment. Left
// unintercepted, those blocks count as the dynamic linker's allocations, which the
// checker treats as reachable and scans all the same.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

#endif
