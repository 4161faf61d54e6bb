;; Start of a player image for the Z80 test machine: the jump table that
;; z80_player.hpp calls, one entry every three bytes from address 0.
;;
;;   0x0000  check       HL = module, DE = size  -> A = status
;;   0x0003  start       HL = module, DE = size  -> A = status
;;   0x0006  tick
;;   0x0009  stop
;;   0x000C  ended                               -> A
;;   0x000F  loops                               -> DE
;;   0x0012  state size                          -> DE
	.module crt
	.globl _harness_check
	.globl _harness_start
	.globl _harness_tick
	.globl _harness_stop
	.globl _harness_ended
	.globl _harness_loops
	.globl _harness_state_size

	.area _HEADER (ABS)
	.org 0x0000
	jp _harness_check
	jp _harness_start
	jp _harness_tick
	jp _harness_stop
	jp _harness_ended
	jp _harness_loops
	jp _harness_state_size

	;; The order of the areas in memory: code, then the data in RAM.
	.area _HOME
	.area _CODE
	.area _INITIALIZER
	.area _GSINIT
	.area _GSFINAL
	.area _DATA
	.area _INITIALIZED
	.area _BSEG
	.area _BSS
	.area _HEAP
