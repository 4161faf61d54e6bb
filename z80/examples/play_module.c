/* play_module: a complete program that plays the module compiled into it,
 * one tick per frame interrupt (60 a second), round and round.
 *
 *   sdasz80 -o crt0.rel crt0.s
 *   sdcc -mz80 -c play_module.c -I../c
 *   sdcc -mz80 -c module.c
 *   sdcc -mz80 -c ../c/kyrplay.c
 *   sdcc -mz80 --no-std-crt0 --code-loc 0x0100 --data-loc 0xC000 -o play_module.ihx \
 *        crt0.rel play_module.rel module.rel kyrplay.rel
 *
 * module.c holds the module as `module` and `module_size`
 * (module_to_c.cmake writes it from a .kyc). */
#include <stdint.h>

#include "kyrplay.h"

extern const uint8_t module[];
extern const uint16_t module_size;

static kyrplay_state player;

/* KYRPLAY_OK while the module plays; the check's or start's status when it
 * does not. */
volatile uint8_t play_status;

int main(void)
{
    play_status = kyrplay_check(&player, module, module_size);
    if (play_status == KYRPLAY_OK) play_status = kyrplay_start(&player, module, module_size);
    if (play_status == KYRPLAY_OK) {
        __asm__("ei");
        while (!kyrplay_ended(&player)) {
            __asm__("halt");  /* until the frame interrupt */
            kyrplay_tick(&player);
        }
    }
    __asm__("di");
    for (;;) __asm__("halt");
}
