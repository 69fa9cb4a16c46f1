#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DeviceTimers.h"
#include "media/TapePlayer.h"
#include "media/TapeRecorder.h"
#include "media/UefFile.h"

namespace kestrove {

class Machine;

// The cassette recorder on the ULA's cassette interface. Playing, it delivers a UEF tape a byte
// at a time: data chunks deliver each byte into &FE04 with the receive interrupt, carrier tones
// raise the high-tone interrupt, gaps are silence. With the cassette in output mode (&FE07 bits
// 1-2 = 2) it takes the bytes written to &FE04 instead, raising the transmit-empty interrupt
// for each next one, and hands them to its recorder.
//
// The tape plays at its real rate in every timing of the machine: a byte takes its ten bits at
// the tape's baud rate, tones and gaps their real length, so that loaders which time the bytes
// themselves see them come as from a cassette. The deck keeps its own time: it asks the machine
// to call it at the scanline its next beat ends in.
class TapeDeck final : public TimedDevice {
public:
    // chunkKind while no tape chunk is current (a file holding none): nothing plays.
    static constexpr std::uint8_t kKindNone = 0xFF;
    // While the deck has nothing to time it looks again this many lines on.
    static constexpr std::uint32_t kIdleLines = 256;

    explicit TapeDeck(Machine& machine);
    ~TapeDeck() override;
    TapeDeck(const TapeDeck&) = delete;
    TapeDeck& operator=(const TapeDeck&) = delete;

    // Opens a tape; a file that cannot be opened leaves the deck empty and says why. The first
    // tape chunk after the file's first chunk plays first.
    [[nodiscard]] Status Insert(const std::string& path);
    void Eject();
    bool HasTape() const { return file_.IsOpen(); }

    // The beats due by now: the bytes, tones and interrupts they bring.
    void TimerDue(Cycles now) override;
    // Makes the next tape chunk that the deck plays current, around the end of the file.
    void LoadNextChunk();

    // &FE07 bit 6.
    void SetMotor(bool on);
    bool MotorOn() const { return motorOn_; }
    // &FE07 bits 1-2 = 2: the ULA sends instead of receiving.
    void SetOutputMode(bool on);
    bool OutputMode() const { return outputMode_; }
    // What &FE04 reads, and what a write to it leaves there (in output mode, the next byte sent).
    std::uint8_t DataByte() const { return dataByte_; }
    void SetDataByte(std::uint8_t value);

    // While the motor runs and the tape plays, or records once the first byte has gone (before
    // it, the machine waits for RECORD then RETURN), the machine runs unpaced and draws no
    // frames but for a picture now and then, when fast loading is enabled (the default).
    bool FastLoading() const {
        return fastLoadingEnabled_ && motorOn_ && (outputMode_ ? sentSinceMotorOn_ : chunkKind_ != kKindNone);
    }
    void EnableFastLoading(bool on) { fastLoadingEnabled_ = on; }
    bool FastLoadingEnabled() const { return fastLoadingEnabled_; }

    // The low byte of the current tape chunk's id; kKindNone when nothing plays.
    std::uint8_t ChunkKind() const { return chunkKind_; }
    const UefFile& file() const { return file_; }

    // The tape's position: the current chunk's place in the file, and where to play from.
    std::size_t Position() const { return file_.CurrentIndex(); }
    // Plays from chunk `index` (or the first tape chunk after it) on.
    void PlayFrom(std::size_t index);
    // Plays from the first tape chunk of the file.
    void Rewind() { PlayFrom(0); }
    std::uint32_t Baud() const { return player_.Baud(); }

    TapeRecorder& recorder() { return recorder_; }
    const TapeRecorder& recorder() const { return recorder_; }

private:
    void PlayBeat();
    void SendByte();
    bool BeginChunk();
    // Whether the tape moves: the motor runs, and the deck records or a chunk plays.
    bool Moving() const { return motorOn_ && (outputMode_ || chunkKind_ != kKindNone); }
    // Around a change of what the deck does: CatchUp takes the lines run so far off the beat
    // under way, Schedule asks to be called at the line the beat ends in, and Restart begins a
    // new beat (the first of a chunk, or a byte to send).
    std::int64_t LinesSinceScheduled() const;
    void CatchUp();
    void Schedule();
    void Restart();

    Machine& machine_;
    UefFile file_;
    TapePlayer player_;
    TapeRecorder recorder_;
    bool motorOn_ = false;
    bool outputMode_ = false;
    bool fastLoadingEnabled_ = true;
    std::uint8_t dataByte_ = 0;
    bool byteToSend_ = false;  // &FE04 written in output mode since the last byte went
    bool sentSinceMotorOn_ = false;
    std::uint8_t chunkKind_ = kKindNone;

    // The tape moves a scanline's worth at a time: the line start the ticks owed were last
    // counted from, and the tape ticks the beat under way still needs.
    Cycles countedFrom_ = 0;
    std::int64_t ticksOwed_ = 0;
};

}  // namespace kestrove
