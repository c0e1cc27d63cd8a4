// rt_cxx.cpp -- what C++ needs of its runtime: operator new and delete, the ABI's start and end
// hooks, and libstdc++'s error paths (no exceptions here: each prints its cause and ends).
#include "platform/dos/runtime/rt.h"

// Serves plain operator new, which must give a valid pointer even for a size of 0, so 0 is asked
// for as 1 byte. With no exceptions to throw, a null from rt_malloc ends the program here, and
// callers never have to test the result.
void* rt_new(size_t size) {
    void* p = rt_malloc(size ? size : 1);
    if (!p) rt_fatal("out of memory");
    return p;
}

// rt_aligned_alloc also returns null for an alignment that is 0 or not a power of two, so that
// mistake ends with the same message as an exhausted heap.
void* rt_new_aligned(size_t size, size_t alignment) {
    void* p = rt_aligned_alloc(alignment, size ? size : 1);
    if (!p) rt_fatal("out of memory");
    return p;
}

#if defined(MODE13_DOS_RUNTIME)

#include <bits/functexcept.h>
#include <new>

void* operator new(size_t size) {
    return rt_new(size);
}
void* operator new[](size_t size) {
    return rt_new(size);
}
// The nothrow forms pass a null on to the caller, who must test for it; the program does not end
// here.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return rt_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return rt_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t a) {
    return rt_new_aligned(size, size_t(a));
}
void* operator new[](size_t size, std::align_val_t a) {
    return rt_new_aligned(size, size_t(a));
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return rt_aligned_alloc(size_t(a), size ? size : 1);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return rt_aligned_alloc(size_t(a), size ? size : 1);
}

// Every form of delete comes down to rt_free. The heap keeps each block's size in the header
// before the payload, so the size argument is not needed, and aligned blocks have the same header,
// so the alignment is not needed either. Deleting null does nothing.
void operator delete(void* p) noexcept {
    rt_free(p);
}
void operator delete[](void* p) noexcept {
    rt_free(p);
}
void operator delete(void* p, size_t) noexcept {
    rt_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    rt_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    rt_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    rt_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    rt_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    rt_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    rt_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    rt_free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    rt_free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    rt_free(p);
}

extern "C" {

// The one image is the one "shared object" the ABI's exit registrations name.
void* __dso_handle __attribute__((visibility("hidden"))) = &__dso_handle;

// Function-local statics: no threads, so the guard's first byte is all there is.
int __cxa_guard_acquire(uint64_t* guard) {
    // Returns 1 while the static still has to be constructed. The caller then runs the initialiser
    // and calls __cxa_guard_release, which sets the byte so that later passes skip it.
    return *reinterpret_cast<volatile unsigned char*>(guard) == 0;
}
void __cxa_guard_release(uint64_t* guard) {
    *reinterpret_cast<volatile unsigned char*>(guard) = 1;
}
// Nothing to undo: acquire leaves the guard untouched, so its byte is still 0 and the next pass
// would try again.
void __cxa_guard_abort(uint64_t*) {}

void __cxa_pure_virtual(void) {
    rt_fatal("pure virtual function called");
}
void __cxa_deleted_virtual(void) {
    rt_fatal("deleted virtual function called");
}
// Called by a protected function on its way out when the guard copy in its frame no longer equals
// __stack_chk_guard.
void __stack_chk_fail(void) {
    rt_fatal("stack overwritten");
}
// Must not change while a protected function is running, or its check on return would fail with
// the stack intact.
uintptr_t __stack_chk_guard = 0x2F4D3133u;

} // extern "C"

namespace std {

// libstdc++ declares these functions as not returning and calls them with no path for coming back,
// so each must end in rt_fatal.
void __throw_bad_alloc() {
    rt_fatal("out of memory");
}
void __throw_bad_array_new_length() {
    rt_fatal("bad array length");
}
void __throw_bad_cast() {
    rt_fatal("bad cast");
}
void __throw_bad_typeid() {
    rt_fatal("bad typeid");
}
void __throw_bad_exception() {
    rt_fatal("bad exception");
}
void __throw_bad_function_call() {
    rt_fatal("empty function called");
}
void __throw_logic_error(const char* what) {
    rt_fatal(what);
}
void __throw_domain_error(const char* what) {
    rt_fatal(what);
}
void __throw_invalid_argument(const char* what) {
    rt_fatal(what);
}
void __throw_length_error(const char* what) {
    rt_fatal(what);
}
void __throw_out_of_range(const char* what) {
    rt_fatal(what);
}
void __throw_out_of_range_fmt(const char* what, ...) {
    rt_fatal(what);
}
void __throw_runtime_error(const char* what) {
    rt_fatal(what);
}
void __throw_range_error(const char* what) {
    rt_fatal(what);
}
void __throw_overflow_error(const char* what) {
    rt_fatal(what);
}
void __throw_underflow_error(const char* what) {
    rt_fatal(what);
}
void __throw_system_error(int) {
    rt_fatal("system error");
}

} // namespace std

#endif
