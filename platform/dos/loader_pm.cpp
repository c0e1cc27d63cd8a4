// loader_pm.cpp -- the loader's protected-mode side: IDT, vectors, real-mode calls, exceptions.
#include "platform/dos/loader.h"

#include <stddef.h>
#include <stdint.h>

// The block the stub keeps for the image (stub.asm, "services").
struct DosServices {
    uint32_t return_offset; // where a real-mode call comes back to, and its selector
    uint16_t return_selector;
    uint16_t pad0;
    uint32_t target;      // real-mode far pointer (segment << 16 | offset) of the next call
    uint16_t irq_hooked;  // IRQs whose handler is not the loader's default
    uint16_t irq_pending; // IRQs that arrived in real mode and wait for their handler
    uint8_t break_flag;   // Ctrl+C or Ctrl+Break
    uint8_t pad1[3];
    uint16_t pm_to_rm; // 16-bit protected-mode entry of a real-mode call
    uint16_t rm_exit;  // real-mode offset of the exit routine
    uint16_t stub_seg;
    uint16_t pad2;
    uint32_t regs_offset;     // the register block, in the stub's segment
    uint32_t orig_irq_offset; // 16 far pointers: DOS's handlers of IRQ 0..15
    uint8_t irq_counts[16];   // arrivals of each pending IRQ (at most 255)
};

// What the exception stubs (entry.asm) push: pushad, the vector, an error code, the CPU's frame.
struct DosExceptionFrame {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    uint32_t vector, error;
    uint32_t eip, cs, eflags;
};

struct IdtGate {
    uint16_t offset_low, selector;
    uint8_t zero, type;
    uint16_t offset_high;
};

extern "C" {
// entry.asm
extern DosServices* dos_services;
extern uint32_t dos_load_delta;
extern uint8_t dos_idtr[6];
extern const uint32_t dos_irq_stubs[16];
extern const uint32_t dos_exception_stubs[32];
void dos_rm_call();
uint32_t dos_rm_return_offset();
// loader_pm.cpp, called from entry.asm
DosHandler dos_irq_handlers[16];
void dos_loader_start(const DosBootInfo* boot) __attribute__((noreturn));
void dos_loader_exception(const DosExceptionFrame* frame) __attribute__((noreturn));
}

namespace {

constexpr int MASTER_BASE_PM = 0x50; // stub.asm's PIC_BASE_PM
constexpr uint16_t SEL_CODE32 = 0x08;

IdtGate idt[256];
DosBootInfo boot_copy;
volatile int in_exception = 0;
uint32_t deferred_count = 0;
volatile int delivering_ended = 0; // a handler runs for an IRQ the stub has ended already

inline uint32_t save_flags_cli() {
    uint32_t flags;
    asm volatile("pushfl; popl %0; cli" : "=r"(flags) : : "memory");
    return flags;
}

inline void restore_flags(uint32_t flags) {
    asm volatile("pushl %0; popfl" : : "r"(flags) : "memory", "cc");
}

DosRealRegs* stub_regs() {
    return reinterpret_cast<DosRealRegs*>(uintptr_t(dos_services->stub_seg) * 16 +
                                          dos_services->regs_offset);
}

uint32_t orig_irq_vector(int irq) {
    const uintptr_t base = uintptr_t(dos_services->stub_seg) * 16 + dos_services->orig_irq_offset;
    return reinterpret_cast<const volatile uint32_t*>(base)[irq];
}

void deliver_pending();

// One call to a real-mode far pointer; interrupts are disabled on entry and on return.
void real_call(uint32_t target, DosRealRegs* regs) {
    DosRealRegs* block = stub_regs();
    *block = *regs;
    dos_services->target = target;
    dos_rm_call();
    *regs = *block;
}

int irq_of_vector(int vector) {
    if (vector >= 8 && vector < 16) return vector - 8;
    if (vector >= 0x70 && vector < 0x78) return vector - 0x70 + 8;
    return -1;
}

// The loader's handler of IRQ n: passes the interrupt to DOS's real-mode handler, which ends it.
template <int N>
void reflect() {
    DosRealRegs regs = {};
    regs.flags = 0x0202;
    real_call(orig_irq_vector(N), &regs);
    deliver_pending();
}

constexpr DosHandler default_handlers[16] = {
    reflect<0>,  reflect<1>,  reflect<2>,  reflect<3>,  reflect<4>,  reflect<5>,
    reflect<6>,  reflect<7>,  reflect<8>,  reflect<9>,  reflect<10>, reflect<11>,
    reflect<12>, reflect<13>, reflect<14>, reflect<15>,
};

// IRQs that came in during a real-mode call, each run as often as it arrived, as if it had
// arrived now (interrupts off). The stub has ended them at the controller already, so the
// handler's own end of interrupt finds none in service.
void deliver_pending() {
    for (;;) {
        const uint16_t pending = dos_services->irq_pending;
        if (!pending) return;
        const int irq = __builtin_ctz(pending);
        int count = dos_services->irq_counts[irq];
        dos_services->irq_counts[irq] = 0;
        dos_services->irq_pending = uint16_t(pending & ~(1u << irq));
        const int outer = delivering_ended;
        delivering_ended = 1;
        for (; count > 0; count--) {
            deferred_count++;
            dos_irq_handlers[irq]();
        }
        delivering_ended = outer;
    }
}

void set_gate(int vector, uint32_t offset) {
    idt[vector].offset_low = uint16_t(offset);
    idt[vector].selector = SEL_CODE32;
    idt[vector].zero = 0;
    idt[vector].type = 0x8E; // present, ring 0, 32-bit interrupt gate
    idt[vector].offset_high = uint16_t(offset >> 16);
}

// ---- the exception report --------------------------------------------------------------------

struct Text {
    char bytes[512];
    size_t length = 0;
    void put(const char* s) {
        while (*s && length < sizeof bytes) bytes[length++] = *s++;
    }
    void hex(uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0 && length < sizeof bytes; i--)
            bytes[length++] = "0123456789ABCDEF"[(v >> (i * 4)) & 15];
    }
    void reg(const char* name, uint32_t v) {
        put(name);
        put("=");
        hex(v, 8);
        put(" ");
    }
};

const char* exception_name(uint32_t vector) {
    static const char* const names[] = {"divide error",
                                        "debug",
                                        "NMI",
                                        "breakpoint",
                                        "overflow",
                                        "bound range",
                                        "invalid opcode",
                                        "no coprocessor",
                                        "double fault",
                                        "coprocessor segment overrun",
                                        "invalid TSS",
                                        "segment not present",
                                        "stack fault",
                                        "general protection",
                                        "page fault",
                                        "reserved",
                                        "coprocessor error",
                                        "alignment check",
                                        "machine check"};
    return vector < sizeof names / sizeof names[0] ? names[vector] : "reserved";
}

void dos_write(int handle, const char* text, size_t length) {
    char* buffer = reinterpret_cast<char*>(uintptr_t(boot_copy.transfer_base));
    for (size_t i = 0; i < length; i++) buffer[i] = text[i];
    DosRealRegs regs = {};
    regs.eax = 0x4000;
    regs.ebx = uint32_t(handle);
    regs.ecx = uint32_t(length);
    regs.edx = 0;
    regs.ds = boot_copy.transfer_seg;
    dos_real_int(0x21, &regs);
}

bool handle_is_file(int handle) {
    DosRealRegs regs = {};
    regs.eax = 0x4400;
    regs.ebx = uint32_t(handle);
    dos_real_int(0x21, &regs);
    return !(regs.flags & DOS_FLAG_CARRY) && !(regs.edx & 0x80);
}

} // namespace

extern "C" void dos_loader_start(const DosBootInfo* boot) {
    boot_copy = *boot;
    dos_services = reinterpret_cast<DosServices*>(uintptr_t(boot->services));
    dos_services->return_offset = dos_rm_return_offset();
    for (int irq = 0; irq < 16; irq++) dos_irq_handlers[irq] = default_handlers[irq];
    dos_services->irq_hooked = 0;
    for (int v = 0; v < 32; v++) set_gate(v, dos_exception_stubs[v]);
    for (int irq = 0; irq < 8; irq++) {
        set_gate(MASTER_BASE_PM + irq, dos_irq_stubs[irq]);
        set_gate(0x70 + irq, dos_irq_stubs[8 + irq]);
    }
    const uint32_t base = uint32_t(uintptr_t(idt));
    const uint16_t limit = sizeof idt - 1;
    dos_idtr[0] = uint8_t(limit);
    dos_idtr[1] = uint8_t(limit >> 8);
    for (int i = 0; i < 4; i++) dos_idtr[2 + i] = uint8_t(base >> (8 * i));
    asm volatile("lidt dos_idtr; sti" : : : "memory");
    dos_image_entry(&boot_copy);
}

extern "C" void dos_real_int(uint8_t intno, DosRealRegs* regs) {
    const volatile uint32_t* ivt = reinterpret_cast<const volatile uint32_t*>(uintptr_t(0));
    dos_real_call(ivt[intno], regs);
}

extern "C" void dos_real_call(uint32_t target, DosRealRegs* regs) {
    const uint32_t flags = save_flags_cli();
    real_call(target, regs);
    if (dos_services->break_flag) {
        dos_services->break_flag = 0;
        dos_exit(3);
    }
    deliver_pending();
    restore_flags(flags);
}

extern "C" uint32_t dos_deferred_irqs() {
    return deferred_count;
}

extern "C" int dos_irq_already_ended() {
    return delivering_ended;
}

extern "C" DosHandler dos_get_vector(int vector) {
    const int irq = irq_of_vector(vector);
    return irq < 0 ? nullptr : dos_irq_handlers[irq];
}

extern "C" void dos_set_vector(int vector, DosHandler handler) {
    const int irq = irq_of_vector(vector);
    if (irq < 0) return;
    const uint32_t flags = save_flags_cli();
    if (!handler) handler = default_handlers[irq];
    dos_irq_handlers[irq] = handler;
    if (handler == default_handlers[irq])
        dos_services->irq_hooked = uint16_t(dos_services->irq_hooked & ~(1u << irq));
    else
        dos_services->irq_hooked = uint16_t(dos_services->irq_hooked | (1u << irq));
    restore_flags(flags);
}

extern "C" void dos_exit(int code) {
    save_flags_cli();
    dos_services->irq_hooked = 0; // from here on DOS's handlers take every IRQ
    DosRealRegs* block = stub_regs();
    *block = DosRealRegs{};
    block->eax = uint32_t(code & 0xFF);
    dos_services->target = uint32_t(dos_services->stub_seg) << 16 | dos_services->rm_exit;
    dos_rm_call();
    for (;;) asm volatile("hlt");
}

// Text mode, the vector, where and the registers, on the console (and in the standard output's
// file when it is redirected), then the end with 0x80 + the vector as the exit code.
extern "C" void dos_loader_exception(const DosExceptionFrame* frame) {
    if (in_exception) dos_exit(0xFF); // the report itself failed
    in_exception = 1;
    // The program's own handlers may be what failed: DOS's take over again.
    for (int irq = 0; irq < 16; irq++) dos_irq_handlers[irq] = default_handlers[irq];
    dos_services->irq_hooked = 0;
    dos_services->irq_pending = 0;
    for (uint8_t& c : dos_services->irq_counts) c = 0;
    const volatile uint8_t* bios_mode = reinterpret_cast<const volatile uint8_t*>(0x449);
    if (*bios_mode != 3) {
        DosRealRegs regs = {};
        regs.eax = 0x0003;
        dos_real_int(0x10, &regs);
    }
    Text t;
    t.put("MODE13: exception ");
    t.hex(frame->vector, 2);
    t.put(" (");
    t.put(exception_name(frame->vector));
    t.put(") at EIP=");
    t.hex(frame->eip, 8);
    t.put(" (image ");
    t.hex(frame->eip - dos_load_delta, 8);
    t.put("), error code ");
    t.hex(frame->error, 4);
    t.put("\r\n");
    t.reg("EAX", frame->eax);
    t.reg("EBX", frame->ebx);
    t.reg("ECX", frame->ecx);
    t.reg("EDX", frame->edx);
    t.put("\r\n");
    t.reg("ESI", frame->esi);
    t.reg("EDI", frame->edi);
    t.reg("EBP", frame->ebp);
    t.reg("ESP", frame->esp + 20);
    t.put("\r\n");
    t.reg("EFLAGS", frame->eflags);
    t.put("CS=");
    t.hex(frame->cs, 4);
    t.put("\r\n");
    dos_write(2, t.bytes, t.length);
    if (handle_is_file(1)) dos_write(1, t.bytes, t.length);
    dos_exit(int(0x80 + (frame->vector & 0x1F)));
}
