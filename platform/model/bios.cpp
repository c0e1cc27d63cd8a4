// bios.cpp -- the BIOS as the show finds it: its interrupt handlers, the video service (int
// 0x10), the 8x8 character table in ROM, and the software interrupts the show calls.
#include "platform/model/frontend.h"
#include "platform/model/machine_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void default_eoi_master() {
    pc_outb(0x20, 0x20);
}

void default_eoi_slave() {
    pc_outb(0xA0, 0x20);
    pc_outb(0x20, 0x20);
}

// IRQ 0: counts the BIOS's ticks at 0x46C.
void bios_timer() {
    uint32_t ticks;
    pc_mem_read(PC_BIOS_TICKS, &ticks, 4);
    ticks++;
    pc_mem_write(PC_BIOS_TICKS, &ticks, 4);
    pc_outb(0x20, 0x20);
}

void set_mode_locked(uint8_t mode) {
    the_machine->vga.mode = mode & 0x7F;
    if (the_machine->vga.mode == 0x13) milestone_note(Milestone::Mode13);
    the_machine->vga.reset_dac();
    if (!(mode & 0x80)) {
        std::lock_guard<std::mutex> g(pc_memory_lock);
        std::memset(pc_memory + PC_VGA_MEMORY, 0, 0x10000);
    }
}

} // namespace

void bios_keyboard() {
    pc_inb(0x60);
    pc_outb(0x20, 0x20);
}

void bios_end_of_interrupt(int vector) {
    if (vector >= 0x70)
        default_eoi_slave();
    else
        default_eoi_master();
}

void bios_reset() {
    // The BIOS 8x8 character table for codes 0..127.
    static const uint8_t rom_font[1024] = {
#include "platform/model/rom_font_8x8.inc"
    };
    std::memcpy(pc_memory + PC_ROM_FONT_8X8, rom_font, sizeof rom_font);
    // Another PC's table, when the host names one: exactly 1024 bytes, else the built-in stays.
    const std::string& file = the_machine->cfg.rom_font_file;
    if (!file.empty()) {
        uint8_t table[sizeof rom_font + 1];
        FILE* f = std::fopen(file.c_str(), "rb");
        const size_t n = f ? std::fread(table, 1, sizeof table, f) : 0;
        if (f) std::fclose(f);
        if (n == sizeof rom_font)
            std::memcpy(pc_memory + PC_ROM_FONT_8X8, table, sizeof rom_font);
        else
            std::fprintf(stderr,
                         "mode13: MODE13_ROM_FONT: %s is not a table of 1024 bytes; the built-in "
                         "one is used\n",
                         file.c_str());
    }
    for (auto& v : the_machine->vectors) v.store(nullptr);
    for (int i = 8; i < 16; i++) the_machine->vectors[i].store(default_eoi_master);
    for (int i = 0x70; i < 0x78; i++) the_machine->vectors[i].store(default_eoi_slave);
    the_machine->vectors[8].store(bios_timer);
    the_machine->vectors[9].store(bios_keyboard);
}

uint8_t machine_video_mode() {
    std::lock_guard<std::mutex> g(the_machine->dev);
    return the_machine->vga.mode;
}

// ---- The PC ------------------------------------------------------------------------------------

void pc_int386(int intno, PcRegs* r) {
    switch (intno) {
    case 0x10: {
        uint8_t ah = uint8_t(r->eax >> 8);
        if (ah == 0x00) {
            {
                std::lock_guard<std::mutex> g(the_machine->dev);
                set_mode_locked(uint8_t(r->eax));
            }
            frontend_mode_changed();
        } else if (ah == 0x01) {
            std::lock_guard<std::mutex> g(the_machine->dev);
            the_machine->vga.cursor = uint16_t(r->ecx);
        } else if (ah == 0x0F) {
            std::lock_guard<std::mutex> g(the_machine->dev);
            r->eax = (r->eax & ~0xFFu) | the_machine->vga.mode;
        }
        break;
    }
    case 0x2F:
        if ((r->eax & 0xFFFF) == 0x1680) {
            pc_release_time_slice();
            r->eax &= ~0xFFu;
        }
        break;
    case 0x31: dpmi_int31(r); break;
    default: break;
    }
}

void pc_bios_set_mode(uint8_t mode) {
    PcRegs r;
    r.eax = mode;
    pc_int386(0x10, &r);
}

bool pc_irq_already_ended() {
    return false; // the modelled controllers deliver every interrupt as it comes
}

int pc_cpl() {
    return the_machine->cfg.cpl & 3;
}
