; entry.asm -- the 32-bit image's first code and its low-level pieces: relocation, the switch
; into real mode and back (dos_real_int), and the interrupt and exception entry stubs.
;
; Built with nasm -f elf32 and linked first into the image (section .text.entry).

bits 32
cpu 486

SEL_CODE32 equ 0x08
SEL_DATA32 equ 0x10
SEL_CODE16 equ 0x18

; Offsets in the loader's services block (stub.asm, "services").
SV_RETURN equ 0
SV_TARGET equ 8
SV_PM_TO_RM equ 20

extern dos_loader_start        ; loader_pm.cpp: IDT, vectors, then the runtime's entry
extern dos_loader_deliver      ; loader_pm.cpp: IRQs that arrived in real mode
extern dos_loader_exception    ; loader_pm.cpp: the report of an exception
extern dos_irq_handlers        ; loader_pm.cpp: 16 C handlers, by IRQ
extern __bss_start
extern __bss_end

global _start
global dos_rm_call
global dos_services
global dos_exception_stubs
global dos_irq_stubs

section .text.entry progbits alloc exec nowrite align=16
; EAX boot information, EBX load delta, ESI relocation table, ECX relocation count.
_start:
    cld
    mov dx, SEL_DATA32
    mov ds, dx
    mov es, dx
    mov fs, dx
    mov gs, dx
    mov ss, dx
    jecxz .relocated
.relocate:
    mov edx, [esi]
    add [ebx + edx], ebx
    add esi, 4
    dec ecx
    jnz .relocate
.relocated:
    jmp .flush                 ; the code just patched is fetched afresh
.flush:
    mov edx, .absolute         ; relocated above
    jmp edx
.absolute:
    mov esp, dos_stack_top
    mov ebp, eax
    mov edi, __bss_start
    mov ecx, __bss_end
    sub ecx, edi
    xor eax, eax
    rep stosb
    mov [dos_load_delta], ebx
    fninit
    push dword 0x027F          ; 53-bit precision, all exceptions masked, round to nearest
    fldcw [esp]
    add esp, 4
    push ebp
    call dos_loader_start      ; never returns
.halt:
    hlt
    jmp .halt

section .text
; Calls the real-mode far pointer in services+SV_TARGET with the register block already filled.
; Interrupts are disabled by the caller and stay so.
dos_rm_call:
    push ebp
    push ebx
    push esi
    push edi
    mov [saved_esp], esp
    mov eax, [dos_services]
    lea edx, [eax + SV_PM_TO_RM]
    movzx edx, word [edx]
    mov [pm_to_rm + 0], edx
    mov word [pm_to_rm + 4], SEL_CODE16
    jmp far [pm_to_rm]
rm_return32:
    mov ax, SEL_DATA32
    mov ds, ax
    mov es, ax
    mov fs, ax
    mov gs, ax
    mov ss, ax
    mov esp, [saved_esp]
    lidt [dos_idtr]
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret

global dos_rm_return_offset
dos_rm_return_offset:
    mov eax, rm_return32
    ret

; Hardware interrupt entries: the C handler of the IRQ, with the FPU's state kept around it.
%macro IRQ_STUB 1
irq_stub_%1:
    push dword %1
    jmp irq_common
%endmacro
%assign n 0
%rep 16
IRQ_STUB n
%assign n n + 1
%endrep

irq_common:
    pushad
    push ds
    push es
    push fs
    push gs
    mov ax, SEL_DATA32
    mov ds, ax
    mov es, ax
    cld
    mov ebx, [esp + 48]        ; the IRQ
    sub esp, 108
    fnsave [esp]
    call [dos_irq_handlers + ebx * 4]
    frstor [esp]
    add esp, 108
    pop gs
    pop fs
    pop es
    pop ds
    popad
    add esp, 4
    iretd

; Exception entries: the frame as the CPU left it, an error code (0 where it gives none), the
; vector, then the general registers.
%macro EXC_STUB 1
exc_stub_%1:
%if %1 = 8 || (%1 >= 10 && %1 <= 14) || %1 = 17 || %1 = 21 || %1 = 29 || %1 = 30
%else
    push dword 0
%endif
    push dword %1
    jmp exc_common
%endmacro
%assign n 0
%rep 32
EXC_STUB n
%assign n n + 1
%endrep

exc_common:
    pushad
    mov ax, SEL_DATA32
    mov ds, ax
    mov es, ax
    cld
    mov eax, esp
    push eax                   ; DosExceptionFrame*
    call dos_loader_exception  ; never returns
.halt:
    hlt
    jmp .halt

section .rodata
align 4
dos_irq_stubs:
%assign n 0
%rep 16
    dd irq_stub_ %+ n
%assign n n + 1
%endrep
dos_exception_stubs:
%assign n 0
%rep 32
    dd exc_stub_ %+ n
%assign n n + 1
%endrep

section .data
align 4
global dos_idtr
dos_idtr:
    dw 0
    dd 0
align 4
dos_services dd 0
pm_to_rm dd 0
    dw 0

section .bss
align 4
saved_esp resd 1
global dos_load_delta
dos_load_delta resd 1

section .bss.stack nobits alloc write align=16
    resb 1048576
dos_stack_top:
global dos_stack_top

section .note.GNU-stack noalloc noexec nowrite progbits
