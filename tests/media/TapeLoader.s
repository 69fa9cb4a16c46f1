; A tape loader of the kind games use. The operating system loads this first file and runs it;
; it then reads the next block itself: it starts the cassette motor, waits for a marker byte
; after the block's lead tone, and takes each byte from the ULA's cassette data register as it
; comes, polling the receive-full bit with a timeout set for 1200 baud (a byte every 8.33 ms).
; It ends by saying on screen how it went, and stays there with interrupts off.

OSWRCH       = $FFEE
ULA_STATUS   = $FE00     ; read: interrupt status; write: interrupt enable
ULA_DATA     = $FE04
ULA_CONTROL  = $FE07
RECEIVE_FULL = $10
CONTROL_MOTOR_ON  = $70  ; mode 6, cassette input, motor on
CONTROL_MOTOR_OFF = $30  ; mode 6, cassette input, motor off

MARKER       = $4B       ; the block's first byte
BLOCK_LENGTH = 256       ; data bytes, then their sum modulo 256
BUFFER       = $3000

; Poll loop passes before a byte is given up for lost: about 16 us each in mode 6 from RAM, so
; some 16 ms for a byte, two of a 1200-baud tape's byte times. Before the marker the lead tone
; plays: up to 12 waits of the longest count, some 12 s.
BYTE_TIMEOUT_HIGH   = 4
MARKER_TIMEOUT_HIGH = 0  ; 0 counts 256 times 256
MARKER_WAITS        = 12

count    = $80           ; the poll countdown, low byte first
sum      = $82
index    = $83

.code
start:
    sei
    ; Enabled, the receive interrupt's status bit is set by every ULA model; with interrupts
    ; off the processor never takes it.
    lda #RECEIVE_FULL
    sta ULA_STATUS
    lda #CONTROL_MOTOR_ON
    sta ULA_CONTROL

    ldx #MARKER_WAITS
wait_marker:
    lda #MARKER_TIMEOUT_HIGH
    jsr get_byte
    bcc check_marker
    dex
    bne wait_marker
    beq timed_out
check_marker:
    cmp #MARKER
    bne wait_marker

    lda #0
    sta sum
    sta index
read_block:
    lda #BYTE_TIMEOUT_HIGH
    jsr get_byte
    bcs timed_out
    ldy index
    sta BUFFER,y
    clc
    adc sum
    sta sum
    inc index
    bne read_block

    lda #BYTE_TIMEOUT_HIGH
    jsr get_byte
    bcs timed_out
    cmp sum
    bne bad_sum
    ldx #<(loaded_text - texts)
    jmp finish
bad_sum:
    ldx #<(bad_sum_text - texts)
    jmp finish
timed_out:
    ldx #<(timed_out_text - texts)
finish:
    lda #CONTROL_MOTOR_OFF
    sta ULA_CONTROL
print:
    lda texts,x
    beq stay
    jsr OSWRCH
    inx
    bne print
stay:
    jmp stay

; Waits for the next byte, giving up after A * 256 passes of the poll loop (A = 0: 65536).
; Returns the byte in A with carry clear, or carry set when none came.
get_byte:
    sta count + 1
    lda #0
    sta count
poll:
    lda ULA_STATUS
    and #RECEIVE_FULL
    bne got_byte
    dec count
    bne poll
    dec count + 1
    bne poll
    sec
    rts
got_byte:
    lda ULA_DATA
    clc
    rts

texts:
loaded_text:    .byte 13, 10, "LOADER: BLOCK LOADED", 13, 10, 0
bad_sum_text:   .byte 13, 10, "LOADER: BAD CHECKSUM", 13, 10, 0
timed_out_text: .byte 13, 10, "LOADER: TIMED OUT", 13, 10, 0
