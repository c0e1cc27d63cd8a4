// pc_dos.cpp -- pc.h on the real PC: the processor's own port and interrupt instructions, the
// loader's vectors and real-mode calls, memory by its physical address, files through DOS.
#include "platform/dos/dos.h"
#include "platform/pc.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool media_checked = false;

// DOS file attributes of a path (int 0x21 AX=0x4300), or -1 when there is nothing of that name.
int attributes(const char* path) {
    if (!dos_put_path(path, 0)) return -1;
    DosRealRegs regs = {};
    regs.eax = 0x4300;
    regs.ds = dos_boot.transfer_seg;
    if (!dos_int21(&regs)) return -1;
    return int(regs.ecx & 0xFFFF);
}

constexpr int ATTR_READ_ONLY = 0x01;
constexpr int ATTR_FOLDER = 0x10;

// IOCTL device information of a handle (AX=0x4400), or -1.
int device_info(int handle) {
    DosRealRegs regs = {};
    regs.eax = 0x4400;
    regs.ebx = uint32_t(handle);
    if (!dos_int21(&regs)) return -1;
    return int(regs.edx & 0xFFFF);
}

// The current folder as DOS names it ("C:\DEMOS").
void current_folder(char* out, size_t size) {
    DosRealRegs regs = {};
    regs.eax = 0x1900;
    dos_int21(&regs);
    const char drive = char('A' + (regs.eax & 0xFF));
    regs = {};
    regs.eax = 0x4700;
    regs.edx = 0;
    regs.ds = dos_boot.transfer_seg;
    regs.esi = 0;
    const char* folder = dos_int21(&regs) ? dos_transfer() : "";
    snprintf(out, size, "%c:\\%s", drive, folder);
}

// Once: when none of the media folders is in the current folder, says so on standard error, since
// the show then runs black and silent without another word.
void media_check() {
    if (media_checked) return;
    media_checked = true;
    static const char* const folders[] = {"AUDIOS", "IMAGES", "FONT2"};
    for (const char* folder : folders) {
        const int attr = attributes(folder);
        if (attr >= 0 && (attr & ATTR_FOLDER)) return;
    }
    char where[80];
    current_folder(where, sizeof where);
    fprintf(stderr,
            "mode13: media folders (audios, images, font2) not found in %s (current folder); the "
            "show runs without pictures and sound\n",
            where);
}

// The last component of a DOS path (after its folder and drive).
const char* leaf_of(const char* path) {
    const char* leaf = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
    return leaf;
}

} // namespace

// ---- ports and interrupts --------------------------------------------------------------------

uint8_t pc_inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void pc_outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

PcIsr pc_get_vector(int vector) {
    return dos_get_vector(vector);
}

void pc_set_vector(int vector, PcIsr handler) {
    dos_set_vector(vector, handler);
}

void pc_cli() {
    asm volatile("cli" : : : "memory");
}

void pc_sti() {
    asm volatile("sti" : : : "memory");
}

void pc_sti_hlt() {
    asm volatile("sti; hlt" : : : "memory");
}

void pc_pause() {
    asm volatile("" : : : "memory");
}

bool pc_irq_already_ended() {
    return dos_irq_already_ended() != 0;
}

int pc_cpl() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs & 3;
}

// ---- software interrupts ---------------------------------------------------------------------

void pc_int386(int intno, PcRegs* regs) {
    if (intno == 0x31) {
        DosRealRegs r = {};
        const uint16_t function = uint16_t(regs->eax);
        if (function == 0x0100) {
            r.eax = 0x4800;
            r.ebx = regs->ebx & 0xFFFF;
            regs->carry = !dos_int21(&r);
            if (regs->carry) {
                regs->eax = r.eax & 0xFFFF;
                regs->ebx = r.ebx & 0xFFFF;
            } else {
                regs->eax = r.eax & 0xFFFF;
                regs->edx = r.eax & 0xFFFF; // the block's selector is its segment
            }
        } else if (function == 0x0101) {
            r.eax = 0x4900;
            r.es = uint16_t(regs->edx);
            regs->carry = !dos_int21(&r);
            if (regs->carry) regs->eax = r.eax & 0xFFFF;
        } else {
            regs->carry = true;
            regs->eax = 0x8001; // unsupported function
        }
        return;
    }
    DosRealRegs r = {};
    r.eax = regs->eax;
    r.ebx = regs->ebx;
    r.ecx = regs->ecx;
    r.edx = regs->edx;
    r.esi = regs->esi;
    r.edi = regs->edi;
    r.flags = 0x0202;
    dos_real_int(uint8_t(intno), &r);
    regs->eax = r.eax;
    regs->ebx = r.ebx;
    regs->ecx = r.ecx;
    regs->edx = r.edx;
    regs->esi = r.esi;
    regs->edi = r.edi;
    regs->carry = (r.flags & DOS_FLAG_CARRY) != 0;
}

void pc_bios_set_mode(uint8_t mode) {
    PcRegs r;
    r.eax = mode;
    pc_int386(0x10, &r);
}

void pc_host_yield() {} // the PC is the show's own

void pc_release_time_slice() {
    PcRegs r;
    r.eax = 0x1680;
    pc_int386(0x2F, &r);
}

// ---- physical memory: the address itself ------------------------------------------------------

uint8_t* pc_phys(uint32_t address, size_t size) {
    if (address >= PC_MEM_SIZE || size > PC_MEM_SIZE - address) return nullptr;
    return reinterpret_cast<uint8_t*>(uintptr_t(address));
}

void pc_mem_write(uint32_t address, const void* src, size_t size) {
    if (address >= PC_MEM_SIZE) return;
    if (size > PC_MEM_SIZE - address) size = PC_MEM_SIZE - address;
    memcpy(reinterpret_cast<void*>(uintptr_t(address)), src, size);
}

void pc_mem_read(uint32_t address, void* dst, size_t size) {
    size_t inside = 0;
    if (address < PC_MEM_SIZE) inside = size < PC_MEM_SIZE - address ? size : PC_MEM_SIZE - address;
    memcpy(dst, reinterpret_cast<const void*>(uintptr_t(address)), inside);
    memset(static_cast<uint8_t*>(dst) + inside, 0xFF, size - inside);
}

void pc_mem_fill(uint32_t address, uint8_t value, size_t size) {
    if (address >= PC_MEM_SIZE) return;
    if (size > PC_MEM_SIZE - address) size = PC_MEM_SIZE - address;
    memset(reinterpret_cast<void*>(uintptr_t(address)), value, size);
}

// ---- files and environment -------------------------------------------------------------------

FILE* pc_fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool reading = mode[0] == 'r';
    if (reading) media_check();
    const int attr = attributes(path);
    if (attr >= 0 && (attr & ATTR_FOLDER)) {
        errno = EISDIR;
        return nullptr;
    }
    // "d": a device only (nothing else is truncated); the runtime opens it as "w" does.
    char plain[8];
    size_t n = 0;
    bool device_only = false;
    for (const char* m = mode; *m && n + 1 < sizeof plain; m++) {
        if (*m == 'd')
            device_only = true;
        else
            plain[n++] = *m;
    }
    plain[n] = 0;
    if (device_only && pc_file_kind(path) != PC_FILE_DEVICE) {
        errno = ENODEV;
        return nullptr;
    }
    FILE* f = fopen(path, plain);
    if (!f && reading && attr >= 0) pc_note_media_failure(path, errno); // there, but not opened
    if (f && reading && (device_info(fileno(f)) & 0x80)) { // a device such as CON is no media
        fclose(f);
        errno = ESPIPE;
        return nullptr;
    }
    return f;
}

namespace {

// Parts of the show lost for want of resources: each said once, all counted.
constexpr int LOST_KEPT = 32;
char lost_names[LOST_KEPT][80];
int lost_kept = 0;
unsigned lost_count = 0;

} // namespace

void pc_note_failure(const char* what, int error) {
    if (!what) return;
    for (int i = 0; i < lost_kept; i++)
        if (!strncmp(lost_names[i], what, sizeof lost_names[i] - 1)) return;
    if (lost_kept < LOST_KEPT) snprintf(lost_names[lost_kept++], sizeof lost_names[0], "%s", what);
    lost_count++;
    fprintf(stderr, "mode13: %s: %s; the show goes on without it\n", what, strerror(error));
}

// Memory, handles or a failing disk; a missing file (no attributes) is skipped as always.
void pc_note_media_failure(const char* path, int error) {
    if (!path || !*path) return;
    if (error != ENOMEM && error != EMFILE && error != EIO) return;
    if (attributes(path) < 0) return;
    pc_note_failure(path, error);
}

unsigned pc_failures() {
    return lost_count;
}

PcFileKind pc_file_kind(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f) {
        const int info = device_info(fileno(f));
        fclose(f);
        if (info >= 0 && (info & 0x80)) return PC_FILE_DEVICE;
    }
    const int attr = attributes(path);
    if (attr < 0) return f ? PC_FILE_REGULAR : PC_FILE_NONE;
    if (attr & ATTR_FOLDER) return PC_FILE_FOLDER;
    if (attr & ATTR_READ_ONLY) return PC_FILE_PROTECTED;
    return PC_FILE_REGULAR;
}

// DOS has no links: a name is what it says, at most a DOS path long.
int pc_resolve_output(const char* name, char* out, size_t size, PcFileKind* kind) {
    if (!name || !*name || !out || !size) return ENOENT;
    const size_t n = strlen(name);
    if (n > 127 || n + 1 > size) return ENAMETOOLONG;
    const char* leaf = leaf_of(name);
    if (!*leaf || !strcmp(leaf, ".") || !strcmp(leaf, "..")) return EISDIR;
    memcpy(out, name, n + 1);
    if (kind) *kind = pc_file_kind(out);
    return 0;
}

// An 8.3 name beside `final`: its first eight letters before the dot and the extension P01,
// P02, ... (Q01, ... when the final name's own extension is that one).
bool pc_partial_name(const char* final, int n, char* out, size_t size) {
    if (!final || !*final || n < 1 || n > 99 || !out || !size) return false;
    const char* leaf = leaf_of(final);
    const size_t folder = size_t(leaf - final);
    size_t base = 0;
    while (leaf[base] && leaf[base] != '.' && base < 8) base++;
    const char* dot = strchr(leaf, '.');
    char ext[4];
    snprintf(ext, sizeof ext, "P%02d", n);
    if (dot && !strcasecmp(dot + 1, ext)) ext[0] = 'Q';
    const char* stem = base ? leaf : "MODE13";
    if (!base) base = 6;
    const int length = snprintf(out, size, "%.*s%.*s.%s", int(folder), final, int(base), stem, ext);
    return length > 0 && size_t(length) < size;
}

int pc_rename(const char* from, const char* to, bool replace) {
    const int attr = attributes(to);
    if (attr >= 0) {
        if (!replace || (attr & (ATTR_FOLDER | ATTR_READ_ONLY))) {
            errno = (attr & ATTR_FOLDER) ? EISDIR : replace ? EACCES : EEXIST;
            return -1;
        }
        if (remove(to) != 0) return -1;
    }
    return rename(from, to) == 0 ? 0 : -1;
}

int pc_remove(const char* path) {
    return remove(path);
}

// The console: a character device that is the standard input or output (not NUL or a printer).
bool pc_is_terminal(FILE* stream) {
    if (!stream) return false;
    const int info = device_info(fileno(stream));
    return info >= 0 && (info & 0x80) && (info & 0x03);
}

const char* pc_getenv(const char* name) {
    return getenv(name);
}
