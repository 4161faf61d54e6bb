/* The hand-written Z80 player (kyrplay.s) for C programs built with SDCC:
 * its entries take and give their values in the registers of SDCC's
 * __sdcccall(1) (HL and DE in, A or DE out). Every entry may change all
 * registers but IX and IY, the alternate set included, and uses at most
 * KYRZ80_STACK_BYTES of the caller's stack.
 *
 * The player's state is the linker's area _KYRSTATE, KYRZ80_STATE_BYTES long;
 * place it inside one 256-byte page (sdldz80 -b _KYRSTATE=0xC000):
 * kyrz80_check and kyrz80_start refuse a state across a page with
 * KYRZ80_STATE_PAGE. */
#ifndef KYRZ80_H
#define KYRZ80_H

#include <stdint.h>

#define KYRZ80_STATE_BYTES 108
#define KYRZ80_STACK_BYTES 16

/* Status of kyrz80_check and kyrz80_start: the portable player's (kyrplay.h),
 * and one of this player's own. */
#define KYRZ80_OK 0
#define KYRZ80_STATE_PAGE 11   /* area _KYRSTATE crosses a 256-byte page */

uint8_t kyrz80_check(const void *module, uint16_t size) __sdcccall(1);
/* Keys every channel off and sets every channel register of both chips
 * (0x30..0xB2) to 0 before it starts the module. */
uint8_t kyrz80_start(const void *module, uint16_t size) __sdcccall(1);
void kyrz80_tick(void) __sdcccall(1);
void kyrz80_stop(void) __sdcccall(1);
uint8_t kyrz80_ended(void) __sdcccall(1);
uint16_t kyrz80_loops(void) __sdcccall(1);

#endif
