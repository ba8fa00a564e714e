// A module loaded at run time with storage of its own per thread: the C library allocates a thread's block of
// it on the thread's first use, from the heap.

thread_local void* qv_probe_slot;

extern "C" __attribute__((visibility("default"))) void* qv_probe_thread_storage() { return &qv_probe_slot; }
