// Whether the platform has expansion units: the hardware driver's answer,
// kept once it is yes, and the hosts never read when it is no.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ebox_fixture.h"
#include "vlibc/owner.h"

namespace {

using storage_test::Chip;
using storage_test::EBoxTest;
using vexasim::BiosCalls;
using vexasim::Int32Bytes;
using vexasim::ScriptBiosRequest;

using EBoxSupportTest = EBoxTest;

TEST_F(EBoxSupportTest, DriverAnswerTellsWhetherUnitsAreSupported)
{
    struct Case {
        const char *name;
        vexasim::BiosAnswer answer;
        int supported;
    } cases[] = {
        {.name = "no units", .answer = {.bytes = Int32Bytes(0)}, .supported = 0},
        {.name = "a model without units", .answer = {.bytes = Int32Bytes(3)}, .supported = 0},
        {.name = "units", .answer = {.bytes = Int32Bytes(1)}, .supported = 1},
        {.name = "other model with units", .answer = {.bytes = Int32Bytes(2)}, .supported = 1},
        {.name = "negative answer", .answer = {.bytes = Int32Bytes(-1)}, .supported = 1},
        {.name = "failed request", .answer = {.err = EIO, .bytes = Int32Bytes(1)}, .supported = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storage::internal::EBoxSupportForget();
        ScriptBiosRequest(VPLAT_BIOS_EBOX_SUPPORT, {c.answer});
        EXPECT_EQ(c.supported, VEXAEBoxIsSupported());
    }
    // The question is the driver's one-int request, its record zeroed.
    const std::vector<vexasim::BiosCall> calls = BiosCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(VPLAT_BIOS_EBOX_SUPPORT, calls.back().request);
    EXPECT_EQ(Int32Bytes(0), calls.back().bytes);
}

// The driver's answers in turn: a request that failed and a no are asked
// again at the next call, the first yes ends the asking.
TEST_F(EBoxSupportTest, AFailedRequestIsAskedAgainUntilAYes)
{
    ScriptBiosRequest(VPLAT_BIOS_EBOX_SUPPORT,
                      {{.err = EIO, .bytes = Int32Bytes(1)}, {.bytes = Int32Bytes(0)}, {.bytes = Int32Bytes(2)}});
    for (const int expected : {0, 0, 1, 1, 1}) {
        EXPECT_EQ(expected, VEXAEBoxIsSupported());
    }
    EXPECT_EQ(3u, BiosCalls().size());
}

TEST_F(EBoxSupportTest, YesIsKeptAndNoIsAskedAgain)
{
    ScriptBiosRequest(VPLAT_BIOS_EBOX_SUPPORT, {{.bytes = Int32Bytes(3)}, {.bytes = Int32Bytes(1)}});
    EXPECT_EQ(0, VEXAEBoxIsSupported());
    EXPECT_EQ(1, VEXAEBoxIsSupported());
    EXPECT_EQ(1, VEXAEBoxIsSupported());
    EXPECT_EQ(2u, BiosCalls().size());

    // Without the device nothing is supported, and nothing is kept.
    storage::internal::EBoxSupportForget();
    ASSERT_EQ(0, unlink("/dev/vexabios"));
    EXPECT_EQ(0, VEXAEBoxIsSupported());
    EXPECT_EQ(-1, VEXABiosOpen());
    vexasim::InstallBiosDriver();
    EXPECT_EQ(1, VEXAEBoxIsSupported());
}

TEST_F(EBoxSupportTest, BiosOpensReadWriteAndNotAcrossExec)
{
    const vlibc::UniqueFd fd(VEXABiosOpen());
    ASSERT_TRUE(fd);
    const int flags = fcntl(fd.get(), F_GETFL);
    EXPECT_EQ(O_RDWR, flags & O_ACCMODE);
    EXPECT_TRUE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(EBoxSupportTest, UnsupportedPlatformReadsNoHost)
{
    AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb,/dev/sdgc"});
    const vlibc::UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(inotify_add_watch(watch.get(), HostPath("host3").c_str(), IN_OPEN), 0);
    // The opens of the host's files since the last call.
    auto opened = [&watch] {
        std::string names;
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(watch.get(), buf, sizeof(buf))) > 0) {
            for (char *p = buf; p < buf + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0) {
                    names += std::string(event->name) + " ";
                }
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    };

    SupportAnswer(3);
    EBOX_HOST_INFO *list = nullptr;
    EXPECT_EQ(0, VEXAEBoxHostInfoEnum(&list));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(0, VEXAEBoxHostHasDevices(HostPath("host3").c_str()));
    EXPECT_EQ(0, VEXAEBoxHostNumHasDevices(3));
    char name[64];
    EXPECT_EQ(-1, VEXAEBoxDiskUnitNameGet("/dev/sdgb", name, sizeof(name)));
    EXPECT_EQ("", opened());

    // The same host on a platform with units is read.
    storage::internal::EBoxSupportForget();
    SupportAnswer(1);
    EXPECT_EQ(1, VEXAEBoxHostNumHasDevices(3));
    EXPECT_NE(std::string::npos, opened().find("vexa_pm_info"));
}

} // namespace
