// The allocator's tuning for both programs, read by jemalloc when the process starts.
//
// percpu_arena: one arena per core, whichever of the hundreds of handler threads runs there, so
// that memory freed by one request is reused by the next on that core instead of staying in an
// arena its thread may not touch again. dirty_decay_ms / muzzy_decay_ms: freed pages go back to
// the system within about a second, and background_thread does that even when no request comes
// to trigger it, so a load's peak does not stay resident once the load is over.
// tcache_*: each thread's own cache of freed blocks stays small (at most 8 of a size class, none
// above 8 KB). With the usual bounds (up to 200 of each class up to 32 KB) the caches of the
// hundreds of handler threads a burst starts held more than the requests in flight: 10,000
// kept-alive guests peaked at 53 MB instead of 37, and no page rendered measurably faster.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf =
    "percpu_arena:percpu,background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,"
    "tcache_max:8192,tcache_nslots_small_min:4,tcache_nslots_small_max:8,tcache_nslots_large:4";
}
