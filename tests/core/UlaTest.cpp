// The ULA's interrupt status and clearing, ROM paging, the register mirror and the keyboard
// read through the paged ROM window.
#include <iomanip>
#include <sstream>

#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

class Ula : public ::testing::Test {
protected:
    std::uint8_t Status() { return m.ReadByte(0xFE00); }

    MachineRig t;
    Machine& m = t.machine;
};

TEST_F(Ula, DisabledSourcesLeaveNoTrace) {
    m.ula().RaiseInterrupt(kIrqMidFrame);
    EXPECT_EQ(Status(), kIrqPowerOn);
    EXPECT_EQ(Status(), 0) << "the first read cleared the power-on bit";
    EXPECT_EQ(m.ula().State().irqLine, false);
}

TEST_F(Ula, TimerInterruptStaysUntilAcknowledgedThroughFe05) {
    m.WriteByte(0xFE00, kIrqMidFrame);
    m.ula().RaiseInterrupt(kIrqMidFrame);
    EXPECT_EQ(Status(), kIrqPowerOn | kIrqMidFrame | kIrqMaster);
    EXPECT_EQ(Status(), kIrqMidFrame | kIrqMaster) << "reading does not clear the timer";
    EXPECT_EQ(m.ula().State().irqLine, true);
    m.WriteByte(0xFE05, 0x20 | 0x08);  // acknowledge the timer; select slot 8 (keyboard)
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(m.ula().State().irqLine, false);
}

TEST_F(Ula, CassetteInterruptIsClearedByReadingTheStatus) {
    Status();
    m.WriteByte(0xFE00, kIrqReceiveFull);
    m.ula().RaiseCassetteInterrupt(kIrqReceiveFull);
    EXPECT_EQ(m.ula().State().cassetteIrq, true);
    EXPECT_EQ(m.ula().State().irqLine, false) << "the cassette has its own line";
    EXPECT_EQ(Status(), kIrqReceiveFull | kIrqMaster);
    EXPECT_EQ(m.ula().State().cassetteIrq, false);
    EXPECT_EQ(Status(), 0);
}

TEST_F(Ula, AcknowledgingKeepsTheMasterBitWhileACassetteInterruptIsPending) {
    Status();
    m.WriteByte(0xFE00, kIrqReceiveFull | kIrqEndOfFrame);
    m.ula().RaiseInterrupt(kIrqEndOfFrame);
    m.ula().RaiseCassetteInterrupt(kIrqReceiveFull);
    m.WriteByte(0xFE05, 0x10 | 0x08);
    EXPECT_EQ(m.ula().State().irqLine, false);
    EXPECT_EQ(m.ula().State().irqStatus, kIrqReceiveFull | kIrqMaster);
}

TEST_F(Ula, PagingLatchSelectsTheLowSlotsOnlyAfterAHighOne) {
    const struct {
        std::uint8_t value;
        int slot;
    } writes[] = {{0x0C, 12}, {0x04, 4}, {0x04, 12}, {0x0A, 10}, {0x30, 10}, {0x01, 1}, {0x01, 9}};
    for (const auto& w : writes) {
        m.WriteByte(0xFE05, w.value);
        EXPECT_EQ(m.ula().PagedSlot(), w.slot) << "after writing &" << std::hex << int{w.value};
    }
}

// The OS acknowledges its interrupts by writing &10, &20 or &40 to &FE05 and expects the slot it
// paged to stay paged: its handler pages nothing back while the keyboard scan is off.
TEST(UlaPaging, AcknowledgingAnInterruptLeavesTheSlotTheOsPaged) {
    const struct {
        std::initializer_list<std::uint8_t> writes;
        int slot;
    } cases[] = {
        {{0x0C, 0x0B, 0x10}, 11},        // BASIC, as the OS pages it, then the end of the display
        {{0x0C, 0x0B, 0x20, 0x10}, 11},  // both timed interrupts of a frame
        {{0x0C, 0x08, 0x40}, 8},         // the keyboard, then the high tone
        {{0x0C, 0x20, 0x04}, 4},         // an interrupt between the two writes that page slot 4
    };
    for (const TimingModel timing : {TimingModel::kInstruction, TimingModel::kCycle}) {
        SCOPED_TRACE(timing == TimingModel::kCycle ? "cycle timing" : "instruction timing");
        for (const auto& c : cases) {
            MachineRig t;
            t.StartWithTiming(timing);
            std::ostringstream written;
            for (const std::uint8_t value : c.writes) {
                t.machine.WriteByte(0xFE05, value);
                written << " &" << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int{value};
            }
            EXPECT_EQ(t.machine.ula().PagedSlot(), c.slot) << "after writing" << written.str();
        }
    }
}

TEST_F(Ula, PagedWindowShowsBasicTheKeyboardOrNothing) {
    m.PatchRom(0xBFFE, 0xB5);
    EXPECT_EQ(m.ReadByte(0xBFFE), 0xB5) << "BASIC is paged in before the OS first writes &FE05";

    // Right arrow and space (column 0), and SHIFT (column 13, row 3).
    ASSERT_TRUE(t.pcKeyboard.Open());
    for (const std::uint8_t key : {std::uint8_t{kPcRight}, std::uint8_t{0x39}, std::uint8_t{kPcLeftShift}}) t.keys.Press(key);
    t.pcKeyboard.ScanFrame(m.TakeKeyboardReads());
    ASSERT_EQ(t.electronKeyboard.matrix()[0], 0x09);
    ASSERT_EQ(t.electronKeyboard.matrix()[13], 0x08);
    m.WriteByte(0xFE05, 0x08);
    EXPECT_EQ(m.ReadByte(0xBFFE), 0x09) << "&BFFE selects column 0 only";
    EXPECT_EQ(m.ReadByte(0x8000), 0x09) << "&8000 selects every column";
    EXPECT_EQ(m.ReadByte(0xBFFF), 0x00) << "&BFFF selects none";
    EXPECT_EQ(m.ReadByte(0x9FFF), 0x08) << "A13 low: column 13";

    m.WriteByte(0xFE05, 0x0C);
    m.WriteByte(0xFE05, 0x05);
    EXPECT_EQ(m.ula().PagedSlot(), 5);
    EXPECT_EQ(m.ReadByte(0xBFFE), 0) << "an empty slot reads 0";
    m.WriteByte(0xFE05, 0x0B);
    EXPECT_EQ(m.ReadByte(0xBFFE), 0xB5) << "slot 11 shares slot 10's image";
}

// What the keyboard learns of the processor's reads: each column whose address line was low, only
// for reads (not the monitor's peeks) while the keyboard is paged.
TEST_F(Ula, KeyboardReadsRecordTheColumnsTheySelect) {
    const struct {
        std::uint8_t paged;
        std::uint16_t address;
        bool peek;
        std::uint16_t columns;
    } cases[] = {
        {0x08, 0xBFFE, false, 0x0001},  // column 0 alone
        {0x08, 0x9FFF, false, 0x2000},  // column 13 alone
        {0x08, 0xA000, false, 0x1FFF},  // columns 0-12, as the OS asks whether any key is down
        {0x08, 0x8000, false, 0x3FFF},  // every column
        {0x08, 0xBFFF, false, 0x0000},  // none
        {0x08, 0x8000, true, 0x0000},   // a peek
        {0x0B, 0x8000, false, 0x0000},  // BASIC paged
    };
    for (const auto& c : cases) {
        m.WriteByte(0xFE05, c.paged);
        (void)m.TakeKeyboardReads();
        if (c.peek) (void)m.Peek(c.address);
        else (void)m.ReadByte(c.address);
        EXPECT_EQ(m.TakeKeyboardReads().ColumnsReadBy(0), c.columns) << std::hex << "&" << c.address;
        EXPECT_EQ(m.TakeKeyboardReads().ColumnsReadBy(0), 0) << "taking the record empties it";
    }
}

TEST_F(Ula, RegistersRepeatThroughPageFeAndJimHasItsFixedByte) {
    m.WriteByte(0xFE13, 0x3F);
    EXPECT_EQ(t.display.ScreenStart(), 0x7E00);
    EXPECT_EQ(m.ula().State().registers[3], 0x3F);
    m.WriteByte(0xFEF0, kIrqMidFrame);
    EXPECT_EQ(m.ula().State().irqEnable, kIrqMidFrame);
    EXPECT_EQ(m.ReadByte(0xFC71), 0x00);
    EXPECT_EQ(m.ReadByte(0xFC72), 0xFF);
    EXPECT_EQ(m.ReadByte(0xFD00), 0x00);
}

TEST_F(Ula, RomSpaceWritesAreLost) {
    const std::uint8_t before = m.ReadByte(0x9000);
    for (std::uint16_t address : {0x8000, 0x9000, 0xC000, 0xFBFF, 0xFF00, 0xFFFF}) m.WriteByte(address, 0x5A);
    EXPECT_EQ(m.ReadByte(0x9000), before);
    EXPECT_EQ(m.ReadByte(0xFF00), 0);
}

}  // namespace
}  // namespace kestrove::test
