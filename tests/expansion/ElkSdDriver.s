; A small SD card driver for the ElkSD128's SPI controller, in the way MMFS drives it: 80 clocks,
; CMD0, CMD8, CMD55 + ACMD41 until the card is ready, CMD58 for its capacity, CMD16, then one
; block read (CMD17) into &2000 and one block written (CMD24) from &2200, the data bytes sent on
; the fast clock. The blocks are given in zero page as 32-bit block numbers; a standard-capacity
; card is given byte addresses, a high-capacity one block numbers. Called from BASIC (CALL
; &1100); it returns with what happened at &2400:
;   +0  0 when every step went well, else the number of the step that failed (1-10)
;   +1  CMD0's R1          +2  CMD8's R1         +3-+6  the rest of its R7
;   +7  ACMD41s sent       +8-+B  the OCR        +C  CMD16's R1
;   +D  CMD17's R1         +E  CMD24's R1        +F  the data response
;   +10, +11  the read block's CRC               +12  &00 bytes while the card was busy

SPI_DATA    = $FC80
SPI_CONTROL = $FC81
SPI_BUSY    = $01
SLOW        = $00
FAST        = $01
DATA_TOKEN  = $FE

READ_BLOCK  = $70       ; 4 bytes, least significant first
WRITE_BLOCK = $74
FRAME       = $78       ; the command: &40 + index, argument (most significant first), CRC
POINTER     = $80
COUNT       = $82
CAPACITY    = $83       ; the OCR's CCS bit (&40): block addresses

READ_BUFFER  = $2000
WRITE_BUFFER = $2200
RESULT       = $2400

.code
start:
    lda #SLOW
    sta SPI_CONTROL
    ldx #10
clocks:
    lda #$FF
    jsr exchange
    dex
    bne clocks

    ; CMD0, with its CRC: the card is still in its native mode.
    lda #$40
    ldx #$95
    jsr frame_zero
    jsr command
    sta RESULT + 1
    cmp #$01
    beq cmd8
    lda #1
    jmp fail

cmd8:
    lda #$48
    ldx #$87
    jsr frame_zero
    lda #$01
    sta FRAME + 3
    lda #$AA
    sta FRAME + 4
    jsr command
    sta RESULT + 2
    ldx #0
r7:
    lda #$FF
    jsr exchange
    sta RESULT + 3, x
    inx
    cpx #4
    bne r7
    lda RESULT + 2
    cmp #$01
    bne cmd8_failed
    lda RESULT + 6
    cmp #$AA
    beq acmd41
cmd8_failed:
    lda #2
    jmp fail

acmd41:
    lda #0
    sta RESULT + 7
acmd41_again:
    lda #$77            ; CMD55
    ldx #$FF
    jsr frame_zero
    jsr command
    lda #$69            ; ACMD41, HCS set: this host can address a high-capacity card
    ldx #$FF
    jsr frame_zero
    lda #$40
    sta FRAME + 1
    jsr command
    inc RESULT + 7
    cmp #$00
    beq cmd58
    lda RESULT + 7
    bne acmd41_again
    lda #3
    jmp fail

cmd58:
    lda #$7A
    ldx #$FF
    jsr frame_zero
    jsr command
    tay
    ldx #0
ocr:
    lda #$FF
    jsr exchange
    sta RESULT + 8, x
    inx
    cpx #4
    bne ocr
    cpy #$00
    beq capacity
    lda #4
    jmp fail
capacity:
    lda RESULT + 8
    and #$40
    sta CAPACITY

    lda #$50            ; CMD16: 512-byte blocks
    ldx #$FF
    jsr frame_zero
    lda #$02
    sta FRAME + 3
    jsr command
    sta RESULT + 12
    cmp #$00
    beq read
    lda #5
    jmp fail

read:
    lda #$51            ; CMD17
    ldx #READ_BLOCK
    jsr frame_address
    jsr command
    sta RESULT + 13
    cmp #$00
    beq read_token
    lda #6
    jmp fail
read_token:
    ldx #0
wait_token:
    lda #$FF
    jsr exchange
    cmp #DATA_TOKEN
    beq read_data
    dex
    bne wait_token
    lda #7
    jmp fail
read_data:
    lda #<READ_BUFFER
    sta POINTER
    lda #>READ_BUFFER
    sta POINTER + 1
    lda #FAST
    sta SPI_CONTROL
    ldx #2              ; two pages
    ldy #0
read_byte:
    lda #$FF
    jsr exchange
    sta (POINTER), y
    iny
    bne read_byte
    inc POINTER + 1
    dex
    bne read_byte
    lda #$FF
    jsr exchange
    sta RESULT + 16
    lda #$FF
    jsr exchange
    sta RESULT + 17
    lda #SLOW
    sta SPI_CONTROL

    lda #$58            ; CMD24
    ldx #WRITE_BLOCK
    jsr frame_address
    jsr command
    sta RESULT + 14
    cmp #$00
    beq write_data
    lda #8
    jmp fail
write_data:
    lda #$FF
    jsr exchange
    lda #$FF
    jsr exchange
    lda #DATA_TOKEN
    jsr exchange
    lda #<WRITE_BUFFER
    sta POINTER
    lda #>WRITE_BUFFER
    sta POINTER + 1
    lda #FAST
    sta SPI_CONTROL
    ldx #2
    ldy #0
write_byte:
    lda (POINTER), y
    jsr exchange
    iny
    bne write_byte
    inc POINTER + 1
    dex
    bne write_byte
    lda #SLOW
    sta SPI_CONTROL
    lda #$FF            ; the CRC, which the card does not check
    jsr exchange
    lda #$FF
    jsr exchange
data_response:
    lda #$FF            ; bytes whose low five bits are all 1 come before the response
    jsr exchange
    sta RESULT + 15
    and #$1F
    cmp #$1F
    beq data_response
    cmp #$05
    beq busy
    lda #9
    jmp fail
busy:
    lda #0
    sta RESULT + 18
busy_byte:
    lda #$FF
    jsr exchange
    cmp #$FF
    beq done
    inc RESULT + 18
    bne busy_byte
    lda #10
    jmp fail

done:
    lda #0
fail:
    sta RESULT
    rts

; Sends A to the card and returns what came back, once the controller is idle again.
exchange:
    sta SPI_DATA
exchange_wait:
    lda SPI_CONTROL
    and #SPI_BUSY
    bne exchange_wait
    lda SPI_DATA
    rts

; The frame: command A, argument 0, CRC X.
frame_zero:
    sta FRAME
    stx FRAME + 5
    lda #0
    sta FRAME + 1
    sta FRAME + 2
    sta FRAME + 3
    sta FRAME + 4
    rts

; The frame: command A, the address of the block whose number is at zero page X: the number
; itself for a high-capacity card, else 512 times it. CRC &FF.
frame_address:
    sta FRAME
    lda #$FF
    sta FRAME + 5
    lda CAPACITY
    beq byte_address
    lda 3, x
    sta FRAME + 1
    lda 2, x
    sta FRAME + 2
    lda 1, x
    sta FRAME + 3
    lda 0, x
    sta FRAME + 4
    rts
byte_address:
    lda 0, x            ; 512 times: one bit up, one byte up
    asl a
    sta FRAME + 3
    lda 1, x
    rol a
    sta FRAME + 2
    lda 2, x
    rol a
    sta FRAME + 1
    lda #0
    sta FRAME + 4
    rts

; &FF, the frame and &FF, then bytes until one with bit 7 clear (at most 256): R1 in A.
command:
    lda #$FF
    jsr exchange
    ldx #0
send:
    lda FRAME, x
    jsr exchange
    inx
    cpx #6
    bne send
    lda #$FF
    jsr exchange
    ldx #0
response:
    lda #$FF
    jsr exchange
    bpl answered
    dex
    bne response
answered:
    rts
