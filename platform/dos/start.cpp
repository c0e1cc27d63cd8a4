// start.cpp -- the image's entry on the real PC: the runtime set up over the loader's memory and
// environment, then main.
#include "platform/dos/dos.h"
#include "platform/dos/runtime/rt.h"
#include "platform/dos/runtime/rt_stdio.h"

#include <stdlib.h>

DosBootInfo dos_boot;

extern "C" {
extern RtInitFunction __init_array_start[];
extern RtInitFunction __init_array_end[];
}

int main(int argc, char** argv);

extern "C" void dos_image_entry(const DosBootInfo* boot) {
    dos_boot = *boot;
    if (boot->size != sizeof(DosBootInfo)) dos_exit(255); // a stub of another build
    rt_heap_init(reinterpret_cast<void*>(uintptr_t(boot->heap_base)), boot->heap_size);
    rt_env_init(reinterpret_cast<const char*>(uintptr_t(boot->env_base)));
    rt_stdio_init();
    rt_run_init_array(__init_array_start, __init_array_end);
    const unsigned char* tail =
        reinterpret_cast<const unsigned char*>(uintptr_t(boot->psp_seg) * 16 + 0x80);
    char** argv = nullptr;
    const int argc =
        rt_args_build(tail, reinterpret_cast<const char*>(uintptr_t(boot->program_path)), &argv);
    if (argc == 0) rt_fatal("out of memory (command line)");
    exit(main(argc, argv));
}
