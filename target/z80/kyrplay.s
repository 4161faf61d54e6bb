; KYR module player for the Z80, hand-written: plays a module (KYRpak1.12) on
; two YM2203 chips, one frame per tick. Settings: kyrplay_config.inc.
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
;                            walks every channel code once, at load time. It
;                            uses the state as scratch: call it before start.
;
; Status: 0 accepted, else the fault as STATUS_* below numbers it (the
; portable player's numbers): start refuses a module whose header, header
; strings or offsets do not fit, or that runs past 0xFFFF; the check also
; refuses channel codes the player cannot walk.
;
; Loops: when every channel has reached its end mark, each channel goes on
; from its last loop mark with the frequency it had there; a channel without
; one, or whose loop holds no frame, is keyed off and stays silent; with none
; going on, or built with KYR_PLAY_ONCE, the song ends with every key off.
;
; The code is relocatable (area _CODE); the state is area _KYRSTATE, which the
; program places with the linker (sdldz80 -b _KYRSTATE=0xC000); it must not
; cross a 256-byte page boundary.
;
; A tick decodes every channel whose wait has run out (phase 1), then writes
; the frame (phase 2) as two coroutines, one per chip, that take turns after
; every register write (exx swaps their registers; IX and IY hold where each
; goes on): while one chip is busy the other is written.

        .module kyrplay
        .include "kyrplay_config.inc"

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

MODULE_OFFSETS = 10             ; six channel offsets, low byte first
MODULE_FIXED_HEADER = 34        ; signature, offsets, reserved words
HEADER_STRINGS = 3
CHANNELS = 6

KEY_REGISTER = 0x28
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
ALL_ENDED = 0xFF                ; in `pending`: every channel is at its end mark
PHASE_STOPPED = 0x80
KEY_OFF_FRAME = 0x40            ; a frame op of a key-off alone

; One channel's record.
R_WAIT = 0      ; ticks left in a wait (the frame being decoded when it drops below 0)
R_RLEFT = 1     ; ops left in the repeated run, 0 at the top level
R_RPOS = 2      ; next op of the repeated run
R_POS = 4       ; next op at the top level
R_FH = 6        ; last frequency pair replayed (high, low)
R_FL = 7
R_DOP = 8       ; the frame to write: frame op byte (0: nothing), pairs address
R_DPTR = 9
R_SNAP = 11     ; R_RLEFT .. R_FL as they were behind the last loop mark
SNAP_BYTES = 7
REC = 18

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

; Phase 2 for one chip: its three channels' frames, one write per turn.
; DE -> the channel's R_DOP, C = channel in the chip (bit 7: a key-on is due),
; B = pairs left, HL -> the next pair.
        .macro WRITER first, addr, data, own, other, ?chan, ?keyoff, ?freq, ?pairs, ?pair, ?keyon, ?next, ?idle, ?finish
        ld a,(pending)
        and #7 << first
        jp z,finish                     ; nothing for this chip
        ld de,#kyrz80_state + first * REC + R_DOP
        ld c,#0
chan:   ld a,(de)
        or a
        jp z,next
        ld b,a
        xor a
        ld (de),a                       ; written once
        ld a,b
        and #0xC0
        jr z,keyoff
        and #0x80
        or c
        ld c,a
        READY addr, DELAY_SLOT
        ld a,#KEY_REGISTER
        PUT addr
        ld a,c
        and #3
        PUT data
        YIELD own, other
keyoff: bit 0,b
        jr z,freq
        ld h,d
        ld l,e
        dec l
        dec l                           ; -> R_FH
        READY addr, DELAY_SLOT
        ld a,c
        and #3
        add a,#FREQUENCY_HIGH
        PUT addr
        ld a,(hl)
        PUT data
        inc l
        YIELD own, other
        READY addr, DELAY_SLOT
        ld a,c
        and #3
        add a,#FREQUENCY_LOW
        PUT addr
        ld a,(hl)
        PUT data
        YIELD own, other
freq:   ld a,b
        rra
        and #0x1F
        jr z,keyon
        ld b,a
        ld h,d
        ld l,e
        inc l
        ld a,(hl)
        inc l
        ld h,(hl)
        ld l,a                          ; HL -> the op's register pairs
        ld own,#pairs                   ; every pair's turn goes on at `pairs`
pair:   ld d,(hl)                       ; the register, read while the chip is busy
        inc hl
        READY addr, DELAY_SLOT
        ld a,d
        PUT addr
        ld a,(hl)
        PUT data
        inc hl
        exx
        jp (other)
pairs:  djnz pair
        ld d,#>kyrz80_state
keyon:  bit 7,c
        jr z,next
        res 7,c
        READY addr, DELAY_SLOT
        ld a,#KEY_REGISTER
        PUT addr
        ld a,c
        or #KEY_ON
        PUT data
        YIELD own, other
next:   ld a,e
        add a,#REC
        ld e,a
        inc c
        ld a,c
        cp #3
        jp nz,chan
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

tick:
        ld a,(phase)
        or a
        ret nz                          ; stopped
        ld (pending),a
tick_run:
        .irp n, 0, 1, 2, 3, 4, 5
        ld hl,#kyrz80_state + n * REC
        dec (hl)
        call m,decode_'n
        .endm
        ld a,(pending)
        or a
        ret z
        inc a
        jp z,song_end
        push ix
        push iy
        xor a
        ld (done),a
        ld iy,#writer_1
writer_0:
        WRITER 0, KYR_CHIP0_ADDRESS, KYR_CHIP0_DATA, ix, iy
writer_1:
        WRITER 3, KYR_CHIP1_ADDRESS, KYR_CHIP1_DATA, iy, ix
write_end:
        pop iy
        pop ix
        ret

; Called with HL -> the channel's record.
        .irp n, 0, 1, 2, 3, 4, 5
decode_'n:
        ld c,#1 << n
        jp decode
        .endm

; Phase 1 for one channel: HL -> its record, C = its bit. Reads ops up to the
; next frame (or the end mark) and leaves that frame in R_DOP.
decode:
        ld (hl),#0                      ; no wait unless a wait op says so
        push hl
        inc l
next_op:                                ; HL -> R_RLEFT, the record on the stack
        ld a,(hl)
        or a
        jr z,1$
        dec (hl)
        inc l                           ; -> R_RPOS
        jr 2$
1$:     inc l
        inc l
        inc l                           ; -> R_POS
2$:     ld e,(hl)
        inc l
        ld d,(hl)                       ; DE = op, HL -> its position field (high byte)
        ld a,(de)
literal:
        cp #OP_LOOP_MARK
        jr c,frame_op
        jp z,loop_mark
        cp #OP_LONG_REFERENCE
        jr c,frame_or_end
        jp z,long_reference
        cp #OP_WAIT_MAX
        jr nc,wait_or_short
        cp #OP_REPEAT_BLOCK
        jp z,repeat_block

slide:
        sub #OP_SLIDE_BASE
        ld b,a
        inc de
        ld (hl),d
        dec l
        ld (hl),e
        pop hl
        ld a,l
        add a,#R_FL
        ld l,a
        ld a,(hl)
        add a,b                         ; no carry into the high byte
        ld (hl),a
        inc l
        ld (hl),#OP_FREQUENCY_ONLY
        ld a,(pending)
        or c
        ld (pending),a
        ld a,l
        sub #R_DOP
        ld l,a
        jp lookahead

frame_or_end:
        cp #OP_END_MARK + 1
        jp c,end_mark
frame_op:
        ld b,a
        and #0x3F                       ; 2N + F, carry clear
        rra
        adc a,#0
        add a,a
        inc a                           ; 1 + 2F + 2N
        add a,e
        dec l
        ld (hl),a
        ld a,d
        adc a,#0
        inc l
        ld (hl),a                       ; behind the op
        pop hl
        inc de
        ld a,l
        add a,#R_FH
        ld l,a
        bit 0,b
        jr z,3$
        ld a,(de)
        ld (hl),a
        inc de
        inc l
        ld a,(de)
        ld (hl),a
        inc de
        inc l
        jr 4$
3$:     inc l
        inc l
4$:     ld (hl),b                       ; R_DOP
        inc l
        ld (hl),e
        inc l
        ld (hl),d                       ; R_DPTR
        ld a,b
        or a
        jr z,5$
        ld a,(pending)
        or c
        ld (pending),a
5$:     ld a,l
        sub #R_DPTR + 1
        ld l,a

        jp lookahead

wait_or_short:
        inc a
        jr z,short_reference
        neg                             ; 255 - op: the ticks after this one
        ld b,a
        inc de
        ld (hl),d
        dec l
        ld (hl),e
        pop hl
        ld (hl),b
        ret

short_reference:
        inc de
        ld a,(de)
        inc de
        ld (hl),d
        dec l
        ld (hl),e                       ; behind the reference
        add a,e
        ld e,a
        ld a,d
        adc a,#0xFF
        ld d,a                          ; op + 2 + 0xFF00 + d
; The target is a single literal op; its own end goes into R_DPTR, which a
; frame op then overwrites with its pairs.
reference_target:
        pop hl
        push hl
        ld a,l
        add a,#R_DPTR + 1
        ld l,a
        ld a,(de)
        jp literal

long_reference:
        ex de,hl
        inc hl
        ld a,(hl)
        inc hl
        ld b,(hl)
        inc hl
        ex de,hl
        ld (hl),d
        dec l
        ld (hl),e                       ; behind the reference
        ex de,hl
        ld d,a
        ld e,b
        add hl,de
        ex de,hl                        ; op + 3 + M
        jr reference_target

repeat_block:
        push bc
        ex de,hl
        inc hl
        ld b,(hl)                       ; count
        inc hl
        ld a,(hl)
        inc hl
        ld c,(hl)
        inc hl
        ex de,hl
        ld (hl),d
        dec l
        ld (hl),e                       ; the top level goes on behind the block
        ex de,hl
        ld d,a
        ld e,c
        add hl,de
        ex de,hl                        ; op + 4 + M: the run
        ld a,b
        pop bc
        pop hl
        push hl
        inc l
        ld (hl),a
        inc l
        ld (hl),e
        inc l
        ld (hl),d
        dec l
        dec l
        jp next_op

loop_mark:
        inc de
        ld (hl),d
        dec l
        ld (hl),e
        ld a,(marks_mask)
        or c
        ld (marks_mask),a
        pop hl
        push hl
        push bc
        inc l
        ld d,h
        ld a,l
        add a,#R_SNAP - R_RLEFT
        ld e,a
        ld bc,#SNAP_BYTES
        ldir
        pop bc
        pop hl
        push hl
        inc l
        jp next_op

end_mark:
        pop hl
        ld (hl),#ENDED_WAIT
        ld a,(looping)
        or a
        jr z,11$
        ld a,(silent_mask)              ; its loop holds no frame: silent, keyed off
        or c
        ld (silent_mask),a
        ld a,l
        add a,#R_DOP
        ld l,a
        ld (hl),#KEY_OFF_FRAME
        ld a,(pending)
        or c
        ld (pending),a
11$:    ld a,(ended_mask)
        or c
        ld (ended_mask),a
        cp #ALL_CHANNELS
        ret nz
        ld a,#ALL_ENDED
        ld (pending),a
        ret

; Behind a frame, a wait or an empty frame op is taken at once: the ticks it
; stands for then cost no decoding. HL -> the record.
lookahead:
        push hl
        inc l
        ld c,#0
        ld a,(hl)
        or a
        jr z,6$
        dec (hl)
        inc c                           ; in a repeated run
        inc l
        jr 7$
6$:     inc l
        inc l
        inc l
7$:     ld e,(hl)
        inc l
        ld d,(hl)
        ld a,(de)
        or a
        jr z,8$
        cp #OP_WAIT_MAX
        jr c,9$
        inc a
        jr z,9$                         ; a short reference
        dec a
        neg                             ; the ticks of the wait
        jr 10$
8$:     inc a                           ; one tick
10$:    inc de
        ld (hl),d
        dec l
        ld (hl),e
        pop hl
        ld (hl),a                       ; R_WAIT
        ret
9$:     pop hl
        dec c
        ret nz
        inc l
        inc (hl)                        ; not taken: the run's op is still due
        ret

; Every channel is at its end mark and no frame was decoded: each channel
; with a loop mark goes on from its last one, in this tick; a channel without
; one, or whose loop holds no frame, is keyed off and stays silent. When none
; goes on, the song is over.
song_end:
        .if KYR_PLAY_ONCE
        jr song_over
        .else
        ld a,(looping)
        or a
        jr nz,song_over
        inc a
        ld (looping),a
        xor a
        ld (pending),a
        ld a,(silent_mask)
        ld (ended_mask),a
        ld hl,#kyrz80_state
        ld bc,#CHANNELS * 256 + 1
6$:     push bc
        push hl
        ld (hl),#ENDED_WAIT
        ld a,(silent_mask)
        and c
        jr nz,8$
        ld a,(marks_mask)
        and c
        jr z,7$
        ld (hl),#0                      ; R_WAIT
        inc l
        ld d,h
        ld e,l
        ld a,l
        add a,#R_SNAP - R_RLEFT
        ld l,a
        ld bc,#SNAP_BYTES
        ldir
        xor a
        ld (de),a                       ; R_DOP
        jr 8$
7$:     ld a,l
        add a,#R_DOP
        ld l,a
        ld (hl),#KEY_OFF_FRAME
        ld hl,#pending
        ld a,(hl)
        or c
        ld (hl),a
        ld hl,#silent_mask
        ld a,(hl)
        or c
        ld (hl),a
        ld hl,#ended_mask
        ld a,(hl)
        or c
        ld (hl),a
8$:     pop hl
        ld a,l
        add a,#REC
        ld l,a
        pop bc
        sla c
        djnz 6$
        ld a,(ended_mask)
        cp #ALL_CHANNELS
        jr z,9$                         ; nothing goes on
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
        ld hl,#kyrz80_state
        ld b,#CHANNELS
8$:     xor a
        ld (hl),a                       ; R_WAIT
        inc l
        ld (hl),a                       ; R_RLEFT
        inc l
        ld (hl),a
        inc l
        ld (hl),a                       ; R_RPOS
        inc l
        ld e,(hl)
        inc l
        ld d,(hl)                       ; R_POS: the channel's code
        inc l
        ld c,#R_SNAP + 3 - R_FH
9$:     ld (hl),a                       ; R_FH .. R_DPTR, snapshot R_RLEFT, R_RPOS
        inc l
        dec c
        jr nz,9$
        ld (hl),e
        inc l
        ld (hl),d                       ; snapshot R_POS
        inc l
        ld (hl),a
        inc l
        ld (hl),a                       ; snapshot R_FH, R_FL
        inc l
        djnz 8$
        ld (pending),a
        ld (ended_mask),a
        ld (marks_mask),a
        ld (silent_mask),a
        ld (looping),a
        ld (loops),a
        ld (loops + 1),a
        ld (phase),a
        or a
        ret

; The module's frame: HL = module, DE = size. On acceptance (A = 0, Z) the
; channels' start addresses are in their records' R_POS.
module_layout:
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
        ld iy,#kyrz80_state + R_POS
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
pending:        .ds 1           ; channels with a frame to write (or ALL_ENDED)
ended_mask:     .ds 1           ; channels at their end mark
marks_mask:     .ds 1           ; channels that met a loop mark
silent_mask:    .ds 1           ; channels keyed off for good at a loop
looping:        .ds 1           ; this tick went on from the loop marks
done:           .ds 1           ; coroutines through their channels
loops:          .ds 2
scratch_module: .ds 2
scratch_size:   .ds 2
kyrz80_state_end:
