#pragma once

// What every fuzz target shares: the inputs are files (every reader takes a file name and opens
// it with zlib), so each input is written to a scratch directory of the process, once as it is
// and once gzip-compressed, and the reader is given the file's name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Emulator.h"
#include "host/headless/Headless.h"

namespace kestrove::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A private directory for the process's input files, in /dev/shm when there is one (no disc
// writes for millions of inputs), removed with everything in it at the end. Each input is run
// inside it (see Inside): the emulator creates its logs and finds data.uef in the current
// directory, and the readers are given names relative to it (the container drops one leading
// "/" from a name).
class ScratchFiles {
public:
    ScratchFiles();
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // Write the bytes to `name` in the directory, as they are or gzip-compressed, and return the
    // name to give the reader from inside the directory.
    std::string WritePlain(const std::string& name, const std::uint8_t* data, std::size_t size);
    std::string WriteGzip(const std::string& name, const std::uint8_t* data, std::size_t size);

    // Works inside the directory while it lives, then returns to where the process was, so
    // that libFuzzer finds the corpus and artifact paths it was given as they were meant.
    class Inside {
    public:
        explicit Inside(const ScratchFiles& files);
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        int previous_;  // descriptor of the directory to return to
    };

private:
    std::string Path(const std::string& name) const { return directory_ + "/" + name; }

    std::string directory_;
};

// The process's scratch directory, made at the first call and removed when the process ends. It
// holds a small data.uef, so that an emulator started there finds its resources. libFuzzer calls
// a target through one free function, millions of times, so this one object lives as long as
// the process; it holds nothing of the emulator's.
ScratchFiles& ProcessScratch();

// The input's two forms, in turn: as it is, then gzip-compressed.
enum class Form { kPlain, kGzip };
inline constexpr Form kForms[] = {Form::kPlain, Form::kGzip};
std::string WriteInput(ScratchFiles& files, Form form, const std::uint8_t* data, std::size_t size,
                       const std::string& name = "input.uef");

// True when the input is itself a gzip stream (or the start of one). Its plain form is then
// read decompressed and its gzip form as raw bytes, so the two need not read alike; any other
// input must read exactly alike in both forms.
bool LooksCompressed(const std::uint8_t* data, std::size_t size);

// A fault found by a target's own check rather than by a sanitizer: report it and abort, which
// libFuzzer records as a crash with the input that caused it.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// Reads the input in both its forms, inside the process's scratch directory: `read` is given
// each form's file name and returns what the reader made of it. Unless the input is itself
// compressed, both forms must read alike (`differs` says otherwise).
template <class Read>
void ReadBothForms(const std::uint8_t* data, std::size_t size, Read read, const char* differs) {
    ScratchFiles& files = ProcessScratch();
    const ScratchFiles::Inside inside(files);
    std::array<decltype(read(std::string())), 2> results;
    for (const Form form : kForms) results[static_cast<int>(form)] = read(WriteInput(files, form, data, size));
    if (!LooksCompressed(data, size)) Check(results[0] == results[1], differs);
}

// A resource file with the identity, a font of small glyphs and a small backdrop, written by
// the resource file's own writer: what the display needs to start.
void WriteSmallGuiResources(const std::string& file);

// An emulator on the in-memory hosts with its display set up, as start-up leaves it before the
// ROMs are loaded.
struct DisplayedEmulator {
    DisplayedEmulator();
    HeadlessHost host;
    Emulator emu{host.platform()};
};

}  // namespace kestrove::fuzz
