// The operations of a 3xxx chip: its request words, the output word it is
// always written whole with, LEDs, fans, power, power supplies, the
// power-button lock, and error-handling mode.
#include <functional>
#include <string>
#include <vector>

#include "ebox_fixture.h"
#include "vlibc/error_state.h"

namespace {

using storage_test::Chip;
using storage_test::EBoxTest;
using vexasim::Appliance;
using Words = std::vector<unsigned>;

// Runs the operations of a 3xxx chip against a simulated one on host3 and compares the request
// words they send with the words expected. A test sets up a chip with ChipOn, calls an operation
// on the handle it returns, then reads the words back with Log. What the chip holds afterwards is
// checked through the simulated outputs and power state. All chips made by ChipOn share host3, so
// a later one takes the place of an earlier one, and the log must be emptied before a call whose
// exact words are compared.
class EBox3xxxTest : public EBoxTest {
protected:
    // A chip on host3 and its handle, with the log of words emptied.
    EBOX_HANDLE ChipOn(Chip chip)
    {
        // Log and SetOutputs look at host3 alone, so a host given by the caller is overwritten.
        chip.host = "host3";
        if (chip.devices.empty()) {
            chip.devices = "/dev/sdga";
        }
        AddChip(chip);
        EBOX_HANDLE h = Handle("host3");
        // Emptied last, so that words sent while the chip was added or its handle made are not
        // counted as the test's own.
        ClearRequests("host3");
        return h;
    }
    static void SetOutputs(unsigned word)
    {
        // Sets the simulated output word directly, as decimal text, without a request. The log
        // therefore stays as it was.
        Appliance::WriteFile(HostPath("host3") + "gpio_model/outputs", std::to_string(word) + "\n");
    }
    static Words Log() { return Requests("host3"); }
    // The status-word reads that come before every write of the word.
    static Words StatusReads(unsigned statusGpio = 3) { return {statusGpio << 7, 0x200, 0x280}; }
};

// Checks one word per read, the value handed back, and the two ways a read fails: a bad number and
// a failed request leave different error codes.
TEST_F(EBox3xxxTest, ReadingAGpioSendsItsNumberInBits7Up)
{
    EBOX_HANDLE h = ChipOn({.unique = "QF632", .gpio = {{1, 0x11}, {4, 0x61}, {5, 0x03}, {6, 0x40}}});
    // GPIO 3 is not given to the chip, so its row expects 0.
    struct Case {
        int gpio;
        unsigned word;
        unsigned value;
    } cases[] = {{1, 0x80, 0x11}, {3, 0x180, 0x00}, {4, 0x200, 0x61}, {5, 0x280, 0x03}, {6, 0x300, 0x40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gpio);
        ClearRequests("host3");
        // Preset to a value no row expects. For GPIO 3, whose answer is 0, this proves that the
        // read wrote to it.
        unsigned value = 0xDEAD;
        ASSERT_EQ(1, VEXAEBox3xxxReadGPIO(&h, c.gpio, &value));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(Words{c.word}, Log());
    }
    // Reset first, so that the code checked below can come only from the call in between.
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    unsigned value = 0;
    // GPIO 0 is refused as a bad argument.
    EXPECT_EQ(0, VEXAEBox3xxxReadGPIO(&h, 0, &value));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // Makes the next request fail. The number 4 is valid, so the error is now that of the chip and
    // not of the argument.
    FailRequests("host3", 1);
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(0, VEXAEBox3xxxReadGPIO(&h, 4, &value));
    EXPECT_EQ(VEXA_ERR_EBOX_GPIO, VLIBCErrorCodeGet());
}

// The fan mode sits in two bits of the output word, 0x400 and 0x20. Mode 1 sets both (0x420),
// modes 2 to 4 set 0x400, mode 5 sets 0x20, and modes 6 to 9 clear both.
TEST_F(EBox3xxxTest, EachFanModeWritesItsWord)
{
    EBOX_HANDLE h = ChipOn({.unique = "QE7"});
    // The whole sequence is compared once here: three status reads, then a single write. The loop
    // below looks at the written word alone.
    ASSERT_EQ(1, VEXAEBox3xxxFanControl(&h, 1));
    Words expected = StatusReads();
    expected.push_back(0x420);
    EXPECT_EQ(expected, Log());

    struct Case {
        int mode;
        unsigned word;
    } cases[] = {{1, 0x420}, {2, 0x400}, {3, 0x400}, {4, 0x400}, {5, 0x20}, {6, 0}, {7, 0}, {8, 0}, {9, 0}};
    // The modes run on one chip, so each has to replace the bits of the one before. Mode 1 leaves
    // 0x420, and mode 2 must then write 0x400.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ClearRequests("host3");
        ASSERT_EQ(1, VEXAEBox3xxxFanControl(&h, c.mode));
        // Stops the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(Log().empty());
        EXPECT_EQ(c.word, Log().back());
    }
    // Modes run from 1 to 9. Numbers next to that range and below zero are refused before the
    // status is read, hence the empty log.
    for (const int mode : {0, 10, -1}) {
        SCOPED_TRACE(mode);
        ClearRequests("host3");
        EXPECT_EQ(0, VEXAEBox3xxxFanControl(&h, mode));
        EXPECT_TRUE(Log().empty());
    }
    EXPECT_TRUE(app.Logged("Unsupport fan control"));
}

// Each write carries the whole word, so an operation has to read the current outputs and change
// its own bits in them. The steps build on each other and must stay in this order.
TEST_F(EBox3xxxTest, ChangingOneOutputKeepsTheOthers)
{
    EBOX_HANDLE h = ChipOn({.unique = "QE7"});
    // The word is what the chip holds after the step, with the bits of earlier steps included.
    // From 0x405, RAID ready 1 adds 0x800 and gives 0xC05; RAID ready 2 swaps that bit for 0x1000
    // and gives 0x1405. All disks on fills the five disk bits, 0x1F, and leaves the fan and RAID
    // bits alone.
    struct Step {
        const char *name;
        std::function<int()> call;
        unsigned word;
    } steps[] = {
        {"disk 2 on", [&] { return VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 2); }, 0x04},
        {"disk 0 on", [&] { return VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 0); }, 0x05},
        {"fan middle", [&] { return VEXAEBox3xxxFanControl(&h, 3); }, 0x405},
        {"RAID ready 1", [&] { return VEXAEBox3xxxLedRaidReadyControl(&h, 1); }, 0xC05},
        {"RAID ready 2", [&] { return VEXAEBox3xxxLedRaidReadyControl(&h, 2); }, 0x1405},
        {"disk 2 off", [&] { return VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_OFF, 2); }, 0x1401},
        {"all disks on", [&] { return VEXAEBox3xxxLedDiskStatusAllControl(&h, EBOX_LED_DISK_STATUS_ON); }, 0x141F},
        {"RAID ready off", [&] { return VEXAEBox3xxxLedRaidReadyControl(&h, EBOX_LED_RAID_READY_OFF); }, 0x41F},
        {"all disks off", [&] { return VEXAEBox3xxxLedDiskStatusAllControl(&h, EBOX_LED_DISK_STATUS_OFF); }, 0x400},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        ClearRequests("host3");
        // A step that fails ends the test, since the words expected later rest on it.
        ASSERT_EQ(1, s.call());
        // The three reads come back at every step, so the old bits are fetched from the chip again
        // and not remembered from the last write.
        Words expected = StatusReads();
        expected.push_back(s.word);
        EXPECT_EQ(expected, Log());
    }
}

// A bad index or an unknown request must be turned down before anything is sent. Disk indexes
// start at 0, so on this five-disk model 4 is the last one.
TEST_F(EBox3xxxTest, LedRequestsOutsideTheChipAreRefused)
{
    EBOX_HANDLE h = ChipOn({.unique = "QE7"});
    // The logged text is null for the index rows, where no message is checked.
    struct Case {
        const char *name;
        std::function<int()> call;
        const char *logged;
    } cases[] = {
        {"index 5 of five disks", [&] { return VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 5); },
         nullptr},
        {"negative index", [&] { return VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, -1); }, nullptr},
        {"unknown LED request", [&] { return VEXAEBox3xxxLedDiskStatusControl(&h, 5, 1); },
         "Unsupport disk status led control"},
        {"unknown request for all", [&] { return VEXAEBox3xxxLedDiskStatusAllControl(&h, 2); },
         "Unsupport disk status led control"},
        {"unknown RAID state", [&] { return VEXAEBox3xxxLedRaidReadyControl(&h, 3); },
         "Unsupport raid ready led control"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows expect the same message, so without this the second could pass on the message
        // of the first.
        app.ClearLog();
        EXPECT_EQ(0, c.call());
        EXPECT_TRUE(Log().empty());
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
    // The last disk of the chip is its own.
    EXPECT_EQ(1, VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 4));
    // Disk 4 is bit 1 << 4, or 0x10, and no other output was on.
    EXPECT_EQ(0x10u, Outputs("host3"));

    // A model the table does not know has no disks to light.
    EBOX_HANDLE unknown = ChipOn({.unique = "QX1"});
    // Even index 0 is refused when no disk count is known for the model.
    EXPECT_EQ(0, VEXAEBox3xxxLedDiskStatusControl(&unknown, EBOX_LED_DISK_STATUS_ON, 0));
    // The disk count is asked for through the handle's own pointer. With that pointer empty the
    // operation logs the fact and answers 0.
    unknown.MaxDiskGet = nullptr;
    EXPECT_EQ(0, VEXAEBox3xxxLedDiskStatusControl(&unknown, EBOX_LED_DISK_STATUS_ON, 0));
    EXPECT_TRUE(app.Logged("MaxDiskGet is not implemented"));
}

// Covers how the current output word is put together from the status GPIOs, for a main chip, a
// secondary chip and a unit that is off.
TEST_F(EBox3xxxTest, OutputWordIsAssembledFromTheInputs)
{
    // Stray inputs above the LED bits of GPIO 3 (0x380 >> 2 would be the
    // fan bit 0x20, the power button 0x40 and 0x80) stay out of the word.
    EBOX_HANDLE h = ChipOn({.unique = "QF632", .gpio = {{3, 0x380}}});
    // Has bits from each group: button lock 0x8000, both RAID bits 0x1800, both fan bits 0x420,
    // and disks 0 and 2 (0x05). The same word must come back from the three inputs.
    SetOutputs(0x9C25);
    unsigned word = 0;
    ASSERT_EQ(1, VEXAEBox3xxxAllInputInfoGet(&h, &word));
    EXPECT_EQ(0x9C25u, word);

    // With no outputs on, the next write should hold the bit of disk 0 alone. Stray inputs let
    // through would make it 0xE1.
    SetOutputs(0);
    ASSERT_EQ(1, VEXAEBox3xxxLedDiskStatusControl(&h, EBOX_LED_DISK_STATUS_ON, 0));
    EXPECT_EQ(0x1u, Log().back());
    // A stray 0x40 in the written word would have pressed the power button, so the unit must still
    // be on.
    EXPECT_TRUE(PoweredOn("host3"));

    // A secondary chip of the three-chip models keeps its LEDs on GPIO 6.
    AddChip({.host = "host4", .emid = "1", .devices = "/dev/sdgd"});
    // ChipOn always uses host3, so this chip is added and its log emptied by hand.
    EBOX_HANDLE secondary = Handle("host4");
    ClearRequests("host4");
    ASSERT_EQ(1, VEXAEBox3xxxAllInputInfoGet(&secondary, &word));
    // The variable still held 0x9C25 from the main chip, so 0 shows that it was written.
    EXPECT_EQ(0u, word);
    // The first read is GPIO 6 (6 << 7 is 0x300) in place of GPIO 3; the other two are the same as
    // on the main chip.
    EXPECT_EQ((Words{0x300, 0x200, 0x280}), Requests("host4"));

    // A unit that is off has no output word to keep.
    EBOX_HANDLE off = ChipOn({.unique = "QF632", .off = true});
    EXPECT_EQ(0, VEXAEBox3xxxAllInputInfoGet(&off, &word));
    ClearRequests("host3");
    // Changing the fan needs the current word. The attempt ends after the first status read, and
    // nothing is written.
    EXPECT_EQ(0, VEXAEBox3xxxFanControl(&off, 1));
    EXPECT_EQ(Words{0x180}, Log());
}

// Reads the state on GPIO 4, writes the button bit 0x40, then writes 0 to let go. Both words are
// sent bare, without merging in the current outputs, so LEDs and fan bits are lost.
TEST_F(EBox3xxxTest, PowerOnPressesTheButtonOnceAndClearsTheOutputs)
{
    EBOX_HANDLE h = ChipOn({.unique = "QF632", .off = true});
    // Gives the chip a fan bit and all disk bits to lose. They must be gone after the press.
    SetOutputs(0x41F);
    ASSERT_EQ(1, VEXAEBox3xxxPowerControl(&h, 1));
    EXPECT_EQ((Words{0x200, 0x40, 0x0}), Log());
    EXPECT_TRUE(PoweredOn("host3"));
    // Preset to all ones, so that the 0 expected below has to come from the call.
    unsigned word = 0xFFFF;
    ASSERT_EQ(1, VEXAEBox3xxxAllInputInfoGet(&h, &word));
    EXPECT_EQ(0u, word);

    // Already on: no press.
    ClearRequests("host3");
    // Asking for the state the unit is already in answers 0 after the one state read, not 1.
    EXPECT_EQ(0, VEXAEBox3xxxPowerControl(&h, 1));
    EXPECT_EQ(Words{0x200}, Log());
    // The state cannot be read: no press either.
    ClearRequests("host3");
    FailRequests("host3", 1);
    // The unit is on and off is asked for, so a press would be due if the state were known. The
    // failed request itself leaves no word in the log.
    EXPECT_EQ(0, VEXAEBox3xxxPowerControl(&h, 0));
    EXPECT_TRUE(Log().empty());
}

// The words are the same three as for power on, and the log does not tell how long the button was
// held. The test therefore checks the power state as well.
TEST_F(EBox3xxxTest, PowerOffHoldsTheButton)
{
    EBOX_HANDLE h = ChipOn({.unique = "QF632"});
    ASSERT_EQ(1, VEXAEBox3xxxPowerControl(&h, 0));
    EXPECT_EQ((Words{0x200, 0x40, 0x0}), Log());
    EXPECT_FALSE(PoweredOn("host3"));
    EXPECT_EQ(0, VEXAEBox3xxxIsPowerOn(&h, nullptr));
}

// Covers the power state, read from the chip or judged from a value handed in, and the fan speed
// code worked out from it.
TEST_F(EBox3xxxTest, PowerStateAndFanSpeed)
{
    EBOX_HANDLE h = ChipOn({.unique = "QF632"});
    EXPECT_EQ(1, VEXAEBox3xxxIsPowerOn(&h, nullptr));
    // A caller that already holds the GPIO 4 value can pass it in. It is judged as it stands, 0x02
    // meaning off, and no request is sent.
    unsigned given = 0x02;
    ClearRequests("host3");
    EXPECT_EQ(0, VEXAEBox3xxxIsPowerOn(&h, &given));
    EXPECT_TRUE(Log().empty());

    // Speed is a code, not a rate: no fan bits give 6 and the bit of mode 5 gives 4. A failed fan
    // or a unit that is off gives 1, whatever the mode.
    struct Case {
        const char *name;
        int fanMode;
        unsigned gpio4;
        bool off;
        int speed;
    } cases[] = {
        {.name = "normal", .fanMode = 7, .gpio4 = 0, .off = false, .speed = 6},
        {.name = "lower speed", .fanMode = 5, .gpio4 = 0, .off = false, .speed = 4},
        {.name = "failed fan", .fanMode = 7, .gpio4 = 0x01, .off = false, .speed = 1},
        {.name = "unit off", .fanMode = 7, .gpio4 = 0, .off = true, .speed = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EBOX_HANDLE chip = ChipOn({.unique = "QF632", .gpio = {{4, c.gpio4}}});
        ASSERT_EQ(1, VEXAEBox3xxxFanControl(&chip, c.fanMode));
        // Power is cut after the fan mode is set, because a unit that is off refuses fan control.
        if (c.off) {
            Appliance::WriteFile(HostPath("host3") + "gpio_model/power", "off\n");
        }
        EXPECT_EQ(c.speed, VEXAEBox3xxxFanSpeedGet(&chip));
    }
    // Without a way to ask for the power state, the speed falls back to 1, the code also given for
    // a failed fan.
    h.IsPowerOn = nullptr;
    EXPECT_EQ(1, VEXAEBox3xxxFanSpeedGet(&h));
    EXPECT_TRUE(app.Logged("IsPowerOn is not implemented"));
}

// A model with one fan reports it in bit 0x01 of GPIO 4. Sampling stops at the first failure seen,
// and the fan counts as running after three samples without one.
TEST_F(EBox3xxxTest, SingleFanFailure)
{
    struct Case {
        const char *name;
        unsigned gpio4;
        bool off;
        int failed;
        // Number of GPIO 4 reads expected. A unit that is off takes all three even though its
        // failure bit is set.
        std::size_t samples;
    } cases[] = {
        {.name = "failed at the first sample", .gpio4 = 0x01, .off = false, .failed = 1, .samples = 1},
        {.name = "running", .gpio4 = 0x00, .off = false, .failed = 0, .samples = 3},
        {.name = "no failure while off", .gpio4 = 0x01, .off = true, .failed = 0, .samples = 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EBOX_HANDLE h = ChipOn({.unique = "QF632", .gpio = {{4, c.gpio4}}, .off = c.off});
        // The handle must have been given the single-fan operation for this model; models with
        // more fans get VEXAEBox3xxxWhichFanErr.
        ASSERT_EQ(h.WhichFanErr, VEXAEBox3xxxFanErrGet);
        EXPECT_EQ(c.failed, h.WhichFanErr(&h, nullptr));
        // The parentheses matter: this is c.samples copies of 0x200, while braces would make a
        // list of two words.
        EXPECT_EQ(Words(c.samples, 0x200), Log());
    }
    EBOX_HANDLE h = ChipOn({.unique = "QF632"});
    // A value passed in is judged once, without sampling the chip.
    unsigned given = 0x01;
    EXPECT_EQ(1, VEXAEBox3xxxFanErrGet(&h, &given));
    EXPECT_TRUE(Log().empty());
    FailRequests("host3", 1);
    // An unreadable sample is answered with -1, apart from 0 for running and 1 for failed.
    EXPECT_EQ(-1, VEXAEBox3xxxFanErrGet(&h, nullptr));
}

// Here the answer is a bit mask of failed fans, with fan 1 as bit 1, fan 2 as bit 2, fan 3 as bit
// 4 and fan 4 as bit 8. The sensors start at bit 0x04 of a GPIO that depends on the model.
TEST_F(EBox3xxxTest, FanFailuresOfMultiFanModels)
{
    // On the QE735, sensors 0x0C shifted right by 2 give 3, both fans. On the QF3433rp, 0x30 is
    // the third and fourth sensor; the third stands for fan 1, so the answer is 1 + 8 = 9.
    struct Case {
        const char *name;
        const char *unique;
        int sensorGpio;
        unsigned sensors;
        bool off;
        int failed;
    } cases[] = {
        // The second of the QE735's two fans on GPIO 1 bit 0x08.
        {.name = "QE735 second fan", .unique = "QE735", .sensorGpio = 1, .sensors = 0x08, .off = false, .failed = 2},
        {.name = "QE735 both", .unique = "QE735", .sensorGpio = 1, .sensors = 0x0C, .off = false, .failed = 3},
        // Bits past the model's fans are no fans.
        {.name = "QE735 beyond its fans",
         .unique = "QE735",
         .sensorGpio = 1,
         .sensors = 0x30,
         .off = false,
         .failed = 0},
        {.name = "QE3433 first fan", .unique = "QE3433", .sensorGpio = 6, .sensors = 0x04, .off = false, .failed = 1},
        // The QF3433 wires its first and third fan the other way round.
        {.name = "QF3433 first sensor",
         .unique = "QF3433",
         .sensorGpio = 6,
         .sensors = 0x04,
         .off = false,
         .failed = 4},
        {.name = "QF3433rp third and fourth",
         .unique = "QF3433rp",
         .sensorGpio = 6,
         .sensors = 0x30,
         .off = false,
         .failed = 9},
        {.name = "no failure while off",
         .unique = "QF3433",
         .sensorGpio = 6,
         .sensors = 0x3C,
         .off = true,
         .failed = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The QE735 is known under device id 3826, the other models here under 3726.
        EBOX_HANDLE h = ChipOn({.deviceId = std::string(c.unique) == "QE735" ? "3826" : "3726",
                                .unique = c.unique,
                                .gpio = {{c.sensorGpio, c.sensors}},
                                .off = c.off});
        ASSERT_EQ(h.WhichFanErr, VEXAEBox3xxxWhichFanErr);
        EXPECT_EQ(c.failed, h.WhichFanErr(&h, nullptr));
        const unsigned word = static_cast<unsigned>(c.sensorGpio) << 7;
        // Three samples are taken on a running unit even when the first shows a failure, unlike
        // the single-fan operation. A unit that is off is read once.
        EXPECT_EQ((c.off ? Words{word} : Words{word, word, word}), Log());
    }
}

// The supplies are bits 0x20 and 0x40 of GPIO 4. The answer counts the good ones, and the mask
// says which: 0x40 gives a count of 1 and a mask of 2.
TEST_F(EBox3xxxTest, PowerSuppliesAndTheirBuzzer)
{
    struct Case {
        unsigned gpio4;
        int good;
        int bits;
    } cases[] = {{0x60, 2, 3}, {0x20, 1, 1}, {0x40, 1, 2}, {0x00, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gpio4);
        EBOX_HANDLE h = ChipOn({.unique = "QF3433rp", .gpio = {{4, c.gpio4}}});
        // Preset to -1, so the row with no good supply proves that 0 was written.
        int bits = -1;
        EXPECT_EQ(c.good, VEXAEBox3xxxRedundantPowerStatGet(&h, &bits));
        EXPECT_EQ(c.bits, bits);
    }
    EBOX_HANDLE h = ChipOn({.unique = "QF3433rp"});
    SetOutputs(0x3);
    ASSERT_EQ(1, VEXAEBox3xxxPsuBuzzerMute(&h));
    Words expected = StatusReads();
    // Muting is a pulse of bit 0x2000: clear, set, clear. The two disk LEDs, 0x3, stay on in all
    // three words.
    expected.insert(expected.end(), {0x3, 0x2003, 0x3});
    EXPECT_EQ(expected, Log());
}

// The lock is output bit 0x8000, and the mode switch is input bit 0x20 of GPIO 5. Setting the lock
// first asks whether it is already as wanted.
TEST_F(EBox3xxxTest, PowerButtonLockAndModeSwitchOf3826)
{
    EBOX_HANDLE h = ChipOn({.deviceId = "3826", .unique = "QE735", .gpio = {{5, 0x20}}});
    EXPECT_EQ(0, VEXAEBox3826IsPowerBtnDisabled(&h));
    EXPECT_EQ(1, VEXAEBox3826SwitchModeGet(&h));
    ClearRequests("host3");
    ASSERT_EQ(1, VEXAEBox3826PowerBtnDisableSet(&h, 1));
    // This first read of GPIO 5 is the question about the current lock state. The status reads and
    // the write of 0x8000 follow.
    Words expected = {0x280};
    expected.insert(expected.end(), {0x180, 0x200, 0x280, 0x8000});
    EXPECT_EQ(expected, Log());
    EXPECT_EQ(1, VEXAEBox3826IsPowerBtnDisabled(&h));
    // Already locked: nothing written.
    ClearRequests("host3");
    EXPECT_EQ(1, VEXAEBox3826PowerBtnDisableSet(&h, 1));
    EXPECT_EQ(Words{0x280}, Log());
    ASSERT_EQ(1, VEXAEBox3826PowerBtnDisableSet(&h, 0));
    // Only the lock bit is looked at; the other outputs are not part of this check.
    EXPECT_EQ(0u, Outputs("host3") & 0x8000);

    SetGpio("host3", 5, 0);
    EXPECT_EQ(0, VEXAEBox3826SwitchModeGet(&h));
    // The setter asks for the current state through this pointer, so without it the call is
    // refused with its own error code.
    h.IsPowerBtnDisabled = nullptr;
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(0, VEXAEBox3826PowerBtnDisableSet(&h, 1));
    EXPECT_EQ(VEXA_ERR_EBOX_NO_OPERATION, VLIBCErrorCodeGet());
}

// In error-handling mode no operation may send a request. Commands answer 1 as if done, and
// queries give fixed answers, such as power on and no failed fan. If the mode itself cannot be
// read, commands answer 0 instead and most queries -1.
TEST_F(EBox3xxxTest, ErrorHandlingModeLeavesTheChipAlone)
{
    struct Case {
        const char *name;
        std::function<int(EBOX_HANDLE *)> call;
        int errorMode;  // answer in error-handling mode
        int unreadable; // answer when the chip cannot tell its mode
    } cases[] = {
        {"IsPowerOn", [](EBOX_HANDLE *h) { return VEXAEBox3xxxIsPowerOn(h, nullptr); }, 1, -1},
        {"FanSpeedGet", VEXAEBox3xxxFanSpeedGet, 6, 1},
        {"FanErrGet", [](EBOX_HANDLE *h) { return VEXAEBox3xxxFanErrGet(h, nullptr); }, 0, -1},
        {"WhichFanErr", [](EBOX_HANDLE *h) { return VEXAEBox3xxxWhichFanErr(h, nullptr); }, 0, -1},
        {"PowerControl", [](EBOX_HANDLE *h) { return VEXAEBox3xxxPowerControl(h, 0); }, 1, 0},
        {"LedRaidReadyControl", [](EBOX_HANDLE *h) { return VEXAEBox3xxxLedRaidReadyControl(h, 1); }, 1, 0},
        {"LedDiskStatusControl", [](EBOX_HANDLE *h) { return VEXAEBox3xxxLedDiskStatusControl(h, 4, 0); }, 1, 0},
        {"LedDiskStatusAllControl", [](EBOX_HANDLE *h) { return VEXAEBox3xxxLedDiskStatusAllControl(h, 4); }, 1, 0},
        {"FanControl", [](EBOX_HANDLE *h) { return VEXAEBox3xxxFanControl(h, 1); }, 1, 0},
        {"RedundantPowerStatGet",
         [](EBOX_HANDLE *h) {
             // Needed as a place for the mask; the row compares the return value alone.
             int bits;
             return VEXAEBox3xxxRedundantPowerStatGet(h, &bits);
         },
         255, -1},
        {"PsuBuzzerMute", VEXAEBox3xxxPsuBuzzerMute, 1, 0},
        {"PowerBtnDisableSet", [](EBOX_HANDLE *h) { return VEXAEBox3826PowerBtnDisableSet(h, 1); }, 1, 0},
        {"IsPowerBtnDisabled", VEXAEBox3826IsPowerBtnDisabled, 0, -1},
        {"SwitchModeGet", VEXAEBox3826SwitchModeGet, -2, -1},
    };
    EBOX_HANDLE inError = ChipOn({.deviceId = "3826", .unique = "QE735", .errorHandle = "yes"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(c.errorMode, c.call(&inError));
        // The log is not emptied between rows, so a word sent by one row also fails the rows after
        // it.
        EXPECT_TRUE(Log().empty());
    }
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    // Called again because the loop resets the error code for each row. This query has no harmless
    // answer to give, so it returns -2 and sets an error.
    EXPECT_EQ(-2, VEXAEBox3826SwitchModeGet(&inError));
    EXPECT_EQ(VEXA_ERR_EBOX_GPIO, VLIBCErrorCodeGet());
    // The model tables give no counts in this mode either.
    EXPECT_EQ(-1, VEXAEBoxMaxDiskGet(&inError));
    EXPECT_EQ(-1, VEXAEBoxMaxFanGet(&inError));

    // Takes the place of the first chip on host3, so the checks on inError have to be finished by
    // now.
    EBOX_HANDLE unreadable = ChipOn({.deviceId = "3826", .unique = "QE735", .errorHandle = ""});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("unreadable ") + c.name);
        EXPECT_EQ(c.unreadable, c.call(&unreadable));
        EXPECT_TRUE(Log().empty());
    }
}

// A model name must match in full and in case. QF63 is not taken for QF632, while QF6 is a model
// of its own. QF635 belongs to the 9705 and is unknown here.
TEST_F(EBox3xxxTest, ModelNames)
{
    struct Case {
        const char *unique;
        const char *name;
    } cases[] = {
        {"QF632", "Vexamark-QF632"},
        {"QF6", "Vexamark-QF6"},
        {"QE732", "Vexamark-QE732"},
        {"QE735", "Vexamark-QE735"},
        {"QE7", "Vexamark-QE7"},
        {"QE3433", "Vexamark-QE3433"},
        {"QF3433rp", "Vexamark-QF3433rp"},
        {"QF3433", "Vexamark-QF3433"},
        {"QE435", "Vexamark-QE435"},
        {"QF635", "Unknown"},
        {"QF63", "Unknown"},
        {"qf632", "Unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unique);
        EBOX_HANDLE h = ChipOn({.unique = c.unique});
        EXPECT_STREQ(c.name, VEXAEBox3xxxUniqueGet(&h));
    }
    EBOX_HANDLE h = ChipOn({.unique = "QF6"});
    // The chip is replaced after the handle was made, and the answer changes with it. The model is
    // thus looked up at each call and not kept in the handle.
    AddChip({.host = "host3", .unique = "", .devices = "/dev/sdga"});
    EXPECT_STREQ("Unknown", VEXAEBox3xxxUniqueGet(&h));
    EXPECT_STREQ("Unknown", VEXAEBox3xxxUniqueGet(nullptr));
}

// Counts depend on device id and model together: QF635 has 4 disks and 3 fans under 9705 but gives
// -1 under 3726, and QF632 is not known under 9705.
TEST_F(EBox3xxxTest, DisksAndFansOfEachModel)
{
    struct Case {
        const char *deviceId;
        const char *unique;
        int disks;
        int fans;
    } cases[] = {
        {"3726", "QE7", 5, 1},      {"3726", "QE732", 5, 1},   {"3826", "QE735", 5, 2},  {"3826", "QE435", 2, 1},
        {"3726", "QE3433", 3, 4},   {"3726", "QF6", 4, 1},     {"3726", "QF632", 4, 1},  {"3726", "QF3433", 3, 4},
        {"3726", "QF3433rp", 3, 4}, {"9705", "QF635", 4, 3},   {"9705", "QF3436", 3, 4}, {"9705", "QF3436rp", 3, 4},
        {"3726", "QF635", -1, -1},  {"9705", "QF632", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.deviceId) + " " + c.unique);
        EBOX_HANDLE h = ChipOn({.deviceId = c.deviceId, .unique = c.unique});
        EXPECT_EQ(c.disks, VEXAEBoxMaxDiskGet(&h));
        EXPECT_EQ(c.fans, VEXAEBoxMaxFanGet(&h));
    }
    EBOX_HANDLE h = ChipOn({.unique = "QF632"});
    // Both counts start from the model name, which is asked for through this pointer. Without it,
    // or without a handle, the answer is -1.
    h.UniqueGet = nullptr;
    EXPECT_EQ(-1, VEXAEBoxMaxDiskGet(&h));
    EXPECT_EQ(-1, VEXAEBoxMaxFanGet(nullptr));
}

} // namespace
