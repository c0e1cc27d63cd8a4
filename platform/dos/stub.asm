; stub.asm -- the real-mode loader of MODE13.EXE: checks the PC, takes extended memory from XMS,
; loads the 32-bit image appended to this file, and switches between real and protected mode.
;
; Built with nasm -f bin. The MZ header covers this stub only; the image (see dos-pack.py)
; follows it in the same file. While the image runs, the stub's 16-bit code carries every call
; into real mode and back, defers hardware interrupts that arrive meanwhile, and on exit puts the
; PC back as it found it.

bits 16
cpu 386

SEL_CODE32 equ 0x08
SEL_DATA32 equ 0x10
SEL_CODE16 equ 0x18
SEL_DATA16 equ 0x20

PIC_BASE_PM equ 0x50 ; the master controller's vectors while the image runs
XFER_SIZE equ 32768
RM_STACK_SIZE equ 4096
IMAGE_MAGIC equ 0x49333130 ; "013I"

; ---- MZ header ---------------------------------------------------------------------------------
; Labels are file offsets: CS and SS start two paragraphs below the load segment, so that cs:X is
; the byte at file offset X (the header itself lies in the PSP's tail, unused).
org 0
mz:
    db 'MZ'
    dw (stub_file_size % 512)          ; bytes in the last page
    dw (stub_file_size + 511) / 512    ; pages
    dw 0                               ; relocations
    dw 2                               ; header paragraphs
    dw (BSS_BYTES + 15) / 16           ; minimum extra paragraphs
    dw (BSS_BYTES + 15) / 16           ; maximum extra paragraphs
    dw 0xFFFE                          ; ss (relative to the load segment)
    dw stack_top - $$                  ; sp
    dw 0                               ; checksum
    dw start                           ; ip
    dw 0xFFFE                          ; cs
    dw 0x1C                            ; relocation table offset
    dw 0                               ; overlay
    times 32 - ($ - $$) db 0

start:
    mov ax, cs
    mov ds, ax
    mov [psp_seg], es
    mov [stub_seg], ax
    add ax, (xfer_buffer - $$) / 16
    mov [xfer_seg_value], ax
    cld

    ; Keep only what this stub needs; the rest of conventional memory is for DOS memory blocks.
    mov bx, cs
    sub bx, [psp_seg]
    add bx, (end_of_bss - $$ + 15) / 16
    mov ah, 0x4A
    int 0x21

    call check_cpu
    call check_mode
    call find_program
    call take_xms
    call load_image
    call hook_real_mode
    call enter_image           ; never returns: the image ends through rm_exit

; ---- checks ------------------------------------------------------------------------------------
check_cpu:
    ; 8086: flags bits 12..15 stay set. 286 in real mode: bits 12..14 stay clear.
    pushf
    pop ax
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .no386
    or ax, 0x7000
    push ax
    popf
    pushf
    pop ax
    test ax, 0x7000
    jz .no386
    ; 486: the AC flag (bit 18) can be toggled.
    pushfd
    pop eax
    mov ecx, eax
    xor eax, 0x40000
    push eax
    popfd
    pushfd
    pop eax
    push ecx
    popfd
    xor eax, ecx
    test eax, 0x40000
    jz .no486                 ; a 386: the image uses the 486's instructions (CMPXCHG, XADD)
    or dword [cpu_flags], 2
.fpu:
    fninit
    mov word [fpu_probe], 0x5A5A
    fnstsw [fpu_probe]
    cmp word [fpu_probe], 0
    jne .nofpu
    fnstcw [fpu_probe]
    mov ax, [fpu_probe]
    and ax, 0x103F
    cmp ax, 0x003F
    jne .nofpu
    or dword [cpu_flags], 1
    ret
.no386:
.no486:
    mov dx, msg_no386
    jmp fail
.nofpu:
    mov dx, msg_nofpu
    jmp fail

check_mode:
    smsw ax
    test al, 1
    jz .real
    mov dx, msg_v86
    jmp fail
.real:
    mov ax, 0x1687 ; a DPMI host
    int 0x2F
    test ax, ax
    jnz .nodpmi
    mov dx, msg_dpmi
    jmp fail
.nodpmi:
    ret

; The program's own path: after the environment's strings, a word count, then the path.
find_program:
    mov es, [psp_seg]
    mov ax, [es:0x2C]
    mov [env_seg], ax
    mov es, ax
    xor di, di
.scan:
    cmp byte [es:di], 0
    je .end_of_strings
.skip:
    inc di
    cmp byte [es:di - 1], 0
    jne .skip
    jmp .scan
.end_of_strings:
    add di, 3                 ; the empty string and the count word
    mov [path_off], di
    ret

take_xms:
    mov ax, 0x4300
    int 0x2F
    cmp al, 0x80
    je .have
    mov dx, msg_noxms
    jmp fail
.have:
    mov ax, 0x4310
    int 0x2F
    mov [xms_entry], bx
    mov [xms_entry + 2], es
    mov ah, 0x08              ; largest free block in KB
    call far [xms_entry]
    cmp ax, 1024
    jb .nomem
    mov [xms_kb], ax
    mov dx, ax
    mov ah, 0x09
    call far [xms_entry]
    test ax, ax
    jz .nomem
    mov [xms_handle], dx
    mov ah, 0x0C              ; lock: the block's physical address
    mov dx, [xms_handle]
    call far [xms_entry]
    test ax, ax
    jz .nomem_free
    mov [xms_phys], bx
    mov [xms_phys + 2], dx
    mov byte [xms_locked], 1
    mov ah, 0x05              ; local A20 enable
    call far [xms_entry]
    test ax, ax
    jz .noa20
    mov byte [a20_on], 1
    ret
.nomem_free:
    call release_xms
.nomem:
    mov dx, msg_nomem
    jmp fail
.noa20:
    call release_xms
    mov dx, msg_noa20
    jmp fail

release_xms:
    cmp byte [a20_on], 0
    je .a20done
    mov ah, 0x06
    call far [xms_entry]
    mov byte [a20_on], 0
.a20done:
    cmp byte [xms_locked], 0
    je .unlocked
    mov ah, 0x0D
    mov dx, [xms_handle]
    call far [xms_entry]
    mov byte [xms_locked], 0
.unlocked:
    cmp word [xms_handle], 0
    je .freed
    mov ah, 0x0A
    mov dx, [xms_handle]
    call far [xms_entry]
    mov word [xms_handle], 0
.freed:
    ret

; Reads the image header, the image and its relocation table into the XMS block.
load_image:
    push ds
    mov dx, [path_off]
    mov ds, [env_seg]
    mov ax, 0x3D00
    int 0x21
    pop ds
    jc .badfile
    mov [file_handle], ax
    mov bx, ax
    mov ax, 0x4200
    mov cx, image_offset >> 16
    mov dx, image_offset & 0xFFFF
    int 0x21
    jc .badfile
    mov ah, 0x3F
    mov bx, [file_handle]
    mov cx, image_header_size
    mov dx, image_header
    int 0x21
    jc .badfile
    cmp ax, image_header_size
    jne .badfile
    cmp dword [image_header], IMAGE_MAGIC
    jne .badfile
    ; The load address: the block's start rounded up to 4 KB.
    mov eax, [xms_phys]
    add eax, 4095
    and eax, ~4095
    mov [load_base], eax
    sub eax, [xms_phys]
    mov [load_skip], eax
    ; The relocation table lies after the image's memory (its zeroed part included).
    mov eax, [ih_mem_bytes]
    add eax, 15
    and eax, ~15
    mov [reloc_offset], eax
    mov ecx, [ih_reloc_count]
    shl ecx, 2
    add eax, ecx
    add eax, 15
    and eax, ~15
    add eax, [load_skip]
    mov [heap_offset], eax
    ; At least 1 MB must stay free for the heap.
    add eax, 0x100000
    movzx ecx, word [xms_kb]
    shl ecx, 10
    cmp eax, ecx
    ja .nomem
    mov eax, [load_skip]
    mov ecx, [ih_file_bytes]
    call read_to_xms
    jc .badfile
    mov eax, [load_skip]
    add eax, [reloc_offset]
    mov ecx, [ih_reloc_count]
    shl ecx, 2
    call read_to_xms
    jc .badfile
    mov ah, 0x3E
    mov bx, [file_handle]
    int 0x21
    ret
.badfile:
    call release_xms
    mov dx, msg_badfile
    jmp fail
.nomem:
    call release_xms
    mov dx, msg_nomem
    jmp fail

; Reads ECX bytes of the file to offset EAX of the XMS block, through the transfer buffer.
read_to_xms:
    mov [xm_dest_off], eax
.next:
    test ecx, ecx
    jz .done
    mov eax, ecx
    cmp eax, XFER_SIZE
    jbe .sized
    mov eax, XFER_SIZE
.sized:
    push ecx
    push eax
    mov cx, ax
    mov ah, 0x3F
    mov bx, [file_handle]
    xor dx, dx
    push ds
    mov ds, [xfer_seg_value]
    int 0x21
    pop ds
    pop edx                   ; bytes asked for
    pop ecx
    jc .fail
    movzx eax, ax
    cmp eax, edx
    jne .fail
    ; Move (even length) from the transfer buffer to the block.
    inc eax
    and eax, ~1
    mov [xm_length], eax
    mov word [xm_src_handle], 0
    mov word [xm_src_off], 0
    mov ax, [xfer_seg_value]
    mov [xm_src_off + 2], ax
    mov ax, [xms_handle]
    mov [xm_dest_handle], ax
    push ecx
    push edx
    mov si, xms_move
    mov ah, 0x0B
    call far [xms_entry]
    pop edx
    pop ecx
    test ax, ax
    jz .fail
    add [xm_dest_off], edx
    sub ecx, edx
    jmp .next
.done:
    clc
    ret
.fail:
    stc
    ret

; ---- the real-mode side while the image runs ----------------------------------------------------
hook_real_mode:
    ; Where the transfer buffer and the rest lie, for the image.
    movzx eax, word [stub_seg]
    shl eax, 4
    mov [stub_linear], eax
    mov ah, 0x0F
    int 0x10
    mov [video_mode], al
    cli
    xor ax, ax
    mov es, ax
    ; Save and replace: the remapped master's vectors, the slave's, Ctrl+C, critical errors.
    mov si, hook_table
.hook:
    movzx bx, byte [si]
    cmp bl, 0xFF
    je .hooked
    shl bx, 2
    movzx di, byte [si]
    shl di, 2
    mov eax, [es:bx]
    mov [saved_ivt + di], eax
    mov ax, [si + 1]
    mov [es:bx], ax
    mov ax, cs
    mov [es:bx + 2], ax
    add si, 3
    jmp .hook
.hooked:
    ; The original IRQ vectors, for the deferred handlers to chain to.
    mov si, 0x08 * 4
    mov di, orig_irq
    mov cx, 8
.copy_master:
    mov eax, [es:si]
    mov [di], eax
    add si, 4
    add di, 4
    loop .copy_master
    mov cx, 8
    mov si, 0x70 * 4
.copy_slave:
    mov eax, [saved_ivt + si]
    mov [di], eax
    add si, 4
    add di, 4
    loop .copy_slave
    in al, 0x21
    mov [pic_mask_master], al
    in al, 0xA1
    mov [pic_mask_slave], al
    mov bl, PIC_BASE_PM
    call set_master_base
    mov byte [hooks_on], 1
    sti
    ret

; Reprograms the master controller to vectors BL..BL+7, keeping its mask.
set_master_base:
    in al, 0x21
    mov ah, al
    mov al, 0x11
    out 0x20, al
    jmp $ + 2
    mov al, bl
    out 0x21, al
    jmp $ + 2
    mov al, 4
    out 0x21, al
    jmp $ + 2
    mov al, 1
    out 0x21, al
    jmp $ + 2
    mov al, ah
    out 0x21, al
    ret

unhook_real_mode:
    cmp byte [hooks_on], 0
    je .done
    cli
    mov bl, 0x08
    call set_master_base
    mov al, [pic_mask_master]
    out 0x21, al
    mov al, [pic_mask_slave]
    out 0xA1, al
    ; The timer back at the BIOS rate (mode 3, count 65536).
    mov al, 0x36
    out 0x43, al
    xor al, al
    out 0x40, al
    out 0x40, al
    xor ax, ax
    mov es, ax
    mov si, hook_table
.unhook:
    movzx bx, byte [si]
    cmp bl, 0xFF
    je .unhooked
    shl bx, 2
    mov eax, [saved_ivt + bx]
    mov [es:bx], eax
    add si, 3
    jmp .unhook
.unhooked:
    mov byte [hooks_on], 0
    sti
    mov ah, 0x0F
    int 0x10
    cmp al, [video_mode]
    je .done
    xor ah, ah
    mov al, [video_mode]
    int 0x10
.done:
    ret

; Hardware interrupts in real mode: chained to DOS's handler while the image leaves the vector to
; it, else counted for the image's handler, which runs on the way back.
%macro RM_IRQ 1
rm_irq_%1:
    push ax
    mov al, %1
    jmp rm_irq_common
%endmacro
%assign n 0
%rep 16
RM_IRQ n
%assign n n + 1
%endrep

rm_irq_common:
    push bx
    push ds
    mov bx, cs
    mov ds, bx
    movzx bx, al
    bt [irq_hooked], bx
    jnc .chain
    ; IRQ 7 and 15 are also the controllers' spurious lines: one whose bit is not in service
    ; (OCW3 0x0B reads that register, 0x0A the request register again) is nobody's, and only a
    ; spurious IRQ 15's cascade at the master is ended.
    cmp bl, 7
    je .master_line
    cmp bl, 15
    jne .genuine
    mov al, 0x0B
    out 0xA0, al
    in al, 0xA0
    mov ah, al
    mov al, 0x0A
    out 0xA0, al
    test ah, 0x80
    jnz .genuine
    mov al, 0x62
    out 0x20, al
    jmp .ended
.master_line:
    mov al, 0x0B
    out 0x20, al
    in al, 0x20
    mov ah, al
    mov al, 0x0A
    out 0x20, al
    test ah, 0x80
    jz .ended
.genuine:
    ; Counted for the image, and ended at the controller at once (a specific end of interrupt):
    ; an IRQ held in service would keep every lower one (the cascade, the disk, the clock the
    ; BIOS waits on) out until the call returns.
    bts [irq_pending], bx
    inc byte [irq_counts + bx]
    jnz .counted
    dec byte [irq_counts + bx]
.counted:
    cmp bl, 8
    jb .master
    mov al, bl
    sub al, 8
    or al, 0x60
    out 0xA0, al
    mov al, 0x62
    out 0x20, al
    jmp .ended
.master:
    mov al, bl
    or al, 0x60
    out 0x20, al
.ended:
    pop ds
    pop bx
    pop ax
    iret
.chain:
    shl bx, 2
    pushf
    call far [orig_irq + bx]
    pop ds
    pop bx
    pop ax
    iret

rm_ctrl_c:
    mov byte [cs:break_flag], 1
    iret

rm_critical:
    mov al, 3 ; fail the call
    iret

; Protected-mode to real-mode entry (16-bit protected mode, CS = SEL_CODE16). The image has
; filled rm_regs and rm_target; it is called like an interrupt, then back to rm_return32.
pm_to_rm_call:
    mov ax, SEL_DATA16
    mov ds, ax
    mov es, ax
    mov fs, ax
    mov gs, ax
    mov ss, ax
    mov eax, cr0
    and al, 0xFE
    mov cr0, eax
    jmp far [cs:rm_call_ptr]
rm_call_real:
    mov ax, cs
    mov ds, ax
    mov ss, ax
    mov esp, rm_stack_top
    lidt [rm_idtr]
    mov ax, [rm_regs.flags]
    and ax, 0x08D5
    or ax, 0x0202
    push ax                    ; the flags the interrupt returns
    mov es, [rm_regs.es]
    mov fs, [rm_regs.fs]
    mov gs, [rm_regs.gs]
    mov edi, [rm_regs.edi]
    mov esi, [rm_regs.esi]
    mov ebp, [rm_regs.ebp]
    mov ebx, [rm_regs.ebx]
    mov edx, [rm_regs.edx]
    mov ecx, [rm_regs.ecx]
    mov eax, [rm_regs.eax]
    push word [rm_regs.ds]
    pop ds
    call far [cs:rm_target]
    pushf
    cli
    mov [cs:rm_regs.eax], eax
    mov [cs:rm_regs.ecx], ecx
    mov [cs:rm_regs.edx], edx
    mov [cs:rm_regs.ebx], ebx
    mov [cs:rm_regs.ebp], ebp
    mov [cs:rm_regs.esi], esi
    mov [cs:rm_regs.edi], edi
    mov [cs:rm_regs.ds], ds
    mov [cs:rm_regs.es], es
    mov [cs:rm_regs.fs], fs
    mov [cs:rm_regs.gs], gs
    pop word [cs:rm_regs.flags]
    mov ax, cs
    mov ds, ax
rm_to_pm:
    lgdt [gdtr]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp far dword [pm_return_ptr]

; The image's end: called in real mode like rm_target, with AL the exit code.
rm_exit:
    cli
    mov ax, cs
    mov ds, ax
    mov ax, [rm_regs.eax]
    mov [exit_code], al
    ; DOS's handlers take every IRQ from now on.
    mov word [irq_hooked], 0
    mov word [irq_pending], 0
    call unhook_real_mode
    call release_xms
    mov ah, 0x4C
    mov al, [exit_code]
    int 0x21

; Into the image: the GDT, protected mode, and a jump to its entry.
enter_image:
    mov eax, [stub_linear]
    ; Code and data descriptors of the stub's own segment (16-bit, 64 KB).
    mov [gdt + SEL_CODE16 + 2], ax
    mov [gdt + SEL_DATA16 + 2], ax
    shr eax, 16
    mov [gdt + SEL_CODE16 + 4], al
    mov [gdt + SEL_DATA16 + 4], al
    mov eax, [stub_linear]
    add eax, gdt
    mov [gdtr + 2], eax
    mov ax, cs
    mov [rm_call_ptr + 2], ax
    mov [stub_seg_copy], ax
    ; The boot information.
    mov eax, [stub_linear]
    mov ebx, eax
    add ebx, xfer_buffer
    mov [boot.transfer_base], ebx
    mov bx, cs
    add bx, (xfer_buffer - $$) / 16
    mov [boot.transfer_seg], bx
    mov ax, [psp_seg]
    mov [boot.psp_seg], ax
    movzx eax, word [env_seg]
    shl eax, 4
    mov [boot.env_base], eax
    movzx ebx, word [path_off]
    add eax, ebx
    mov [boot.program_path], eax
    mov eax, [xms_phys]
    add eax, [heap_offset]
    mov [boot.heap_base], eax
    movzx ecx, word [xms_kb]
    shl ecx, 10
    sub ecx, [heap_offset]
    and ecx, ~15
    mov [boot.heap_size], ecx
    mov eax, [cpu_flags]
    mov [boot.cpu_flags], eax
    mov eax, [stub_linear]
    add eax, services
    mov [boot.services], eax
    mov eax, [load_base]
    add eax, [ih_entry]
    sub eax, [ih_link_base]
    mov [pm_entry_ptr], eax
    cli
    lgdt [gdtr]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    ; Registers for the entry: EAX boot information, EBX load delta, ESI relocations, ECX count.
    mov eax, [load_base]
    mov ebx, eax
    sub ebx, [ih_link_base]
    mov esi, eax
    add esi, [reloc_offset]
    mov ecx, [ih_reloc_count]
    mov eax, [stub_linear]
    add eax, boot
    jmp far dword [pm_entry_ptr]

; DOS message in DX (ending with '$'), then the end with exit code 1.
fail:
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C01
    int 0x21

; ---- data ---------------------------------------------------------------------------------------
align 4
stub_seg dw 0
psp_seg dw 0
env_seg dw 0
path_off dw 0
xfer_seg_value dw 0
file_handle dw 0
cpu_flags dd 0
fpu_probe dw 0
xms_entry dd 0
xms_kb dw 0
xms_handle dw 0
xms_phys dd 0
xms_locked db 0
a20_on db 0
hooks_on db 0
video_mode db 0
exit_code db 0
pic_mask_master db 0
pic_mask_slave db 0
align 4
stub_linear dd 0
load_base dd 0
load_skip dd 0
reloc_offset dd 0
heap_offset dd 0

image_header:
ih_magic dd 0
ih_file_bytes dd 0
ih_mem_bytes dd 0
ih_entry dd 0
ih_reloc_count dd 0
ih_link_base dd 0
image_header_size equ $ - image_header

xms_move:
xm_length dd 0
xm_src_handle dw 0
xm_src_off dd 0
xm_dest_handle dw 0
xm_dest_off dd 0

hook_table:
%assign n 0
%rep 8
    db PIC_BASE_PM + n
    dw rm_irq_ %+ n
%assign n n + 1
%endrep
%assign n 8
%rep 8
    db 0x70 + n - 8
    dw rm_irq_ %+ n
%assign n n + 1
%endrep
    db 0x23
    dw rm_ctrl_c
    db 0x24
    dw rm_critical
    db 0xFF

align 8
gdt:
    dq 0
    dq 0x00CF9A000000FFFF ; SEL_CODE32: flat, 4 GB, 32-bit
    dq 0x00CF92000000FFFF ; SEL_DATA32
    dq 0x00009A000000FFFF ; SEL_CODE16: base patched, 64 KB
    dq 0x000092000000FFFF ; SEL_DATA16
gdt_end:
gdtr:
    dw gdt_end - gdt - 1
    dd 0
rm_idtr:
    dw 0x3FF
    dd 0
align 4
pm_entry_ptr dd 0
    dw SEL_CODE32
rm_call_ptr dw rm_call_real, 0

; What the image reads and writes while it runs (DosLoaderServices in loader_pm.cpp).
align 4
services:
pm_return_ptr dd 0               ; +0 offset of the image's return point, then its selector
    dw SEL_CODE32
    dw 0
rm_target dd 0                   ; +8 real-mode far pointer the next call goes to
irq_hooked dw 0                  ; +12 IRQs whose handler is the image's own
irq_pending dw 0                 ; +14 IRQs that arrived in real mode, for the image (ended)
break_flag db 0                  ; +16 Ctrl+C or Ctrl+Break was pressed
    db 0, 0, 0
    dw pm_to_rm_call             ; +20 16-bit protected-mode entry of a real-mode call
    dw rm_exit                   ; +22 real-mode offset of the exit routine
stub_seg_copy dw 0               ; +24 (filled below) the stub's segment
    dw 0
    dd rm_regs                   ; +28 offset of the register block in the stub's segment
    dd orig_irq                  ; +32 offset of the original IRQ vectors (16 far pointers)
irq_counts times 16 db 0         ; +36 how many times each pending IRQ arrived
align 4
rm_regs:
rm_regs.edi dd 0
rm_regs.esi dd 0
rm_regs.ebp dd 0
rm_regs.reserved dd 0
rm_regs.ebx dd 0
rm_regs.edx dd 0
rm_regs.ecx dd 0
rm_regs.eax dd 0
rm_regs.flags dw 0
rm_regs.es dw 0
rm_regs.ds dw 0
rm_regs.fs dw 0
rm_regs.gs dw 0
rm_regs.ip dw 0
rm_regs.cs dw 0
rm_regs.sp dw 0
rm_regs.ss dw 0

align 4
boot:
boot.size dd boot_size
boot.heap_base dd 0
boot.heap_size dd 0
boot.transfer_base dd 0
boot.transfer_seg dw 0
boot.psp_seg dw 0
boot.transfer_size dd XFER_SIZE
boot.env_base dd 0
boot.program_path dd 0
boot.cpu_flags dd 0
boot.services dd 0
boot_size equ $ - boot

msg_no386 db 'MODE13 needs a 486 or later processor.', 13, 10, '$'
msg_nofpu db 'MODE13 needs a maths coprocessor (FPU).', 13, 10, '$'
msg_v86 db 'MODE13 cannot run with the processor in virtual 8086 mode (EMM386, QEMM, Windows).', 13, 10
    db 'Start DOS without an expanded memory manager (HIMEM.SYS only).', 13, 10, '$'
msg_dpmi db 'MODE13 cannot run under a DPMI host; start it from plain DOS.', 13, 10, '$'
msg_noxms db 'MODE13 needs an XMS driver (HIMEM.SYS).', 13, 10, '$'
msg_nomem db 'MODE13: not enough extended memory.', 13, 10, '$'
msg_noa20 db 'MODE13: the A20 line cannot be enabled.', 13, 10, '$'
msg_badfile db 'MODE13: cannot read the program file.', 13, 10, '$'

align 16
stub_code_end:
stub_file_size equ stub_code_end - $$
image_offset equ stub_file_size

; ---- uninitialised (the MZ header's extra paragraphs) ------------------------------------------
saved_ivt equ stub_code_end                          ; 256 far pointers
orig_irq equ saved_ivt + 1024                        ; 16 far pointers
xfer_buffer equ orig_irq + 64                        ; 16-aligned
rm_stack_top equ xfer_buffer + XFER_SIZE + RM_STACK_SIZE
stack_top equ rm_stack_top + 1024
end_of_bss equ stack_top
BSS_BYTES equ 1024 + 64 + XFER_SIZE + RM_STACK_SIZE + 1024
