/*
 * Gives the fuzz targets a private scratch directory per process, in /dev/shm when it is a
 * writable directory and otherwise in the system's temporary directory, seeded at creation with a
 * small data.uef. Inputs are written there plain or gzip-compressed under a bare name, which
 * readers can open only while an Inside object holds the process inside the directory. Inside
 * saves a descriptor of the previous directory and returns to it on destruction. A failed Check
 * aborts with a message.
 */
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "tools/mkdatauef/ResourceWriter.h"

namespace kestrove::fuzz {

namespace fs = std::filesystem;

namespace {

// The first two bytes of every gzip stream.
constexpr std::uint8_t kGzipMagic0 = 0x1F;
constexpr std::uint8_t kGzipMagic1 = 0x8B;

// Level 1: the readers take any level, and fuzzing writes millions of files.
constexpr char kGzipWriteMode[] = "wb1";

fs::path ScratchRoot() {
    std::error_code error;
    // The error_code overloads never throw; if no temporary directory is found, the path comes
    // back empty.
    if (fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path(error);
}

}  // namespace

ScratchFiles::ScratchFiles() {
    std::string pattern = (ScratchRoot() / "kestrove-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards the buffer holds the created
    // directory's name.
    if (!mkdtemp(pattern.data())) Fail("cannot create a scratch directory");
    directory_ = pattern;
    WriteSmallGuiResources(Path("data.uef"));
}

ScratchFiles::~ScratchFiles() {
    std::error_code ignored;
    // Runs at process exit, so failures are ignored rather than thrown.
    fs::remove_all(directory_, ignored);
}

// The descriptor is taken before chdir, so the destructor can return by fchdir rather than by a
// path.
ScratchFiles::Inside::Inside(const ScratchFiles& files) : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (previous_ < 0 || chdir(files.directory_.c_str()) != 0) Fail("cannot enter the scratch directory");
}

ScratchFiles::Inside::~Inside() {
    if (fchdir(previous_) != 0) Fail("cannot return from the scratch directory");
    close(previous_);
}

std::string ScratchFiles::WritePlain(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(Path(name).c_str(), "wb");
    if (!file) Fail("cannot write an input file");
    // An empty input is still written, as an empty file.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) Fail("cannot write an input file");
    std::fclose(file);
    return name;
}

std::string ScratchFiles::WriteGzip(const std::string& name, const std::uint8_t* data, std::size_t size) {
    gzFile file = gzopen(Path(name).c_str(), kGzipWriteMode);
    if (!file) Fail("cannot write a compressed input file");
    if (size > 0 && gzwrite(file, data, static_cast<unsigned>(size)) != static_cast<int>(size))
        Fail("cannot write a compressed input file");
    // gzclose flushes the last compressed data, so an error here can mean a truncated file.
    if (gzclose(file) != Z_OK) Fail("cannot write a compressed input file");
    return name;
}

ScratchFiles& ProcessScratch() {
    // Built at the first call and destroyed at exit, which removes the directory.
    static ScratchFiles files;
    return files;
}

std::string WriteInput(ScratchFiles& files, Form form, const std::uint8_t* data, std::size_t size,
                       const std::string& name) {
    return form == Form::kPlain ? files.WritePlain(name, data, size) : files.WriteGzip(name, data, size);
}

bool LooksCompressed(const std::uint8_t* data, std::size_t size) {
    // For example, a lone 0x1F counts as the start of a stream, but 0x1F 0x00 does not.
    return size >= 1 && data[0] == kGzipMagic0 && (size == 1 || data[1] == kGzipMagic1);
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void WriteSmallGuiResources(const std::string& file) {
    GuiFont font;
    for (Glyph& glyph : font.glyphs) {
        glyph.width = 2;
        glyph.height = 3;
        glyph.shades = {0, 7, 3, 4, 7, 0};
    }
    BackdropPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.pixels = {0, 1, 2, 3, 31, 30, 29, 28};
    for (int k = 0; k < kBackdropColours; ++k)
        picture.colours[k] = {static_cast<std::uint8_t>(8 * k), static_cast<std::uint8_t>(255 - 8 * k), 128};
    if (!WriteGuiResources(fs::absolute(file).string(), font, picture))
        Fail("cannot write the resource file");
}

DisplayedEmulator::DisplayedEmulator() { Check(emu.SetUpDisplay().ok(), "the display did not start"); }

}  // namespace kestrove::fuzz
