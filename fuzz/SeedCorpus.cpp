// kestrove_fuzz_seeds: writes the seed inputs of every fuzz target, made by the program's own
// writers: tapes by the cassette file writer, snapshots by the snapshot saver, resource files by
// the resource file writer (with a font rendered by mkdatauef's renderer), disc images through
// the UEF writer and the blank-disc maker, SD card images (a raw MMB and FAT cards holding
// BEEB.MMB, made by the tests' card builder), and ROM images from a little 6502 program (and the
// real ROMs when they are at hand). Each UEF seed is kept both as written (gzip) and decompressed, since the targets
// compress every input themselves as well.
//
//   kestrove_fuzz_seeds OUTPUT   makes OUTPUT/<target>/ for each target
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "gui/GuiResources.h"
#include "media/CassetteFile.h"
#include "media/DiscImage.h"
#include "media/Snapshot.h"
#include "media/CswFile.h"
#include "media/TapeDeck.h"
#include "media/UefFile.h"
#include "tests/media/FatCardBuilder.h"
#include "tools/mkdatauef/BackdropPainter.h"
#include "tools/mkdatauef/FontRenderer.h"
#include "tools/mkdatauef/ResourceWriter.h"

namespace kestrove::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::uint16_t kChunkTapeUnplayed = 0x0101;  // a tape chunk the deck passes over

Bytes Word(unsigned value) { return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}; }

void WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write a seed");
}

Bytes Decompressed(const fs::path& file) {
    Bytes bytes;
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in) Fail("cannot read back a seed");
    std::uint8_t buffer[4096];
    for (int got; (got = gzread(in, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    gzclose(in);
    return bytes;
}

// Keeps beside a written (compressed) UEF file its decompressed stream, "<stem>-plain.uef".
void AddPlainTwin(const fs::path& file) {
    fs::path twin = file;
    twin.replace_filename(file.stem().string() + "-plain" + file.extension().string());
    WriteBytes(twin, Decompressed(file));
}

void WriteChunks(const fs::path& file, const std::vector<TapeChunk>& chunks) {
    UefFile uef;
    if (!uef.OpenForWriting(file.string())) Fail("cannot create a seed");
    for (const TapeChunk& chunk : chunks)
        if (!uef.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data()))
            Fail("cannot write a seed");
    if (!uef.Close()) Fail("cannot write a seed");
    AddPlainTwin(file);
}

// --- tapes ------------------------------------------------------------------------------------

std::vector<CassetteFile> CassetteFiles() {
    Bytes program;
    for (int i = 0; i < 300; ++i) program.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    return {{"PROGRAM", 0x0E00, 0x8023, program}, {"DATA", 0x3000, 0x3000, {1, 2, 3, 4, 5, 6, 7, 8}}};
}

// One chunk of every kind the deck knows, and some it passes over.
std::vector<TapeChunk> EveryTapeChunk() {
    Bytes defined = {8, 'N', 1, 0x2A, 0x41, 0x42};
    Bytes toneWithByte = Word(64);
    const Bytes after = Word(48);
    toneWithByte.insert(toneWithByte.end(), after.begin(), after.end());
    const Bytes floatGap = {0x00, 0x00, 0x00, 0x3F};  // 0.5 s
    // Twelve bits of carrier, then &2A framed as the tape carries it (0, 0101 0100, 1), least
    // significant bit of each byte first, and two spare bits.
    const Bytes bits = {2, 0xFF, 0x4F, 0x25};
    const Bytes security = {16, 0, 0, 'P', 'W', 0xF0, 0x0F};
    return {{kChunkOrigin, {'s', 'e', 'e', 'd', 0}},
            {kChunkTapeBaud, Word(1200)},
            {kChunkTapeTone, Word(160)},
            {kChunkTapeData, {0x2A, 0x53, 0x45, 0x45, 0x44}},
            {kChunkTapeDefinedData, defined},
            {kChunkTapeDefinedData, {7, 'E', 2, 0x41, 0x42}},
            {kChunkTapeBits, bits},
            {kChunkTapeSecurity, security},
            {kChunkTapeToneWithByte, toneWithByte},
            {kChunkTapeGap, Word(64)},
            {kChunkTapeFloatGap, floatGap},
            {kChunkTapeUnplayed, {1, 2}},
            {kChunkDiscGeometry, {0, 0, 1, 16, 0, 3}},
            {kChunkTapeData, {}}};
}

// A short recording at 44.1 kHz: carrier (half-waves of 9 samples), a few bytes (a 0 bit two
// half-waves of 18, a 1 bit four of 9), more carrier, a second of silence; in each CSW layout.
void WriteCswSeeds(const fs::path& directory) {
    std::vector<std::uint32_t> pulses(200, 9);
    for (const std::uint8_t byte : {0x2A, 0x53, 0x45, 0x45, 0x44}) {
        const auto bit = [&pulses](int value) { pulses.insert(pulses.end(), value ? 4 : 2, value ? 9 : 18); };
        bit(0);
        for (int i = 0; i < 8; ++i) bit((byte >> i) & 1);
        bit(1);
    }
    pulses.insert(pulses.end(), 100, 9);
    pulses.push_back(44100);
    WriteBytes(directory / "v1.csw", MakeCswFile(pulses, 44100, CswLayout::kVersion1));
    WriteBytes(directory / "v2.csw", MakeCswFile(pulses, 44100, CswLayout::kVersion2));
    WriteBytes(directory / "v2-zrle.csw", MakeCswFile(pulses, 44100, CswLayout::kVersion2Compressed));
}

void WriteTapeSeeds(const fs::path& directory) {
    if (!WriteCassetteTape(fs::absolute(directory / "cassette.uef").string(), CassetteFiles()))
        Fail("cannot write the cassette seed");
    AddPlainTwin(directory / "cassette.uef");
    WriteChunks(directory / "every-chunk.uef", EveryTapeChunk());
    WriteCswSeeds(directory);
}

// --- discs ------------------------------------------------------------------------------------

TapeChunk Geometry(int bytesPerSector, int sectorsPerTrack, int format) {
    return {kChunkDiscGeometry,
            {0, static_cast<std::uint8_t>(bytesPerSector), static_cast<std::uint8_t>(bytesPerSector >> 8),
             static_cast<std::uint8_t>(sectorsPerTrack), 0, static_cast<std::uint8_t>(format)}};
}

TapeChunk Side(int side, int size) {
    TapeChunk chunk{kChunkDiscSide, {static_cast<std::uint8_t>(side ? 0x80 : 0)}};
    for (int i = 0; i < size; ++i) chunk.data.push_back(static_cast<std::uint8_t>(i * 7 + i / 256 * 13 + side * 100));
    return chunk;
}

// Disc image files of each kind, empty as the blank-disc maker makes them, one holding files,
// and discs in UEF files.
void WriteDiscImageSeeds(const fs::path& directory) {
    WriteChunks(directory / "adfs-two-sides.uef", {Geometry(256, 16, 3), Side(0, 2 * 16 * 256), Side(1, 16 * 256)});
    WriteChunks(directory / "plain-one-side.uef", {Geometry(128, 10, 0), Side(0, 3 * 10 * 128 + 50)});
    const struct {
        DiscFormat format;
        const char* name;
    } blanks[] = {{DiscFormat::kSsd, "blank.ssd"}, {DiscFormat::kDsd, "blank.dsd"}, {DiscFormat::kAdfsS, "blank.adf"},
                  {DiscFormat::kAdfsM, "blank.adm"}, {DiscFormat::kAdfsL, "blank.adl"}};
    for (const auto& blank : blanks) {
        Result<Bytes> bytes = BlankDiscBytes(blank.format);
        if (!bytes) Fail("cannot make a blank disc seed");
        WriteBytes(directory / blank.name, bytes.value());
    }
    // A short DFS disc with two files: catalogue entries, then their data.
    Bytes dfs(6 * 256, 0);
    const char names[2][8] = {{'L', 'O', 'A', 'D', 'E', 'R', ' ', '$'}, {'G', 'A', 'M', 'E', ' ', ' ', ' ', 'G'}};
    for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < 8; ++i) dfs[static_cast<std::size_t>(8 * (f + 1) + i)] = static_cast<std::uint8_t>(names[f][i]);
        std::uint8_t* info = dfs.data() + 256 + 8 * (f + 1);
        info[0] = 0x00, info[1] = 0x19, info[2] = 0x23, info[3] = 0x80, info[4] = 0x00, info[5] = 0x02;
        info[6] = 0x0C, info[7] = static_cast<std::uint8_t>(2 + 2 * f);
    }
    dfs[0x105] = 16;
    dfs[0x106] = 0x03;
    dfs[0x107] = 0x20;
    for (std::size_t i = 512; i < dfs.size(); ++i) dfs[i] = static_cast<std::uint8_t>(i * 5);
    WriteBytes(directory / "files.ssd", dfs);
    WriteChunks(directory / "disc.uef", {Geometry(256, 10, 0), Side(0, 3 * 10 * 256)});
}

// --- SD card images ---------------------------------------------------------------------------

// Small cards: a raw MMB of its disc table and two blocks, and FAT12, FAT16 and FAT32 cards
// whose file ends with a BEEB.MMB of little more than its disc table.
void WriteSdCardSeeds(const fs::path& directory) {
    Bytes raw = BlankMmbTable();
    raw.resize(raw.size() + 2 * kSdBlockBytes, 0xE5);
    WriteBytes(directory / "raw.mmb", raw);
    using test::FatCardSpec;
    const struct {
        const char* name;
        FatCardSpec spec;
    } cards[] = {
        {"fat12.img", {SdCardLayout::kFat12, false, 1, 40, kMmbTableBytes, false}},
        {"fat16-partition.img", {SdCardLayout::kFat16, true, 1, 4100, kMmbTableBytes, false, 1}},
        {"fat32-partition.img", {SdCardLayout::kFat32, true, 2, 100, kMmbTableBytes + 4096, false, 63}},
    };
    for (const auto& card : cards) WriteBytes(directory / card.name, test::FlattenFatCard(test::BuildFatCard(card.spec)));
}

// --- snapshots --------------------------------------------------------------------------------

void WriteSnapshotSeeds(const fs::path& directory) {
    DisplayedEmulator displayed;
    Machine& m = displayed.emu.machine;
    m.SetRegisters({0x1900, 0x12, 0x34, 0x56, 0xF0, 0x24});
    // A short loop at &1900 (INX, JMP &1900), a screen in mode 1 at &3000 and a palette.
    const std::uint8_t loop[] = {0xE8, 0x4C, 0x00, 0x19};
    for (std::size_t i = 0; i < sizeof loop; ++i) m.Poke(static_cast<std::uint16_t>(0x1900 + i), loop[i]);
    for (int i = 0x3000; i < 0x8000; ++i) m.Poke(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i));
    m.WriteByte(0xFE02, 0x00);
    m.WriteByte(0xFE03, 0x30);
    m.WriteByte(0xFE07, 1 << 3);
    for (int r = 8; r <= 15; ++r) m.WriteByte(static_cast<std::uint16_t>(0xFE00 + r), static_cast<std::uint8_t>(0x11 * r));
    m.WriteByte(0xFE00, 0x0C);
    const fs::path file = directory / "machine.uef";
    if (!SaveSnapshot(m, file.string())) Fail("cannot save the snapshot seed");
    AddPlainTwin(file);
}

// --- GUI resources ----------------------------------------------------------------------------

BackdropPicture SmallBackdrop() {
    // A corner of the real picture, with its colours.
    const BackdropPicture whole = PaintBackdrop();
    BackdropPicture part;
    part.width = 40;
    part.height = 20;
    part.colours = whole.colours;
    const int left = (whole.width - part.width) / 2;
    const int top = whole.height - part.height;
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            part.pixels.push_back(whole.pixels[static_cast<std::size_t>(top + y) * whole.width + left + x]);
    return part;
}

void WriteGuiSeeds(const fs::path& directory) {
    WriteSmallGuiResources((directory / "small.uef").string());
    AddPlainTwin(directory / "small.uef");

    // The real font at a tiny size keeps the seed small but every glyph its own.
    GuiFont font;
    const FontLayout tiny{5, 7, 5};
    if (!RenderGuiFont(KESTROVE_GUI_FONT, tiny, font).empty()) Fail("cannot render the seed font");
    const fs::path file = directory / "rendered.uef";
    if (!WriteGuiResources(fs::absolute(file).string(), font, SmallBackdrop()))
        Fail("cannot write the resource seed");
    AddPlainTwin(file);
}

// --- ROM images -------------------------------------------------------------------------------

// 16 KB for &C000-&FFFF: a program at &C000 that sets up mode 2 at &3000, a palette, enables the
// interrupts, pages ROM 10, and loops storing to screen memory; the interrupt handler
// acknowledges everything and returns. The reset and IRQ vectors point at them.
Bytes ProgramRom() {
    Bytes rom(kRomSize, 0xEA);  // NOP
    const Bytes program = {
        0x78,                    // SEI
        0xA2, 0xFF, 0x9A,        // LDX #&FF : TXS
        0xA9, 0x10, 0x8D, 0x07, 0xFE,  // LDA #&10 : STA &FE07  (mode 2)
        0xA9, 0x00, 0x8D, 0x02, 0xFE,  // LDA #&00 : STA &FE02
        0xA9, 0x30, 0x8D, 0x03, 0xFE,  // LDA #&30 : STA &FE03  (screen at &3000)
        0xA9, 0x5A, 0x8D, 0x08, 0xFE, 0x8D, 0x09, 0xFE,  // palette
        0xA9, 0x0A, 0x8D, 0x05, 0xFE,  // LDA #&0A : STA &FE05 (page BASIC)
        0xA9, 0x0C, 0x8D, 0x00, 0xFE,  // LDA #&0C : STA &FE00 (frame interrupts)
        0x58,                    // CLI
        0xA0, 0x00,              // LDY #0
        0x98, 0x99, 0x00, 0x30, 0xC8, 0xD0, 0xF9,  // loop: TYA : STA &3000,Y : INY : BNE loop
        0x4C, 0x28, 0xC0,        // JMP loop
    };
    std::copy(program.begin(), program.end(), rom.begin());
    const Bytes handler = {0x48, 0xA9, 0x70, 0x8D, 0x05, 0xFE, 0x68, 0x40};  // PHA : clear causes : PLA : RTI
    std::copy(handler.begin(), handler.end(), rom.begin() + 0x100);
    const auto vector = [&](int at, int address) {
        rom[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(address);
        rom[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(address >> 8);
    };
    vector(0x3FFC, 0xC000);  // reset
    vector(0x3FFE, 0xC100);  // IRQ and BRK
    vector(0x3FFA, 0xC100);  // NMI
    return rom;
}

void WriteRomSeeds(const fs::path& directory) {
    const Bytes rom = ProgramRom();
    WriteBytes(directory / "program.rom", rom);
    gzFile packed = gzopen((directory / "program.rgz").c_str(), "wb9");
    if (!packed || gzwrite(packed, rom.data(), static_cast<unsigned>(rom.size())) != static_cast<int>(rom.size()) ||
        gzclose(packed) != Z_OK)
        Fail("cannot write the compressed ROM seed");
    WriteBytes(directory / "half.rom", Bytes(rom.end() - kRomSize / 2, rom.end()));
    // The real operating system, when it is at hand (it is not part of the repository).
    std::error_code error;
    const fs::path os = fs::path(KESTROVE_SHARED_DIR) / "roms" / "os.rom";
    if (fs::is_regular_file(os, error)) fs::copy_file(os, directory / "os.rom", fs::copy_options::overwrite_existing, error);
}

// --- the Load UEF dialog's inspection -----------------------------------------------------------

void WriteInspectSeeds(const fs::path& directory, const fs::path& output) {
    // Every UEF seed of the media targets, and a file holding a tape and a snapshot.
    for (const char* target : {"tape", "disc_image", "snapshot"})
        for (const auto& entry : fs::directory_iterator(output / target))
            fs::copy_file(entry.path(), directory / (std::string(target) + "-" + entry.path().filename().string()),
                          fs::copy_options::overwrite_existing);
    std::vector<TapeChunk> both = EveryTapeChunk();
    both.push_back({kChunkSnapshotCpu, {0, 1, 2, 3, 4, 5, 6, 7}});
    both.push_back({kChunkSnapshotUla, Bytes(kSnapshotUlaSize, 0)});
    WriteChunks(directory / "tape-and-snapshot.uef", both);
    WriteChunks(directory / "gui-only.uef", {{kChunkGuiIdentity, {'x', 0}}, {0x0300, {1}}});
}

}  // namespace
}  // namespace kestrove::fuzz

int main(int argc, char** argv) {
    using namespace kestrove::fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrove_fuzz_seeds OUTPUT\n  Writes the seed inputs of each fuzz target to OUTPUT/<target>/.\n");
        return kExitUsage;
    }
    const fs::path output = fs::absolute(argv[1]);
    const struct {
        const char* target;
        void (*write)(const fs::path&);
    } targets[] = {{"tape", WriteTapeSeeds}, {"disc_image", WriteDiscImageSeeds},
                   {"snapshot", WriteSnapshotSeeds}, {"sd_card_image", WriteSdCardSeeds},
                   {"gui_resources", WriteGuiSeeds}, {"rom", WriteRomSeeds}};
    std::error_code error;
    for (const auto& t : targets) {
        fs::create_directories(output / t.target, error);
        if (error) {
            std::fprintf(stderr, "kestrove_fuzz_seeds: cannot create %s\n", (output / t.target).c_str());
            return kExitFailed;
        }
    }
    // The emulator's logs go into the scratch directory, where it also finds its resources.
    ScratchFiles& scratch = ProcessScratch();
    const ScratchFiles::Inside inside(scratch);
    for (const auto& t : targets) t.write(output / t.target);
    fs::create_directories(output / "inspect", error);
    WriteInspectSeeds(output / "inspect", output);
    return 0;
}
