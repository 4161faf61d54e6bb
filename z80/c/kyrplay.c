/* kyrplay: the module player for the target machine (kyrplay.h says what it
 * does and how to build it).
 *
 * Channel code, as the compiler writes it (first byte decides the op):
 *
 *   0x00-0x7D, 0x80-0xBE   frame op: 64K + 2N + F, then the frequency pair
 *                          (high, low) if F, then N register pairs
 *   0x7E / 0x7F            loop mark / end mark
 *   0xBF Mh Ml             long reference: the one op at (after op) + M - 65536
 *   0xC0-0xDF but 0xD0     slide: frequency low byte += b - 0xD0, one frame
 *   0xD0 n Mh Ml           repeat block: n ops from (after op) + M - 65536
 *   0xE0-0xFE              wait: 256 - b frames
 *   0xFF d                 short reference: M = 0xFF00 + d
 *
 * Module: "KYRpak1.12", six channel offsets (low byte first), twelve
 * reserved bytes, three zero-terminated header strings, the channel codes.
 */
#ifdef KYRPLAY_CONFIG_FILE
#include KYRPLAY_CONFIG_FILE
#endif

#include "kyrplay.h"

#ifndef KYRPLAY_WIRING
#define KYRPLAY_WIRING KYRPLAY_WIRING_PORTS
#endif
#ifndef KYRPLAY_BUSY
#define KYRPLAY_BUSY KYRPLAY_BUSY_POLL
#endif
#ifndef KYRPLAY_CPU_HZ
#define KYRPLAY_CPU_HZ 4000000UL
#endif
#ifndef KYRPLAY_CHIP_HZ
#define KYRPLAY_CHIP_HZ 4000000UL
#endif
#ifndef KYRPLAY_PLAY_ONCE
#define KYRPLAY_PLAY_ONCE 0
#endif
#ifndef KYRPLAY_MAX_STEPS
#define KYRPLAY_MAX_STEPS 16
#endif

#if KYRPLAY_QUEUE_WRITES < 35 || KYRPLAY_QUEUE_WRITES > 127
#error "KYRPLAY_QUEUE_WRITES must hold one channel's frame (35 writes) and fit a byte as pairs"
#endif

/* ---- Chip access ---- */

#define STATUS_BUSY 0x80

#if KYRPLAY_WIRING == KYRPLAY_WIRING_PORTS
#ifndef KYRPLAY_CHIP0_ADDRESS
#define KYRPLAY_CHIP0_ADDRESS 0x40
#define KYRPLAY_CHIP0_DATA 0x41
#define KYRPLAY_CHIP1_ADDRESS 0x42
#define KYRPLAY_CHIP1_DATA 0x43
#endif
#if !defined(__SDCC_z80) && !defined(__SDCC_z180) && !defined(__SDCC_z80n)
#error "KYRPLAY_WIRING_PORTS needs SDCC for a Z80; use KYRPLAY_WIRING_MEMORY or KYRPLAY_WIRING_FUNCTION"
#endif
__sfr __at(KYRPLAY_CHIP0_ADDRESS) chip0_address;
__sfr __at(KYRPLAY_CHIP0_DATA) chip0_data;
__sfr __at(KYRPLAY_CHIP1_ADDRESS) chip1_address;
__sfr __at(KYRPLAY_CHIP1_DATA) chip1_data;
#define CHIP_WRITE(n, reg, value) do { chip##n##_address = (reg); chip##n##_data = (value); } while (0)
#define CHIP_STATUS(n) (chip##n##_address)

#elif KYRPLAY_WIRING == KYRPLAY_WIRING_MEMORY
#ifndef KYRPLAY_CHIP0_ADDRESS
#define KYRPLAY_CHIP0_ADDRESS 0xE000
#define KYRPLAY_CHIP0_DATA 0xE001
#define KYRPLAY_CHIP1_ADDRESS 0xE002
#define KYRPLAY_CHIP1_DATA 0xE003
#endif
#define CHIP_LOCATION(where) (*(volatile uint8_t *)(where))
#define CHIP_WRITE(n, reg, value) \
    do { CHIP_LOCATION(KYRPLAY_CHIP##n##_ADDRESS) = (reg); CHIP_LOCATION(KYRPLAY_CHIP##n##_DATA) = (value); } while (0)
#define CHIP_STATUS(n) CHIP_LOCATION(KYRPLAY_CHIP##n##_ADDRESS)

#elif KYRPLAY_WIRING == KYRPLAY_WIRING_FUNCTION
#define CHIP_WRITE(n, reg, value) kyrplay_chip_write(n, (reg), (value))
#define CHIP_STATUS(n) kyrplay_chip_status(n)

#else
#error "KYRPLAY_WIRING is KYRPLAY_WIRING_PORTS, KYRPLAY_WIRING_MEMORY or KYRPLAY_WIRING_FUNCTION"
#endif

/* Busy time: 192 chip clocks after a data write (32 x 6 at the default
 * prescaler), in CPU cycles, rounded up; worked out by the compiler. */
#define BUSY_CYCLES ((192UL * (KYRPLAY_CPU_HZ) + (KYRPLAY_CHIP_HZ) - 1) / (KYRPLAY_CHIP_HZ))

#if KYRPLAY_BUSY == KYRPLAY_BUSY_POLL
#define WAIT_READY(n) do { } while (CHIP_STATUS(n) & STATUS_BUSY)
#define WAIT_FULL()
#define WAIT_HALF()

#elif KYRPLAY_BUSY == KYRPLAY_BUSY_CYCLES
#define WAIT_READY(n)
#ifndef KYRPLAY_DELAY_CYCLES
#if defined(__SDCC_z80) || defined(__SDCC_z180) || defined(__SDCC_z80n)
/* call (17) + ld b,a (4) + djnz (13 a round, 8 the last) + ret (10): at
 * least 13 cycles a round; the caller's ld a,n and the rounding up only add. */
static void delay_rounds(uint8_t rounds) __naked
{
    (void)rounds;
    __asm
        ld b, a
    00001$:
        djnz 00001$
        ret
    __endasm;
}
#define DELAY_ROUND_CYCLES 13UL
#define KYRPLAY_DELAY_CYCLES(n) delay_cycles((uint16_t)(((n) + DELAY_ROUND_CYCLES - 1) / DELAY_ROUND_CYCLES))
static void delay_cycles(uint16_t rounds)
{
    while (rounds > 255) {
        delay_rounds(255);
        rounds -= 255;
    }
    if (rounds != 0) delay_rounds((uint8_t)rounds);
}
#else
#error "KYRPLAY_BUSY_CYCLES needs KYRPLAY_DELAY_CYCLES(n) on this CPU"
#endif
#endif
/* Writes that alternate chips wait half the busy time before each: a chip's
 * next write comes after two such waits. */
#define WAIT_FULL() KYRPLAY_DELAY_CYCLES(BUSY_CYCLES)
#define WAIT_HALF() KYRPLAY_DELAY_CYCLES((BUSY_CYCLES + 1) / 2)

#elif KYRPLAY_BUSY == KYRPLAY_BUSY_NONE
#define WAIT_READY(n)
#define WAIT_FULL()
#define WAIT_HALF()

#else
#error "KYRPLAY_BUSY is KYRPLAY_BUSY_POLL, KYRPLAY_BUSY_CYCLES or KYRPLAY_BUSY_NONE"
#endif

/* ---- Formats ---- */

#define OP_LOOP_MARK 0x7E
#define OP_END_MARK 0x7F
#define OP_LONG_REFERENCE 0xBF
#define OP_SLIDE_FIRST 0xC0
#define OP_REPEAT_BLOCK 0xD0
#define OP_WAIT_MAX 0xE0
#define OP_SHORT_REFERENCE 0xFF
#define FREQUENCY_BIT 0x01
#define PAIR_COUNT_BITS 0x3E
#define KEY_OFF_BIT 0x40
#define KEY_ON_BIT 0x80

#define KEY_REGISTER 0x28
#define KEY_ON_OPERATORS 0xF0
#define FREQUENCY_LOW_BASE 0xA0
#define FREQUENCY_HIGH_BASE 0xA4
#define FIRST_CHANNEL_REGISTER 0x30
#define LAST_CHANNEL_REGISTER 0xB2

#define SIGNATURE_LENGTH 10
#define OFFSET_TABLE 10
#define HEADER_STRINGS 34
#define HEADER_STRING_COUNT 3

/* Channel flags. */
#define AT_END 0x01        /* met its end mark; waits for the others */
#define SILENT 0x02        /* plays no more */
#define HAS_LOOP 0x04      /* the loop fields hold a loop mark's walk */
#define LOOP_FRAME 0x08    /* a frame came after that loop mark */

/* Length of the op whose first byte is b, as a table: one lookup on the
 * Z80 instead of a call. */
#define OP_LENGTH(b) \
    ((b) == OP_LOOP_MARK || (b) == OP_END_MARK ? 1 \
     : (b) == OP_LONG_REFERENCE ? 3 \
     : (b) == OP_REPEAT_BLOCK ? 4 \
     : (b) == OP_SHORT_REFERENCE ? 2 \
     : (b) < OP_SLIDE_FIRST ? 1 + 2 * ((b) & FREQUENCY_BIT) + ((b) & PAIR_COUNT_BITS) \
     : 1)
#define OP_LENGTH_ROW(h) \
    OP_LENGTH(h + 0), OP_LENGTH(h + 1), OP_LENGTH(h + 2), OP_LENGTH(h + 3), OP_LENGTH(h + 4), OP_LENGTH(h + 5), \
    OP_LENGTH(h + 6), OP_LENGTH(h + 7), OP_LENGTH(h + 8), OP_LENGTH(h + 9), OP_LENGTH(h + 10), \
    OP_LENGTH(h + 11), OP_LENGTH(h + 12), OP_LENGTH(h + 13), OP_LENGTH(h + 14), OP_LENGTH(h + 15)
static const uint8_t op_lengths[256] = {
    OP_LENGTH_ROW(0x00), OP_LENGTH_ROW(0x10), OP_LENGTH_ROW(0x20), OP_LENGTH_ROW(0x30),
    OP_LENGTH_ROW(0x40), OP_LENGTH_ROW(0x50), OP_LENGTH_ROW(0x60), OP_LENGTH_ROW(0x70),
    OP_LENGTH_ROW(0x80), OP_LENGTH_ROW(0x90), OP_LENGTH_ROW(0xA0), OP_LENGTH_ROW(0xB0),
    OP_LENGTH_ROW(0xC0), OP_LENGTH_ROW(0xD0), OP_LENGTH_ROW(0xE0), OP_LENGTH_ROW(0xF0),
};
#define op_length(b) op_lengths[b]

#define IS_BACK_POINTER(b) ((b) == OP_SHORT_REFERENCE || (b) == OP_LONG_REFERENCE || (b) == OP_REPEAT_BLOCK)

/* How far before the end of the back-pointing op at `op` its target lies:
 * 65536 - M, with M = 0 giving 0 (a target 65536 bytes back). */
static uint16_t back_distance(const uint8_t *op)
{
    uint16_t field;
    if (op[0] == OP_SHORT_REFERENCE) {
        field = (uint16_t)(0xFF00u | op[1]);
    } else if (op[0] == OP_LONG_REFERENCE) {
        field = (uint16_t)((uint16_t)op[1] << 8 | op[2]);
    } else {
        field = (uint16_t)((uint16_t)op[2] << 8 | op[3]);
    }
    return (uint16_t)(0u - field);
}

static const uint8_t signature[SIGNATURE_LENGTH] = {'K', 'Y', 'R', 'p', 'a', 'k', '1', '.', '1', '2'};

/* The header: signature, strings, offsets. Each offset must lie behind the
 * header strings and inside the module. */
static uint8_t check_header(const uint8_t *module, uint16_t size)
{
    uint16_t pos;
    uint8_t i;
    if (size < HEADER_STRINGS) return KYRPLAY_SHORT;
    for (i = 0; i < SIGNATURE_LENGTH; ++i) {
        if (module[i] != signature[i]) return KYRPLAY_SIGNATURE;
    }
    pos = HEADER_STRINGS;
    for (i = 0; i < HEADER_STRING_COUNT; ++i) {
        while (pos < size && module[pos] != 0) ++pos;
        if (pos == size) return KYRPLAY_HEADER_STRINGS;
        ++pos;
    }
    for (i = 0; i < KYRPLAY_CHANNELS; ++i) {
        const uint16_t offset = (uint16_t)(module[OFFSET_TABLE + 2 * i] | (uint16_t)module[OFFSET_TABLE + 2 * i + 1] << 8);
        if (offset < pos || offset >= size) return KYRPLAY_OFFSET;
    }
    return KYRPLAY_OK;
}

/* ---- The check ---- */

/* The op grid of a code is known through an index: for each block of
 * 2^shift bytes, where its first op starts, or NO_OP_START when an op runs
 * through the whole block (a target there lies inside that op). */
typedef struct grid_index {
    uint8_t *first;     /* per block: offset of its first op start */
    uint16_t blocks;
    uint8_t shift;
} grid_index;

#define NO_OP_START 0xFF

/* Whether the ops from `p` on meet `target` (small functions of their own:
 * SDCC keeps their pointers in registers). */
static uint8_t walks_to(const uint8_t *p, const uint8_t *target)
{
    while (p < target) p += op_length(*p);
    return p == target;
}

static uint8_t on_grid(const grid_index *grid, const uint8_t *code, uint16_t target)
{
    const uint16_t block = (uint16_t)(target >> grid->shift);
    const uint8_t first = grid->first[block];
    if (first == NO_OP_START) return 0;
    return walks_to(code + (uint16_t)(block << grid->shift) + first, code + target);
}

/* Whether the `count` (1..255) ops from `p` on hold a repeat block. */
static uint8_t run_holds_block(const uint8_t *p, uint8_t count)
{
    do {
        if (*p == OP_REPEAT_BLOCK) return 1;
        p += op_length(*p);
    } while (--count != 0);
    return 0;
}

/* Walks one channel code of `size` bytes (to the end of the module). */
static uint8_t check_code(grid_index *grid, const uint8_t *code, uint16_t size)
{
    const uint8_t *p = code;
    const uint8_t *end = code + size;
    const uint16_t block_size = (uint16_t)(1u << grid->shift);
    uint16_t block = 0;
    uint16_t boundary = 0;  /* where `block` starts */
    /* The grid up to the first end mark, and its index. */
    for (;;) {
        uint16_t pos;
        if (p == end) return KYRPLAY_NO_END_MARK;
        if (op_length(*p) > (uint16_t)(end - p)) return KYRPLAY_OP_CUT_OFF;
        pos = (uint16_t)(p - code);
        while (block < grid->blocks && boundary <= pos) {
            grid->first[block] = (uint16_t)(pos - boundary) < block_size ? (uint8_t)(pos - boundary) : NO_OP_START;
            ++block;
            boundary = (uint16_t)(boundary + block_size);
        }
        if (*p == OP_END_MARK) break;
        p += op_length(*p);
    }
    end = p;
    /* Every back-pointer: its target, and what a run replays. */
    for (p = code; p < end; p += op_length(*p)) {
        const uint8_t b = *p;
        const uint8_t *target;
        uint16_t distance;
        if (!IS_BACK_POINTER(b)) continue;
        if (b == OP_REPEAT_BLOCK && p[1] == 0) return KYRPLAY_EMPTY_REPEAT;
        distance = back_distance(p);
        if (distance == 0 || distance > (uint16_t)(p - code) + op_length(b) || distance <= op_length(b)) {
            return KYRPLAY_TARGET_OUT_OF_RANGE;
        }
        target = p + op_length(b) - distance;
        if (!on_grid(grid, code, (uint16_t)(target - code))) return KYRPLAY_TARGET_INSIDE_OP;
        if (b != OP_REPEAT_BLOCK) {
            if (IS_BACK_POINTER(*target)) return KYRPLAY_NESTING;
        } else if (run_holds_block(target, p[1])) {
            /* The run stays on the grid; it meets this block at the latest. */
            return KYRPLAY_NESTING;
        }
    }
    return KYRPLAY_OK;
}

uint8_t kyrplay_check(kyrplay_state *work, const uint8_t *module, uint16_t size)
{
    grid_index grid;
    uint8_t status = check_header(module, size);
    uint8_t i;
    if (status != KYRPLAY_OK) return status;
    /* The index lives in the queues (at least 140 bytes, so blocks of 512
     * bytes cover 64 KiB); the smaller the blocks, the shorter each walk to
     * a target. */
    grid.first = &work->queue[0][0];
    grid.shift = 4;
    while ((uint16_t)(size >> grid.shift) >= (uint16_t)sizeof work->queue) ++grid.shift;
    grid.blocks = (uint16_t)((size >> grid.shift) + 1);
    for (i = 0; i < KYRPLAY_CHANNELS; ++i) {
        const uint16_t offset = (uint16_t)(module[OFFSET_TABLE + 2 * i] | (uint16_t)module[OFFSET_TABLE + 2 * i + 1] << 8);
        status = check_code(&grid, module + offset, (uint16_t)(size - offset));
        if (status != KYRPLAY_OK) return status;
    }
    return KYRPLAY_OK;
}

/* ---- Playing ---- */

static void send(kyrplay_state *state, const uint8_t *end0, const uint8_t *end1);
static void keys_off(kyrplay_state *state);

/* A song starts from the chips' registers as its module assumes them: every
 * key off, then every channel register of both chips to 0, from the top
 * down (a frequency's high byte before its low byte), the chips in turns. */
static void reset_chips(kyrplay_state *state)
{
    uint8_t reg = LAST_CHANNEL_REGISTER;
    keys_off(state);
    WAIT_FULL();
    for (;;) {
        WAIT_READY(0);
        CHIP_WRITE(0, reg, 0);
        WAIT_HALF();
        WAIT_READY(1);
        CHIP_WRITE(1, reg, 0);
        if (reg == FIRST_CHANNEL_REGISTER) break;
        --reg;
        WAIT_HALF();
    }
    WAIT_FULL();
}

uint8_t kyrplay_start(kyrplay_state *state, const uint8_t *module, uint16_t size)
{
    uint8_t i;
    const uint8_t status = check_header(module, size);
    if (status != KYRPLAY_OK) return status;
    reset_chips(state);
    for (i = 0; i < KYRPLAY_CHANNELS; ++i) {
        kyrplay_channel *ch = &state->channel[i];
        ch->pc = module + (uint16_t)(module[OFFSET_TABLE + 2 * i] | (uint16_t)module[OFFSET_TABLE + 2 * i + 1] << 8);
        ch->run = ch->pc;
        ch->run_left = 0;
        ch->wait_left = 0;
        ch->freq_high = 0;
        ch->freq_low = 0;
        ch->flags = 0;
        ch->chan = i < 3 ? i : (uint8_t)(i - 3);
        ch->loop_pc = ch->pc;
        ch->loop_run = ch->pc;
        ch->loop_run_left = 0;
        ch->loop_freq_high = 0;
        ch->loop_freq_low = 0;
    }
    state->loops = 0;
    state->ended = 0;
    return KYRPLAY_OK;
}

/* The frame bytes a channel can queue: key-off, frequency pair, 31 pairs, key-on. */
#define CHANNEL_FRAME_BYTES (2 * 35)

static uint8_t *queue_key_off(uint8_t *q, uint8_t chan)
{
    q[0] = KEY_REGISTER;
    q[1] = chan;
    return q + 2;
}

static uint8_t *queue_frequency(uint8_t *q, const kyrplay_channel *ch, uint8_t chan)
{
    q[0] = (uint8_t)(FREQUENCY_HIGH_BASE + chan);
    q[1] = ch->freq_high;
    q[2] = (uint8_t)(FREQUENCY_LOW_BASE + chan);
    q[3] = ch->freq_low;
    return q + 4;
}

/* The register pairs of a frame op; a small function of its own, so that
 * SDCC keeps its pointers in registers. */
static uint8_t *queue_pairs(uint8_t *q, const uint8_t *p, uint8_t pairs)
{
    do {
        const uint8_t reg = *p++;
        const uint8_t value = *p++;
        if (reg >= FIRST_CHANNEL_REGISTER) {
            *q++ = reg;
            *q++ = value;
        }
    } while (--pairs != 0);
    return q;
}

/* Walks the channel (not in a wait, not at its end) to its next frame and
 * queues that frame's writes behind `q`; returns the new end of the queue.
 * A channel that meets something the compiler never writes (a
 * reference to a back-pointer, a repeat block inside a run, more than
 * KYRPLAY_MAX_STEPS ops without a frame) is keyed off and falls silent. */
static uint8_t *channel_frame(kyrplay_channel *ch, uint8_t *q)
{
    const uint8_t chan = ch->chan;
    uint8_t steps = KYRPLAY_MAX_STEPS;
    for (;;) {
        const uint8_t *op;
        uint8_t b;
        uint8_t in_run = ch->run_left;
        if (in_run != 0) {
            op = ch->run;
            ch->run += op_length(*op);
            --ch->run_left;
        } else {
            op = ch->pc;
            ch->pc += op_length(*op);
        }
        b = *op;
        if (b == OP_SHORT_REFERENCE || b == OP_LONG_REFERENCE) {
            /* The one op at the target stands in for the reference. */
            op = op + op_length(b) - back_distance(op);
            b = *op;
            if (IS_BACK_POINTER(b)) break;
        } else if (b == OP_REPEAT_BLOCK) {
            if (in_run != 0 || --steps == 0) break;
            ch->run = op + 4 - back_distance(op);
            ch->run_left = op[1];
            continue;
        }
        if (b < OP_LONG_REFERENCE) {
            const uint8_t *p = op + 1;
            uint8_t pairs;
            if (b == OP_LOOP_MARK) {
                ch->loop_pc = ch->pc;
                ch->loop_run = ch->run;
                ch->loop_run_left = ch->run_left;
                ch->loop_freq_high = ch->freq_high;
                ch->loop_freq_low = ch->freq_low;
                ch->flags = (uint8_t)((ch->flags | HAS_LOOP) & ~LOOP_FRAME);
                if (--steps == 0) break;
                continue;
            }
            if (b == OP_END_MARK) {
                ch->flags |= AT_END;
                return q;
            }
            /* A frame op. */
            ch->flags |= LOOP_FRAME;
            if (b & (KEY_OFF_BIT | KEY_ON_BIT)) q = queue_key_off(q, chan);
            if (b & FREQUENCY_BIT) {
                ch->freq_high = p[0];
                ch->freq_low = p[1];
                q = queue_frequency(q, ch, chan);
                p += 2;
            }
            pairs = (uint8_t)((b & PAIR_COUNT_BITS) >> 1);
            if (pairs != 0) q = queue_pairs(q, p, pairs);
            if (b & KEY_ON_BIT) {
                q[0] = KEY_REGISTER;
                q[1] = (uint8_t)(KEY_ON_OPERATORS | chan);
                q += 2;
            }
            return q;
        }
        ch->flags |= LOOP_FRAME;
        if (b >= OP_WAIT_MAX) {
            ch->wait_left = (uint8_t)(255 - b);
            return q;
        }
        /* A slide byte: the low byte moves by b - 0xD0, without carry. */
        ch->freq_low = (uint8_t)(ch->freq_low + b - OP_REPEAT_BLOCK);
        return queue_frequency(q, ch, chan);
    }
    ch->flags |= SILENT;
    return queue_key_off(q, chan);
}

/* Sends both queues, alternating the chips while both have writes. */
static void send(kyrplay_state *state, const uint8_t *end0, const uint8_t *end1)
{
    const uint8_t *a = state->queue[0];
    const uint8_t *b = state->queue[1];
    if (a != end0 && b != end1) {
        WAIT_FULL();
        for (;;) {
            WAIT_READY(0);
            CHIP_WRITE(0, a[0], a[1]);
            a += 2;
            WAIT_HALF();
            WAIT_READY(1);
            CHIP_WRITE(1, b[0], b[1]);
            b += 2;
            if (a == end0 || b == end1) break;
            WAIT_HALF();
        }
    }
    while (a != end0) {
        WAIT_FULL();
        WAIT_READY(0);
        CHIP_WRITE(0, a[0], a[1]);
        a += 2;
    }
    while (b != end1) {
        WAIT_FULL();
        WAIT_READY(1);
        CHIP_WRITE(1, b[0], b[1]);
        b += 2;
    }
}

#if KYRPLAY_QUEUE_WRITES < 3 * 35
/* A queue without room for another channel's frame is sent first (with
 * nothing from the other chip: its writes wait for the tick's end). */
static uint8_t *make_room(kyrplay_state *state, uint8_t *q, const kyrplay_channel *ch)
{
    uint8_t *start = ch < state->channel + 3 ? state->queue[0] : state->queue[1];
    if ((uint8_t)(q - start) <= sizeof state->queue[0] - CHANNEL_FRAME_BYTES) return q;
    if (start == state->queue[0]) {
        send(state, q, state->queue[1]);
    } else {
        send(state, state->queue[0], q);
    }
    return start;
}
#define MAKE_ROOM(q, ch) q = make_room(state, q, ch);
#else
#define MAKE_ROOM(q, ch)
#endif

/* One frame of a chip's three channels, queued behind `q`. Channels in a
 * wait or at their end cost no call. */
static uint8_t *play_chip(kyrplay_state *state, kyrplay_channel *ch, uint8_t *q)
{
    uint8_t left = 3;
    (void)state;
    do {
        if (ch->wait_left != 0) {
            --ch->wait_left;
        } else if (!(ch->flags & (AT_END | SILENT))) {
            MAKE_ROOM(q, ch)
            q = channel_frame(ch, q);
        }
        ++ch;
    } while (--left != 0);
    return q;
}

/* One frame of every channel; returns whether every channel is at its end. */
static uint8_t play_frame(kyrplay_state *state)
{
    uint8_t *q0 = play_chip(state, state->channel, state->queue[0]);
    uint8_t *q1 = play_chip(state, state->channel + 3, state->queue[1]);
    const kyrplay_channel *ch = state->channel;
    uint8_t left = KYRPLAY_CHANNELS;
    send(state, q0, q1);
    do {
        if (!(ch->flags & (AT_END | SILENT))) return 0;
        ++ch;
    } while (--left != 0);
    return 1;
}

#if !KYRPLAY_PLAY_ONCE
/* Every channel at its end: each one with a loop mark and a frame behind it
 * goes back there; the others are keyed off. Returns whether any goes on. */
static uint8_t go_round(kyrplay_state *state)
{
    uint8_t *q[2];
    uint8_t i;
    uint8_t going = 0;
    q[0] = state->queue[0];
    q[1] = state->queue[1];
    for (i = 0; i < KYRPLAY_CHANNELS; ++i) {
        kyrplay_channel *ch = &state->channel[i];
        const uint8_t chip = i >= 3;
        if ((ch->flags & (HAS_LOOP | LOOP_FRAME | SILENT)) == (HAS_LOOP | LOOP_FRAME)) {
            ch->pc = ch->loop_pc;
            ch->run = ch->loop_run;
            ch->run_left = ch->loop_run_left;
            ch->freq_high = ch->loop_freq_high;
            ch->freq_low = ch->loop_freq_low;
            ch->wait_left = 0;
            ch->flags &= (uint8_t)~AT_END;
            going = 1;
        } else if (!(ch->flags & SILENT)) {
            ch->flags |= SILENT;
            q[chip] = queue_key_off(q[chip], (uint8_t)(chip ? i - 3 : i));
        }
    }
    if (going) send(state, q[0], q[1]);
    return going;
}
#endif

void kyrplay_tick(kyrplay_state *state)
{
    if (state->ended) return;
    if (!play_frame(state)) return;
#if !KYRPLAY_PLAY_ONCE
    if (go_round(state)) {
        ++state->loops;
        play_frame(state);  /* the loop's first frame, in this same tick */
        return;
    }
#endif
    kyrplay_stop(state);
}

static void keys_off(kyrplay_state *state)
{
    uint8_t *q0 = state->queue[0];
    uint8_t *q1 = state->queue[1];
    uint8_t chan;
    for (chan = 0; chan < 3; ++chan) {
        q0 = queue_key_off(q0, chan);
        q1 = queue_key_off(q1, chan);
    }
    send(state, q0, q1);
}

void kyrplay_stop(kyrplay_state *state)
{
    keys_off(state);
    state->ended = 1;
}

uint8_t kyrplay_ended(const kyrplay_state *state) { return state->ended; }

uint16_t kyrplay_loops(const kyrplay_state *state) { return state->loops; }
