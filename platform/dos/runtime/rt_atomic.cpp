// rt_atomic.cpp -- 8-byte atomics for a CPU without cmpxchg8b: each operation with interrupts
// held off (the program's only other flows are its interrupt handlers).
#include "platform/dos/runtime/rt.h"

namespace {

#if defined(MODE13_DOS_RUNTIME) && defined(__i386__)
// Reads EFLAGS before cli, so the returned value still holds the caller's interrupt flag. The
// "memory" clobber keeps the compiler from moving the protected loads and stores ahead of the cli.
uint32_t hold_interrupts() {
    uint32_t flags;
    __asm__ volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}
// Restores the saved flags rather than executing sti: when interrupts were already off on entry,
// as in a nested hold, they stay off.
void release_interrupts(uint32_t flags) {
    __asm__ volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}
#else
// The native build (the tests) has no interrupts to hold off.
uint32_t hold_interrupts() {
    return 0;
}
void release_interrupts(uint32_t) {}
#endif

// Holds interrupts off for its own lifetime, so it must be a named local: an unnamed temporary
// would release them at the end of its statement. The destructor runs after the return value is
// computed.
struct Held {
    uint32_t flags = hold_interrupts();
    ~Held() { release_interrupts(flags); }
};

volatile uint64_t* word(volatile void* p) {
    return static_cast<volatile uint64_t*>(p);
}

} // namespace

extern "C" {

// A 32-bit CPU may read the two halves separately. Were a handler to step 0x00000000ffffffff to
// 0x0000000100000000 between them, the result could be 0x00000001ffffffff.
uint64_t rt_atomic_load_8(const volatile void* p, int) {
    Held h;
    return *static_cast<const volatile uint64_t*>(p);
}

void rt_atomic_store_8(volatile void* p, uint64_t v, int) {
    Held h;
    *word(p) = v;
}

uint64_t rt_atomic_exchange_8(volatile void* p, uint64_t v, int) {
    Held h;
    const uint64_t old = *word(p);
    *word(p) = v;
    return old;
}

// Fails only on a real mismatch, and then leaves the value it saw in *expected, so a retry loop
// needs no separate load. On success *expected is unchanged.
bool rt_atomic_compare_exchange_8(volatile void* p, void* expected, uint64_t desired, int, int) {
    Held h;
    uint64_t* e = static_cast<uint64_t*>(expected);
    const uint64_t now = *word(p);
    if (now == *e) {
        *word(p) = desired;
        return true;
    }
    *e = now;
    return false;
}

// expr is pasted in as text and refers to the locals old and v, so those names must stay. The
// result is returned from a local, not reread from the volatile word.
#define RT_ATOMIC_OP(name, expr)                                                                   \
    uint64_t rt_atomic_fetch_##name##_8(volatile void* p, uint64_t v, int) {                       \
        Held h;                                                                                    \
        const uint64_t old = *word(p);                                                             \
        *word(p) = expr;                                                                           \
        return old;                                                                                \
    }                                                                                              \
    uint64_t rt_atomic_##name##_fetch_8(volatile void* p, uint64_t v, int) {                       \
        Held h;                                                                                    \
        const uint64_t old = *word(p);                                                             \
        const uint64_t now = expr;                                                                 \
        *word(p) = now;                                                                            \
        return now;                                                                                \
    }

// Unsigned arithmetic wraps modulo 2^64: subtracting 1 from 0 stores 0xffffffffffffffff.
RT_ATOMIC_OP(add, old + v)
RT_ATOMIC_OP(sub, old - v)
RT_ATOMIC_OP(and, old& v)
RT_ATOMIC_OP(or, old | v)
RT_ATOMIC_OP(xor, old ^ v)
RT_ATOMIC_OP(nand, ~(old& v))

// Up to 4 bytes the CPU's own lock-prefixed instructions serve, aligned.
bool rt_atomic_is_lock_free(size_t size, const volatile void* p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // size is a power of two here, so size - 1 masks the misaligned bits: size 4 at 0x1002 leaves
    // 2 and gives false, size 2 there gives true. Size 8 is refused at any address.
    return (size == 1 || size == 2 || size == 4) && (at & (size - 1)) == 0;
}

} // extern "C"

// The aliases name symbols defined above, whose extern "C" linkage keeps them unmangled for the
// assembler's .set.
RT_LIBC(__atomic_load_8, rt_atomic_load_8)
RT_LIBC(__atomic_store_8, rt_atomic_store_8)
RT_LIBC(__atomic_exchange_8, rt_atomic_exchange_8)
RT_LIBC(__atomic_compare_exchange_8, rt_atomic_compare_exchange_8)
RT_LIBC(__atomic_fetch_add_8, rt_atomic_fetch_add_8)
RT_LIBC(__atomic_fetch_sub_8, rt_atomic_fetch_sub_8)
RT_LIBC(__atomic_fetch_and_8, rt_atomic_fetch_and_8)
RT_LIBC(__atomic_fetch_or_8, rt_atomic_fetch_or_8)
RT_LIBC(__atomic_fetch_xor_8, rt_atomic_fetch_xor_8)
RT_LIBC(__atomic_fetch_nand_8, rt_atomic_fetch_nand_8)
RT_LIBC(__atomic_add_fetch_8, rt_atomic_add_fetch_8)
RT_LIBC(__atomic_sub_fetch_8, rt_atomic_sub_fetch_8)
RT_LIBC(__atomic_and_fetch_8, rt_atomic_and_fetch_8)
RT_LIBC(__atomic_or_fetch_8, rt_atomic_or_fetch_8)
RT_LIBC(__atomic_xor_fetch_8, rt_atomic_xor_fetch_8)
RT_LIBC(__atomic_nand_fetch_8, rt_atomic_nand_fetch_8)
RT_LIBC(__atomic_is_lock_free, rt_atomic_is_lock_free)
