// pc.h -- the PC as the show sees it: ports, interrupts, BIOS, DPMI, memory, files, environment.
//
// Everything the show does to the hardware goes through these calls, exactly as a protected-mode
// DOS program would do it (inp/outp, _dos_getvect/_dos_setvect, _disable/_enable, HLT, int386).
// Behind them the platform models the devices the show uses: VGA DAC and status register, PIT
// channels 0 and 2, the two PICs, the keyboard controller, a Sound Blaster 16 and the 8237 DMA
// controllers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Port I/O --------------------------------------------------------------------------------
// Each access takes about a microsecond of machine time, as on the ISA bus.
uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);

// ---- Interrupts ------------------------------------------------------------------------------
// A handler is a plain function. It runs with interrupts disabled, between two steps of the main
// flow (or on the host clock's interrupt thread), never during a pc_cli()..pc_sti() section. It
// ends the interrupt itself (end-of-interrupt to port 0x20 / 0xA0), or calls the previous handler
// it chains to, which does. Hardware IRQ 0..7 arrive on vectors 8..15, IRQ 8..15 on vectors
// 0x70..0x77.
using PcIsr = void (*)();
PcIsr pc_get_vector(int vector);
void pc_set_vector(int vector, PcIsr handler);

void pc_cli();     // disable interrupts (CLI); nests inside a handler as a no-op
void pc_sti();     // enable interrupts (STI); a request held meanwhile runs before it returns
void pc_sti_hlt(); // STI; HLT as one step: returns after at least one interrupt has run
void pc_pause();   // the PAUSE hint of a spin loop: lets machine time move while polling memory
int pc_cpl();      // current privilege level (the low two bits of CS): 0 or 3
// A long stretch of work that never waits (a run playing the show up to its start) lets a host
// that runs the PC on the show's own thread (a browser page) have the thread now and then; nothing
// on a PC of its own.
void pc_host_yield();
// True while a handler runs for an interrupt the platform has already ended at its controller
// (the real PC's loader ends an IRQ that arrives while the processor is in real mode at once, and
// runs its handler on the way back): no end of interrupt is due, and it is not spurious.
bool pc_irq_already_ended();

// ---- Software interrupts ---------------------------------------------------------------------
// int386-style call. Supported:
//   0x10 AH=0x00 set video mode AL (0x13 graphics, 0x03 text); AH=0x01 cursor shape CX
//   0x2F AX=0x1680 release the current time slice
//   0x31 AX=0x0100 allocate DOS memory, BX paragraphs -> AX real-mode segment, DX selector
//        AX=0x0101 free DOS memory, DX selector
// Failures set carry (and AX to a DOS error code, BX to the largest free block for 0x100).
struct PcRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    bool carry = false;
};
void pc_int386(int intno, PcRegs* regs);

// Convenience wrappers over pc_int386.
void pc_bios_set_mode(uint8_t mode);
void pc_release_time_slice();
// Allocates paragraphs of 16 bytes below 1 MB; returns true and the segment and selector.
bool pc_dpmi_alloc_dos(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
bool pc_dpmi_free_dos(uint16_t selector);

// ---- Physical memory -------------------------------------------------------------------------
// The first megabyte: conventional memory, VGA memory at 0xA0000, the BIOS ROM with its 8x8
// character table at 0xFFA6E (codes 0..127), the BIOS data area (timer ticks at 0x46C).
constexpr uint32_t PC_MEM_SIZE = 0x100000;
constexpr uint32_t PC_VGA_MEMORY = 0xA0000;
constexpr uint32_t PC_ROM_FONT_8X8 = 0xFFA6E;
constexpr uint32_t PC_BIOS_TICKS = 0x46C;

// Direct pointer to physical memory, for memory no device reads while the show runs (the ROM
// font, the BIOS data area). Returns nullptr when [address, address + size) is outside.
uint8_t* pc_phys(uint32_t address, size_t size = 1);
// Copies to and from memory that a device reads concurrently (VGA memory, a DMA buffer). Out of
// range parts are ignored (writes) or read as 0xFF (reads).
void pc_mem_write(uint32_t address, const void* src, size_t size);
void pc_mem_read(uint32_t address, void* dst, size_t size);
void pc_mem_fill(uint32_t address, uint8_t value, size_t size);

// ---- Files and environment -------------------------------------------------------------------
// Opens a DOS path. Relative paths with backslashes ("audios\\musique.s3m") opened for reading
// are looked up in the media folder beside the executable, then in PREFIX/share/mode13 (installed
// as PREFIX/bin/mode13), then in the current directory (or only in the media folder the host
// names, MODE13_MEDIA), each component matched case-insensitively. The first such open after boot
// says on standard error when no media folder is in any of those places. Paths opened for
// writing go to the current directory.
//
// Nothing blocks on open: a named pipe, a socket or a folder is refused (null, errno ESPIPE or
// EISDIR), and so is anything but a regular file opened for reading; a device such as /dev/null
// may be written. "x" in the mode (with "w") creates a new file only (errno EEXIST otherwise). A
// name opened for writing is never followed as a link (errno ELOOP: resolve it first with
// pc_resolve_output), and only a regular file is truncated; "d" in the mode (with "w") opens a
// device only (errno ENODEV otherwise).
FILE* pc_fopen(const char* path, const char* mode);

// Parts of the show lost for want of resources, which a recording must not hide: each is said
// once on standard error with its cause and counted since boot. pc_fopen notes a media file that
// exists but cannot be opened for want of memory or descriptors, or for an I/O error; a loader
// notes one it cannot read (an I/O error) or hold (memory), and the show what it cannot build.
// A missing file is not noted: it is skipped, as always, and so is a damaged one.
void pc_note_media_failure(const char* path, int error); // only resources and I/O errors
void pc_note_failure(const char* what, int error);
unsigned pc_failures();

// What a path written to would meet: nothing, a file (one that may not be written is protected),
// a device, a folder, or something else (a pipe, a socket).
enum PcFileKind {
    PC_FILE_NONE,
    PC_FILE_REGULAR,
    PC_FILE_PROTECTED,
    PC_FILE_DEVICE,
    PC_FILE_FOLDER,
    PC_FILE_OTHER
};
PcFileKind pc_file_kind(const char* path);
// A file a run writes under a name it was given (the recording) is resolved once, before anything
// is written, and built under a partial name beside what the name resolved to, which it is then
// renamed onto; so a failing run destroys no earlier file, and a name that is a link stays a link.
//
// Resolves `name` into `out` (`size` bytes) and says what is there now: a link is followed to
// what it names, folders included, so that no later change to the link redirects the writes. 0,
// or an errno value: ENAMETOOLONG (the name is too long for its folder), ELOOP (links without
// end), ENOENT (no such folder), EPERM (refused: the name leads through the system's device or
// process folders to something that is not a device, which is never written or replaced, or
// through a link that another user owns in a folder others may write to, which is not followed).
int pc_resolve_output(const char* name, char* out, size_t size, PcFileKind* kind);
// The n-th partial name (n = 1, 2, ...) for the resolved name `final`: beside it, in its folder,
// a name of the writer's own. False when none fits in `size`.
bool pc_partial_name(const char* final, int n, char* out, size_t size);
// Gives the file `from` the name `to`, replacing a file of that name when `replace`, else failing
// (errno EEXIST) when the name is taken. 0 on success, else -1 with errno set.
int pc_rename(const char* from, const char* to, bool replace);
// Removes a file; 0 on success.
int pc_remove(const char* path);

// Whether a stream is a terminal that a person watches (progress lines go there, not to files).
bool pc_is_terminal(FILE* stream);

// The DOS environment. BLASTER is "A220 I5 D1 H5 T6" when the host has no such variable, as a
// PC's start-up files would set it; an empty BLASTER means no card.
const char* pc_getenv(const char* name);
