/* The hand-written Z80 player (kyrplay.s) for C programs built with SDCC:
 * its entries take and give their values in the registers of SDCC's
 * __sdcccall(1) (HL and DE in, A or DE out). Every entry may change all
 * registers but IX and IY, the alternate set included. */
#ifndef KYRZ80_H
#define KYRZ80_H

#include <stdint.h>

/* Status of kyrz80_check and kyrz80_start: the portable player's (kyrplay.h). */
#define KYRZ80_OK 0

uint8_t kyrz80_check(const void *module, uint16_t size) __sdcccall(1);
uint8_t kyrz80_start(const void *module, uint16_t size) __sdcccall(1);
void kyrz80_tick(void) __sdcccall(1);
void kyrz80_stop(void) __sdcccall(1);
uint8_t kyrz80_ended(void) __sdcccall(1);
uint16_t kyrz80_loops(void) __sdcccall(1);

#endif
