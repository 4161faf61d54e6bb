; ---------------------------------------------------------------- check

; The load-time check: HL = module, DE = size -> A = status, Z when sound.
; It accepts exactly the channel codes that the format library's channel
; walk accepts, and names the first fault as the portable player does. Per
; channel, a first walk over the op grid to the end mark checks that every op
; lies whole inside the module; a second walk checks each back-pointer in
; turn: a repeat block of at least one op, a target before the op and not
; before the code, an op start there, no back-pointer at a reference's
; target, no repeat block in a repeat block's run. The second walk notes the
; first op of each 256-byte page it enters, by the page's number mod 32, and
; of each 1 KB block (its first page), by the block's number: a target less
; than 32 pages back is found by a walk from its page's first op, one further
; back by a walk from its block's first op (or the code's start, in the
; code's first block), at most 1 KB. An op is at most 65 bytes long, so the
; walk enters every page, and a page's first op lies in its first 65 bytes.
; The notes fill the channels' records; the phase behind them is kept.
INDEX_PAGES = 32
BLOCK_PAGES = 4
C_BLOCKS = kyrz80_state + INDEX_PAGES   ; low bytes of the blocks' first ops
CHECK_SCRATCH = INDEX_PAGES + 256 / BLOCK_PAGES  ; bytes of the state used (kyrplay.s checks the fit)
C_START = scratch_size                  ; the channel code (module_layout is done
                                        ; with the size)

check:
        ld a,#PHASE_STOPPED             ; the state is spent: start again
        ld (phase),a
        push hl
        add hl,de
        ex (sp),hl
        call module_layout
        pop bc                          ; BC = the module's end
        ret nz
        ld hl,#MODULE_OFFSETS
1$:     push bc
        push hl
        ld de,(scratch_module)
        add hl,de
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        add hl,de                       ; the channel's code
        call check_channel
        pop hl
        pop bc
        or a
        ret nz
        inc hl
        inc hl
        ld a,l
        sub #MODULE_OFFSETS + 2 * CHANNELS
        jr nz,1$
        ret

; HL = a channel's code, BC = the module's end -> A = status.
check_channel:
        ld (C_START),hl
2$:     ld a,(hl)
        cp #OP_END_MARK
        jr z,check_codes
        call skip_op
        jr nc,3$
        jr z,check_cut_off              ; past 0xFFFF
        or a
3$:     sbc hl,bc
        add hl,bc
        jr c,2$                         ; the next op starts inside the module
        ld a,#STATUS_NO_END_MARK        ; an op ends at the module's end
        ret z
check_cut_off:
        ld a,#STATUS_OP_CUT_OFF
        ret

; The second walk: the back-pointers in the code's order.
check_codes:
        ld hl,(C_START)
13$:    ld a,h                          ; the first op of a page, noted by the
        and #INDEX_PAGES - 1            ; page's number mod 32
        add a,#<kyrz80_state
        ld e,a
        ld d,#>kyrz80_state
        ld a,l
        ld (de),a
        ld a,h
        rrca
        rrca                            ; the block's number, when its first page
        cp #256 / BLOCK_PAGES
        jr nc,4$
        add a,#<C_BLOCKS
        ld e,a
        ld a,l
        ld (de),a
4$:     ld a,(hl)
        sub #OP_END_MARK
        ret z                           ; sound
        call op_length
        ld b,h
        ld c,l                          ; BC = the op
        jr nz,12$                       ; not a back-pointer
        cp #4                           ; the one back-pointer of 4 bytes
        jr nz,5$
        inc hl
        ld a,(hl)                       ; a repeat block's count
        dec hl
        or a
        ld a,#STATUS_EMPTY_REPEAT
        ret z
5$:     call skip_op
        dec hl
        ld e,(hl)
        dec hl
        ld d,(hl)                       ; the field ending the op, high byte first
        inc hl                          ; (a short reference's 0xFF its high byte)
        inc hl
        add hl,de                       ; the target
        ld a,#STATUS_TARGET_OUT_OF_RANGE
        ld de,(C_START)
        or a
        sbc hl,de
        ret c                           ; before the code
        add hl,de
        sbc hl,bc
        ret nc                          ; not before the op
        add hl,bc
        ex de,hl                        ; DE = target, HL = the code
        ld a,b
        sub d                           ; pages from the target's to the op's
        cp #INDEX_PAGES
        jr c,6$
        ld a,h                          ; its page's first op no longer noted
        xor d
        and #-BLOCK_PAGES
        jr z,7$                         ; in the code's first block
        ld a,d
        and #-BLOCK_PAGES
        ld h,a
        rrca
        rrca
        add a,#<C_BLOCKS
        jr 16$
6$:     ld h,d
        ld a,d
        and #INDEX_PAGES - 1
        add a,#<kyrz80_state
16$:    ld l,a
        ld a,h
        ld h,#>kyrz80_state
        ld l,(hl)
        ld h,a                          ; HL = that page's or block's first op
7$:     or a
        sbc hl,de
        add hl,de
        jr nc,8$
        call skip_op
        jr 7$
8$:     ld a,#STATUS_TARGET_INSIDE_OP
        ret nz                          ; the ops step over the target
        ld a,(bc)
        cp #OP_REPEAT_BLOCK
        jr z,9$
        call op_length
        ld a,#STATUS_NESTING
        ret z                           ; a reference to a back-pointer
        jr 11$
9$:     inc bc
        ld a,(bc)
        dec bc
        ld e,a
10$:    ld a,(hl)
        cp #OP_REPEAT_BLOCK
        ld a,#STATUS_NESTING
        ret z                           ; a repeat block in the run
        call skip_op
        dec e
        jr nz,10$
11$:    ld h,b
        ld l,c
12$:    call skip_op
        jp nc,4$
        jp 13$

; HL = an op -> HL = the op behind it; carry when that is on another page
; (Z then when past 0xFFFF).
skip_op:
        call op_length
        add a,l
        ld l,a
        ret nc
        inc h
        ret

; HL = an op -> A = its length, Z for a back-pointer. Keeps the rest.
op_length:
        ld a,(hl)
        cp #OP_LONG_REFERENCE
        jr c,14$
        ld a,#3
        ret z
        ld a,(hl)
        cp #OP_REPEAT_BLOCK
        ld a,#4
        ret z
        ld a,(hl)
        inc a
        ld a,#2
        ret z                           ; a short reference
13$:    ld a,#1                         ; the slides, waits and marks
        ret
14$:    cp #OP_LOOP_MARK
        jr c,15$
        cp #OP_END_MARK + 1
        jr c,13$
15$:    and #0x3F                       ; a frame op: 1 + 2F + 2N bytes
        inc a
        or #1
        ret
