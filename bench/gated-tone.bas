A$="78A9328D07FEA9018D06FEA9328D07FEA261CAD0FDA9308D07FEA261CAD0FD4C0B20":FORI%=0TO33:I%?&2000=EVAL("&"+MID$(A$,I%*2+1,2)):NEXT:CALL&2000

The line above, typed at the BASIC prompt, pokes a gated tone into &2000 and calls it: SEI; sound
mode and 1 to &FE06 (a 15625 Hz carrier); then for ever: &32 to &FE07 (sound, display mode 6),
97 turns of DEX/BNE, &30 to &FE07 (cassette input: the SOUND pin held low), 97 turns again. The
writes come 492 and 495 cycles apart at 1 MHz: the tone is switched on 1013 times a second, on
49.8 % of the time. bench/compare-mame-sound.sh types it; only the first line is read.
