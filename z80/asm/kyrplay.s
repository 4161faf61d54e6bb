; KYR module player for the Z80, hand-written: plays a module (KYRpak1.12) on
; two YM2203 chips, one frame per tick.
;
; Settings: this file includes none. The settings file (a copy of
; kyrplay_config.inc with the values of your board) goes on sdasz80's command
; line before this file, so no other file of that name can stand in for it:
;   sdasz80 -o kyrplay.rel mysettings.inc kyrplay.s
; A setting left out stops the assembly with an undefined symbol.
;
; Calling convention (also SDCC's __sdcccall(1) for the prototypes in
; kyrz80.h). Every entry may change AF, BC, DE, HL and the alternate set
; AF', BC', DE', HL'; IX and IY are kept.
;
;   table+0   kyrz80_start   HL = module, DE = its size in bytes
;                            -> A = status (0: playing), Z set when 0
;   table+3   kyrz80_tick    one frame (1/60 s) on both chips
;   table+6   kyrz80_stop    every key off; ticks play nothing until a start
;   table+9   kyrz80_ended   -> A = 1 when nothing plays (song over, stopped,
;                            refused), else 0
;   table+12  kyrz80_loops   -> DE = HL = loops played so far
;   table+15  kyrz80_check   HL = module, DE = size -> A = status (0: sound);
;                            walks every channel code at load time
;                            (kyrplay_check.s). It uses the state as scratch:
;                            call it before start.
;
; Status: 0 accepted, else the fault as STATUS_* below numbers it (the
; portable player's numbers, and 11 of its own): start refuses a module whose
; header, header strings or offsets do not fit, or that runs past 0xFFFF; the
; check also refuses channel codes the player cannot walk; both refuse a
; state placed across a 256-byte page.
;
; Start keys every channel off and sets every channel register of both chips
; (0x30..0xB2) to 0 before the song's first tick, so that no song inherits
; what another left (reset_chips).
;
; Loops: when every channel has reached its end mark, each channel goes on
; from its last loop mark with the frequency it had there; a channel without
; one, or whose loop holds no frame, is keyed off and stays silent; with none
; going on, or built with KYR_PLAY_ONCE, the song ends with every key off.
;
; The code is relocatable (area _CODE); the state is area _KYRSTATE, 108
; bytes, which the program places with the linker (sdldz80 -b
; _KYRSTATE=0xC000); it must not cross a 256-byte page boundary (the records
; are reached by stepping L), and start and check refuse it with
; STATUS_STATE_PAGE where it does.
;
; Registers and stack: an entry changes AF, BC, DE, HL and the alternate set,
; and uses at most 16 bytes of the caller's stack (the return address
; included).
;
; A tick counts every channel's wait down; when one runs out, the two chips'
; coroutines take turns after every register write (exx swaps their
; registers; IX and IY hold where each goes on): each decodes its chip's due
; channels up to their frames and writes them, so that while one chip is busy
; the other is decoded for and written.

        .module kyrplay

        .globl _kyrz80_start, _kyrz80_tick, _kyrz80_stop
        .globl _kyrz80_ended, _kyrz80_loops, _kyrz80_check
        .globl kyrz80_table, kyrz80_state, kyrz80_state_end, kyrz80_code_end

; Status of start and check, as the portable player (kyrplay.h) numbers them.
STATUS_OK = 0
STATUS_SHORT = 1                ; shorter than the fixed header
STATUS_SIGNATURE = 2
STATUS_HEADER_STRINGS = 3       ; the header strings run to the end
STATUS_OFFSET = 4               ; an offset outside the codes, or a module past 0xFFFF
STATUS_OP_CUT_OFF = 5
STATUS_NO_END_MARK = 6
STATUS_TARGET_OUT_OF_RANGE = 7  ; a back-pointer before the code, or not before its op
STATUS_TARGET_INSIDE_OP = 8
STATUS_NESTING = 9              ; a reference to a back-pointer, a repeat block in a run
STATUS_EMPTY_REPEAT = 10
STATUS_STATE_PAGE = 11          ; the state crosses a 256-byte page

MODULE_OFFSETS = 10             ; six channel offsets, low byte first
MODULE_FIXED_HEADER = 34        ; signature, offsets, reserved words
HEADER_STRINGS = 3
CHANNELS = 6

KEY_REGISTER = 0x28
FIRST_CHANNEL_REGISTER = 0x30   ; below: key, timers, prescaler, SSG
LAST_CHANNEL_REGISTER = 0xB2
KEY_ON = 0xF0
FREQUENCY_HIGH = 0xA4
FREQUENCY_LOW = 0xA0

OP_FREQUENCY_ONLY = 0x01
OP_LOOP_MARK = 0x7E
OP_END_MARK = 0x7F
OP_LONG_REFERENCE = 0xBF
OP_REPEAT_BLOCK = 0xD0
OP_SLIDE_BASE = 0xD0
OP_WAIT_MAX = 0xE0
OP_SHORT_REFERENCE = 0xFF

ENDED_WAIT = 0x7F               ; an ended channel looks at its end mark again every 128 ticks
ALL_CHANNELS = 0x3F
PHASE_STOPPED = 0x80
KEY_OFF_FRAME = 0x40            ; a frame op of a key-off alone

; One channel's record. The records lie in one page (the state must not
; cross one), so a record's fields are reached by stepping L.
R_WAIT = 0      ; ticks to pass over before the next op is decoded (bit 7: due)
R_PTR = 1       ; next op: in the repeated run while R_RLEFT is not 0
R_RLEFT = 3     ; ops left in the repeated run, 0 at the top level
R_FH = 4        ; last frequency pair replayed (high, low)
R_FL = 5
R_RET = 6       ; the top-level op behind the repeat block
R_SNAP = 8      ; R_PTR .. R_RET as they were behind the last loop mark
SNAP_BYTES = 7
R_BIT = 15      ; the channel's bit in the masks
REC = 16

; Counted delays: busy for 192 chip clocks after a data write, in CPU cycles,
; with a margin for where in an instruction the write falls.
BUSY_CYCLES = (192 * KYR_CPU_HZ + KYR_CHIP_HZ - 1) / KYR_CHIP_HZ + 12
; A delay loop of n rounds (ld a,#n / dec a / jr nz) takes 16n + 2 cycles.
; Both coroutines wait DELAY_SLOT before every write or turn, so two writes
; to one chip are at least two slots apart.
DELAY_SLOT = (BUSY_CYCLES / 2 + 15) / 16
DELAY_FULL = (BUSY_CYCLES + 15) / 16

; ---------------------------------------------------------------- macros

        .macro PUT port
        .if KYR_MEMORY_MAPPED
        ld (port),a
        .else
        out (port),a
        .endif
        .endm

        .macro DELAY rounds, ?loop
        ld a,#rounds
loop:   dec a
        jr nz,loop
        .endm

; Wait until the chip at `addr` takes a write: poll its busy bit, or spend
; `rounds` of a counted delay.
        .macro READY addr, rounds, ?poll
        .if KYR_POLL_STATUS
poll:
        .if KYR_MEMORY_MAPPED
        ld a,(addr)
        .else
        in a,(addr)
        .endif
        rla
        jr c,poll
        .else
        DELAY rounds
        .endif
        .endm

; Hand the turn to the other chip's coroutine; go on here at the next turn.
        .macro YIELD own, other, ?resume
        ld own,#resume
        exx
        jp (other)
resume:
        .endm

; An op is done (HL -> R_RLEFT, DE -> the next op): inside a repeated run,
; one op fewer is left.
        .macro RUN_STEP ?top
        ld a,(hl)
        or a
        jr z,top
        dec (hl)
        call z,run_over
top:
        .endm

; A frame op's frequency pair, when it has one (B = the op, DE -> its
; operands, HL -> R_PTR + 1), into R_FH and R_FL, DE behind it; else on to
; `none`.
        .macro FREQUENCY none
        bit 0,b
        jr z,none
        inc l
        inc l                           ; -> R_FH
        ld a,(de)
        ld (hl),a
        inc de
        inc l
        ld a,(de)
        ld (hl),a
        inc de
        dec l
        dec l
        dec l
        .endm

; One chip's coroutine: each of its three channels that is due is decoded up
; to its frame, and the frame is written one register per turn (C = channel in
; the chip, bit 7: a key-on is due; B = the frame op, then pairs left; DE ->
; the next pair; HL -> the record).
        .macro CHIP first, addr, data, own, other, ?slot1, ?slot2, ?due, ?nokey, ?nofreq, ?pair, ?skip, ?pairs, ?keyon, ?keyon_write, ?after, ?finish, ?idle
        ld h,#>kyrz80_state
        ld l,#<(kyrz80_state + first * REC)
        ld c,#0
        bit 7,(hl)
        jp nz,due
slot1:  ld l,#<(kyrz80_state + (first + 1) * REC)
        ld c,#1
        bit 7,(hl)
        jp nz,due
slot2:  ld l,#<(kyrz80_state + (first + 2) * REC)
        ld c,#2
        bit 7,(hl)
        jp z,finish
due:    call decode
        ld a,b
        or a
        jp z,after                      ; nothing to write this tick
        and #0xC0
        jr z,nokey
        READY addr, DELAY_SLOT
        ld a,#KEY_REGISTER
        PUT addr
        ld a,c
        PUT data
        YIELD own, other
nokey:  bit 0,b
        jr z,nofreq
        ld a,l
        add a,#R_FH
        ld l,a
        READY addr, DELAY_SLOT
        ld a,c
        add a,#FREQUENCY_HIGH
        PUT addr
        ld a,(hl)
        PUT data
        YIELD own, other
        inc l
        READY addr, DELAY_SLOT
        ld a,c
        add a,#FREQUENCY_LOW
        PUT addr
        ld a,(hl)
        PUT data
        YIELD own, other
nofreq: ld a,b
        rra
        and #0x1F
        jr z,keyon
        bit 7,b
        jr z,1$
        set 7,c
1$:     ld b,a
        ld own,#pairs                   ; every pair's turn goes on at `pairs`
pair:   ld a,(de)
        cp #FIRST_CHANNEL_REGISTER
        jr c,skip                       ; a chip register: never written
        READY addr, DELAY_SLOT
        ld a,(de)
        PUT addr
        inc de
        ld a,(de)
        PUT data
        inc de
        exx
        jp (other)
skip:   inc de
        inc de
pairs:  djnz pair
        bit 7,c
        jr z,after
        res 7,c
        jr keyon_write
keyon:  bit 7,b
        jr z,after
keyon_write:
        READY addr, DELAY_SLOT
        ld a,#KEY_REGISTER
        PUT addr
        ld a,c
        or #KEY_ON
        PUT data
        YIELD own, other
after:  ld a,c
        or a
        jp z,slot1
        dec a
        jp z,slot2
finish: ld hl,#done
        inc (hl)
        bit 1,(hl)
        jp nz,write_end
        ld own,#idle
idle:
        .if 1 - KYR_POLL_STATUS
        DELAY DELAY_SLOT
        .endif
        exx
        jp (other)
        .endm

; ---------------------------------------------------------------- code

        .area _CODE

kyrz80_table:
_kyrz80_start:  jp start
_kyrz80_tick:   jp tick
_kyrz80_stop:   jp stop
_kyrz80_ended:  jp ended
_kyrz80_loops:  jp loops_played
_kyrz80_check:  jp check

; A tick counts every channel's wait down; when none is due it is over.
; Otherwise the two chips' coroutines decode and write the due channels.
tick:
        ld a,(phase)
        or a
        ret nz                          ; stopped
tick_run:
        xor a
        ld hl,#kyrz80_state + R_WAIT
        dec (hl)
        or (hl)
        .irp n, 1, 2, 3, 4, 5
        ld l,#<(kyrz80_state + n * REC + R_WAIT)
        dec (hl)
        or (hl)
        .endm
        ret p                           ; no wait ran out (waits stay below 128)
        push ix
        push iy
        xor a
        ld (done),a
        ld iy,#writer_1
writer_0:
        CHIP 0, KYR_CHIP0_ADDRESS, KYR_CHIP0_DATA, ix, iy
writer_1:
        CHIP 3, KYR_CHIP1_ADDRESS, KYR_CHIP1_DATA, iy, ix
write_end:
        pop iy
        pop ix
        ld a,(ended_mask)
        cp #ALL_CHANNELS
        ret nz
        jp song_end

; A due channel: HL -> its record (C is kept). Reads ops up to its next frame
; or wait. Out: B = the frame op to write (0: nothing; a slide writes as the
; frame op 0x01), DE -> the frame's register pairs, HL -> the record, whose
; wait and position are set.
decode:
        inc l
        ld e,(hl)
        inc l
        ld d,(hl)                       ; DE = the op, HL -> R_PTR + 1
fetch:
        ld a,(de)
        inc de
dispatch:                               ; A = the op, DE -> behind its first byte
        cp #OP_SLIDE_BASE - 0x10
        jp nc,op_high
        ld b,a
        and #0x3F
        cp #OP_LOOP_MARK & 0x3F
        jr nc,op_wide                   ; 0x7E, 0x7F, 0xBF, or a frame op of 31 pairs
frame:                                  ; B = the op, DE -> its operands
        FREQUENCY 1$
1$:     ld a,b
        and #0x3E                       ; 2N
        jr z,op_end
        push de                         ; the pairs
        add a,e
        ld e,a
        adc a,d
        sub e
        ld d,a                          ; behind the op
        call op_end
        pop de
        ret

op_wide:
        ld a,b
        cp #OP_LOOP_MARK
        jp z,loop_mark
        cp #OP_END_MARK
        jp z,end_mark
        cp #OP_LONG_REFERENCE
        jr nz,frame

long_reference:
        ld a,(de)
        inc de
        ld b,a
        ld a,(de)
        inc de                          ; behind the reference: the channel goes on there
        push de
        add a,e
        ld e,a
        ld a,b
        adc a,d
        ld d,a                          ; behind + M
; The target of a reference: one literal op, played in the reference's place
; (the continuation is on the stack). The compiler points only at frame ops;
; a mark, a slide or a wait there plays as at the continuation, and a
; back-pointer there (which the check refuses) as an empty frame.
reference_target:
        ld a,(de)
        inc de
        ld b,a
        cp #OP_SLIDE_BASE - 0x10
        jr c,1$
        cp #OP_REPEAT_BLOCK
        jr z,3$
        cp #OP_SHORT_REFERENCE
        jr nz,9$                        ; a slide or a wait
3$:     ld b,#0
        jr 4$
1$:     and #0x3F
        cp #OP_LOOP_MARK & 0x3F
        jr c,4$                         ; a frame op
        ld a,b
        cp #OP_LONG_REFERENCE
        jr z,3$
        cp #OP_LOOP_MARK
        jr c,4$                         ; 0x3E, 0x3F: frame ops of 31 pairs
        cp #OP_END_MARK + 1
        jr nc,4$                        ; 0xBE
9$:     pop de
        ld a,b
        jp dispatch
4$:     FREQUENCY 5$
5$:     ex de,hl
        ex (sp),hl
        ex de,hl                        ; DE = behind the reference, the pairs on the stack
        call op_end
        pop de
        ret

op_high:
        cp #OP_WAIT_MAX
        jr nc,op_wait
        sub #OP_SLIDE_BASE
        jr z,repeat_block
slide:  ld b,a                          ; the step
        inc l
        inc l
        inc l                           ; -> R_FL
        ld a,(hl)
        add a,b                         ; no carry into the high byte
        ld (hl),a
        dec l
        dec l
        ld b,#OP_FREQUENCY_ONLY
        jr op_next

; Behind a frame: B = its op, DE -> the next op, HL -> R_PTR + 1. A wait or an
; empty frame that follows is taken at once, so the ticks it stands for cost
; no decoding.
op_end:
        inc l                           ; -> R_RLEFT
op_next:
        RUN_STEP
        ld a,(de)
        or a
        jr z,6$
        cp #OP_WAIT_MAX
        jr c,no_wait
        inc a
        jr z,no_wait                    ; a short reference
        dec a
        neg                             ; the wait's ticks
        jr 8$
6$:     inc a                           ; one tick
8$:     inc de
taken:  ex af,af'
        RUN_STEP
        ex af,af'
        jr store
no_wait:
        xor a
store:                                  ; A = the wait, DE = the next op, HL -> R_RLEFT
        dec l
        ld (hl),d
        dec l
        ld (hl),e
        dec l
        ld (hl),a
        ret

; Behind the run's last op (HL -> R_RLEFT, now 0), DE goes on at the top level.
run_over:
        push hl
        inc l
        inc l
        inc l                           ; -> R_RET
        ld e,(hl)
        inc l
        ld d,(hl)
        pop hl
        ret

op_wait:
        inc a
        jr z,short_reference
        neg                             ; 255 - op: the ticks after this one
        ld b,#0
        inc l                           ; -> R_RLEFT
        jr taken

short_reference:
        ld a,(de)
        inc de                          ; behind the reference: the channel goes on there
        push de
        add a,e
        ld e,a
        ld a,d
        adc a,#0xFF
        ld d,a                          ; behind + 0xFF00 + d
        jp reference_target

repeat_block:
        ld a,(de)                       ; count
        inc de
        inc l
        ld (hl),a                       ; R_RLEFT
        ld a,(de)
        inc de
        ld b,a
        ld a,(de)
        inc de
        inc l
        inc l
        inc l
        ld (hl),e
        inc l
        ld (hl),d                       ; R_RET: behind the block
        add a,e
        ld e,a
        ld a,b
        adc a,d
        ld d,a                          ; behind + M: the run
        ld a,l
        sub #R_RET + 1 - (R_PTR + 1)
        ld l,a
        jp fetch

loop_mark:
        inc l                           ; -> R_RLEFT
        RUN_STEP                        ; the mark is an op of its run
        dec l
        ld (hl),d
        dec l
        ld (hl),e                       ; R_PTR: behind the mark
        push bc
        push de
        ld d,h
        ld a,l
        add a,#R_SNAP - R_PTR
        ld e,a
        ld bc,#SNAP_BYTES
        ldir
        pop de
        ld a,l
        add a,#R_BIT - R_SNAP
        ld l,a
        ld a,(marks_mask)
        or (hl)
        ld (marks_mask),a
        ld a,l
        sub #R_BIT - (R_PTR + 1)
        ld l,a
        pop bc
        jp fetch

; The end mark: the channel stays on it, looking again every 128 ticks. At a
; loop (`looping`), a channel that reaches it again is keyed off for good.
end_mark:
        dec l
        dec l
        ld (hl),#ENDED_WAIT
        ld a,l
        add a,#R_BIT
        ld l,a
        ld b,#0
        ld a,(looping)
        or a
        jr z,11$
        ld a,(silent_mask)
        or (hl)
        ld (silent_mask),a
        ld b,#KEY_OFF_FRAME
11$:    ld a,(ended_mask)
        or (hl)
        ld (ended_mask),a
        ld a,l
        sub #R_BIT
        ld l,a
        ret

; Every channel is at its end mark: each channel with a loop mark goes on
; from its last one, in this tick; a channel without one, or whose loop holds
; no frame, is keyed off and stays silent. When none goes on, the song is over.
song_end:
        .if KYR_PLAY_ONCE
        jr song_over
        .else
        ld a,(looping)
        or a
        jr nz,stopped                   ; the loops held no frame: each channel was just keyed off
        inc a
        ld (looping),a
        ld a,(silent_mask)
        ld (ended_mask),a
        cp #ALL_CHANNELS
        jr z,9$                         ; nothing goes on
        ld hl,#kyrz80_state
        ld b,#CHANNELS
6$:     ld a,l
        add a,#R_BIT
        ld l,a
        ld c,(hl)
        sub #R_BIT
        ld l,a
        ld (hl),#ENDED_WAIT
        ld a,(silent_mask)
        and c
        jr nz,8$
        ld (hl),#0                      ; due: its loop, or its end mark again (keyed off)
        ld a,(marks_mask)
        and c
        jr z,8$
        push bc
        push hl
        inc l
        ld d,h
        ld e,l
        ld a,l
        add a,#R_SNAP - R_PTR
        ld l,a
        ld bc,#SNAP_BYTES
        ldir
        pop hl
        pop bc
8$:     ld a,l
        add a,#REC
        ld l,a
        djnz 6$
        call tick_run
        xor a
        ld (looping),a
        ld a,(phase)
        or a
        ret nz                          ; no loop held a frame: the song is over
        ld hl,(loops)
        inc hl
        ld (loops),hl
        ret
9$:     xor a
        ld (looping),a
        .endif
song_over:
        call keys_off
stopped:
        ld a,#PHASE_STOPPED
        ld (phase),a
        ret

stop:
        call keys_off
        jr stopped

keys_off:
        ld c,#0
7$:     READY KYR_CHIP0_ADDRESS, DELAY_FULL
        ld a,#KEY_REGISTER
        PUT KYR_CHIP0_ADDRESS
        ld a,c
        PUT KYR_CHIP0_DATA
        READY KYR_CHIP1_ADDRESS, DELAY_FULL
        ld a,#KEY_REGISTER
        PUT KYR_CHIP1_ADDRESS
        ld a,c
        PUT KYR_CHIP1_DATA
        inc c
        ld a,c
        cp #3
        jr nz,7$
        .if 1 - KYR_POLL_STATUS
        DELAY DELAY_FULL                ; a start and tick may follow at once
        .endif
        ret

; A song starts from the chips' registers as its module assumes them: every
; key off, then every channel register of both chips (0x30..0xB2) to 0, from
; the top down, so that a frequency's high byte goes before its low byte; the
; two chips in turns.
reset_chips:
        call keys_off
        ld c,#LAST_CHANNEL_REGISTER
12$:    READY KYR_CHIP0_ADDRESS, DELAY_SLOT
        ld a,c
        PUT KYR_CHIP0_ADDRESS
        xor a
        PUT KYR_CHIP0_DATA
        READY KYR_CHIP1_ADDRESS, DELAY_SLOT
        ld a,c
        PUT KYR_CHIP1_ADDRESS
        xor a
        PUT KYR_CHIP1_DATA
        dec c
        ld a,c
        cp #FIRST_CHANNEL_REGISTER - 1
        jr nz,12$
        .if 1 - KYR_POLL_STATUS
        DELAY DELAY_FULL                ; the first tick may follow at once
        .endif
        ret

ended:
        ld a,(phase)
        rlca
        and #1
        ret

loops_played:
        ld hl,(loops)
        ld d,h
        ld e,l
        ret

; HL = module, DE = size -> A = status, Z when accepted.
start:
        ld a,#PHASE_STOPPED
        ld (phase),a
        call module_layout
        ret nz
        call reset_chips
        xor a
        ld (marks_mask),a
        ld hl,#kyrz80_state
        ld bc,#CHANNELS * 256 + 1
8$:     push bc
        xor a
        ld (hl),a                       ; R_WAIT: due at the first tick
        inc l
        ld e,(hl)
        inc l
        ld d,(hl)                       ; R_PTR: the channel's code
        inc l
        ld b,#R_BIT - R_RLEFT
9$:     ld (hl),a                       ; R_RLEFT .. R_SNAP + 6
        inc l
        djnz 9$
        ld (hl),c                       ; R_BIT
; A code that begins as the compiler's do, with an empty frame and the loop
; mark: tick 0's frame is played here, the mark taken, and a wait behind it,
; so that the first ticks decode only what they write.
        ld a,(de)
        or a
        jr nz,10$
        inc de
        ld a,(de)
        cp #OP_LOOP_MARK
        jr nz,10$
        inc de                          ; behind the mark
        ld a,(marks_mask)
        or c
        ld (marks_mask),a
        ld a,l
        sub #R_BIT - R_SNAP
        ld l,a
        ld (hl),e
        inc l
        ld (hl),d                       ; the snapshot: behind the mark, no run, frequency 0
        ld b,#1                         ; the empty frame's tick
        ld a,(de)
        cp #OP_WAIT_MAX
        jr c,11$
        inc a
        jr z,11$                        ; a short reference
        dec a
        neg
        inc a
        ld b,a                          ; and the wait's ticks
        inc de
11$:    ld a,l
        sub #R_SNAP + 1 - (R_PTR + 1)
        ld l,a
        ld (hl),d
        dec l
        ld (hl),e
        dec l
        ld (hl),b                       ; R_WAIT
        ld a,l
        add a,#R_BIT
        ld l,a
10$:    inc l
        pop bc
        sla c
        djnz 8$
        xor a
        ld (ended_mask),a
        ld (silent_mask),a
        ld (looping),a
        ld (loops),a
        ld (loops + 1),a
        ld (phase),a
        or a
        ret

; The module's frame: HL = module, DE = size. On acceptance (A = 0, Z) the
; channels' start addresses are in their records' R_PTR.
module_layout:
        ld a,#>kyrz80_state
        cp #>(kyrz80_state_end - 1)
        ld a,#STATUS_STATE_PAGE
        ret nz                          ; the state would cross a page
        push ix
        push iy
        ld (scratch_module),hl
        ld (scratch_size),de
        add hl,de
        jp c,layout_refused             ; runs past 0xFFFF
        ld hl,#MODULE_FIXED_HEADER - 1
        or a
        sbc hl,de
        jr nc,layout_short
        ld hl,(scratch_module)
        ld de,#signature
        ld b,#10
10$:    ld a,(de)
        cp (hl)
        jr nz,layout_signature
        inc de
        inc hl
        djnz 10$
        ; three zero-terminated strings behind the fixed header
        ld hl,(scratch_size)
        ld bc,#MODULE_FIXED_HEADER
        or a
        sbc hl,bc
        ld b,h
        ld c,l                          ; BC = bytes behind the fixed header
        ld hl,(scratch_module)
        ld de,#MODULE_FIXED_HEADER
        add hl,de
        ld e,#HEADER_STRINGS
11$:    ld a,b
        or c
        jr z,layout_strings
        xor a
        cpir
        jr nz,layout_strings
        dec e
        jr nz,11$
        ld de,(scratch_module)
        or a
        sbc hl,de
        ld b,h
        ld c,l                          ; BC = end of the header strings
        ld ix,(scratch_module)
        ld iy,#kyrz80_state + R_PTR
        ld de,(scratch_size)
        ld a,#CHANNELS
12$:    ex af,af'
        ld l,MODULE_OFFSETS(ix)
        ld h,MODULE_OFFSETS + 1(ix)
        or a
        sbc hl,bc
        jr c,layout_refused             ; inside the header
        add hl,bc
        or a
        sbc hl,de
        jr nc,layout_refused            ; outside the module
        add hl,de
        push de
        ld de,(scratch_module)
        add hl,de
        ld de,#REC
        ld 0(iy),l
        ld 1(iy),h
        add iy,de
        pop de
        inc ix
        inc ix
        ex af,af'
        dec a
        jr nz,12$
        jr layout_done
layout_short:
        ld a,#STATUS_SHORT
        jr layout_done
layout_signature:
        ld a,#STATUS_SIGNATURE
        jr layout_done
layout_strings:
        ld a,#STATUS_HEADER_STRINGS
        jr layout_done
layout_refused:
        ld a,#STATUS_OFFSET
layout_done:
        pop iy
        pop ix
        or a
        ret

        .include "kyrplay_check.s"

signature:
        .ascii "KYRpak1.12"

kyrz80_code_end:

; ---------------------------------------------------------------- state

        .area _KYRSTATE

kyrz80_state:
        .ds CHANNELS * REC
phase:          .ds 1           ; 0 playing, 0x80 stopped
ended_mask:     .ds 1           ; channels at their end mark
marks_mask:     .ds 1           ; channels that met a loop mark
silent_mask:    .ds 1           ; channels keyed off for good at a loop
looping:        .ds 1           ; this tick went on from the loop marks
done:           .ds 1           ; coroutines through their channels
loops:          .ds 2
scratch_module: .ds 2
scratch_size:   .ds 2
kyrz80_state_end:

; The check's notes (kyrplay_check.s) fill the channels' records and must
; stop before the phase: a build where they would not stops here.
        .if gt, CHECK_SCRATCH - (phase - kyrz80_state)
check_notes_reach_the_phase = 1 / 0
        .endif
