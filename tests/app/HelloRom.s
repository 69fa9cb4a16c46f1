; A sideways ROM with one star command: *HELLO prints "HELLO FROM BANK n" (the bank it runs
; in), the way a utility ROM answers the operating system's unrecognised-command service call.

OSASCI       = $FFE3
OSNEWL       = $FFE7
ROM_NUMBER   = $F4       ; the bank the OS has paged in
COMMAND      = $F2       ; the command line, indexed by Y
SERVICE_COMMAND = 4      ; an unrecognised * command
CR           = 13

.code
language:    .byte 0, 0, 0              ; no language entry
service:     jmp on_service
type:        .byte $82                  ; a service entry, 6502 code
             .byte copyright - language
version:     .byte 1
title:       .byte "HELLO", 0
copyright:   .byte 0, "(C)Kestrove", 0

word:        .byte "HELLO"
WORD_LENGTH = * - word
message:     .byte "HELLO FROM BANK "
MESSAGE_LENGTH = * - message

; A: the service call; X: this ROM's bank; Y: the command's first character at (COMMAND),Y.
; A call this ROM does not take returns with A, X and Y as they came.
on_service:
             cmp #SERVICE_COMMAND
             beq command
             rts
command:     pha
             tya
             pha
             ldx #0
compare:     lda (COMMAND),y
             and #$DF                   ; either case
             cmp word,x
             bne declined
             iny
             inx
             cpx #WORD_LENGTH
             bne compare
             lda (COMMAND),y
             cmp #CR
             beq claimed
             cmp #' '
             beq claimed
declined:    pla
             tay
             pla
             ldx ROM_NUMBER
             rts
claimed:     ldx #0
print:       lda message,x
             jsr OSASCI
             inx
             cpx #MESSAGE_LENGTH
             bne print
             lda ROM_NUMBER
             cmp #10
             bcc units
             lda #'1'
             jsr OSASCI
             lda ROM_NUMBER
             sec
             sbc #10
units:       ora #'0'
             jsr OSASCI
             jsr OSNEWL
             pla
             pla
             ldx ROM_NUMBER
             lda #0                     ; claimed
             rts
