; ---------------------------------------------------------------- check

; The load-time check: HL = module, DE = size -> A = status, Z when sound.
; It accepts exactly the channel codes that the format library's channel
; walk accepts. Per channel, one walk over the op grid to the end mark checks
; that every op lies whole inside the module and every back-pointer reaches a
; point of the code before itself (a repeat block: at least one op); then,
; 768 code bytes at a time, a walk marks the op starts in a bitmap kept in
; the state and checks the back-pointers whose targets lie in those bytes:
; the target is an op start, a reference's target no back-pointer, a repeat
; block's run holds no repeat block.
BITMAP_BYTES = 96
BITMAP_BITS = 8 * BITMAP_BYTES
C_START = kyrz80_state + BITMAP_BYTES   ; the channel code
C_END = C_START + 2                     ; the module's end
C_LEN = C_START + 4                     ; bytes of the channel code, its end mark included
C_WINDOW = C_START + 6                  ; the code position of the bitmap's first bit

check:
        push ix
        push iy
        call module_layout
        jr nz,check_done
        ld hl,#kyrz80_state + (CHANNELS - 1) * REC + R_POS
        ld b,#CHANNELS
20$:    ld e,(hl)
        inc l
        ld d,(hl)
        dec l
        push de                         ; the channels' starts, channel 0 on top
        ld a,l
        sub #REC
        ld l,a
        djnz 20$
        ld hl,(scratch_module)
        ld de,(scratch_size)
        add hl,de
        ld (C_END),hl
        ld b,#CHANNELS
21$:    pop hl
        ld (C_START),hl
        push bc
        call check_channel
        pop bc
        jr nz,22$
        djnz 21$
        jr check_done
22$:    dec b
        jr z,check_done
23$:    pop hl                          ; the starts not checked
        djnz 23$
check_done:
        ld b,a
        ld a,#PHASE_STOPPED             ; the state is spent: start again
        ld (phase),a
        ld a,b
        pop iy
        pop ix
        or a
        ret

refused_cut_off:
        ld a,#STATUS_OP_CUT_OFF
        jr refused
refused_no_end:
        ld a,#STATUS_NO_END_MARK
        jr refused
refused_range_pop:
        pop hl
refused_range:
        ld a,#STATUS_TARGET_OUT_OF_RANGE
        jr refused
refused_empty:
        ld a,#STATUS_EMPTY_REPEAT
        jr refused
refused_inside:
        ld a,#STATUS_TARGET_INSIDE_OP
        jr refused
refused_nesting_pop:
        pop hl
refused_nesting:
        ld a,#STATUS_NESTING
refused:
        or a
        ret

; The faults come out in the walk's order: the op grid first, then per op
; a repeat block of 0 ops, a target out of range, into an op, nesting.
check_channel:
        ld hl,(C_START)
        ld bc,(C_END)
30$:    or a
        sbc hl,bc
        add hl,bc
        jr nc,refused_no_end            ; no end mark before the module's end
        ld a,(hl)
        cp #OP_END_MARK
        jr z,34$
        call op_length
        add a,l
        ld l,a
        jr nc,31$
        inc h
        jr z,refused_cut_off
31$:    or a
        sbc hl,bc
        jr z,32$
        jr nc,refused_cut_off           ; cut off by the module's end
32$:    add hl,bc
        jr 30$
34$:    inc hl
        ld de,(C_START)
        or a
        sbc hl,de
        ld (C_LEN),hl
        ld hl,#0
        ld (C_WINDOW),hl
40$:    ld hl,#kyrz80_state
        ld b,#BITMAP_BYTES
41$:    ld (hl),#0
        inc l
        djnz 41$
        ld hl,(C_START)
42$:    ld a,(hl)
        cp #OP_END_MARK
        jp z,49$
        push hl
        call window_bit
        jr nc,43$
        or (hl)
        ld (hl),a                       ; an op starts here
43$:    pop hl
        ld a,(hl)
        cp #OP_LONG_REFERENCE
        jr z,44$
        cp #OP_SHORT_REFERENCE
        jr z,44$
        cp #OP_REPEAT_BLOCK
        jr nz,48$
44$:    call back_target
        ld a,(C_WINDOW + 1)
        or a
        jr nz,37$                       ; the first window checks every target's range
        ld a,(hl)
        cp #OP_REPEAT_BLOCK
        jr nz,35$
        inc hl
        ld a,(hl)
        dec hl
        or a
        jp z,refused_empty
35$:    push hl
        ex de,hl                        ; HL = target, DE = the op
        or a
        sbc hl,de
        jp nc,refused_range_pop         ; not before the op
        add hl,de
        push hl
        ld de,(C_START)
        or a
        sbc hl,de
        pop de                          ; DE = target
        pop hl
        jp c,refused_range              ; before the code
37$:    push hl
        push de
        ex de,hl
        call window_bit
        jr nc,47$                       ; checked in another window
        and (hl)
        pop de
        pop hl
        jp z,refused_inside
        ld a,(hl)
        cp #OP_REPEAT_BLOCK
        ld a,(de)
        jr z,45$
        cp #OP_LONG_REFERENCE           ; a reference's target: no back-pointer
        jp z,refused_nesting
        cp #OP_REPEAT_BLOCK
        jp z,refused_nesting
        cp #OP_SHORT_REFERENCE
        jp z,refused_nesting
        jr 48$
45$:    push hl                         ; a repeat block's run: no repeat block
        inc hl
        ld b,(hl)
        ex de,hl
46$:    ld a,(hl)
        cp #OP_REPEAT_BLOCK
        jp z,refused_nesting_pop
        call op_length
        add a,l
        ld l,a
        jr nc,461$
        inc h
461$:   djnz 46$
        pop hl
        jr 48$
47$:    pop de
        pop hl
48$:    ld a,(hl)
        call op_length
        add a,l
        ld l,a
        jp nc,42$
        inc h
        jp 42$
49$:    ld hl,(C_WINDOW)
        ld de,#BITMAP_BITS
        add hl,de
        ld (C_WINDOW),hl
        ex de,hl
        ld hl,(C_LEN)
        or a
        sbc hl,de
        jr z,50$
        jp nc,40$
50$:    xor a
        ret

; HL = a code address -> carry and HL, A = its bit when it lies in the
; window; no carry otherwise.
window_bit:
        ld de,(C_START)
        or a
        sbc hl,de
        ld de,(C_WINDOW)
        or a
        sbc hl,de
        ccf
        ret nc                          ; before the window
        ld de,#BITMAP_BITS
        or a
        sbc hl,de
        ret nc                          ; behind it
        add hl,de
        ld a,l
        and #7
        ld e,a
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        ld a,l
        add a,#<kyrz80_state
        ld l,a
        ld h,#>kyrz80_state
        ld a,#1
        inc e
51$:    dec e
        jr z,52$
        add a,a
        jr 51$
52$:    scf
        ret

; HL = a back-pointing op, A = its first byte -> DE = its target (mod 2^16).
back_target:
        push hl
        cp #OP_SHORT_REFERENCE
        jr z,57$
        cp #OP_LONG_REFERENCE
        inc hl
        jr z,58$
        inc hl                          ; a repeat block's count
58$:    ld d,(hl)
        inc hl
        ld e,(hl)
        inc hl
        add hl,de
        ex de,hl
        pop hl
        ret
57$:    inc hl
        ld e,(hl)
        inc hl
        ld d,#0xFF
        add hl,de
        ex de,hl
        pop hl
        ret

; A = the first byte of an op -> A = its length in bytes.
op_length:
        cp #OP_LOOP_MARK
        jr c,55$
        cp #OP_END_MARK + 1
        jr c,53$
        cp #OP_LONG_REFERENCE
        jr c,55$
        jr z,54$
        cp #OP_REPEAT_BLOCK
        jr z,56$
        inc a
        ld a,#2
        ret z                           ; short reference
53$:    ld a,#1
        ret
54$:    ld a,#3
        ret
56$:    ld a,#4
        ret
55$:    push bc
        and #0x3F
        ld c,a
        and #1
        add a,c
        inc a                           ; 1 + 2F + 2N
        pop bc
        ret

