// rt.h -- the DOS program's C and C++ runtime under its own rt_ names: the cores that compile
// for the real PC and natively alike. rt_libc.cpp (the real PC's build only) gives them their
// C library names.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// In the real PC's build (MODE13_DOS_RUNTIME) each core also answers to its C library name;
// natively, where the host's C library has those names, only the rt_ name exists.
#if defined(MODE13_DOS_RUNTIME)
#define RT_LIBC(libc_name, rt_name)                                                                \
    __asm__(".globl " #libc_name "\n\t.set " #libc_name ", " #rt_name);
#else
#define RT_LIBC(libc_name, rt_name)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// errno, as glibc's headers reach it (__errno_location).
int* rt_errno_location(void);
void rt_set_errno(int value);

// Memory and strings.
void* rt_memcpy(void* dest, const void* src, size_t n);
void* rt_memmove(void* dest, const void* src, size_t n);
void* rt_memset(void* dest, int c, size_t n);
int rt_memcmp(const void* a, const void* b, size_t n);
void* rt_memchr(const void* s, int c, size_t n);
size_t rt_strlen(const char* s);
size_t rt_strnlen(const char* s, size_t max);
int rt_strcmp(const char* a, const char* b);
int rt_strncmp(const char* a, const char* b, size_t n);
char* rt_strcpy(char* dest, const char* src);
char* rt_strncpy(char* dest, const char* src, size_t n);
char* rt_strcat(char* dest, const char* src);
char* rt_strncat(char* dest, const char* src, size_t n);
char* rt_strchr(const char* s, int c);
char* rt_strrchr(const char* s, int c);
char* rt_strstr(const char* haystack, const char* needle);
char* rt_strdup(const char* s);
int rt_strcasecmp(const char* a, const char* b);
int rt_strncasecmp(const char* a, const char* b, size_t n);
const char* rt_strerror(int error);

// Character classes of the C locale (bytes 128..255 belong to none).
int rt_isalpha(int c);
int rt_isdigit(int c);
int rt_isxdigit(int c);
int rt_isalnum(int c);
int rt_isspace(int c);
int rt_isupper(int c);
int rt_islower(int c);
int rt_isprint(int c);
int rt_ispunct(int c);
int rt_iscntrl(int c);
int rt_isgraph(int c);
int rt_tolower(int c);
int rt_toupper(int c);

// Numbers from text, with the C library's rules (base 0: 0x, 0 or decimal; ERANGE on overflow).
long rt_strtol(const char* s, char** end, int base);
unsigned long rt_strtoul(const char* s, char** end, int base);
long long rt_strtoll(const char* s, char** end, int base);
unsigned long long rt_strtoull(const char* s, char** end, int base);
int rt_atoi(const char* s);
long rt_atol(const char* s);
int rt_abs(int v);
long rt_labs(long v);
long long rt_llabs(long long v);

// Formatted output. rt_vformat sends the text in pieces to `put` and returns the length of the
// whole text, or -1 (errno EOVERFLOW) when it passes INT_MAX, or whatever negative `put`
// returned to stop it. Conversions: d i u o x X c s p %, flags - 0 + space #, width and
// precision (numbers or *), lengths hh h l ll j z t.
typedef int (*RtPut)(void* context, const char* text, size_t length);
int rt_vformat(RtPut put, void* context, const char* format, va_list args);
int rt_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int rt_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int rt_vsprintf(char* buffer, const char* format, va_list args);
int rt_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The heap: one region given at start-up. Blocks are 16-aligned; null on exhaustion.
void rt_heap_init(void* base, size_t size);
void* rt_malloc(size_t size);
void rt_free(void* p);
void* rt_realloc(void* p, size_t size);
void* rt_calloc(size_t count, size_t size);
void* rt_aligned_alloc(size_t alignment, size_t size); // alignment a power of two
struct RtHeapStats {
    size_t total;        // bytes in blocks (used and free), their headers included
    size_t used;         // bytes in allocated blocks, their headers included
    size_t free_bytes;   // bytes in free blocks, their headers included
    size_t largest_free; // the largest block rt_malloc could give now
    size_t blocks;       // allocated blocks
    size_t free_blocks;
};
// Walks the heap: fills `stats` (when not null) and returns 0, or returns a non-zero code when
// the heap's structure is broken (1 a block's size, 2 the links of the free list, 3 two free
// blocks side by side, 4 a free block missing from the list or listed twice).
int rt_heap_check(struct RtHeapStats* stats);

// Start and end.
typedef void (*RtInitFunction)(void);
// What the loader's entry hands rt_start: the heap region, the PSP's command tail (offset 0x80),
// the environment block, the program's path and the static constructors (the linker script's
// __init_array_start and __init_array_end).
struct RtStartInfo {
    void* heap_base;
    size_t heap_size;
    const unsigned char* command_tail;
    const char* environment;
    const char* program_path;
    RtInitFunction* init_begin;
    RtInitFunction* init_end;
};
// Sets up the heap, the standard streams, the environment and argv, runs the constructors,
// then main, and exits with its result. Without the heap for argv it ends through
// rt_fatal("out of memory").
void rt_start(const struct RtStartInfo* info, int (*main_function)(int, char**))
    __attribute__((noreturn));
// Builds argv from a DOS command tail (PSP offset 0x80: a length byte, then the text, ended by
// a carriage return) and the program's path. Returns argc (0 when the heap is exhausted), with
// argv (null-terminated) in *argv_out.
int rt_args_build(const unsigned char* command_tail, const char* program_path, char*** argv_out);
// The environment: a DOS environment block ("NAME=value" strings, an empty one after the last).
void rt_env_init(const char* block);
char* rt_getenv(const char* name);
// Runs the static constructors of [begin, end).
void rt_run_init_array(RtInitFunction* begin, RtInitFunction* end);
int rt_atexit(void (*function)(void));
int rt_cxa_atexit(void (*function)(void*), void* argument, void* dso);
// Runs the registered exit functions, newest first, then closes the streams; exit does both and
// then ends through rt_sys_exit.
void rt_run_exit_functions(void);
void rt_exit(int code) __attribute__((noreturn));
void rt_quick_exit(int code) __attribute__((noreturn)); // _Exit: no exit functions, no flush
void rt_abort(void) __attribute__((noreturn));
// operator new's cores: a block or, on exhaustion, rt_fatal("out of memory").
void* rt_new(size_t size);
void* rt_new_aligned(size_t size, size_t alignment);

// libgcc's 64-bit helpers and bit counts, for a 32-bit target without them.
uint64_t rt_udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder);
int64_t rt_divmoddi4(int64_t n, int64_t d, int64_t* remainder);
uint64_t rt_udivdi3(uint64_t n, uint64_t d);
uint64_t rt_umoddi3(uint64_t n, uint64_t d);
int64_t rt_divdi3(int64_t n, int64_t d);
int64_t rt_moddi3(int64_t n, int64_t d);
int64_t rt_muldi3(int64_t a, int64_t b);
int64_t rt_ashldi3(int64_t a, int shift);
int64_t rt_ashrdi3(int64_t a, int shift);
uint64_t rt_lshrdi3(uint64_t a, int shift);
int rt_popcountsi2(uint32_t v);
int rt_popcountdi2(uint64_t v);
int rt_ctzsi2(uint32_t v); // v != 0
int rt_ctzdi2(uint64_t v);
int rt_clzsi2(uint32_t v); // v != 0
int rt_clzdi2(uint64_t v);
int rt_ffssi2(uint32_t v); // 1 + the lowest set bit, 0 for 0
int rt_ffsdi2(uint64_t v);
uint32_t rt_bswapsi2(uint32_t v);
uint64_t rt_bswapdi2(uint64_t v);
int rt_paritysi2(uint32_t v);
int rt_paritydi2(uint64_t v);
int rt_cmpdi2(int64_t a, int64_t b); // 0 less, 1 equal, 2 greater
int rt_ucmpdi2(uint64_t a, uint64_t b);
// 8-byte atomics (memory orders all taken as sequentially consistent).
uint64_t rt_atomic_load_8(const volatile void* p, int order);
void rt_atomic_store_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_exchange_8(volatile void* p, uint64_t v, int order);
bool rt_atomic_compare_exchange_8(volatile void* p, void* expected, uint64_t desired, int success,
                                  int failure);
uint64_t rt_atomic_fetch_add_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_fetch_sub_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_fetch_and_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_fetch_or_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_fetch_xor_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_fetch_nand_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_add_fetch_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_sub_fetch_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_and_fetch_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_or_fetch_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_xor_fetch_8(volatile void* p, uint64_t v, int order);
uint64_t rt_atomic_nand_fetch_8(volatile void* p, uint64_t v, int order);
bool rt_atomic_is_lock_free(size_t size, const volatile void* p);
int64_t rt_negdi2(int64_t a);
// Prints "mode13: <what>\n" on the standard error and ends with code 1.
void rt_fatal(const char* what) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif
