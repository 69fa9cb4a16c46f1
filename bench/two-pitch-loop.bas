A$="78A9328D07FEA9148D06FE202020A9288D06FE202020E670D0ECE6714C0620EAEAEAA20CA00088D0FDCAD0F860":FORI%=0TO44:I%?&2000=EVAL("&"+MID$(A$,I%*2+1,2)):NEXT:CALL&2000

The line above, typed at the BASIC prompt, pokes the two-pitch loop the recorded-loop test
(tests/sound/ToneFromMachineTest.cpp) runs into &2000 and calls it: SEI; &32 to &FE07 (sound,
display mode 6); then for ever: 20 to &FE06 (1488 Hz), a delay, 40 to &FE06 (762 Hz), a delay, a
pass counted in &70-&71. The delay (JSR &2020) slides over two NOPs into 12 x 256 turns of
DEY/BNE: each half of a pass takes 15455 cycles at 1 MHz, the low one 8 more (the pass counted).
bench/compare-mame-sound.sh and bench/sound-drift.sh type it; only the first line is read.
