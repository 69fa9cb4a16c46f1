// The opcode table against an NMOS 6502 chart, and the text of each addressing mode.
#include "debug/Disassembler.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace kestrove::test {
namespace {

// Mnemonic and mode of every opcode, sixteen a row, &00 to &FF.
constexpr const char* kChart[256] = {
    "BRK imp", "ORA izx", "JAM imp", "SLO izx", "NOP zp",  "ORA zp",  "ASL zp",  "SLO zp",
    "PHP imp", "ORA imm", "ASL acc", "ANC imm", "NOP abs", "ORA abs", "ASL abs", "SLO abs",
    "BPL rel", "ORA izy", "JAM imp", "SLO izy", "NOP zpx", "ORA zpx", "ASL zpx", "SLO zpx",
    "CLC imp", "ORA aby", "NOP imp", "SLO aby", "NOP abx", "ORA abx", "ASL abx", "SLO abx",
    "JSR abs", "AND izx", "JAM imp", "RLA izx", "BIT zp",  "AND zp",  "ROL zp",  "RLA zp",
    "PLP imp", "AND imm", "ROL acc", "ANC imm", "BIT abs", "AND abs", "ROL abs", "RLA abs",
    "BMI rel", "AND izy", "JAM imp", "RLA izy", "NOP zpx", "AND zpx", "ROL zpx", "RLA zpx",
    "SEC imp", "AND aby", "NOP imp", "RLA aby", "NOP abx", "AND abx", "ROL abx", "RLA abx",
    "RTI imp", "EOR izx", "JAM imp", "SRE izx", "NOP zp",  "EOR zp",  "LSR zp",  "SRE zp",
    "PHA imp", "EOR imm", "LSR acc", "ALR imm", "JMP abs", "EOR abs", "LSR abs", "SRE abs",
    "BVC rel", "EOR izy", "JAM imp", "SRE izy", "NOP zpx", "EOR zpx", "LSR zpx", "SRE zpx",
    "CLI imp", "EOR aby", "NOP imp", "SRE aby", "NOP abx", "EOR abx", "LSR abx", "SRE abx",
    "RTS imp", "ADC izx", "JAM imp", "RRA izx", "NOP zp",  "ADC zp",  "ROR zp",  "RRA zp",
    "PLA imp", "ADC imm", "ROR acc", "ARR imm", "JMP ind", "ADC abs", "ROR abs", "RRA abs",
    "BVS rel", "ADC izy", "JAM imp", "RRA izy", "NOP zpx", "ADC zpx", "ROR zpx", "RRA zpx",
    "SEI imp", "ADC aby", "NOP imp", "RRA aby", "NOP abx", "ADC abx", "ROR abx", "RRA abx",
    "NOP imm", "STA izx", "NOP imm", "SAX izx", "STY zp",  "STA zp",  "STX zp",  "SAX zp",
    "DEY imp", "NOP imm", "TXA imp", "ANE imm", "STY abs", "STA abs", "STX abs", "SAX abs",
    "BCC rel", "STA izy", "JAM imp", "SHA izy", "STY zpx", "STA zpx", "STX zpy", "SAX zpy",
    "TYA imp", "STA aby", "TXS imp", "TAS aby", "SHY abx", "STA abx", "SHX aby", "SHA aby",
    "LDY imm", "LDA izx", "LDX imm", "LAX izx", "LDY zp",  "LDA zp",  "LDX zp",  "LAX zp",
    "TAY imp", "LDA imm", "TAX imp", "LXA imm", "LDY abs", "LDA abs", "LDX abs", "LAX abs",
    "BCS rel", "LDA izy", "JAM imp", "LAX izy", "LDY zpx", "LDA zpx", "LDX zpy", "LAX zpy",
    "CLV imp", "LDA aby", "TSX imp", "LAS aby", "LDY abx", "LDA abx", "LDX aby", "LAX aby",
    "CPY imm", "CMP izx", "NOP imm", "DCP izx", "CPY zp",  "CMP zp",  "DEC zp",  "DCP zp",
    "INY imp", "CMP imm", "DEX imp", "SBX imm", "CPY abs", "CMP abs", "DEC abs", "DCP abs",
    "BNE rel", "CMP izy", "JAM imp", "DCP izy", "NOP zpx", "CMP zpx", "DEC zpx", "DCP zpx",
    "CLD imp", "CMP aby", "NOP imp", "DCP aby", "NOP abx", "CMP abx", "DEC abx", "DCP abx",
    "CPX imm", "SBC izx", "NOP imm", "ISC izx", "CPX zp",  "SBC zp",  "INC zp",  "ISC zp",
    "INX imp", "SBC imm", "NOP imp", "SBC imm", "CPX abs", "SBC abs", "INC abs", "ISC abs",
    "BEQ rel", "SBC izy", "JAM imp", "ISC izy", "NOP zpx", "SBC zpx", "INC zpx", "ISC zpx",
    "SED imp", "SBC aby", "NOP imp", "ISC aby", "NOP abx", "SBC abx", "INC abx", "ISC abx",
};

// Holds the mode and the byte length expected for one chart abbreviation.
struct ModeFacts {
    AddressingMode mode;
    int length;
};

// Maps the chart's abbreviations to modes and lengths. Lengths are 1 with no operand, 2 with a
// one-byte operand (relative included) and 3 with a 16-bit address. Lookups use at(), so an
// abbreviation missing from this map throws and fails the test.
const std::map<std::string, ModeFacts> kModes = {
    {"imp", {AddressingMode::kImplied, 1}},         {"acc", {AddressingMode::kAccumulator, 1}},
    {"imm", {AddressingMode::kImmediate, 2}},       {"zp", {AddressingMode::kZeroPage, 2}},
    {"zpx", {AddressingMode::kZeroPageX, 2}},       {"zpy", {AddressingMode::kZeroPageY, 2}},
    {"izx", {AddressingMode::kIndexedIndirect, 2}}, {"izy", {AddressingMode::kIndirectIndexed, 2}},
    {"rel", {AddressingMode::kRelative, 2}},        {"abs", {AddressingMode::kAbsolute, 3}},
    {"abx", {AddressingMode::kAbsoluteX, 3}},       {"aby", {AddressingMode::kAbsoluteY, 3}},
    {"ind", {AddressingMode::kIndirect, 3}},
};

// 64 KB of memory that records where it was read.
struct Memory {
    // The memory is zero-filled and covers every 16-bit address, so any operand indexes it safely.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x10000);
    std::vector<std::uint16_t> reads;
    ByteReader Reader() {
        // The lambda captures `this`, so the Memory must outlive every use of the reader. Every
        // read appends its address to `reads`.
        return [this](std::uint16_t address) {
            reads.push_back(address);
            return bytes[address];
        };
    }
    void Put(std::uint16_t address, std::vector<std::uint8_t> data) {
        // `address` is 16 bits, so incrementing past &FFFF wraps to &0000.
        for (const std::uint8_t byte : data) bytes[address++] = byte;
    }
};

TEST(Disassembler, EveryOpcodeHasTheChartsMnemonicModeAndLength) {
    Memory memory;
    // One Memory serves every opcode, and only &1000 changes between them. Operand bytes therefore
    // stay 0, which is why the text is checked only by its first three characters.
    for (int opcode = 0; opcode < 256; ++opcode) {
        std::istringstream chart(kChart[opcode]);
        std::string mnemonic, mode;
        // Splits an entry such as "ORA izx" at the space into mnemonic and mode.
        chart >> mnemonic >> mode;
        const ModeFacts facts = kModes.at(mode);
        const OpcodeInfo& info = DescribeOpcode(static_cast<std::uint8_t>(opcode));
        // Tags every failure in this iteration with the opcode in hex.
        SCOPED_TRACE(testing::Message() << "opcode &" << std::hex << std::uppercase << opcode);
        EXPECT_EQ(info.mnemonic, mnemonic);
        EXPECT_EQ(info.mode, facts.mode) << mode;
        EXPECT_EQ(info.length, facts.length);

        memory.bytes[0x1000] = static_cast<std::uint8_t>(opcode);
        const Disassembly instruction = Disassemble(0x1000, memory.Reader());
        // Disassemble must take the same length as the table gives.
        EXPECT_EQ(instruction.length, facts.length);
        // Each mnemonic in the chart has three letters, so the first three characters of the text
        // are the whole mnemonic.
        EXPECT_EQ(instruction.text.substr(0, 3), mnemonic);
    }
}

TEST(Disassembler, WritesEachAddressingModeInAcornSyntax) {
    const struct {
        std::uint16_t address;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {0x1000, {0xEA}, "NOP"},
        {0x1000, {0x0A}, "ASL A"},
        {0x1000, {0xA9, 0x41}, "LDA #&41"},
        {0x1000, {0xA5, 0x70}, "LDA &70"},
        {0x1000, {0xB5, 0x70}, "LDA &70,X"},
        {0x1000, {0xB6, 0x70}, "LDX &70,Y"},
        {0x1000, {0xAD, 0x34, 0x12}, "LDA &1234"},
        {0x1000, {0xBD, 0x34, 0x12}, "LDA &1234,X"},
        {0x1000, {0xB9, 0x34, 0x12}, "LDA &1234,Y"},
        {0x1000, {0x6C, 0x00, 0x02}, "JMP (&0200)"},
        {0x1000, {0xA1, 0x70}, "LDA (&70,X)"},
        {0x1000, {0xB1, 0x70}, "LDA (&70),Y"},
        {0xD8E0, {0xD0, 0x0E}, "BNE &D8F0"},
        {0xD8F0, {0xD0, 0xFE}, "BNE &D8F0"},
        {0xD8F0, {0x10, 0x80}, "BPL &D872"},
        {0xFFF0, {0xF0, 0x7F}, "BEQ &0071"},  // the target wraps past &FFFF
        {0x0010, {0x30, 0x80}, "BMI &FF92"},  // and below &0000
        {0x1000, {0x0C, 0x34, 0x12}, "NOP &1234"},
        {0x1000, {0x80, 0x41}, "NOP #&41"},
        {0x1000, {0x14, 0x70}, "NOP &70,X"},
        {0x1000, {0xEB, 0x41}, "SBC #&41"},
        {0x1000, {0x02}, "JAM"},
        {0x1000, {0xCB, 0x10}, "SBX #&10"},
    };
    for (const auto& c : cases) {
        // A fresh Memory each case keeps bytes from an earlier case from being read.
        Memory memory;
        memory.Put(c.address, c.bytes);
        const Disassembly instruction = Disassemble(c.address, memory.Reader());
        EXPECT_EQ(instruction.text, c.text);
        // Only the first `length` bytes of `instruction.bytes` are compared. Anything past the
        // instruction's length is not checked.
        EXPECT_EQ(std::vector<std::uint8_t>(instruction.bytes.begin(), instruction.bytes.begin() + instruction.length),
                  c.bytes)
            << c.text;
    }
}

TEST(Disassembler, ReadsOnlyTheInstructionsBytesWrappingAtTheTopOfMemory) {
    Memory memory;
    // The instruction spans &FFFE, &FFFF and &0000. The low operand &34 is at &FFFF and the high
    // operand &12 at &0000, which gives &1234.
    memory.Put(0xFFFE, {0xAD, 0x34});
    memory.Put(0x0000, {0x12});
    const Disassembly instruction = Disassemble(0xFFFE, memory.Reader());
    EXPECT_EQ(instruction.text, "LDA &1234");
    EXPECT_EQ(instruction.length, 3);
    for (const std::uint16_t address : memory.reads) {
        // Any read of an address other than these three fails here.
        EXPECT_TRUE(address == 0xFFFE || address == 0xFFFF || address == 0x0000) << address;
    }
}

TEST(Disassembler, NamesAddressesFromTheSymbolTable) {
    SymbolTable symbols;
    symbols.Add("OSWRCH", 0xFFEE);
    symbols.Add("ptr", 0x70);
    symbols.Add("loop", 0x1000);
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* withSymbols;
        const char* without;
    } cases[] = {
        {{0x20, 0xEE, 0xFF}, "JSR OSWRCH", "JSR &FFEE"},
        {{0xB1, 0x70}, "LDA (ptr),Y", "LDA (&70),Y"},
        {{0x8D, 0x70, 0x00}, "STA ptr", "STA &0070"},
        {{0xD0, 0xFE}, "BNE loop", "BNE &1000"},
        {{0xA9, 0x70}, "LDA #&70", "LDA #&70"},  // an immediate value is not an address
        {{0x20, 0xE3, 0xFF}, "JSR &FFE3", "JSR &FFE3"},
    };
    for (const auto& c : cases) {
        Memory memory;
        memory.Put(0x1000, c.bytes);
        EXPECT_EQ(Disassemble(0x1000, memory.Reader(), &symbols).text, c.withSymbols);
        // With no table passed, every address stays in hex.
        EXPECT_EQ(Disassemble(0x1000, memory.Reader()).text, c.without);
    }
}

TEST(Disassembler, ListingLineHasAddressBytesColumnAndText) {
    Memory memory;
    memory.Put(0xD8D2, {0xA9, 0x40, 0x20, 0xEE, 0xFF, 0xEA});
    // The line is four hex address digits, two spaces, the bytes padded to the 8 characters that
    // three bytes take, two spaces, then the text. The next instruction starts after each length:
    // &D8D4 after 2 bytes, &D8D7 after 3.
    EXPECT_EQ(FormatListingLine(Disassemble(0xD8D2, memory.Reader())), "D8D2  A9 40     LDA #&40");
    EXPECT_EQ(FormatListingLine(Disassemble(0xD8D4, memory.Reader())), "D8D4  20 EE FF  JSR &FFEE");
    EXPECT_EQ(FormatListingLine(Disassemble(0xD8D7, memory.Reader())), "D8D7  EA        NOP");
}

}  // namespace
}  // namespace kestrove::test
