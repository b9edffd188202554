// The operations of a 9705 chip: register addresses, the strobed request
// sequences, read-modify-write of one register, power, fans, supplies and
// error-handling mode.
#include <functional>
#include <string>
#include <vector>

#include "ebox_fixture.h"
#include "vlibc/error_state.h"

namespace {

using storage_test::Chip;
using storage_test::EBoxTest;
using Words = std::vector<unsigned>;

// Runs the operations of a 9705 chip against a simulated one on host7, whose registers are reached
// by sequences of three request words. Tests compare the logged words with sequences built by
// ReadWords, WriteWords and Then, or look at what a register holds afterwards. Most commands read
// a register, change their own field and write the byte back, so the tests also check that
// neighbouring fields survive. ChipOn comes first in a test and leaves the log empty.
class EBox9705Test : public EBoxTest {
protected:
    EBOX_HANDLE ChipOn(Chip chip)
    {
        chip.host = "host7";
        chip.deviceId = "9705";
        // QF3433 is not a model of the 9705, so QF635 stands in for it. A test that wants an
        // unknown model has to pass another name, such as QF632.
        if (chip.unique == "QF3433") {
            chip.unique = "QF635";
        }
        // Replaces any devices the caller gave, along with the host and device id above.
        chip.devices = "/dev/sdga";
        AddChip(chip);
        EBOX_HANDLE h = Handle("host7");
        ClearRequests("host7");
        return h;
    }
    static Words Log() { return Requests("host7"); }
    // The three words that read one register, and that write one value.
    static Words ReadWords(int gpio)
    {
        // Each register has its own step of 0x400 from 16 up, with both strobe bits, 0x300, high
        // at rest. Register 18 gives 0x800 | 0x300 = 0xB00, and the middle word drops the read
        // strobe 0x200 to make 0x900. Numbers below 16 must not be passed.
        const unsigned idle = static_cast<unsigned>(gpio - 16) << 10 | 0x300;
        return {idle, idle & ~0x200u, idle};
    }
    // Takes address and byte in one word and drops the write strobe 0x100 in the middle. Thus
    // 0x1027 becomes 0x1327, 0x1227, 0x1327.
    static Words WriteWords(unsigned word) { return {word | 0x300, (word | 0x300) & ~0x100u, word | 0x300}; }
    // Takes the first list by value and returns it with the second appended, so calls can be
    // nested to build longer sequences.
    static Words Then(Words a, const Words &b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

// Registers 16 to 30 map to (number - 16) * 0x400, so 30 gives 0x3800. Any other number gives 255,
// which cannot be mistaken for an address because it is no multiple of 0x400.
TEST_F(EBox9705Test, RegisterAddresses)
{
    struct Case {
        int gpio;
        int address;
    } cases[] = {{15, 255}, {16, 0}, {17, 0x400}, {20, 0x1000}, {30, 0x3800}, {31, 255}, {0, 255}, {-3, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gpio);
        // The address depends on the number alone, so no handle is needed.
        EXPECT_EQ(c.address, VEXAEBox9705GPIOAddrGet(nullptr, c.gpio));
    }
}

// Checks the three words of a read, the refusal of a number without a register, and a failure at
// each step of a read or a write.
TEST_F(EBox9705Test, ReadingARegisterIsAStrobedSequence)
{
    EBOX_HANDLE h = ChipOn({.gpio = {{18, 0x45}}});
    unsigned value = 0;
    ASSERT_EQ(1, VEXAEBox9705ReadGPIO(&h, 18, &value));
    EXPECT_EQ((Words{0xB00, 0x900, 0xB00}), Log());
    // The register was set to 0x45, and bit 0x20 comes back on top of it. This is also the
    // register that PowerControl reads for the power state.
    EXPECT_EQ(0x65u, value);

    // A number without a register is refused before any request.
    ClearRequests("host7");
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(0, VEXAEBox9705ReadGPIO(&h, 15, &value));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(Log().empty());

    // Each failing step fails the read.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        // The last argument is how many requests pass before the failing one, so 0, 1 and 2 hit
        // each word of the sequence in turn.
        FailRequests("host7", 1, failing);
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(0, VEXAEBox9705ReadGPIO(&h, 18, &value));
        EXPECT_EQ(VEXA_ERR_EBOX_GPIO, VLIBCErrorCodeGet());
    }
    // So does a write.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        FailRequests("host7", 1, failing);
        // The word is register 20 (0x1000) with the byte 3.
        EXPECT_EQ(0, VEXAEBox9705WriteGPIO(&h, 0x1003));
    }
}

// The fan speed is the low two bits of register 20. The other bits, here 0x24, have to be read
// first and written back unchanged.
TEST_F(EBox9705Test, FanModeWritesRegister20KeepingItsOtherBits)
{
    EBOX_HANDLE h = ChipOn({.gpio = {{20, 0x24}}});
    ASSERT_EQ(1, VEXAEBox9705FanControl(&h, 1));
    // Mode 1 is speed 3, and 0x24 | 3 is 0x27. The first three words read the register and the
    // last three write 0x1027.
    EXPECT_EQ((Words{0x1300, 0x1100, 0x1300, 0x1327, 0x1227, 0x1327}), Log());
    EXPECT_EQ(0x27u, Gpio("host7", 20));

    // Modes 2 to 4 share speed 2, and modes 6 to 9 share speed 0.
    struct Case {
        int mode;
        unsigned speed;
    } cases[] = {{1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Starts each mode from the same byte, with the speed bits clear, so that the expected
        // word is simply 0x24 | speed.
        SetGpio("host7", 20, 0x24);
        ClearRequests("host7");
        ASSERT_EQ(1, VEXAEBox9705FanControl(&h, c.mode));
        EXPECT_EQ(Then(ReadWords(20), WriteWords(0x1000 | 0x24 | c.speed)), Log());
    }
    for (const int mode : {0, 10}) {
        SCOPED_TRACE(mode);
        ClearRequests("host7");
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(0, VEXAEBox9705FanControl(&h, mode));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // A mode outside 1 to 9 is refused before the register is even read.
        EXPECT_TRUE(Log().empty());
    }
}

// Address and byte share one word, so a byte wider than 8 bits spills into the address. Uncut,
// 0x424 with speed 3 would give 0x1427, and 0x1400 is the address of register 21.
TEST_F(EBox9705Test, ReadValueIsCutToTheRegisterBeforeItIsWrittenBack)
{
    // An answer with a bit above the register's 8 (0x400) would move the
    // write to register 21.
    EBOX_HANDLE h = ChipOn({.gpio = {{20, 0x424}, {21, 0x5A}}});
    ASSERT_EQ(1, VEXAEBox9705FanControl(&h, 1));
    // The same words as for a register holding a plain 0x24.
    EXPECT_EQ((Words{0x1300, 0x1100, 0x1300, 0x1327, 0x1227, 0x1327}), Log());
    EXPECT_EQ(0x27u, Gpio("host7", 20));
    // The neighbour must keep its value.
    EXPECT_EQ(0x5Au, Gpio("host7", 21));
}

// Runs commands on registers 17 and 20 in turn and checks the whole byte after each, so a command
// that touches a foreign field is caught. The order matters, as each step starts from the byte the
// last one left.
TEST_F(EBox9705Test, OneRegisterFieldPerOperation)
{
    EBOX_HANDLE h = ChipOn({.unique = "QF3436rp", .gpio = {{17, 0x05}, {20, 0x01}}});
    // Register 17 holds the disk LEDs in 0x1F, the activity light in 0x40, where set means off,
    // and the deep-sleep LED in 0x80. Register 20 holds the speed in 0x03, RAID ready in 0x0C and
    // the button lock in 0x20. RAID ready 2 turns 0x05 into 0x09: bit 0x04 goes, 0x08 comes, speed
    // 1 stays.
    struct Step {
        const char *name;
        std::function<int()> call;
        int gpio;
        unsigned before;
        unsigned after;
    } steps[] = {
        {"disk 2 on", [&] { return VEXAEBox9705LedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 2); }, 17, 0x05, 0x05},
        {"disk 1 on", [&] { return VEXAEBox9705LedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 1); }, 17, 0x05, 0x07},
        {"disk 0 off", [&] { return VEXAEBox9705LedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_OFF, 0); }, 17, 0x07,
         0x06},
        {"all disks on", [&] { return VEXAEBox9705LedDiskStatusAllControl(&h, EBOX_LED_DISK_STATUS_ON); }, 17, 0x06,
         0x1F},
        {"activity light off", [&] { return VEXAEBox9705LedDiskLight(&h, 0); }, 17, 0x1F, 0x5F},
        {"activity light on", [&] { return VEXAEBox9705LedDiskLight(&h, 1); }, 17, 0x5F, 0x1F},
        {"deep-sleep LED on", [&] { return VEXAEBox9705DeepSleepLedCtl(&h, 1); }, 17, 0x1F, 0x9F},
        {"all disks off", [&] { return VEXAEBox9705LedDiskStatusAllControl(&h, EBOX_LED_DISK_STATUS_OFF); }, 17, 0x9F,
         0x80},
        {"RAID ready 1", [&] { return VEXAEBox9705LedRaidReadyControl(&h, 1); }, 20, 0x01, 0x05},
        {"RAID ready 2", [&] { return VEXAEBox9705LedRaidReadyControl(&h, 2); }, 20, 0x05, 0x09},
        {"RAID ready off", [&] { return VEXAEBox9705LedRaidReadyControl(&h, 0); }, 20, 0x09, 0x01},
        {"button locked", [&] { return VEXAEBox9705PowerBtnDisableSet(&h, 1); }, 20, 0x01, 0x21},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Catches a step put in the wrong place before its result is judged.
        ASSERT_EQ(s.before, Gpio("host7", s.gpio));
        ASSERT_EQ(1, s.call());
        EXPECT_EQ(s.after, Gpio("host7", s.gpio));
    }
    EXPECT_EQ(1, VEXAEBox9705IsPowerBtnDisabled(&h));
    ClearRequests("host7");
    // The button is already locked, so the call succeeds after reading register 20 and writes
    // nothing.
    EXPECT_EQ(1, VEXAEBox9705PowerBtnDisableSet(&h, 1));
    EXPECT_EQ(ReadWords(20), Log());

    // Requests outside the chip change nothing.
    ClearRequests("host7");
    // This model has three disks, so index 3 is one too far, although switching all disks on sets
    // five LED bits.
    EXPECT_EQ(0, VEXAEBox9705LedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 3));
    EXPECT_EQ(0, VEXAEBox9705LedDiskStatusControl(&h, 2, 0));
    EXPECT_EQ(0, VEXAEBox9705LedDiskStatusAllControl(&h, 5));
    EXPECT_EQ(0, VEXAEBox9705LedRaidReadyControl(&h, 3));
    EXPECT_TRUE(Log().empty());
}

// One read of register 17, then three writes that clear, set and clear bit 0x20. The disk LEDs,
// 0x05, are carried through each write.
TEST_F(EBox9705Test, BuzzerMuteIsAPulseInRegister17)
{
    EBOX_HANDLE h = ChipOn({.unique = "QF3436rp", .gpio = {{17, 0x05}}});
    ASSERT_EQ(1, VEXAEBox9705PsuBuzzerMute(&h));
    EXPECT_EQ(Then(Then(Then(ReadWords(17), WriteWords(0x405)), WriteWords(0x425)), WriteWords(0x405)), Log());
}

// Power is judged from register 18 and the button is bit 0x10 of register 20. Unlike the fan and
// LED commands, the pulse does not read register 20 first.
TEST_F(EBox9705Test, PowerOnPulsesRegister20)
{
    EBOX_HANDLE h = ChipOn({.gpio = {{20, 0x27}}, .off = true});
    EXPECT_EQ(0, VEXAEBox9705IsPowerOn(&h, nullptr));
    // The power query above has sent words of its own, which must not count as part of the pulse.
    ClearRequests("host7");
    ASSERT_EQ(1, VEXAEBox9705PowerControl(&h, 1));
    EXPECT_EQ(Then(Then(ReadWords(18), WriteWords(0x1010)), WriteWords(0x1000)), Log());
    EXPECT_TRUE(PoweredOn("host7"));
    EXPECT_EQ(1, VEXAEBox9705IsPowerOn(&h, nullptr));
    // The pulse leaves the register's fan, LED and lock bits at 0.
    EXPECT_EQ(0u, Gpio("host7", 20));

    ClearRequests("host7");
    // The unit is on by now, so the request ends after the state read and answers 0.
    EXPECT_EQ(0, VEXAEBox9705PowerControl(&h, 1));
    EXPECT_EQ(ReadWords(18), Log());
    FailRequests("host7", 1);
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    // With the state unreadable, the command is refused and the error is that of the chip.
    EXPECT_EQ(0, VEXAEBox9705PowerControl(&h, 0));
    EXPECT_EQ(VEXA_ERR_EBOX_GPIO, VLIBCErrorCodeGet());
}

// Fan failures and supplies both come from register 18, the speed from register 20. Each row
// checks all three answers for one pair of register values.
TEST_F(EBox9705Test, FansAndSupplies)
{
    // In register 18 the low four bits are failed fans, and 0x40 and 0x80 are good supplies. So
    // 0x45 means fans 0 and 2 (mask 5) and the first supply.
    struct Case {
        const char *name;
        const char *unique;
        unsigned reg18;
        unsigned reg20;
        bool off;
        int failed;
        // Speed bits 3, 2, 1 and 0 give the codes 1, 4, 5 and 6. A failed fan or a unit that is
        // off gives 1 regardless of those bits.
        int speed;
        int good;
        int bits;
    } cases[] = {
        {.name = "QF635 all well at full",
         .unique = "QF635",
         .reg18 = 0x00,
         .reg20 = 0x03,
         .off = false,
         .failed = 0,
         .speed = 1,
         .good = 0,
         .bits = 0},
        {.name = "QF635 lowest",
         .unique = "QF635",
         .reg18 = 0x00,
         .reg20 = 0x00,
         .off = false,
         .failed = 0,
         .speed = 6,
         .good = 0,
         .bits = 0},
        {.name = "QF635 fans 0 and 2 failed",
         .unique = "QF635",
         .reg18 = 0x45,
         .reg20 = 0x01,
         .off = false,
         .failed = 5,
         .speed = 1,
         .good = 1,
         .bits = 1},
        {.name = "QF3436 fourth fan",
         .unique = "QF3436",
         .reg18 = 0x88,
         .reg20 = 0x02,
         .off = false,
         .failed = 8,
         .speed = 1,
         .good = 1,
         .bits = 2},
        {.name = "QF3436rp both supplies",
         .unique = "QF3436rp",
         .reg18 = 0xC0,
         .reg20 = 0x01,
         .off = false,
         .failed = 0,
         .speed = 5,
         .good = 2,
         .bits = 3},
        {.name = "QF3436rp middle",
         .unique = "QF3436rp",
         .reg18 = 0x00,
         .reg20 = 0x02,
         .off = false,
         .failed = 0,
         .speed = 4,
         .good = 0,
         .bits = 0},
        {.name = "unit off",
         .unique = "QF3436rp",
         .reg18 = 0xC3,
         .reg20 = 0x00,
         .off = true,
         .failed = 0,
         .speed = 1,
         .good = 0,
         .bits = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EBOX_HANDLE h = ChipOn({.unique = c.unique, .gpio = {{18, c.reg18}, {20, c.reg20}}, .off = c.off});
        EXPECT_EQ(c.failed, VEXAEBox9705WhichFanErr(&h, nullptr));
        EXPECT_EQ(c.speed, VEXAEBox9705FanSpeedGet(&h));
        // Preset to -1, so that an expected mask of 0 has to be written by the call.
        int bits = -1;
        EXPECT_EQ(c.good, VEXAEBox9705RedundantPowerStatGet(&h, &bits));
        EXPECT_EQ(c.bits, bits);
    }
    EBOX_HANDLE h = ChipOn({.gpio = {{19, 0x01}}});
    EXPECT_EQ(1, VEXAEBox9705SwitchModeGet(&h));
    // Every bit but 0x01 is set, which shows that the switch is that bit alone.
    SetGpio("host7", 19, 0xFE);
    EXPECT_EQ(0, VEXAEBox9705SwitchModeGet(&h));
    // The fan count is asked for through the handle. Without it the answer is -1, which is no
    // valid mask, and the error code tells why.
    h.MaxFanGet = nullptr;
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAEBox9705WhichFanErr(&h, nullptr));
    EXPECT_EQ(VEXA_ERR_EBOX_NO_OPERATION, VLIBCErrorCodeGet());
}

// Names match in full and in case, so QF3436RP is unknown. QF632 is a model of the 3xxx chips and
// is unknown here too.
TEST_F(EBox9705Test, ModelNames)
{
    struct Case {
        const char *unique;
        const char *name;
    } cases[] = {{"QF3436rp", "Vexamark-QF3436rp"},
                 {"QF3436", "Vexamark-QF3436"},
                 {"QF635", "Vexamark-QF635"},
                 {"QF632", "Unknown"},
                 {"QF3436RP", "Unknown"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unique);
        EBOX_HANDLE h = ChipOn({.unique = c.unique});
        EXPECT_STREQ(c.name, VEXAEBox9705UniqueGet(&h));
    }
}

// With the chip in error-handling mode, each operation gives a fixed answer and sends nothing. The
// fixed answers include power on, no failed fan and 255 for the supplies.
TEST_F(EBox9705Test, ErrorHandlingModeLeavesTheChipAlone)
{
    struct Case {
        const char *name;
        std::function<int(EBOX_HANDLE *)> call;
        int answer;
    } cases[] = {
        {"IsPowerOn", [](EBOX_HANDLE *h) { return VEXAEBox9705IsPowerOn(h, nullptr); }, 1},
        {"FanSpeedGet", VEXAEBox9705FanSpeedGet, 6},
        {"WhichFanErr", [](EBOX_HANDLE *h) { return VEXAEBox9705WhichFanErr(h, nullptr); }, 0},
        {"PowerControl", [](EBOX_HANDLE *h) { return VEXAEBox9705PowerControl(h, 0); }, 1},
        {"LedRaidReadyControl", [](EBOX_HANDLE *h) { return VEXAEBox9705LedRaidReadyControl(h, 1); }, 1},
        {"LedDiskStatusControl", [](EBOX_HANDLE *h) { return VEXAEBox9705LedDiskStatusControl(h, 4, 0); }, 1},
        {"LedDiskStatusAllControl", [](EBOX_HANDLE *h) { return VEXAEBox9705LedDiskStatusAllControl(h, 4); }, 1},
        {"FanControl", [](EBOX_HANDLE *h) { return VEXAEBox9705FanControl(h, 1); }, 1},
        {"RedundantPowerStatGet",
         [](EBOX_HANDLE *h) {
             // Only a place for the mask; the row compares the return value.
             int bits;
             return VEXAEBox9705RedundantPowerStatGet(h, &bits);
         },
         255},
        {"PsuBuzzerMute", VEXAEBox9705PsuBuzzerMute, 1},
        {"PowerBtnDisableSet", [](EBOX_HANDLE *h) { return VEXAEBox9705PowerBtnDisableSet(h, 1); }, 1},
        {"IsPowerBtnDisabled", VEXAEBox9705IsPowerBtnDisabled, 0},
        {"SwitchModeGet", VEXAEBox9705SwitchModeGet, -2},
        // These two answer 0 in error-handling mode.
        {"DeepSleepLedCtl", [](EBOX_HANDLE *h) { return VEXAEBox9705DeepSleepLedCtl(h, 1); }, 0},
        {"LedDiskLight", [](EBOX_HANDLE *h) { return VEXAEBox9705LedDiskLight(h, 1); }, 0},
    };
    EBOX_HANDLE h = ChipOn({.unique = "QF3436rp", .errorHandle = "yes"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, c.call(&h));
        // The log is never emptied in this loop, so the check covers all calls made so far.
        EXPECT_TRUE(Log().empty());
    }
}

} // namespace
