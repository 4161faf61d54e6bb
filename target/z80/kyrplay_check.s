; ---------------------------------------------------------------- check

; The load-time check: HL = module, DE = size -> A = status, Z when sound.
; It accepts exactly the channel codes that the format library's channel
; walk accepts, and names the first fault as the portable player does. Per
; channel, a first walk over the op grid to the end mark checks that every op
; lies whole inside the module and notes the first op of every 256-byte page
; the code enters; a second walk checks each back-pointer in turn: a repeat
; block of at least one op, a target before the op and not before the code,
; an op start there (a walk from the first op of the target's page), no
; back-pointer at a reference's target, no repeat block in a repeat block's
; run.
INDEX_PAGES = 99                        ; pages of the code with a first op noted
C_START = kyrz80_state + INDEX_PAGES - 1 ; the channel code; page k's first op
                                        ; (low byte) at C_START - k, page 0's
                                        ; being the code's own start
CHECK_SCRATCH = INDEX_PAGES + 1

check:
        ld a,#PHASE_STOPPED             ; the state is spent: start again
        ld (phase),a
        call module_layout
        ret nz
        ld b,#CHANNELS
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
        djnz 1$
        ret

; HL = a channel's code -> A = status.
check_channel:
        ld (C_START),hl
        push hl
        ld hl,(scratch_module)
        ld bc,(scratch_size)
        add hl,bc
        ld b,h
        ld c,l                          ; BC = the module's end
        pop hl
2$:     ld a,(hl)
        cp #OP_END_MARK
        jr z,check_codes
        call op_length
        add a,l
        ld l,a
        jr nc,3$
        inc h
        jr z,check_cut_off              ; past 0xFFFF
        ld a,(C_START + 1)
        ld e,a
        ld a,h
        sub e                           ; a page of the code entered
        cp #INDEX_PAGES
        jr nc,3$
        cpl
        add a,#<(C_START + 1)
        ld e,a
        ld d,#>kyrz80_state
        ld a,l
        ld (de),a                       ; its first op
3$:     ld a,c
        sub l
        ld e,a
        ld a,b
        sbc a,h
        jr c,check_cut_off              ; behind the module's end
        or e
        jr nz,2$
        ld a,#STATUS_NO_END_MARK        ; an op ends at the module's end
        ret
check_cut_off:
        ld a,#STATUS_OP_CUT_OFF
        ret
check_codes:
        ld hl,(C_START)
5$:     ld a,(hl)
        cp #OP_END_MARK
        jr z,check_fine
        push hl
        call check_op
        pop hl
        or a
        ret nz
        call skip_op
        jr 5$

; HL = an op on the grid -> A = the fault of its back-pointer, 0 for none.
check_op:
        call op_length
        jr nz,check_fine                ; not a back-pointer
        ld b,h
        ld c,l                          ; BC = the op
        ld a,(hl)
        cp #OP_REPEAT_BLOCK
        jr nz,6$
        inc hl
        ld a,(hl)
        dec hl
        or a
        ld a,#STATUS_EMPTY_REPEAT
        ret z
6$:     call skip_op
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
        ex de,hl
        call on_grid
        ld a,#STATUS_TARGET_INSIDE_OP
        ret nz
        ld a,(bc)
        cp #OP_REPEAT_BLOCK
        jr z,7$
        call op_length
        ld a,#STATUS_NESTING
        ret z                           ; a reference to a back-pointer
        jr check_fine
7$:     inc bc
        ld a,(bc)
        ld b,a
8$:     ld a,(hl)
        cp #OP_REPEAT_BLOCK
        ld a,#STATUS_NESTING
        ret z                           ; a repeat block in the run
        call skip_op
        djnz 8$
check_fine:
        xor a
        ret

; DE = a point of the code -> Z and HL = DE when an op starts there. Keeps BC.
on_grid:
        ld a,(C_START + 1)
        ld h,a
        ld a,d
        sub h                           ; its page
        cp #INDEX_PAGES
        jr c,9$
        ld a,#INDEX_PAGES - 1           ; behind the noted pages: from the last
9$:     add a,h
        push af
        sub h
        cpl
        add a,#<(C_START + 1)
        ld l,a
        ld h,#>kyrz80_state
        ld l,(hl)
        pop af
        ld h,a                          ; the page's first op
10$:    or a
        sbc hl,de
        add hl,de
        ret nc                          ; at or behind the point
        call skip_op
        jr 10$

; HL = an op -> HL = the op behind it.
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
        cp #OP_LOOP_MARK
        jr c,12$
        cp #OP_END_MARK + 1
        jr c,11$                        ; the marks
        cp #OP_LONG_REFERENCE
        jr c,12$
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
11$:    ld a,#1
        ret
12$:    and #0x3F                       ; a frame op: 2N + F
        rra
        adc a,#0
        add a,a
        inc a                           ; 1 + 2F + 2N
        ret
