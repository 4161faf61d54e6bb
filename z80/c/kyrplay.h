/* kyrplay: plays a KYR module (kyrpak's .kyc) on two YM2203 chips, one
 * frame per call of kyrplay_tick, 60 calls a second.
 *
 * Portable C99 for small machines: SDCC compiles it for the Z80, any C99
 * compiler for a host. No heap, no library beyond <stdint.h> and <stddef.h>,
 * no recursion, no multiply or divide, nothing wider than 16 bits in the tick.
 *
 *   kyrplay_check   once at load time: accepts exactly the modules whose six
 *                   channel codes a player can walk (targets on the op grid
 *                   and before their op, no deeper nesting than the compiler
 *                   writes, no repeat of 0 ops, an end mark, no op cut off).
 *                   The tick trusts a module that passed it.
 *   kyrplay_start   reads the module's header and sets every channel to its
 *                   first op; refuses a bad signature, header or offset table.
 *                   It keys every channel off and sets every channel register
 *                   of both chips (0x30..0xB2) to 0, so that no song inherits
 *                   what another left.
 *   kyrplay_tick    one frame on both chips.
 *   kyrplay_stop    keys every channel off; the song has then ended.
 *   kyrplay_ended   whether the song has ended.
 *   kyrplay_loops   how often the song has gone round.
 *
 * Loops: when every channel has reached its end mark, all channels go on
 * together, each from its last loop mark, with the frequency it had there
 * (a loop mark met inside a repeat block or through a reference goes on
 * inside that block). A channel without a loop mark, or whose loop holds no
 * frame, is keyed off and stays silent. Built with KYRPLAY_PLAY_ONCE, the song
 * stops instead, every key off.
 *
 * Build settings (define before compiling kyrplay.c, e.g. with -D, or put
 * them in a header named by KYRPLAY_CONFIG_FILE):
 *
 *   KYRPLAY_WIRING       KYRPLAY_WIRING_PORTS (default): Z80 I/O ports, SDCC only
 *                        KYRPLAY_WIRING_MEMORY: memory-mapped chips
 *                        KYRPLAY_WIRING_FUNCTION: your kyrplay_chip_write and
 *                        kyrplay_chip_status (declared below)
 *   KYRPLAY_CHIP0_ADDRESS, KYRPLAY_CHIP0_DATA, KYRPLAY_CHIP1_ADDRESS,
 *   KYRPLAY_CHIP1_DATA   where each chip's address (register number written,
 *                        status read) and data locations are: ports
 *                        0x40/0x41 and 0x42/0x43, or memory 0xE000/0xE001
 *                        and 0xE002/0xE003 when not given
 *   KYRPLAY_BUSY         KYRPLAY_BUSY_POLL (default): read the status before
 *                        every write until bit 7 (busy) is clear
 *                        KYRPLAY_BUSY_CYCLES: a board that cannot read the
 *                        status; wait a count of CPU cycles computed from
 *                        the clocks: 192 chip clocks after each data write
 *                        KYRPLAY_BUSY_NONE: the write function waits itself
 *   KYRPLAY_CPU_HZ, KYRPLAY_CHIP_HZ   clocks for KYRPLAY_BUSY_CYCLES (4 MHz each)
 *   KYRPLAY_DELAY_CYCLES(n)  a wait of at least n CPU cycles, for
 *                        KYRPLAY_BUSY_CYCLES on CPUs other than SDCC's Z80
 *   KYRPLAY_PLAY_ONCE    1: play the song once, then stop with every key off
 *   KYRPLAY_QUEUE_WRITES writes a chip's queue holds (default 105, a frame
 *                        of three full channels); fewer save RAM, and a
 *                        tick then sends a full queue before it goes on
 *   KYRPLAY_MAX_STEPS    ops without a frame (loop marks, references,
 *                        repeat blocks) a channel may take in one tick
 *                        before it falls silent, keyed off (default 16;
 *                        compiled modules need far fewer)
 *
 * Registers and stack, SDCC's build for the Z80: a call may change every
 * register but IX (SDCC's convention; IY too, on every tick) and takes at
 * most 57 bytes of stack, its return address included (SDCC 4.2).
 *
 * Within a tick the writes of the two chips alternate, so that one chip's
 * busy time is spent writing the other. Each channel's writes keep their
 * order: key-off, frequency pair (high byte first), register pairs, key-on.
 * A register pair for a register below 0x30 (key, timers, prescaler, SSG) is
 * never written: no module can change how the chip counts its busy time.
 */
#ifndef KYRPLAY_H
#define KYRPLAY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KYRPLAY_WIRING_PORTS 1
#define KYRPLAY_WIRING_MEMORY 2
#define KYRPLAY_WIRING_FUNCTION 3

#define KYRPLAY_BUSY_POLL 1
#define KYRPLAY_BUSY_CYCLES 2
#define KYRPLAY_BUSY_NONE 3

#ifndef KYRPLAY_QUEUE_WRITES
#define KYRPLAY_QUEUE_WRITES 105
#endif

/* Status of kyrplay_check and kyrplay_start. */
#define KYRPLAY_OK 0
#define KYRPLAY_SHORT 1             /* shorter than the 34-byte fixed header */
#define KYRPLAY_SIGNATURE 2         /* not "KYRpak1.12" */
#define KYRPLAY_HEADER_STRINGS 3    /* the three header strings run to the end */
#define KYRPLAY_OFFSET 4            /* a channel offset outside the channel codes */
#define KYRPLAY_OP_CUT_OFF 5        /* an op runs past the end before any end mark */
#define KYRPLAY_NO_END_MARK 6       /* a channel code without end mark */
#define KYRPLAY_TARGET_OUT_OF_RANGE 7  /* a back-pointer before the code, or not before its op */
#define KYRPLAY_TARGET_INSIDE_OP 8  /* a back-pointer into the middle of an op */
#define KYRPLAY_NESTING 9           /* a reference to a back-pointer, a repeat block in a run */
#define KYRPLAY_EMPTY_REPEAT 10     /* a repeat block of 0 ops */

#define KYRPLAY_CHANNELS 6

typedef struct kyrplay_channel {
    const uint8_t *pc;       /* next op of the channel code */
    const uint8_t *run;      /* next op of a repeat block's run */
    uint8_t run_left;        /* ops of the run still to come; 0: none */
    uint8_t wait_left;       /* frames of a wait still to come */
    uint8_t freq_high;       /* the last frequency pair, for slide bytes */
    uint8_t freq_low;
    uint8_t flags;
    uint8_t chan;            /* the channel within its chip, 0..2 */
    /* The walk as it stood at the last loop mark. */
    const uint8_t *loop_pc;
    const uint8_t *loop_run;
    uint8_t loop_run_left;
    uint8_t loop_freq_high;
    uint8_t loop_freq_low;
} kyrplay_channel;

typedef struct kyrplay_state {
    kyrplay_channel channel[KYRPLAY_CHANNELS];
    /* Each chip's writes of the tick: register, value. */
    uint8_t queue[2][2 * KYRPLAY_QUEUE_WRITES];
    uint16_t loops;
    uint8_t ended;
} kyrplay_state;

/* Walks the header and every channel code of the `size` bytes at `module`;
 * `work` is scratch (its contents are lost). Reads nothing outside the module. */
uint8_t kyrplay_check(kyrplay_state *work, const uint8_t *module, uint16_t size);

/* Reads the module's header and offset table into `state`; the module must
 * stay where it is while it plays. On acceptance, keys every channel off and
 * writes 0 to every channel register of both chips, 0xB2 down to 0x30 (the
 * chips in turns); a refused module writes nothing. */
uint8_t kyrplay_start(kyrplay_state *state, const uint8_t *module, uint16_t size);

void kyrplay_tick(kyrplay_state *state);
void kyrplay_stop(kyrplay_state *state);
uint8_t kyrplay_ended(const kyrplay_state *state);
uint16_t kyrplay_loops(const kyrplay_state *state);

/* KYRPLAY_WIRING_FUNCTION: the program supplies these two. */
void kyrplay_chip_write(uint8_t chip, uint8_t reg, uint8_t value);
uint8_t kyrplay_chip_status(uint8_t chip);

#ifdef __cplusplus
}
#endif

#endif
