/* The player's API behind the jump table of crt.s, with its one state. The
 * calling convention is SDCC's: the first 16-bit argument in HL, the second
 * in DE, an 8-bit result in A, a 16-bit one in DE. */
#include "kyrplay.h"

static kyrplay_state state;

uint8_t harness_check(const uint8_t *module, uint16_t size) { return kyrplay_check(&state, module, size); }
uint8_t harness_start(const uint8_t *module, uint16_t size) { return kyrplay_start(&state, module, size); }
void harness_tick(void) { kyrplay_tick(&state); }
void harness_stop(void) { kyrplay_stop(&state); }
uint8_t harness_ended(void) { return kyrplay_ended(&state); }
uint16_t harness_loops(void) { return kyrplay_loops(&state); }
uint16_t harness_state_size(void) { return (uint16_t)sizeof state; }
