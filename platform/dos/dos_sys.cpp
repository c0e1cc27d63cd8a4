// dos_sys.cpp -- the runtime's system calls on the real PC: DOS handles through int 0x21 and the
// transfer buffer below 1 MB.
#include "platform/dos/dos.h"
#include "platform/dos/runtime/rt_sys.h"

#include <errno.h>
#include <string.h>

namespace {

// Any offset from 128 up would do: dos_put_path writes at most 127 bytes and a terminator, so the
// old name at offset 0 stays whole.
constexpr size_t SECOND_PATH = 256; // where rename's new name goes in the transfer buffer

// Valid only after a call that set carry, when AX holds the DOS error. The result is negated so
// callers can tell it from a handle or a count.
int failure(const DosRealRegs& regs) {
    return -rt_errno_from_dos(regs.eax & 0xFFFF);
}

} // namespace

// Sets the flags itself (interrupts on, carry clear), so callers fill in only the other registers.
// The results overwrite them, hence a fresh block for each call.
bool dos_int21(DosRealRegs* regs) {
    regs->flags = 0x0202;
    dos_real_int(0x21, regs);
    return !(regs->flags & DOS_FLAG_CARRY);
}

bool dos_put_path(const char* path, size_t offset) {
    const size_t n = strlen(path);
    if (n > 127) return false;
    memcpy(dos_transfer() + offset, path, n + 1);
    return true;
}

// DX stays 0 from the zeroed block, so DS:DX points at the path at offset 0. CX = 0 gives a
// created file plain attributes.
extern "C" int rt_sys_open(const char* path, int flags) {
    if (!dos_put_path(path, 0)) return -ENAMETOOLONG;
    DosRealRegs regs = {};
    const int how = flags & RT_SYS_HOW_MASK;
    if (how == RT_SYS_TRUNCATE)
        regs.eax = 0x3C00;
    else if (how == RT_SYS_NEW)
        regs.eax = 0x5B00;
    else
        regs.eax = 0x3D00 | uint32_t(flags & RT_SYS_ACCESS_MASK);
    regs.ds = dos_boot.transfer_seg;
    if (!dos_int21(&regs)) return failure(regs);
    return int(regs.eax & 0xFFFF);
}

// Works in pieces that fit the transfer buffer: with 32768 bytes there, a read of 70000 asks for
// 32768, 32768 and 4464. An error after some data returns the count so far, not the error.
extern "C" long rt_sys_read(int handle, void* buffer, unsigned long size) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned long done = 0;
    while (done < size) {
        const unsigned long piece =
            size - done < dos_boot.transfer_size ? size - done : dos_boot.transfer_size;
        DosRealRegs regs = {};
        regs.eax = 0x3F00;
        regs.ebx = uint32_t(handle);
        regs.ecx = uint32_t(piece);
        regs.ds = dos_boot.transfer_seg;
        if (!dos_int21(&regs)) return done ? long(done) : failure(regs);
        const unsigned long got = regs.eax & 0xFFFF;
        memcpy(out + done, dos_transfer(), got);
        done += got;
        if (got < piece) break; // the end of the file, or of a line from a device
    }
    return long(done);
}

// A size of 0 must not reach DOS, where a write of no bytes cuts the file at its current position;
// the loop then makes no call.
extern "C" long rt_sys_write(int handle, const void* buffer, unsigned long size) {
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    unsigned long done = 0;
    while (done < size) {
        const unsigned long piece =
            size - done < dos_boot.transfer_size ? size - done : dos_boot.transfer_size;
        memcpy(dos_transfer(), in + done, piece);
        DosRealRegs regs = {};
        regs.eax = 0x4000;
        regs.ebx = uint32_t(handle);
        regs.ecx = uint32_t(piece);
        regs.ds = dos_boot.transfer_seg;
        if (!dos_int21(&regs)) return done ? long(done) : failure(regs);
        const unsigned long put = regs.eax & 0xFFFF;
        done += put;
        if (put < piece) break; // the disk is full
    }
    return long(done);
}

extern "C" long rt_sys_seek(int handle, long offset, int whence) {
    DosRealRegs regs = {};
    regs.eax = 0x4200 | uint32_t(whence & 3);
    regs.ebx = uint32_t(handle);
    // DOS takes the offset as CX:DX, so -2 goes in as FFFF:FFFE, and returns the new position in
    // DX:AX.
    regs.ecx = uint32_t(offset) >> 16;
    regs.edx = uint32_t(offset) & 0xFFFF;
    if (!dos_int21(&regs)) return failure(regs);
    const uint32_t position = (regs.edx & 0xFFFF) << 16 | (regs.eax & 0xFFFF);
    // A larger position would turn negative in a 32-bit long and read as an error. The file
    // pointer has already moved by then.
    if (position > 0x7FFFFFFFu) return -EOVERFLOW;
    return long(position);
}

extern "C" int rt_sys_close(int handle) {
    DosRealRegs regs = {};
    regs.eax = 0x3E00;
    regs.ebx = uint32_t(handle);
    return dos_int21(&regs) ? 0 : failure(regs);
}

extern "C" int rt_sys_remove(const char* path) {
    if (!dos_put_path(path, 0)) return -ENAMETOOLONG;
    DosRealRegs regs = {};
    regs.eax = 0x4100;
    regs.ds = dos_boot.transfer_seg;
    return dos_int21(&regs) ? 0 : failure(regs);
}

extern "C" int rt_sys_rename(const char* from, const char* to) {
    if (!dos_put_path(from, 0) || !dos_put_path(to, SECOND_PATH)) return -ENAMETOOLONG;
    DosRealRegs regs = {};
    regs.eax = 0x5600;
    regs.ds = dos_boot.transfer_seg;
    regs.es = dos_boot.transfer_seg;
    regs.edi = SECOND_PATH;
    return dos_int21(&regs) ? 0 : failure(regs);
}

extern "C" int rt_sys_isatty(int handle) {
    DosRealRegs regs = {};
    regs.eax = 0x4400;
    regs.ebx = uint32_t(handle);
    if (!dos_int21(&regs)) return failure(regs);
    // Bit 7 marks any character device, so NUL counts too. Failure is negative, so callers must
    // test for 1, not for non-zero.
    return (regs.edx & 0x80) ? 1 : 0;
}

extern "C" void rt_sys_exit(int code) {
    // Only the low eight bits of the code reach DOS: 256 ends as 0.
    dos_exit(code);
}
