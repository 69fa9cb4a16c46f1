; Reads one sector through the Plus 3's WD1770 the way a disc filing system does: restore,
; seek to track 2, read sector 3, taking a byte from the data register whenever the status
; register asks for one, until the controller is no longer busy. The sector goes to &3000;
; the final status to `final`, the number of bytes taken (mod 256) to `count`.

CONTROL = $FCC0         ; drive control
COMMAND = $FCC4         ; command when written, status when read
SECTOR  = $FCC6
DATA    = $FCC7
BUFFER  = $3000

        .segment "ZEROPAGE"
count:  .res 1
final:  .res 1

        .segment "CODE"
start:  sei
        ldx #$FF
        txs
        lda #$21        ; drive 0, side 0
        sta CONTROL
        lda #$00        ; restore
        sta COMMAND
        jsr wait
        lda #2          ; seek to the track in the data register
        sta DATA
        lda #$10
        sta COMMAND
        jsr wait
        lda #3
        sta SECTOR
        lda #$80        ; read sector
        sta COMMAND
        ldy #0
read:   lda COMMAND
        lsr a           ; busy bit into carry
        bcc done
        lsr a           ; data request bit into carry
        bcc read
        lda DATA
        sta BUFFER,y
        iny
        jmp read
done:   sty count
        lda COMMAND
        sta final
halt:   jmp halt

wait:   lda COMMAND     ; until not busy
        lsr a
        bcs wait
        rts
