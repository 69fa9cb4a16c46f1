; A game's frame loop: mode 2, and every frame after the vertical sync six sprites of 4 bytes by
; 16 lines taken off the screen, moved and put back by EOR, three keys read through the operating
; system, the tone's pitch changed and the tone switched on or off through the ULA's control
; register. The code runs from RAM, as a game's does, so in mode 2 its every fetch waits for the
; display. The pictures drawn are counted in FRAMES for whoever runs it.

OSWRCH      = $FFEE
OSBYTE      = $FFF4
SOUND_COUNT = $FE06
CONTROL     = $FE07     ; bits 1-2 the comms mode: 00 cassette input (silent), 01 sound
COMMS_BITS  = $06
COMMS_SOUND = $02

SPRITES     = 6
WIDTH       = 4         ; bytes: 8 pixels of mode 2
HEIGHT      = 16
ROW_BYTES   = 640       ; a character row of mode 2: 80 columns of 8 bytes
SCREEN      = $3000
LAST_X      = 80 - WIDTH
LAST_Y      = 256 - HEIGHT
; From the last line of a character row to the first of the next, one column on.
NEXT_ROW    = ROW_BYTES - 7

; The user's part of zero page.
pointer     = $70
lines       = $72
sprite      = $73
FRAMES      = $74       ; two bytes
quiet       = $76       ; the control register's value with the tone off, and on
sounding    = $77
ticks       = $78

        .segment "CODE"
start:  lda #22             ; MODE 2
        jsr OSWRCH
        lda #2
        jsr OSWRCH
        lda #$F2            ; the operating system's copy of the control register
        ldx #0
        ldy #$FF
        jsr OSBYTE
        txa
        and #<~COMMS_BITS
        sta quiet
        ora #COMMS_SOUND
        sta sounding
        lda #0
        sta FRAMES
        sta FRAMES+1
        sta ticks
        ldx #SPRITES-1
first:  jsr plot
        dex
        bpl first

frame:  lda #19             ; wait for the vertical sync
        jsr OSBYTE
        ldx #SPRITES-1
each:   jsr plot            ; off at the old place
        jsr move
        jsr plot            ; on at the new one
        dex
        bpl each

        ldx #$9E            ; Z, X and RETURN: INKEY-98, -67, -74
        jsr key
        ldx #$BD
        jsr key
        ldx #$B6
        jsr key

        inc ticks
        lda ticks
        and #$3F
        ora #$10
        sta SOUND_COUNT
        lda ticks
        and #$04
        beq silent
        lda sounding
        jmp control
silent: lda quiet
control:
        sta CONTROL

        inc FRAMES
        bne frame
        inc FRAMES+1
        jmp frame

key:    lda #129
        ldy #$FF
        jmp OSBYTE

; Moves sprite X by its step, turning it round at the edges.
move:   lda xs,x
        clc
        adc dxs,x
        cmp #LAST_X+1
        bcc @x
        lda #0
        sec
        sbc dxs,x
        sta dxs,x
        lda xs,x
@x:     sta xs,x
        lda ys,x
        clc
        adc dys,x
        cmp #LAST_Y+1
        bcc @y
        lda #0
        sec
        sbc dys,x
        sta dys,x
        lda ys,x
@y:     sta ys,x
        rts

; EORs sprite X onto the screen at its place; X is kept.
plot:   stx sprite
        lda #0
        sta pointer+1
        lda xs,x            ; the column's offset: 8 bytes a column
        asl
        rol pointer+1
        asl
        rol pointer+1
        asl
        rol pointer+1
        sta pointer
        lda ys,x
        and #7              ; the line within the character row
        ora pointer
        pha
        lda ys,x
        lsr
        lsr
        lsr
        tay
        pla
        clc
        adc rows_low,y
        sta pointer
        lda pointer+1
        adc rows_high,y
        sta pointer+1
        lda #HEIGHT
        sta lines
        ldx #0
@line:  ldy #0
        lda (pointer),y
        eor image,x
        sta (pointer),y
        ldy #8
        lda (pointer),y
        eor image+1,x
        sta (pointer),y
        ldy #16
        lda (pointer),y
        eor image+2,x
        sta (pointer),y
        ldy #24
        lda (pointer),y
        eor image+3,x
        sta (pointer),y
        inx
        inx
        inx
        inx
        lda pointer
        and #7
        cmp #7
        beq @row
        inc pointer         ; within a character row: never carries
        jmp @next
@row:   lda pointer
        clc
        adc #<NEXT_ROW
        sta pointer
        lda pointer+1
        adc #>NEXT_ROW
        sta pointer+1
@next:  dec lines
        bne @line
        ldx sprite
        rts

rows_low:
        .repeat 32, row
        .byte <(SCREEN + row * ROW_BYTES)
        .endrepeat
rows_high:
        .repeat 32, row
        .byte >(SCREEN + row * ROW_BYTES)
        .endrepeat

xs:     .byte 0, 10, 20, 30, 40, 50
ys:     .byte 0, 37, 74, 111, 148, 185
dxs:    .byte 1, 2, $FF, 1, $FE, 2
dys:    .byte 2, $FD, 1, $FE, 3, 1

image:  .repeat HEIGHT, line
        .byte $15, $3F, $3F, $2A
        .endrepeat
