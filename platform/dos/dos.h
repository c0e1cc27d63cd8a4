// dos.h -- what the real PC's own files share: the boot information and DOS calls through the
// transfer buffer.
#pragma once

#include "platform/dos/loader.h"

#include <stddef.h>
#include <stdint.h>

// The loader's boot information, kept by dos_image_entry (start.cpp).
extern DosBootInfo dos_boot;

inline char* dos_transfer() {
    return reinterpret_cast<char*>(uintptr_t(dos_boot.transfer_base));
}

// int 0x21 with `regs`; true when the carry came back clear.
bool dos_int21(DosRealRegs* regs);

// Copies a path (at most 127 bytes) into the transfer buffer at `offset`; false when too long.
bool dos_put_path(const char* path, size_t offset);
