// rt_sys.h -- the system calls under the runtime's streams and start-up: files by DOS handle,
// the end of the program. The real PC implements them over int 0x21 (through the transfer
// buffer); the runtime's native tests implement them over an in-memory file system.
//
// Every call returns a negative errno value (ENOENT, EACCES, EBADF, ENOSPC, ...) on failure;
// rt_errno_from_dos, which the runtime provides, maps a DOS error code (the AX of a failed call
// with the carry set) to that errno value.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// How rt_sys_open opens or creates.
enum {
    RT_SYS_READ = 0,  // access: read only (int 0x21 AH=0x3D, AL=0)
    RT_SYS_WRITE = 1, // access: write only (AL=1)
    RT_SYS_RDWR = 2,  // access: read and write (AL=2)
    RT_SYS_ACCESS_MASK = 3,

    RT_SYS_EXISTING = 0x00, // open a file that exists; -ENOENT when it does not (AH=0x3D)
    RT_SYS_TRUNCATE = 0x10, // create it, or empty it when it exists (AH=0x3C); read and write
    RT_SYS_NEW = 0x20,      // create it; -EEXIST when it exists (AH=0x5B); read and write
    RT_SYS_HOW_MASK = 0x30,
};

// Seek origins, as DOS counts them (AH=0x42, AL=0..2) and as SEEK_SET/SEEK_CUR/SEEK_END.
enum { RT_SYS_SEEK_SET = 0, RT_SYS_SEEK_CUR = 1, RT_SYS_SEEK_END = 2 };

// Opens `path` (a DOS path, backslashes or slashes, at most 127 bytes) with `flags` (one access
// and one way of RT_SYS_*). Returns the DOS handle (>= 0) or -errno.
int rt_sys_open(const char* path, int flags);

// Reads up to `size` bytes into `buffer`, in as many DOS calls as the transfer buffer needs.
// Returns the bytes read (fewer than `size` only at the end of the file or of a device's line,
// 0 at the end) or -errno.
long rt_sys_read(int handle, void* buffer, unsigned long size);

// Writes `size` bytes from `buffer`, in pieces of at most the transfer buffer's size. Returns
// the bytes written, fewer than `size` when the disk is full (DOS's short count), or -errno.
// `size` 0 returns 0 and calls nothing (a DOS write of 0 bytes would cut the file there).
long rt_sys_write(int handle, const void* buffer, unsigned long size);

// Moves the file position by `offset` from `whence` (RT_SYS_SEEK_*) and returns the new
// position (DOS positions up to 2^31 - 1) or -errno.
long rt_sys_seek(int handle, long offset, int whence);

// Closes the handle. Returns 0 or -errno.
int rt_sys_close(int handle);

// Deletes the file (AH=0x41). Returns 0 or -errno.
int rt_sys_remove(const char* path);

// Renames or moves the file within its drive (AH=0x56). Returns 0 or -errno.
int rt_sys_rename(const char* from, const char* to);

// Whether the handle is a character device (AX=0x4400, bit 7 of DX): 1 a device (the console,
// NUL, a printer), 0 a file, or -errno.
int rt_sys_isatty(int handle);

// Ends the program with `code` (the real PC: dos_exit). Never returns.
void rt_sys_exit(int code) __attribute__((noreturn));

// Provided by the runtime: the errno value for a DOS error code (2 file not found -> ENOENT,
// 3 path not found -> ENOENT, 4 too many open files -> EMFILE, 5 access denied -> EACCES,
// 6 invalid handle -> EBADF, 8 out of memory -> ENOMEM, 15 invalid drive -> ENODEV,
// 17 not the same device -> EXDEV, 18 no more files -> ENOENT, 19 write protected -> EROFS,
// 0x27 disk full -> ENOSPC, 0x50 file exists -> EEXIST; EIO for the rest).
int rt_errno_from_dos(unsigned dos_error);

#ifdef __cplusplus
}
#endif
