// loader.h -- what the real-mode loader (stub.asm) hands the 32-bit image, and the services it
// keeps offering while the image runs.
//
// The image runs in flat 32-bit protected mode at privilege level 0: code and data selectors
// with base 0 and a 4 GB limit, so a linear address is a physical address and the first
// megabyte (conventional memory, VGA memory at 0xA0000, the BIOS ROM) is reached by its own
// address. The image itself lies in an extended memory block taken from XMS, relocated there by
// the loader; the rest of that block is the heap.
//
// Written for C and C++ alike: the runtime (runtime/) and the real PC's pc.h (pc_dos.cpp) use it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Registers of a real-mode call, in the layout of DPMI function 0x300.
struct DosRealRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#define DOS_FLAG_CARRY 0x0001u

// Filled by the loader before it calls the image's entry.
struct DosBootInfo {
    uint32_t size;          // sizeof(DosBootInfo), for a check
    uint32_t heap_base;     // linear address of the free memory after the image (16-aligned)
    uint32_t heap_size;     // bytes
    uint32_t transfer_base; // linear address of the transfer buffer below 1 MB
    uint16_t transfer_seg;  // its real-mode segment (offset 0)
    uint16_t psp_seg;       // the program segment prefix (command tail at offset 0x80)
    uint32_t transfer_size; // bytes (at least 32768)
    uint32_t env_base;      // linear address of the DOS environment block
    uint32_t program_path;  // linear address of the program's own path (after the environment)
    uint32_t cpu_flags;     // DOS_CPU_*
    uint32_t services;      // linear address of the loader's own block (loader_pm.cpp reads it)
};
#define DOS_CPU_FPU 0x1u
#define DOS_CPU_486 0x2u // AC flag toggles: a 486 or later

// Calls real-mode interrupt `intno` with `regs` on the loader's own real-mode stack (ss, sp, cs
// and ip are not used), with interrupts enabled. Hardware interrupts that arrive meanwhile are
// delivered to their protected-mode handlers on the way back. Returns the registers as the
// interrupt left them.
void dos_real_int(uint8_t intno, struct DosRealRegs* regs);

// Protected-mode interrupt handlers, by PC vector number as pc.h counts them (IRQ 0..7 on 8..15,
// IRQ 8..15 on 0x70..0x77, whatever the loader has remapped the controllers to). A handler is a
// plain C function, run with interrupts disabled on the interrupted flow's stack; it ends the
// interrupt itself or calls the handler it chains to. The handler the loader installs first for
// every hardware vector passes the interrupt on to the real-mode handler DOS had.
typedef void (*DosHandler)(void);
DosHandler dos_get_vector(int vector);
void dos_set_vector(int vector, DosHandler handler);

// The same for a real-mode procedure at `target` (segment << 16 | offset) that returns with IRET,
// as an interrupt handler does.
void dos_real_call(uint32_t target, struct DosRealRegs* regs);

// How many hardware interrupts so far arrived during a real-mode call and were delivered to their
// protected-mode handler on the way back.
uint32_t dos_deferred_irqs(void);
// Non-zero while a handler runs for such an interrupt: the stub has ended it at the controller
// already (and let a spurious IRQ 7 or 15 go), so the handler must not end it again.
int dos_irq_already_ended(void);

// Restores the PICs, the vectors, A20 and text mode (when the image changed the mode) and ends
// the program with `code` (int 0x21 AH=0x4C). Never returns.
void dos_exit(int code) __attribute__((noreturn));

// The image's entry, called once by the loader once protected mode, the IDT and the x87 (control
// word 0x027F) are set up: start.cpp sets up the runtime (heap, environment, standard streams,
// static constructors, argv), runs main and passes its result to exit.
void dos_image_entry(const struct DosBootInfo* boot) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif
