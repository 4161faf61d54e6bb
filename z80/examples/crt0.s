;; Start-up of the example program: reset at 0x0000, the frame interrupt
;; (interrupt mode 1) at 0x0038, then the C code. Every area of the program
;; is named here once, in the order the linker places them.
	.module crt0
	.globl _main

	.area _HEADER (ABS)
	.org 0x0000
	di
	ld sp, #0x0000          ; the stack grows down from the top of RAM
	im 1
	jp _main

	.org 0x0038
	;; The interrupt only wakes the main loop from its HALT.
	ei
	reti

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
