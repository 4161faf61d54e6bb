; A program that plays a module with the Z80 assembly player
; (z80/asm/kyrplay.s): it checks the module once, starts it, and calls
; the player's tick from the frame interrupt (IM 1, 60 times a second) while
; its main loop is free for the game.
;
; Built by z80/asm/CMakeLists.txt with the player's default settings:
;   sdasz80 -I<folder of song.inc> -o asm_player_demo.rel asm_player_demo.s
;   sdasz80 -o kyrplay.rel kyrplay_config.inc kyrplay.s
;   sdldz80 -i -b _CODE=0x0100 -b _KYRSTATE=0xC000 demo.ihx asm_player_demo.rel kyrplay.rel
; song.inc holds the module as .db lines (module_to_asm.cmake makes it).

        .module asm_player_demo
        .globl _kyrz80_start, _kyrz80_tick, _kyrz80_check

        .area _HEADER (ABS)
        .org 0x0000
        di
        jp main

        .org 0x0038
; The frame interrupt. The tick changes every register but IX and IY, the
; alternate set included: an interrupt must keep them all for the code it
; interrupts.
        push af
        push bc
        push de
        push hl
        ex af,af'
        exx
        push af
        push bc
        push de
        push hl
        call _kyrz80_tick
        pop hl
        pop de
        pop bc
        pop af
        exx
        ex af,af'
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

        .area _CODE
main:
        ld sp,#0x0000                   ; the stack from the top of memory down
        ld hl,#song
        ld de,#song_end - song
        call _kyrz80_check              ; once, at load time: A = 0 when sound
        jr nz,refused
        ld hl,#song
        ld de,#song_end - song
        call _kyrz80_start
        jr nz,refused
        im 1
        ei
1$:     halt                            ; the game's own work goes here
        jr 1$
refused:                                ; A holds the status
        di
        halt

song:
        .include "song.inc"
song_end:
