; Timer 1 of a 6522 VIA at &FCB0 interrupts every 20 ms, free-running. A handler on IRQ1V counts
; the VIA's interrupts in &70-&71 (clearing the timer's flag) and passes every other interrupt
; on to the operating system's handler. The program then waits in a loop with interrupts on.

IRQ1V     = $0204
SAVED_A   = $FC      ; where the operating system's interrupt entry keeps A
VIA_T1CL  = $FCB4
VIA_T1CH  = $FCB5
VIA_ACR   = $FCBB
VIA_IFR   = $FCBD
VIA_IER   = $FCBE
PERIOD    = 20000 - 2  ; free-running, timer 1 interrupts every N + 2 cycles of its 1 MHz

count     = $70
old       = $72

.code
start:
    sei
    lda #0
    sta count
    sta count+1
    lda IRQ1V
    sta old
    lda IRQ1V+1
    sta old+1
    lda #<handler
    sta IRQ1V
    lda #>handler
    sta IRQ1V+1
    lda #$40             ; timer 1 free-running
    sta VIA_ACR
    lda #$C0             ; enable timer 1's interrupt
    sta VIA_IER
    lda #<PERIOD
    sta VIA_T1CL
    lda #>PERIOD
    sta VIA_T1CH
    cli
wait:
    jmp wait

handler:
    bit VIA_IFR          ; bit 7: the VIA asks
    bpl not_via
    lda VIA_T1CL         ; clears the flag
    inc count
    bne done
    inc count+1
done:
    lda SAVED_A
    rti
not_via:
    jmp (old)
