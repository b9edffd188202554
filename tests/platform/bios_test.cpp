// The hardware driver's requests on the simulated appliance: each request
// passes the caller's record and the driver's answer; requests the driver
// does not take and descriptors of other files are refused. What the product
// makes of answers given in turn is tested with the product
// (tests/storage/ebox_support_test).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "appliance_test.h"
#include "bios_fixtures.h"
#include "platform/bios.h"
#include "vlibc/owner.h"

namespace {

using vexasim::BiosAnswer;
using vexasim::BiosCalls;
using vexasim::Int32Bytes;
using vexasim::ScriptBiosRequest;

// Works against the simulated driver: a test scripts answers for a request, sends it through Call
// and then reads from BiosCalls what reached the driver. A request without a script succeeds with
// 0.
class BiosTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { vexasim::InstallBiosDriver(); }

    static int Call(unsigned long request, void *arg)
    {
        // Every call opens the device anew and closes it on return, so scripts and recorded calls
        // have to outlive a descriptor. EXPECT is used because the ASSERT macros cannot stand in a
        // function that returns a value.
        const vlibc::UniqueFd fd(open(VPLAT_BIOS_DEVICE, O_RDWR | O_CLOEXEC));
        EXPECT_TRUE(fd);
        return VPLATBiosIoctl(fd.get(), request, arg);
    }
};

// Each of the six requests the driver takes reaches it with the caller's
// record, and the driver's result, error and record come back to the
// caller as they were; a request the layer failed to pass, or passed with
// a wrong size, would show here.
TEST_F(BiosTest, EveryRequestOfTheDriverPassesItsRecordAndItsAnswer)
{
    // Where an answer carries no bytes, "back" is the 0x11 filling the caller sent, so a record
    // that was cleared or written without need would show.
    const struct {
        const char *name;
        unsigned long request;
        std::size_t size; // of the record; 0 for none
        BiosAnswer answer;
        std::string back; // the record the caller then holds
    } cases[] = {
        {.name = "support query",
         .request = VPLAT_BIOS_EBOX_SUPPORT,
         .size = sizeof(int32_t),
         .answer = {.result = 0, .bytes = Int32Bytes(2)},
         .back = Int32Bytes(2)},
        {.name = "power-on schedule",
         .request = VPLAT_BIOS_AUTOPOWERON_SET,
         .size = sizeof(VPLAT_BIOS_AUTOPOWERON),
         .answer = {.result = 0},
         .back = std::string(sizeof(VPLAT_BIOS_AUTOPOWERON), '\x11')},
        {.name = "energy-saving query",
         .request = VPLAT_BIOS_EUP_QUERY,
         .size = 0,
         .answer = {.result = 2},
         .back = ""},
        {.name = "super-I/O read",
         .request = VPLAT_BIOS_SUPERIO_READ,
         .size = sizeof(VPLAT_BIOS_SUPERIO),
         .answer = {.result = 0, .bytes = std::string("\x04\xFA\x12", 3)},
         .back = std::string("\x04\xFA\x12", 3)},
        {.name = "super-I/O write refused",
         .request = VPLAT_BIOS_SUPERIO_WRITE,
         .size = sizeof(VPLAT_BIOS_SUPERIO),
         .answer = {.err = EIO},
         .back = std::string(sizeof(VPLAT_BIOS_SUPERIO), '\x11')},
        {.name = "panel",
         .request = VPLAT_BIOS_PANEL_SEND,
         .size = sizeof(VPLAT_BIOS_PANEL),
         .answer = {.result = 1},
         .back = std::string(sizeof(VPLAT_BIOS_PANEL), '\x11')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBiosRequest(c.request, {c.answer});
        // The recorded calls add up over the cases, so each case checks for exactly one more than
        // before instead of a fixed number.
        const std::size_t earlier = BiosCalls().size();
        std::string record(c.size, '\x11');
        errno = 0;
        const int result = Call(c.request, c.size ? record.data() : nullptr);
        if (c.answer.err) {
            EXPECT_EQ(-1, result);
            EXPECT_EQ(c.answer.err, errno);
        } else {
            EXPECT_EQ(c.answer.result, result);
        }
        EXPECT_EQ(c.back, record);
        const std::vector<vexasim::BiosCall> calls = BiosCalls();
        ASSERT_EQ(earlier + 1, calls.size());
        EXPECT_EQ(c.request, calls.back().request);
        EXPECT_EQ(c.size != 0, calls.back().hasArg);
        // The driver records what the caller sent, before its answer is written. Even for the
        // support query, whose record comes back changed, the recorded bytes are therefore all
        // 0x11.
        EXPECT_EQ(std::string(c.size, '\x11'), calls.back().bytes);
    }
}

TEST_F(BiosTest, EachRequestCountsItsOwnAnswers)
{
    // The super-I/O read stands between the two queries and must not use up one of their answers:
    // the first query gives 2, the second still gives 0.
    ScriptBiosRequest(VPLAT_BIOS_EUP_QUERY, {{.result = 2}, {.result = 0}});
    ScriptBiosRequest(VPLAT_BIOS_SUPERIO_READ, {{.bytes = std::string("\x04\xFA\x12", 3)}});
    EXPECT_EQ(2, Call(VPLAT_BIOS_EUP_QUERY, nullptr));
    VPLAT_BIOS_SUPERIO reg{VPLAT_BIOS_SUPERIO_BANK, VPLAT_BIOS_SUPERIO_REG, 0};
    EXPECT_EQ(0, Call(VPLAT_BIOS_SUPERIO_READ, &reg));
    EXPECT_EQ(0x12, reg.value);
    EXPECT_EQ(0, Call(VPLAT_BIOS_EUP_QUERY, nullptr));
    // A request without a script answers 0 and leaves its record alone.
    reg.value = 0x5A;
    EXPECT_EQ(0, Call(VPLAT_BIOS_SUPERIO_WRITE, &reg));

    const std::vector<vexasim::BiosCall> calls = BiosCalls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(VPLAT_BIOS_EUP_QUERY, calls[0].request);
    EXPECT_FALSE(calls[0].hasArg);
    EXPECT_EQ(VPLAT_BIOS_SUPERIO_READ, calls[1].request);
    // The value byte is still 0 here, although the caller's record held 0x12 after the call,
    // because the bytes are those on the way in.
    EXPECT_EQ(std::string("\x04\xFA\x00", 3), calls[1].bytes);
    EXPECT_EQ(VPLAT_BIOS_SUPERIO_WRITE, calls[3].request);
    EXPECT_EQ(std::string("\x04\xFA\x5A", 3), calls[3].bytes);
}

TEST_F(BiosTest, RecordsTheWholeRecordAndFillsNoMoreThanItHolds)
{
    VPLAT_BIOS_AUTOPOWERON request{};
    request.count = 1;
    request.enabled = 1;
    request.entries[0] = {30, 6, 0x7F};
    request.entries[99] = {1, 2, 3};
    EXPECT_EQ(0, Call(VPLAT_BIOS_AUTOPOWERON_SET, &request));

    VPLAT_BIOS_PANEL panel{};
    panel.code = 0x5700;
    std::memset(panel.data, 'x', sizeof(panel.data));
    // Answers longer than the record stop at its end.
    ScriptBiosRequest(VPLAT_BIOS_EBOX_SUPPORT, {{.result = 5, .bytes = std::string(8, '\x01')}});
    // The second field lies right behind the four bytes of the record. The scripted answer has
    // eight bytes, so a copy that was not cut would turn "after" into 0x01010101.
    struct {
        int32_t value;
        int32_t after;
    } guarded{0, 0x7A7A7A7A};
    EXPECT_EQ(5, Call(VPLAT_BIOS_EBOX_SUPPORT, &guarded.value));
    EXPECT_EQ(0x01010101, guarded.value);
    EXPECT_EQ(0x7A7A7A7A, guarded.after);
    EXPECT_EQ(0, Call(VPLAT_BIOS_PANEL_SEND, &panel));

    const std::vector<vexasim::BiosCall> calls = BiosCalls();
    ASSERT_EQ(3u, calls.size());
    ASSERT_EQ(sizeof(request), calls[0].bytes.size());
    EXPECT_EQ(0, std::memcmp(&request, calls[0].bytes.data(), sizeof(request)));
    EXPECT_EQ(std::string("\x1E\x06\x7F", 3), calls[0].bytes.substr(8, 3));
    // The entries start at byte 8, after count and enabled, and take three bytes each, so entry 99
    // lies at 8 + 99 * 3 = 305. Finding it there shows that the record was passed to its far end.
    EXPECT_EQ(std::string("\x01\x02\x03", 3), calls[0].bytes.substr(305, 3));
    ASSERT_EQ(sizeof(panel), calls[2].bytes.size());
    // The code 0x5700 is stored with its low byte first, hence 00 57 00 00.
    EXPECT_EQ(std::string("\x00\x57\x00\x00", 4), calls[2].bytes.substr(0, 4));
}

TEST_F(BiosTest, RefusesOtherRequestsAndOtherFiles)
{
    int32_t value = 0;
    errno = 0;
    // This number is one below that of the support query. It must be refused before it is
    // recorded, which the empty call list confirms.
    EXPECT_EQ(-1, Call(0x80044B28UL, &value));
    EXPECT_EQ(ENOTTY, errno);
    EXPECT_TRUE(BiosCalls().empty());

    // A pipe gives a valid descriptor of the wrong kind and is refused with ENOTTY, while -1 is no
    // descriptor at all and gives EBADF.
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    const vlibc::UniqueFd readEnd(pipeFds[0]);
    const vlibc::UniqueFd writeEnd(pipeFds[1]);
    errno = 0;
    EXPECT_EQ(-1, VPLATBiosIoctl(readEnd.get(), VPLAT_BIOS_EBOX_SUPPORT, &value));
    EXPECT_EQ(ENOTTY, errno);
    errno = 0;
    EXPECT_EQ(-1, VPLATBiosIoctl(-1, VPLAT_BIOS_EBOX_SUPPORT, &value));
    EXPECT_EQ(EBADF, errno);
}

TEST_F(BiosTest, ScriptThatDoesNotParseFailsTheCall)
{
    for (const char *line : {"abc", "1 0", "1 zz", "- 00", "99999999999"}) {
        SCOPED_TRACE(line);
        // The file is named after the number of the support query. Writing it directly allows text
        // that ScriptBiosRequest, which takes ready-made answers, is not asked to produce.
        vexasim::Appliance::WriteFile("/sys/kernel/vexabios_model/answers/0x80044B29", std::string(line) + "\n");
        int32_t value = 0;
        errno = 0;
        EXPECT_EQ(-1, Call(VPLAT_BIOS_EBOX_SUPPORT, &value));
        EXPECT_EQ(EINVAL, errno);
    }
}

} // namespace
