// rt_start.cpp -- the program's start and end: argv from the DOS command tail, the environment,
// static constructors, exit functions, exit and abort, operator new's cores.
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_stdio.h"
#include "platform/dos/runtime/rt_sys.h"

namespace {

bool separates(unsigned char c) {
    return c == ' ' || c == '\t';
}

const char* environment;

struct ExitFunction {
    void (*function)(void*);
    void* argument;
};
constexpr int EXIT_FUNCTIONS = 64;
ExitFunction exit_functions[EXIT_FUNCTIONS];
int exit_count;

void call_plain(void* function) {
    reinterpret_cast<void (*)(void)>(function)();
}

} // namespace

int rt_args_build(const unsigned char* command_tail, const char* program_path, char*** argv_out) {
    *argv_out = nullptr;
    if (!program_path) program_path = "";
    // The tail: a length byte and at most 126 characters, ended early by a carriage return.
    size_t length = command_tail ? command_tail[0] : 0;
    if (length > 126) length = 126;
    const unsigned char* text = command_tail ? command_tail + 1 : nullptr;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\r') length = i;
    int words = 0;
    for (size_t i = 0; i < length; ++i)
        if (!separates(text[i]) && (i == 0 || separates(text[i - 1]))) ++words;
    const size_t path_size = rt_strlen(program_path) + 1;
    const size_t pointers = sizeof(char*) * size_t(words + 2);
    char** argv = static_cast<char**>(rt_malloc(pointers + path_size + length + 1));
    if (!argv) return 0;
    char* store = reinterpret_cast<char*>(argv) + pointers;
    rt_memcpy(store, program_path, path_size);
    argv[0] = store;
    store += path_size;
    int argc = 1;
    for (size_t i = 0; i < length;) {
        if (separates(text[i])) {
            ++i;
            continue;
        }
        argv[argc++] = store;
        while (i < length && !separates(text[i])) *store++ = char(text[i++]);
        *store++ = 0;
    }
    argv[argc] = nullptr;
    *argv_out = argv;
    return argc;
}

void rt_env_init(const char* block) {
    environment = block;
}

// DOS keeps the names in upper case (SET makes them so); a name is found whatever its case.
char* rt_getenv(const char* name) {
    if (!environment || !name || !*name || rt_strchr(name, '=')) return nullptr;
    const size_t n = rt_strlen(name);
    for (const char* s = environment; *s; s += rt_strlen(s) + 1)
        if (!rt_strncasecmp(s, name, n) && s[n] == '=') return const_cast<char*>(s + n + 1);
    return nullptr;
}

void rt_run_init_array(RtInitFunction* begin, RtInitFunction* end) {
    for (RtInitFunction* f = begin; f < end; ++f)
        if (*f && *f != reinterpret_cast<RtInitFunction>(-1)) (*f)();
}

int rt_cxa_atexit(void (*function)(void*), void* argument, void*) {
    if (!function || exit_count == EXIT_FUNCTIONS) return -1;
    exit_functions[exit_count++] = ExitFunction{function, argument};
    return 0;
}

int rt_atexit(void (*function)(void)) {
    return rt_cxa_atexit(call_plain, reinterpret_cast<void*>(function), nullptr);
}

void rt_run_exit_functions(void) {
    // One taken at a time, so that a function registered meanwhile, or an exit called from
    // one of them, still runs each once.
    while (exit_count > 0) {
        const ExitFunction e = exit_functions[--exit_count];
        e.function(e.argument);
    }
    rt_stdio_close_all();
}

void rt_exit(int code) {
    rt_run_exit_functions();
    rt_sys_exit(code);
}

void rt_fatal(const char* what) {
    static const char prefix[] = "mode13: ";
    rt_sys_write(2, prefix, sizeof prefix - 1);
    rt_sys_write(2, what, rt_strlen(what));
    rt_sys_write(2, "\r\n", 2);
    rt_sys_exit(1);
}

void rt_abort(void) {
    rt_fatal("abnormal end");
}

void rt_start(const RtStartInfo* info, int (*main_function)(int, char**)) {
    rt_heap_init(info->heap_base, info->heap_size);
    rt_stdio_init();
    rt_env_init(info->environment);
    char** argv;
    const int argc = rt_args_build(info->command_tail, info->program_path, &argv);
    if (!argc) rt_fatal("out of memory");
    rt_run_init_array(info->init_begin, info->init_end);
    rt_exit(main_function(argc, argv));
}

void rt_quick_exit(int code) {
    rt_sys_exit(code);
}

RT_LIBC(getenv, rt_getenv)
RT_LIBC(atexit, rt_atexit)
RT_LIBC(__cxa_atexit, rt_cxa_atexit)
RT_LIBC(exit, rt_exit)
RT_LIBC(_Exit, rt_quick_exit)
RT_LIBC(_exit, rt_quick_exit)
RT_LIBC(abort, rt_abort)
