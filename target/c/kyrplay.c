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

#define SIGNATURE_LENGTH 10
#define OFFSET_TABLE 10
#define HEADER_STRINGS 34
#define HEADER_STRING_COUNT 3

/* Channel flags. */
#define AT_END 0x01        /* met its end mark; waits for the others */
#define SILENT 0x02        /* plays no more */
#define HAS_LOOP 0x04      /* the loop fields hold a loop mark's walk */
#define LOOP_FRAME 0x08    /* a frame came after that loop mark */

static uint8_t op_length(uint8_t b)
{
    if (b == OP_LOOP_MARK || b == OP_END_MARK) return 1;
    if (b == OP_LONG_REFERENCE) return 3;
    if (b == OP_REPEAT_BLOCK) return 4;
    if (b == OP_SHORT_REFERENCE) return 2;
    if (b < OP_SLIDE_FIRST) return (uint8_t)(1 + ((b & FREQUENCY_BIT) << 1) + (b & PAIR_COUNT_BITS));
    return 1;
}

static uint8_t is_back_pointer(uint8_t b)
{
    return b == OP_SHORT_REFERENCE || b == OP_LONG_REFERENCE || b == OP_REPEAT_BLOCK;
}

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
 * 2^shift bytes, where its first op starts (an op is at most 65 bytes, so a
 * block of 256 or more bytes always holds an op start unless the code has
 * ended). */
typedef struct grid_index {
    uint8_t *first;     /* per block: offset of its first op start */
    uint16_t blocks;
    uint8_t shift;
} grid_index;

#define NO_OP_START 0xFF

static uint8_t on_grid(const grid_index *grid, const uint8_t *code, uint16_t target)
{
    const uint16_t block = (uint16_t)(target >> grid->shift);
    uint16_t pos;
    if (grid->first[block] == NO_OP_START) return 0;
    pos = (uint16_t)((block << grid->shift) + grid->first[block]);
    while (pos < target) pos = (uint16_t)(pos + op_length(code[pos]));
    return pos == target;
}

/* Walks one channel code of `size` bytes (to the end of the module). */
static uint8_t check_code(grid_index *grid, const uint8_t *code, uint16_t size)
{
    uint16_t pos = 0;
    uint16_t block = 0;
    uint16_t end;
    /* The grid up to the first end mark. */
    for (;;) {
        uint8_t length;
        if (pos == size) return KYRPLAY_NO_END_MARK;
        length = op_length(code[pos]);
        if (length > size - pos) return KYRPLAY_OP_CUT_OFF;
        while (block <= (uint16_t)(pos >> grid->shift)) {
            grid->first[block] = block == (uint16_t)(pos >> grid->shift)
                                     ? (uint8_t)(pos - (uint16_t)(block << grid->shift))
                                     : NO_OP_START;
            ++block;
        }
        if (code[pos] == OP_END_MARK) break;
        pos = (uint16_t)(pos + length);
    }
    end = pos;
    /* Every back-pointer: its target, and what a run replays. */
    for (pos = 0; pos < end; pos = (uint16_t)(pos + op_length(code[pos]))) {
        const uint8_t b = code[pos];
        uint16_t after;
        uint16_t distance;
        uint16_t target;
        if (!is_back_pointer(b)) continue;
        if (b == OP_REPEAT_BLOCK && code[pos + 1] == 0) return KYRPLAY_EMPTY_REPEAT;
        after = (uint16_t)(pos + op_length(b));
        distance = back_distance(code + pos);
        if (distance == 0 || distance > after || distance <= (uint16_t)(after - pos)) {
            return KYRPLAY_TARGET_OUT_OF_RANGE;
        }
        target = (uint16_t)(after - distance);
        if (!on_grid(grid, code, target)) return KYRPLAY_TARGET_INSIDE_OP;
        if (b != OP_REPEAT_BLOCK) {
            if (is_back_pointer(code[target])) return KYRPLAY_NESTING;
        } else {
            uint8_t count = code[pos + 1];
            /* The run stays on the grid; it meets this block at the latest. */
            for (; count != 0; --count) {
                if (code[target] == OP_REPEAT_BLOCK) return KYRPLAY_NESTING;
                target = (uint16_t)(target + op_length(code[target]));
            }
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
    /* The index lives in the queues: at least 70 bytes, so blocks of 1 KiB
     * cover 64 KiB. */
    grid.first = &work->queue[0][0];
    grid.shift = 8;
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

uint8_t kyrplay_start(kyrplay_state *state, const uint8_t *module, uint16_t size)
{
    uint8_t i;
    const uint8_t status = check_header(module, size);
    if (status != KYRPLAY_OK) return status;
    for (i = 0; i < KYRPLAY_CHANNELS; ++i) {
        kyrplay_channel *ch = &state->channel[i];
        ch->pc = module + (uint16_t)(module[OFFSET_TABLE + 2 * i] | (uint16_t)module[OFFSET_TABLE + 2 * i + 1] << 8);
        ch->run = ch->pc;
        ch->run_left = 0;
        ch->wait_left = 0;
        ch->freq_high = 0;
        ch->freq_low = 0;
        ch->flags = 0;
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
 * queues that frame's writes behind `q`; returns the new end of the queue. `chan` is the channel within its
 * chip. A channel that meets something the compiler never writes (a
 * reference to a back-pointer, a repeat block inside a run, more than
 * KYRPLAY_MAX_STEPS ops without a frame) is keyed off and falls silent. */
static uint8_t *channel_frame(kyrplay_channel *ch, uint8_t chan, uint8_t *q)
{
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
            if (is_back_pointer(b)) break;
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
/* A queue without room for another channel's frame is sent first. */
#define MAKE_ROOM(q, start) \
    if ((uint8_t)((q) - (start)) > sizeof state->queue[0] - CHANNEL_FRAME_BYTES) { \
        send(state, q0, q1); \
        q0 = state->queue[0]; \
        q1 = state->queue[1]; \
    }
#else
#define MAKE_ROOM(q, start)
#endif

/* One frame of every channel; returns whether every channel is at its end. */
static uint8_t play_frame(kyrplay_state *state)
{
    uint8_t *q0 = state->queue[0];
    uint8_t *q1 = state->queue[1];
    uint8_t i;
    uint8_t done = 0;
    kyrplay_channel *ch = state->channel;
    for (i = 0; i < KYRPLAY_CHANNELS; ++i, ++ch) {
        /* Channels in a wait or at their end cost no call. */
        if (ch->flags & (AT_END | SILENT)) {
            ++done;
        } else if (ch->wait_left != 0) {
            --ch->wait_left;
        } else if (i < 3) {
            MAKE_ROOM(q0, state->queue[0])
            q0 = channel_frame(ch, i, q0);
            if (ch->flags & (AT_END | SILENT)) ++done;
        } else {
            MAKE_ROOM(q1, state->queue[1])
            q1 = channel_frame(ch, (uint8_t)(i - 3), q1);
            if (ch->flags & (AT_END | SILENT)) ++done;
        }
    }
    send(state, q0, q1);
    return done == KYRPLAY_CHANNELS;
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

void kyrplay_stop(kyrplay_state *state)
{
    uint8_t *q0 = state->queue[0];
    uint8_t *q1 = state->queue[1];
    uint8_t chan;
    for (chan = 0; chan < 3; ++chan) {
        q0 = queue_key_off(q0, chan);
        q1 = queue_key_off(q1, chan);
    }
    send(state, q0, q1);
    state->ended = 1;
}

uint8_t kyrplay_ended(const kyrplay_state *state) { return state->ended; }

uint16_t kyrplay_loops(const kyrplay_state *state) { return state->loops; }
