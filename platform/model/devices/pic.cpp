// pic.cpp -- the 8259A pair.
#include "platform/model/devices/pic.h"

void Pic::raise(int irq) {
    if (irq < 8)
        irr[0] |= uint8_t(1u << irq);
    else
        irr[1] |= uint8_t(1u << (irq - 8));
}

void Pic::write(uint16_t port, uint8_t v) {
    int c = (port & 0x80) ? 1 : 0;
    if (port & 1) {
        imr[c] = v;
        return;
    }
    if (v == 0x20) { // non-specific EOI: the highest priority in service
        for (int i = 0; i < 8; i++)
            if (isr[c] & (1u << i)) {
                isr[c] &= uint8_t(~(1u << i));
                break;
            }
    } else if ((v & 0xF8) == 0x60) { // specific EOI
        isr[c] &= uint8_t(~(1u << (v & 7)));
    } else if ((v & 0x18) == 0x08) { // OCW3: with RR set, RIS picks the register read next
        if (v & 0x02) read_isr[c] = (v & 0x01) != 0;
    } else if (v & 0x10) { // ICW1: the command port reads the request register again
        read_isr[c] = false;
    }
    // The rest of the initialisation and other command words are accepted and ignored.
}

uint8_t Pic::read(uint16_t port) const {
    int c = (port & 0x80) ? 1 : 0;
    if (port & 1) return imr[c];
    return read_isr[c] ? isr[c] : irr[c];
}

int Pic::pending() const {
    for (int i = 0; i < 8; i++) {
        uint8_t b = uint8_t(1u << i);
        if (isr[0] & b) return -1; // fully nested: equal or higher priority in service
        if (i == 2) {
            if (imr[0] & b) continue;
            for (int s = 0; s < 8; s++) {
                uint8_t sb = uint8_t(1u << s);
                if (isr[1] & sb) break;
                if ((irr[1] & sb) && !(imr[1] & sb)) return 8 + s;
            }
            continue;
        }
        if ((irr[0] & b) && !(imr[0] & b)) return i;
    }
    return -1;
}

int Pic::acknowledge() {
    int p = pending();
    if (p < 0) return -1;
    delivered[p]++;
    if (p < 8) {
        irr[0] &= uint8_t(~(1u << p));
        isr[0] |= uint8_t(1u << p);
        return 8 + p;
    }
    irr[1] &= uint8_t(~(1u << (p - 8)));
    isr[1] |= uint8_t(1u << (p - 8));
    isr[0] |= 4;
    return 0x70 + (p - 8);
}
