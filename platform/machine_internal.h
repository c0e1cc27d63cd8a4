// machine_internal.h -- what the platform's own files share.
#pragma once

#include "platform/pc.h"

#include <mutex>
#include <string>

extern uint8_t pc_memory[PC_MEM_SIZE];
extern std::mutex pc_memory_lock;

void dos_reset();
void dpmi_int31(PcRegs* r);
std::string dos_media_dir();
const std::string& machine_media_dir();

// Start-up milestones: a write that reaches the picture in VGA memory.
void machine_note_vga_write(uint32_t address, size_t size);
