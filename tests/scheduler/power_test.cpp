// The power schedule: its file, the power-task ids, the hardware power-on
// in UTC, the energy-saving decision and the front-panel codes, on the
// scripted driver device and the appliance's serial port.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "bios_fixtures.h"
#include "scheduler/backends/backends_int.h"
#include "scheduler/date/date_int.h"
#include "scheduler/panel/panel_int.h"
#include "scheduler/power/power_int.h"
#include "serial_fixtures.h"
#include "vexa/autopower.h"
#include "vexa/panel.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
using vexasim::BiosAnswer;
using vexasim::BiosCall;
using namespace scheduler::internal;

// The tests write, remove and compare this file directly, so the path has to be the one the power
// schedule code uses.
constexpr const char *kConf = "/etc/power_sched.conf";

// One entry line of the schedule file as a decimal number: minute in the low byte, then hour, day
// mask and the enabled flag from bit 24 up. Enabled, mask 127, 07:30 gives 16777216 + 8323072 +
// 1792 + 30 = 25102110. Nothing is checked or masked, so that tests can also build entries out of
// range, such as hour 25.
std::string Packed(int enabled, int mask, int hour, int minute)
{
    return std::to_string(enabled << 24 | mask << 16 | hour << 8 | minute);
}

// Kept outside the fixture because the clock is installed as a plain function, which has no object
// to take the time from.
time_t gNow;
time_t FixedClock()
{
    return gNow;
}

// Clock, time zone and panel state belong to the process, not to the fixture object. The
// constructor and destructor therefore reset what one test could otherwise hand on to the next.
class PowerTest : public vexasim::ApplianceTest {
protected:
    PowerTest()
    {
        vexasim::InstallBiosDriver();
        PanelUart2Forget();
    }
    ~PowerTest() override
    {
        ClockSet(nullptr);
        // Removing the variable does not by itself change the zone the C library works with; the
        // tzset() after it makes the library read the environment again.
        unsetenv("TZ");
        tzset();
        PanelUart2Forget();
    }

    // The zone and the clock at a local time "YYYY-MM-DD HH:MM" there.
    static void At(const char *tz, const char *local)
    {
        // The zone must be in force before mktime() below, which reads the fields as local time.
        // "2026-07-13 12:00" with "CET-1" becomes 11:00 UTC.
        setenv("TZ", tz, 1);
        tzset();
        struct tm tm {};
        std::sscanf(local, "%d-%d-%d %d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min);
        // sscanf() stored the calendar numbers, but struct tm counts years from 1900 and months
        // from 0: 2026 and 7 become 126 and 6.
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        // A negative value lets mktime() find out from the zone's rules whether summer time
        // applies at that date.
        tm.tm_isdst = -1;
        gNow = mktime(&tm);
        ClockSet(FixedClock);
    }

    // Picks the recorded driver calls of one request and keeps their order, so that calls of other
    // requests do not disturb counts and indexes.
    static std::vector<BiosCall> CallsOf(unsigned long request)
    {
        std::vector<BiosCall> calls;
        for (const BiosCall &c : vexasim::BiosCalls()) {
            if (c.request == request) {
                calls.push_back(c);
            }
        }
        return calls;
    }

    // The 308 bytes of a power-on request.
    static std::string Request(int count, int enabled, const std::vector<std::string> &entries)
    {
        // Two 32-bit numbers come first, then three bytes an entry. The rest is filled with zeros,
        // so the 300 bytes after the numbers have room for 100 entries.
        std::string bytes = vexasim::Int32Bytes(count) + vexasim::Int32Bytes(enabled);
        for (const std::string &e : entries) {
            bytes += e;
        }
        bytes.resize(308, '\0');
        return bytes;
    }

    static std::string Entry(int minute, int hour, int mask)
    {
        // The minute comes before the hour here. Building the string from a list of characters
        // keeps zero bytes, as in Entry(0, 2, 1), which a C string would end at.
        return std::string{static_cast<char>(minute), static_cast<char>(hour), static_cast<char>(mask)};
    }
};

TEST_F(PowerTest, PackedFieldsAreMaskedOnWriting)
{
    // The value goes in wider than its field on purpose: 3 keeps one bit and gives 1, 0xFF keeps
    // seven and gives 127, 40 keeps five and gives 8, 70 keeps six and gives 6. Field 4 does not
    // exist, so writing it must leave the number alone and reading it gives 0.
    uint32_t packed = 0;
    auto_power_field_set(&packed, 0, 3);
    auto_power_field_set(&packed, 1, 0xFF);
    auto_power_field_set(&packed, 2, 40);
    auto_power_field_set(&packed, 3, 70);
    auto_power_field_set(&packed, 4, 0xFF);
    EXPECT_EQ((1u << 24) | (127u << 16) | (8u << 8) | 6u, packed);
    EXPECT_EQ(8u, auto_power_field_get(packed, 2));
    EXPECT_EQ(0u, auto_power_field_get(packed, 4));
}

TEST_F(PowerTest, WritingOneListKeepsTheOther)
{
    Appliance::WriteFile(kConf, "[Power On schedule]\n" + Packed(1, 127, 7, 30) + "\n" + "[Power Off schedule]\n" +
                                    Packed(0, 34, 23, 5) + "\n");
    const VEXA_POWER_SCHED off[] = {{1, 1, 22, 0}, {0, 64, 40, 15}};
    // The result counts the entries of both lists in the new file: one power-on entry kept and two
    // power-off entries written.
    ASSERT_EQ(3, VEXAAutoPowerConfSet(VEXA_POWER_OFF_LIST, 2, off));
    EXPECT_EQ("[Power On schedule]\n" + Packed(1, 127, 7, 30) + "\n[Power Off schedule]\n" + Packed(1, 1, 22, 0) +
                  "\n" + Packed(0, 64, 8, 15) + "\n",
              Appliance::ReadFile(kConf))
        << "hour 40 is written as 8";

    // Without a file both headers are written, power-on first.
    unlink(kConf);
    const VEXA_POWER_SCHED on[] = {{1, 2, 0, 30}};
    ASSERT_EQ(1, VEXAAutoPowerConfSet(VEXA_POWER_ON_LIST, 1, on));
    EXPECT_EQ("[Power On schedule]\n" + Packed(1, 2, 0, 30) + "\n[Power Off schedule]\n", Appliance::ReadFile(kConf));
}

// The list not being written is kept as its lines stand, those the reader
// passes over (out of range, too large) among them, so that no write of
// one list loses entries of the other.
TEST_F(PowerTest, TheOtherListIsKeptByteForByte)
{
    const std::string on = Packed(1, 127, 7, 30) + "\n";
    const std::string off = Packed(1, 34, 25, 5) + "\n" +                       // hour 25
                            Packed(2, 1, 22, 0) + "\n" +                        // enabled 2
                            "4294967296\n" +                                    // beyond 32 bits
                            Packed(0, 34, 23, 5) + "  \n" + Packed(1, 1, 6, 0); // the last line without its break
    const VEXA_POWER_SCHED entry[] = {{1, 2, 3, 4}};
    const std::string written = Packed(1, 2, 3, 4) + "\n";
    // The return value counts kept lines even when the reader would pass over them: five kept and
    // one written make 6. A kept line holds on to its trailing blanks, and a last line without a
    // break gets one, since a header or the end of the file follows it. Text that does not start
    // with a number is dropped.
    struct Case {
        const char *name;
        std::string file;
        int list; // the list written
        int ret;
        std::string expected;
    } cases[] = {
        {.name = "power-off entries kept when the power-on list is written",
         .file = "[Power On schedule]\n" + on + "[Power Off schedule]\n" + off,
         .list = VEXA_POWER_ON_LIST,
         .ret = 6,
         .expected = "[Power On schedule]\n" + written + "[Power Off schedule]\n" + off + "\n"},
        {.name = "power-on entries kept when the power-off list is written",
         .file = "[Power On schedule]\n" + off + "\n[Power Off schedule]\n" + on,
         .list = VEXA_POWER_OFF_LIST,
         .ret = 6,
         .expected = "[Power On schedule]\n" + off + "\n[Power Off schedule]\n" + written},
        {.name = "lines that are no entry are not kept",
         .file = "[Power On schedule]\nabc\n\n" + on + "# note\n[Power Off schedule]\n",
         .list = VEXA_POWER_OFF_LIST,
         .ret = 2,
         .expected = "[Power On schedule]\n" + on + "[Power Off schedule]\n" + written},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kConf, c.file);
        EXPECT_EQ(c.ret, VEXAAutoPowerConfSet(c.list, 1, entry));
        EXPECT_EQ(c.expected, Appliance::ReadFile(kConf));
    }
}

TEST_F(PowerTest, ScratchFileIsNeverAFixedNameInTmp)
{
    // A link planted where a fixed scratch name would be written through.
    Appliance::WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(0, symlink("/etc/victim", "/tmp/power_sched.conf.tmp"));
    const VEXA_POWER_SCHED on[] = {{1, 127, 6, 0}};
    ASSERT_EQ(1, VEXAAutoPowerConfSet(VEXA_POWER_ON_LIST, 1, on));
    EXPECT_EQ("keep\n", Appliance::ReadFile("/etc/victim"));
    EXPECT_EQ("[Power On schedule]\n" + Packed(1, 127, 6, 0) + "\n[Power Off schedule]\n", Appliance::ReadFile(kConf));
    struct stat st {};
    // lstat() looks at the name itself, so a link left in place of the schedule file would show up
    // here instead of being followed.
    ASSERT_EQ(0, lstat(kConf, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(PowerTest, AListThatCannotBeReadIsNotLost)
{
    // A file that opens but fails to read: the power-off list in it must
    // not be replaced by an empty one.
    ASSERT_EQ(0, symlink("/proc/self/mem", kConf));
    const VEXA_POWER_SCHED on[] = {{1, 127, 6, 0}};
    VLIBCErrorCodeSet(0);
    // The process's memory file can be opened, but a read at offset 0 fails because no page is
    // mapped there. That must count as an error, unlike a missing file, which is an empty
    // schedule.
    EXPECT_EQ(-1, VEXAAutoPowerConfSet(VEXA_POWER_ON_LIST, 1, on));
    EXPECT_EQ(VLIBC_ERR_READ, VLIBCErrorCodeGet());
    struct stat st {};
    // Replacing the schedule file would put a regular file where the link is, so finding the link
    // again shows that no new file took its place.
    ASSERT_EQ(0, lstat(kConf, &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the file is left as it was";
}

TEST_F(PowerTest, ReadingAList)
{
    // 150 entries, each in range because of the remainders, so that the limit alone can bring the
    // count down to 100.
    std::string many = "[Power Off schedule]\n";
    for (int i = 0; i < 150; ++i) {
        many += Packed(1, 1, i % 24, i % 60) + "\n";
    }
    // A count of -1 means that the file exists but lacks the header asked for, while 0 is an empty
    // list. The good number 16844546 is 16777216 + 65536 + 7 * 256 + 2: enabled, Sunday, 07:02. In
    // the range case 16783360 is 16777216 + 24 * 256, one hour too many, and 4294967296 needs a
    // 33rd bit.
    struct Case {
        const char *name;
        const char *file; // nullptr: no file
        int list;
        int count;
        std::vector<int> hours = {}; // of the entries read
    } cases[] = {
        {.name = "no file is an empty schedule", .file = nullptr, .list = VEXA_POWER_ON_LIST, .count = 0},
        {.name = "no header of the list", .file = "[Power Off schedule]\n1\n", .list = VEXA_POWER_ON_LIST, .count = -1},
        {.name = "lines that are no entry are skipped",
         .file = "[Power On schedule]\nabc\n\n16844546\n[Power Off schedule]\n16844547\n",
         .list = VEXA_POWER_ON_LIST,
         .count = 1,
         .hours = {7}},
        {.name = "blanks after the header",
         .file = "x\n[Power Off schedule]  \n16844547\n",
         .list = VEXA_POWER_OFF_LIST,
         .count = 1,
         .hours = {7}},
        {.name = "entries out of range are skipped",
         // hour 24, minute 60, day mask 128, enabled 2, then one good entry
         .file = "[Power On schedule]\n16783360\n16777276\n25165824\n33554432\n4294967296\n16844546\n",
         .list = VEXA_POWER_ON_LIST,
         .count = 1,
         .hours = {7}},
        {.name = "at most the maximum", .file = many.c_str(), .list = VEXA_POWER_OFF_LIST, .count = 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before, which the case without a file would otherwise read.
        unlink(kConf);
        if (c.file) {
            Appliance::WriteFile(kConf, c.file);
        }
        // The array has room for the maximum passed to the call, while the longest file holds more
        // entries than that.
        VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX] = {};
        ASSERT_EQ(c.count, VEXAAutoPowerConfGet(c.list, VEXA_POWER_SCHED_MAX, entries));
        for (size_t i = 0; i < c.hours.size(); ++i) {
            EXPECT_EQ(c.hours[i], entries[i].hour);
        }
    }
}

TEST_F(PowerTest, PowerTaskIds)
{
    const VEXA_POWER_SCHED everyDay{1, 127, 7, 30};
    const VEXA_POWER_SCHED monFri{0, 34, 23, 5};
    // The digits of an id are a kind, three for the day mask, two for the hour and two for the
    // minute: 7 127 07 30 for an enabled power-on entry, 8 034 23 05 for a disabled power-off
    // entry. Mask 34 is Monday (2) plus Friday (32).
    EXPECT_EQ(71270730, vexaautopower_get_from_psched(&everyDay, 0));
    EXPECT_EQ(80342305, vexaautopower_get_from_psched(&monFri, 1));

    VEXA_POWER_SCHED decoded{};
    // Starts at a value that is neither list, so that the 1 expected below must have been stored
    // by the decoder.
    int off = -1;
    ASSERT_TRUE(vexaautopower_id_decode(80342305, &decoded, &off));
    EXPECT_EQ(1, off);
    EXPECT_EQ(0, decoded.enabled);
    EXPECT_EQ(34, decoded.weekdays);
    EXPECT_EQ(23, decoded.hour);
    EXPECT_EQ(5, decoded.minute);

    // The ids tried are the number just below 60000000, the first one with nine digits, a small
    // one and the negative of a valid id.
    for (int32_t id : {59999999, 100000000, 5, -71270730}) {
        EXPECT_EQ(0, vexaautopower_is_own_id(id)) << id;
    }
    EXPECT_EQ(1, vexaautopower_is_own_id(71270730));

    // Out of range, an entry's fields would run into each other's digits.
    for (const VEXA_POWER_SCHED bad : {VEXA_POWER_SCHED{1, 127, 99, 0}, VEXA_POWER_SCHED{1, 127, 7, 200},
                                       VEXA_POWER_SCHED{2, 127, 7, 30}, VEXA_POWER_SCHED{1, 255, 7, 30}}) {
        // Minute 200 added to 71270700 would give 71270900, the id of 09:00. Mask 255 would fit
        // its three digits, but it has a bit beyond the seven days and is refused too.
        EXPECT_EQ(-1, vexaautopower_get_from_psched(&bad, 0));
    }
}

TEST_F(PowerTest, HardwarePowerOnIsSentInUtcAndShownOnThePanel)
{
    // With this setting the panel codes go to the serial port, where the test can read them back.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportuart2=\"yes\"\n");
    vexasim::SerialPort port;
    ASSERT_TRUE(port.Ok()) << port.Why();
    // A shift to UTC that crosses midnight has to move the day mask as well, round the end of the
    // week: Monday (2) at 00:30 in UTC+1 becomes Sunday (1) at 23:30, and Saturday (64) at 21:00
    // in UTC-5 becomes Sunday (1) at 02:00. Mask 127 stays as it is. POSIX zone strings count
    // westwards, so "CET-1" is one hour ahead of UTC. Disabled entries are left out of the
    // request, as the 09:00 one in the first case.
    struct Case {
        const char *name;
        const char *tz;
        std::string file;
        std::string request;
        std::string panel;
    } cases[] = {
        {.name = "UTC+1: Monday 00:30 is Sunday 23:30",
         .tz = "CET-1",
         .file = "[Power On schedule]\n" + Packed(1, 2, 0, 30) + "\n" + Packed(0, 127, 9, 0) + "\n",
         .request = Request(1, 1, {Entry(30, 23, 1)}),
         .panel = "s"},
        {.name = "UTC-5: Saturday 21:00 is Sunday 02:00",
         .tz = "EST5",
         .file = "[Power On schedule]\n" + Packed(1, 64, 21, 0) + "\n",
         .request = Request(1, 1, {Entry(0, 2, 1)}),
         .panel = "s"},
        {.name = "half an hour off: minutes carry into the hour",
         .tz = "IST-5:30",
         .file = "[Power On schedule]\n" + Packed(1, 1, 5, 15) + "\n",
         .request = Request(1, 1, {Entry(45, 23, 64)}),
         .panel = "s"},
        {.name = "summer time counts",
         .tz = "CET-1CEST,M3.5.0,M10.5.0/3",
         .file = "[Power On schedule]\n" + Packed(1, 127, 8, 0) + "\n",
         .request = Request(1, 1, {Entry(0, 6, 127)}),
         .panel = "s"},
        {.name = "all disabled: off, as it is",
         .tz = "CET-1",
         .file = "[Power On schedule]\n" + Packed(0, 2, 0, 30) + "\n",
         .request = Request(0, 0, {}),
         .panel = "r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The date lies in summer on purpose: 08:00 is then 06:00 UTC in the zone with summer
        // time, where in winter it would be 07:00.
        At(c.tz, "2026-07-13 12:00");
        Appliance::WriteFile(kConf, c.file);
        // Clears the record of driver calls, so that the one request counted below belongs to this
        // case.
        unlink("/sys/kernel/vexabios_model/calls");
        ASSERT_EQ(0, VEXAAutoPowerOnSet());
        const std::vector<BiosCall> sent = CallsOf(VPLAT_BIOS_AUTOPOWERON_SET);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(308u, sent[0].bytes.size());
        EXPECT_EQ(c.request, sent[0].bytes);
        // "s" is the text of panel code 0x5700 and "r" that of 0x5701, so the panel shows whether
        // a power-on time was set.
        EXPECT_EQ(c.panel, port.Read());
    }
    // The port must be left at 9600 baud with eight data bits, no parity, one stop bit and no
    // hardware flow control. CREAD turns the receiver on, CLOCAL ignores the modem lines, and
    // empty local flags mean no echo and no line editing.
    const struct termios tio = port.Settings();
    EXPECT_EQ(B9600, cfgetospeed(&tio));
    EXPECT_EQ(B9600, cfgetispeed(&tio));
    EXPECT_EQ(static_cast<tcflag_t>(CS8), tio.c_cflag & CSIZE);
    EXPECT_EQ(0u, tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_EQ(static_cast<tcflag_t>(CREAD | CLOCAL), tio.c_cflag & (CREAD | CLOCAL));
    EXPECT_EQ(0u, tio.c_lflag);
}

TEST_F(PowerTest, HardwareRefusalFailsThePowerOn)
{
    Appliance::WriteFile(kConf, "[Power On schedule]\n" + Packed(1, 2, 0, 30) + "\n");
    vexasim::ScriptBiosRequest(VPLAT_BIOS_AUTOPOWERON_SET, {BiosAnswer{.err = 5}});
    EXPECT_EQ(-1, VEXAAutoPowerOnSet());
    EXPECT_TRUE(app.Logged("set auto poweron fail"));
    EXPECT_TRUE(CallsOf(VPLAT_BIOS_PANEL_SEND).empty()) << "no panel indication of a power-on that failed";
}

TEST_F(PowerTest, EnergySavingDecision)
{
    // Answer 2 ends the matter before the LAN ports are counted, which is why its case succeeds
    // with maxlanport 0. With answer 0 the mode goes on unless a port wakes; with answer 1 an
    // enabled power-on time also keeps it off. Option "g" makes a port wake, "d" or no option does
    // not. Off is seen as 0x40 written, on as 0x52, which is 0x40 with 0x12 added.
    struct Case {
        const char *name;
        int answer;                   // of the energy-saving query
        std::string defaults = {};    // /etc.defaults/vexainfo.conf
        std::string info = {};        // /etc/vexainfo.conf
        std::string kernelPorts = {}; // vexa_internal_netif_num, "" none
        bool enabledPowerOn;
        int result;
        int written; // register value written, -1 none
    } cases[] = {
        {.name = "eth1 wakes: off whatever the schedule",
         .answer = 1,
         .defaults = "support_wol=\"yes\"\nmaxlanport=\"2\"\n",
         .info = "eth0_wol_options=\"d\"\neth1_wol_options=\"g\"\n",
         .enabledPowerOn = false,
         .result = 0,
         .written = 0x40},
        {.name = "no port wakes, answer 1, a power-on time: off",
         .answer = 1,
         .defaults = "support_wol=\"yes\"\nmaxlanport=\"2\"\n",
         .info = "eth0_wol_options=\"d\"\n",
         .enabledPowerOn = true,
         .result = 0,
         .written = 0x40},
        {.name = "answer 0 looks at wake-on-LAN only: on",
         .answer = 0,
         .defaults = "support_wol=\"yes\"\nmaxlanport=\"2\"\n",
         .enabledPowerOn = true,
         .result = 0,
         .written = 0x52},
        {.name = "answer 1 and no power-on time: on",
         .answer = 1,
         .defaults = "maxlanport=\"1\"\n",
         .enabledPowerOn = false,
         .result = 0,
         .written = 0x52},
        {.name = "without support_wol no port wakes",
         .answer = 0,
         .defaults = "maxlanport=\"2\"\n",
         .info = "eth1_wol_options=\"g\"\n",
         .enabledPowerOn = false,
         .result = 0,
         .written = 0x52},
        {.name = "the kernel's port count comes first",
         .answer = 0,
         .defaults = "support_wol=\"yes\"\nmaxlanport=\"1\"\n",
         .info = "eth2_wol_options=\"g\"\n",
         .kernelPorts = "3\n",
         .enabledPowerOn = false,
         .result = 0,
         .written = 0x40},
        {.name = "answer 2 leaves the mode alone",
         .answer = 2,
         .defaults = "maxlanport=\"0\"\n",
         .enabledPowerOn = false,
         .result = 0,
         .written = -1},
        {.name = "no LAN port: failure, no change",
         .answer = 0,
         .defaults = "maxlanport=\"0\"\n",
         .enabledPowerOn = false,
         .result = -1,
         .written = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.defaults);
        // Written even when empty, so that the wake options of the case before do not stay in
        // force.
        Appliance::WriteFile("/etc/vexainfo.conf", c.info);
        if (c.kernelPorts.empty()) {
            // Without this file the port count comes from maxlanport, so a count left by an
            // earlier case would override the setting under test.
            app.RemoveProcFile("/proc/sys/kernel/vexa_internal_netif_num");
        } else {
            app.SetProcFile("/proc/sys/kernel/vexa_internal_netif_num", c.kernelPorts);
        }
        Appliance::WriteFile(kConf, "[Power On schedule]\n" + Packed(c.enabledPowerOn ? 1 : 0, 2, 0, 30) + "\n");
        vexasim::ScriptBiosRequest(VPLAT_BIOS_EUP_QUERY, {BiosAnswer{.result = c.answer}});
        // The third byte, 0x40, is the register value handed back. The length is given explicitly
        // because such byte strings may hold zeros, as the expected read request below does.
        vexasim::ScriptBiosRequest(VPLAT_BIOS_SUPERIO_READ,
                                   {BiosAnswer{.result = 0, .bytes = std::string("\x04\xfa\x40", 3)}});
        unlink("/sys/kernel/vexabios_model/calls");
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.result, VEXAModifyEupStatus());
        if (c.result < 0) {
            EXPECT_EQ(VEXA_POWER_ERR_NO_LAN_PORT, VLIBCErrorCodeGet());
        }
        const std::vector<BiosCall> writes = CallsOf(VPLAT_BIOS_SUPERIO_WRITE);
        // Cases that must not change the mode end here, as there is no register value to compare.
        if (c.written < 0) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        ASSERT_EQ(1u, writes.size());
        // The write carries the same two leading bytes as the read, with the new value in third
        // place.
        EXPECT_EQ(std::string("\x04\xfa", 2) + static_cast<char>(c.written), writes[0].bytes);
        const std::vector<BiosCall> reads = CallsOf(VPLAT_BIOS_SUPERIO_READ);
        ASSERT_EQ(1u, reads.size());
        EXPECT_EQ(std::string("\x04\xfa\x00", 3), reads[0].bytes);
    }
}

TEST_F(PowerTest, SuperIoFailuresAreReported)
{
    // A result of 1 has to be taken as a failure although it is not negative; the default answer
    // in the next step lets the read pass, so that the write is reached.
    vexasim::ScriptBiosRequest(VPLAT_BIOS_SUPERIO_READ, {BiosAnswer{.result = 1}});
    EXPECT_EQ(-1, VEXASuperIOEupControl(1));
    EXPECT_TRUE(app.Logged("superio read faild."));
    // With the read failed the present register value is unknown, so nothing may be written.
    EXPECT_TRUE(CallsOf(VPLAT_BIOS_SUPERIO_WRITE).empty());

    vexasim::ScriptBiosRequest(VPLAT_BIOS_SUPERIO_READ, {BiosAnswer{}});
    vexasim::ScriptBiosRequest(VPLAT_BIOS_SUPERIO_WRITE, {BiosAnswer{.result = 1}});
    EXPECT_EQ(-1, VEXASuperIOEupControl(0));
    EXPECT_TRUE(app.Logged("superio write faild."));

    // Comes last, because with the device gone no later call could get as far as a read or a
    // write.
    unlink("/dev/vexabios");
    EXPECT_EQ(-1, VEXASuperIOEupControl(0));
    EXPECT_TRUE(app.Logged("open vexabios faild."));
}

TEST_F(PowerTest, PanelCodesOnTheSerialController)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportuart2=\"yes\"\n");
    vexasim::SerialPort port;
    ASSERT_TRUE(port.Ok()) << port.Why();
    // Some codes share a text, such as 0x0835 and 0x1000, and some need three characters. A code
    // without a text of its own, here 0x1234, still sends one zero byte; it is spelled as a string
    // of length 1 because "" would mean that nothing was sent.
    struct Case {
        int code;
        std::string sent;
    } cases[] = {
        {0x5700, "s"}, {0x5701, "r"}, {0x4002, "4"}, {0x5101, "@"}, {0x5205, "LA1"}, {0x5207, "LA3"},
        {0x5801, "t"}, {0x0835, "8"}, {0x1000, "8"}, {0x0901, ";"}, {0x1100, ";"},   {0x1234, std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(0, VEXAPanelCommandSend(c.code, 0, nullptr));
        EXPECT_EQ(c.sent, port.Read());
    }
    // The data is not sent on this path; a negative length sends nothing.
    EXPECT_EQ(0, VEXAPanelCommandSend(0x5700, 3, "abc"));
    EXPECT_EQ("s", port.Read());
    // A negative length counts as nothing to do and succeeds, while a positive length without data
    // is an error. The single read after both calls covers the two of them.
    EXPECT_EQ(0, VEXAPanelCommandSend(0x5700, -1, "x"));
    EXPECT_EQ(-1, VEXAPanelCommandSend(0x5700, 5, nullptr));
    EXPECT_EQ("", port.Read(200));

    // The call itself holds the caller up for this code. The time is taken on the steady clock,
    // which changes of the system time do not affect, and just a lower bound is checked, so a slow
    // machine cannot fail the test.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, VEXAPanelCommandSend(0x5301, 0, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_EQ("3", port.Read());
    EXPECT_TRUE(vexasim::BiosCalls().empty()) << "the driver is not asked on a model with the serial controller";
}

TEST_F(PowerTest, PanelRequestsThroughTheDriver)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportuart2=\"no\"\n");
    // An unusual result, so that a 7 returned below must have come from the driver, and the 0 for
    // the negative length shows that the driver was not asked.
    vexasim::ScriptBiosRequest(VPLAT_BIOS_PANEL_SEND, {BiosAnswer{.result = 7}});
    const std::string data(200, 'x');
    EXPECT_EQ(7, VEXAPanelCommandSend(0x5700, 200, data.c_str()));
    EXPECT_EQ(-1, VEXAPanelCommandSend(0x5700, 5, nullptr));
    EXPECT_EQ(0, VEXAPanelCommandSend(0x5700, -2, data.c_str()));
    EXPECT_EQ(7, VEXAPanelCommandSend(0x5701, 0, nullptr));
    const std::vector<BiosCall> sent = CallsOf(VPLAT_BIOS_PANEL_SEND);
    // Four calls were made but two requests arrive: the one without its data and the one of
    // negative length stop before the driver.
    ASSERT_EQ(2u, sent.size());
    // The request is the code, the length and a text area of 128 bytes. The length stays 200 as
    // the caller gave it, while the text is cut to 127 characters and a NUL.
    const std::string expected = vexasim::Int32Bytes(0x5700) + vexasim::Int32Bytes(200) + std::string(127, 'x') + '\0';
    EXPECT_EQ(expected, sent[0].bytes);
    // Without data the whole text area has to be zero, so nothing of the earlier text may show in
    // it.
    EXPECT_EQ(vexasim::Int32Bytes(0x5701) + vexasim::Int32Bytes(0) + std::string(128, '\0'), sent[1].bytes);
}

} // namespace
