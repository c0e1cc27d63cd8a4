; pcfacts.asm -- a DOS .COM program that writes what the PC holds for the show to two files:
; ROMFONT.BIN, the 1024 bytes of the BIOS ROM's 8x8 character table at F000:FA6E (codes 0..127),
; and ENV.BIN, the program's environment block (NAME=value strings up to the empty one).
; Build: nasm -f bin -o PCFACTS.COM pcfacts.asm
        org 0x100

start:  mov dx, font_name
        mov si, 0xF000          ; the ROM's segment
        mov di, 0xFA6E
        mov cx, 1024
        call write_file
        jc fail
        ; The environment: its segment is at offset 0x2C of the program segment prefix.
        mov es, [0x2C]
        xor di, di
.scan:  cmp word [es:di], 0     ; two zeros end the block
        je .found
        inc di
        cmp di, 0x7FFE
        jb .scan
.found: lea cx, [di + 2]
        mov si, es
        xor di, di
        mov dx, env_name
        push cs
        pop es
        call write_file
        jc fail
        mov ax, 0x4C00
        int 0x21
fail:   mov dx, failed
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21

; Creates the file named at ds:dx and writes cx bytes from si:di into it. Carry set on failure.
write_file:
        push cx
        mov ah, 0x3C
        xor cx, cx
        int 0x21
        pop cx
        jc .done
        mov bx, ax
        push ds
        mov ds, si
        mov dx, di
        mov ah, 0x40
        int 0x21
        pop ds
        jc .done
        mov ah, 0x3E
        int 0x21
.done:  ret

font_name db "ROMFONT.BIN", 0
env_name  db "ENV.BIN", 0
failed    db "pcfacts: cannot write a file", 13, 10, "$"
