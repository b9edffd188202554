// The register model behind a chip's GPIO file on the simulated appliance:
// the words of each chip family, what the outputs read back as, the power
// button, the log of words and fault injection.
#include <cerrno>
#include <string>

#include "appliance_test.h"
#include "platform/pm_gpio.h"

namespace {

using vexasim::Appliance;

class PmGpioTest : public vexasim::ApplianceTest {
protected:
    static std::string Dir(const std::string &host) { return "/sys/class/scsi_host/" + host + "/"; }

    static void Chip(const std::string &host, const std::string &info)
    {
        Appliance::MakeDirs(Dir(host) + "gpio_model");
        Appliance::WriteFile(Dir(host) + "vexa_pm_info", info);
        Appliance::WriteFile(Dir(host) + "vexa_pm_gpio", "");
    }
    static void Set(const std::string &host, const std::string &name, const std::string &text)
    {
        Appliance::WriteFile(Dir(host) + "gpio_model/" + name, text);
    }
    static int Send(const std::string &host, unsigned word)
    {
        return VPLATPmGpioWrite((Dir(host) + "vexa_pm_gpio").c_str(), word);
    }
    // The answer after a read.
    static std::string Read(const std::string &host, unsigned word)
    {
        EXPECT_EQ(0, Send(host, word));
        return Appliance::ReadFile(Dir(host) + "vexa_pm_gpio");
    }
};

TEST_F(PmGpioTest, ChipOf3xxxReadsItsInputsAndTheOutputsItWasGiven)
{
    Chip("host3", "deviceid=3726\nEMID=0\nUnique=QF3433\n");
    Set("host3", "gpio3", "0x80\n");
    Set("host3", "gpio4", "0x61\n");
    Set("host3", "gpio6", "0x0c\n");
    EXPECT_EQ("gpio=0x80\n", Read("host3", 0x180));
    EXPECT_EQ("gpio=0x61\n", Read("host3", 0x200));

    // Disk LEDs 0 and 2, the fan at 0x420, RAID ready 2 and the lock.
    ASSERT_EQ(0, Send("host3", 0x05 | 0x420 | 0x1000 | 0x8000));
    struct Case {
        unsigned word;
        const char *answer;
    } cases[] = {
        {0x180, "gpio=0x94\n"}, // status GPIO of the primary: LEDs at 0x7C
        {0x300, "gpio=0xc\n"},  // GPIO 6 is no status GPIO here
        {0x200, "gpio=0x79\n"}, // fan bits 0x08 and 0x10 beside the inputs
        {0x280, "gpio=0x18\n"}, // RAID ready 0x08, lock 0x10
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.answer, Read("host3", c.word));
    }
    // A write leaves the last answer in the file.
    ASSERT_EQ(0, Send("host3", 0));
    EXPECT_EQ("gpio=0x18\n", Appliance::ReadFile(Dir("host3") + "vexa_pm_gpio"));
    EXPECT_EQ("0x180\n0x200\n0x9425\n0x180\n0x300\n0x200\n0x280\n0x0\n",
              Appliance::ReadFile(Dir("host3") + "gpio_model/requests"));
}

TEST_F(PmGpioTest, SecondaryChipOfThreeChipModelsShowsItsLedsOnGpio6)
{
    Chip("host4", "deviceid=3726\nEMID=1\nUnique=QE3433\n");
    ASSERT_EQ(0, Send("host4", 0x1F));
    EXPECT_EQ("gpio=0x7c\n", Read("host4", 0x300));
    EXPECT_EQ("gpio=0x0\n", Read("host4", 0x180));
}

TEST_F(PmGpioTest, UnitThatIsOffSetsBit2OfItsStatusInputs)
{
    Chip("host3", "deviceid=3826\nEMID=0\nUnique=QE735\n");
    Set("host3", "power", "off\n");
    for (const unsigned word : {0x80u, 0x180u, 0x200u, 0x300u}) {
        SCOPED_TRACE(word);
        EXPECT_EQ("gpio=0x2\n", Read("host3", word));
    }
    EXPECT_EQ("gpio=0x0\n", Read("host3", 0x280));
}

TEST_F(PmGpioTest, ShortPressOfThePowerButtonSwitchesOnlyAnOffUnit)
{
    Chip("host3", "deviceid=3726\nEMID=0\nUnique=QF632\n");
    ASSERT_EQ(0, Send("host3", 0x40));
    ASSERT_EQ(0, Send("host3", 0));
    EXPECT_EQ("gpio=0x0\n", Read("host3", 0x200));

    Set("host3", "power", "off\n");
    ASSERT_EQ(0, Send("host3", 0x40));
    // Still off while the button is down.
    EXPECT_EQ("gpio=0x2\n", Read("host3", 0x200));
    ASSERT_EQ(0, Send("host3", 0));
    EXPECT_EQ("gpio=0x0\n", Read("host3", 0x200));
}

TEST_F(PmGpioTest, ChipOf9705LatchesOnTheReadStrobeAndStoresOnTheWriteStrobe)
{
    Chip("host7", "deviceid=9705\nEMID=0\nUnique=QF635\n");
    Set("host7", "gpio18", "0x41\n");
    Set("host7", "gpio20", "0x24\n");
    struct Case {
        unsigned word;
        const char *answer;
    } reads[] = {
        {0x0900, "gpio=0x61\n"}, // register 18 with the power bit of a unit that is on
        {0x1100, "gpio=0x24\n"},
        {0x0500, "gpio=0x0\n"}, // register 17, never written
    };
    for (const Case &c : reads) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.answer, Read("host7", c.word));
    }
    // Idle words change nothing; the write strobe stores the data.
    ASSERT_EQ(0, Send("host7", 0x1327));
    EXPECT_EQ("gpio=0x24\n", Read("host7", 0x1100));
    ASSERT_EQ(0, Send("host7", 0x1227));
    EXPECT_EQ("gpio=0x27\n", Read("host7", 0x1100));
    // Registers 18 and 19 are inputs.
    ASSERT_EQ(0, Send("host7", 0x0AFF));
    EXPECT_EQ("gpio=0x61\n", Read("host7", 0x0900));

    for (const unsigned bad : {0x1000u, 0x3F300u}) {
        SCOPED_TRACE(bad);
        errno = 0;
        EXPECT_EQ(-1, Send("host7", bad));
        EXPECT_EQ(EINVAL, errno);
    }
}

TEST_F(PmGpioTest, PowerButtonOf9705IsInRegister20)
{
    Chip("host7", "deviceid=9705\nEMID=0\nUnique=QF3436\n");
    Set("host7", "power", "off\n");
    EXPECT_EQ("gpio=0x0\n", Read("host7", 0x0900));
    ASSERT_EQ(0, Send("host7", 0x1210));
    ASSERT_EQ(0, Send("host7", 0x1200));
    EXPECT_EQ("gpio=0x20\n", Read("host7", 0x0900));
}

TEST_F(PmGpioTest, InjectedFaultsFailTheNextRequestsUnlogged)
{
    Chip("host3", "deviceid=3726\nEMID=0\nUnique=QF6\n");
    Set("host3", "fail", "2 5\n");
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        EXPECT_EQ(-1, Send("host3", 0x200));
        EXPECT_EQ(EIO, errno);
    }
    EXPECT_EQ(0, Send("host3", 0x200));
    EXPECT_EQ("0x200\n", Appliance::ReadFile(Dir("host3") + "gpio_model/requests"));

    errno = 0;
    EXPECT_EQ(-1, VPLATPmGpioWrite("/sys/class/scsi_host/host9/vexa_pm_gpio", 0x200));
    EXPECT_EQ(ENOENT, errno);
}

} // namespace
