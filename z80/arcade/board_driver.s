; The sound program's driver for an arcade sound board with a Z80 at 3 MHz
; and two write-only YM2203s at 1.5 MHz (memory-mapped at 0xE000/0xE001 and
; 0xE002/0xE003), interrupted (IM 1, RST 38h) four times per 60 Hz frame.
; Linked in front of the player (kyrplay.s, memory-mapped, counted delays)
; into one image from 0x0000; the ROM builder puts the module behind it and
; writes its address and size into the module slot.
;
; The interrupt only counts. The main loop ticks the player once for every
; four interrupts counted: a tick that runs past the next interrupt delays
; the following tick but never loses an interrupt from the count, so the
; song keeps its tempo (up to 63 ticks behind).

        .module board_driver
        .include "board_layout.inc"

        .globl _kyrz80_start, _kyrz80_tick

; Driver variables in the board's RAM (BOARD_VARIABLES):
IRQ_COUNT = BOARD_VARIABLES + 0     ; interrupts taken, wrapping; written by the interrupt only
SERVED = BOARD_VARIABLES + 1        ; interrupts that ticks have been given for; main loop only
TICKS = BOARD_VARIABLES + 2         ; ticks played (word, low byte first)
START_STATUS = BOARD_VARIABLES + 4  ; 0xFF until started, then the status of start

STATUS_BOOTING = 0xFF

        .area _VECTORS (ABS)

        .org 0x0000
        di
        ld sp,#STACK_TOP
        jp boot

        .org MODULE_SLOT
module_address: .dw 0               ; filled by the ROM builder
module_size:    .dw 0

        .org 0x0038
        push af
        ld a,(IRQ_COUNT)
        inc a
        ld (IRQ_COUNT),a
        pop af
        ei
        reti

        .area _CODE

boot:   im 1
        xor a
        ld (IRQ_COUNT),a
        ld (SERVED),a
        ld h,a
        ld l,a
        ld (TICKS),hl
        dec a
        ld (START_STATUS),a
        ei                          ; counted from now on, ticked after start
        ; The ROM builder has walked every channel code as the player's check
        ; does: at power-on that walk would keep the song silent for seconds.
        ld hl,(module_address)
        ld de,(module_size)
        call _kyrz80_start
        ld (START_STATUS),a
        or a
        jr nz,stopped
        ld a,(IRQ_COUNT)
        ld (SERVED),a               ; the first tick four interrupts after start

; Interrupts stay off from reading the count to the halt (ei takes effect
; after the next instruction), so an interrupt between them cannot leave the
; loop halted on a count that is due.
idle:   di
        ld a,(SERVED)
        ld b,a
        ld a,(IRQ_COUNT)
        sub b
        cp #INTERRUPTS_PER_TICK
        jr nc,due
        ei
        halt
        jr idle
due:    ei
        ld a,b
        add a,#INTERRUPTS_PER_TICK
        ld (SERVED),a
        call _kyrz80_tick
        ld hl,(TICKS)
        inc hl
        ld (TICKS),hl
        jr idle

; A module the player refuses: nothing plays.
stopped:
        di
        halt
        jr stopped
