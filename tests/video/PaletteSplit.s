; A palette split as a game makes one: the timer interrupt turns the background (logical colour
; 0 of a 16-colour mode) red for the lower part of the picture, the end-of-display interrupt
; turns it blue again for the top of the next. The program takes the operating system's IRQ1V
; and does nothing else.

IRQ1V       = $0204
STATUS      = $FE00     ; interrupt status when read, enable mask when written
ACKNOWLEDGE = $FE05     ; bits 4-6 clear interrupts, bits 0-3 page a ROM
PALETTE0    = $FE08
PALETTE1    = $FE09
TIMER       = $08
DISPLAY_END = $04
SAVED_A     = $FC       ; where the operating system's IRQ entry keeps A
BASIC       = $0A       ; the slot to keep paged: bit 3 set selects it at once

        .segment "CODE"
start:  sei
        lda #<irq
        sta IRQ1V
        lda #>irq
        sta IRQ1V+1
        lda #TIMER | DISPLAY_END
        sta STATUS
        cli
loop:   jmp loop

irq:    lda STATUS
        and #TIMER
        beq display_end
        lda #$FF        ; colour 0 red: blue and green off, red on
        ldx #$FE
        sta PALETTE0
        stx PALETTE1
        lda #$20 | BASIC
        sta ACKNOWLEDGE
        lda SAVED_A
        rti

display_end:
        lda #$EF        ; colour 0 blue: red and green off, blue on
        ldx #$FF
        sta PALETTE0
        stx PALETTE1
        lda #$10 | BASIC
        sta ACKNOWLEDGE
        lda SAVED_A
        rti
