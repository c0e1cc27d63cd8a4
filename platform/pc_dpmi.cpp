// pc_dpmi.cpp -- the DPMI wrappers of pc.h, the same on every PC: each one int 0x31 call.
#include "platform/pc.h"

bool pc_dpmi_alloc_dos(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
    PcRegs r;
    r.eax = 0x0100;
    r.ebx = paragraphs;
    pc_int386(0x31, &r);
    if (r.carry) return false;
    *segment = uint16_t(r.eax);
    *selector = uint16_t(r.edx);
    return true;
}

bool pc_dpmi_free_dos(uint16_t selector) {
    PcRegs r;
    r.eax = 0x0101;
    r.edx = selector;
    pc_int386(0x31, &r);
    return !r.carry;
}
