#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"
#include "media/CassetteFile.h"

namespace kestrove {

// Records what the ULA sends to the cassette while the motor runs: each byte it sends, and the
// carrier it sends while it has nothing to send, as a tape UEF of data chunks (&0100) with
// carrier tones (&0110) between them. The file is written whole when the motor stops, and again
// with everything recorded since whenever it stops after another recording.
class TapeRecorder {
public:
    // No Electron program records this much; what comes after it is not kept.
    static constexpr std::size_t kMaxRecordedBytes = 16u << 20;

    // Records to `path` from now on, with an empty tape. Whatever was recorded for another file
    // and not yet written is dropped: save it first.
    void Start(std::string path);
    // Ends recording, dropping what was not saved.
    void Stop();
    bool Recording() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

    // One byte's time with the motor running: the byte the ULA sent, or carrier for as long as
    // that time lasted (in tape ticks, kTapeTicksPerSecond to the second), which the file keeps.
    void Send(std::uint8_t byte);
    void SendCarrier(std::uint32_t ticks);
    // The motor stopped: what was recorded is due to be written.
    void MotorStopped();
    // True once the motor has stopped after something new was recorded.
    bool SaveDue() const { return saveDue_; }
    // True while something recorded has not been written.
    bool Unsaved() const { return unsaved_; }
    // Writes the whole recording to the file (atomically: the old file stays as it was when
    // this fails). Says why it could not.
    [[nodiscard]] Status Save();
    // True when the recording reached kMaxRecordedBytes and later bytes were dropped.
    bool Overflowed() const { return overflowed_; }

    // The chunks the file gets, in order.
    std::vector<TapeChunk> Chunks() const;

private:
    void CloseBlock();
    void CloseCarrier();
    void Keep(TapeChunk chunk);

    std::string path_;
    std::vector<TapeChunk> chunks_;
    std::vector<std::uint8_t> block_;   // the data chunk under way
    std::uint64_t carrierTicks_ = 0;    // the carrier under way
    std::size_t kept_ = 0;              // bytes of chunks kept, headers included
    bool unsaved_ = false;
    bool saveDue_ = false;
    bool overflowed_ = false;
};

}  // namespace kestrove
