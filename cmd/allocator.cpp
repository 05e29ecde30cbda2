// The allocator's tuning for both programs, read by jemalloc when the process starts.
//
// percpu_arena: one arena per core, whichever of the hundreds of handler threads runs there, so
// that memory freed by one request is reused by the next on that core instead of staying in an
// arena its thread may not touch again. dirty_decay_ms / muzzy_decay_ms: freed pages go back to
// the system within about a second, and background_thread does that even when no request comes
// to trigger it, so a load's peak does not stay resident once the load is over.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf =
    "percpu_arena:percpu,background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
