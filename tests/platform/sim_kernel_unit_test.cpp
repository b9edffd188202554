// The platform calls in a program without the simulated kernel's models, as
// the shipped updater is linked: a regular file in place of a device is no
// device (refused, or written as a plain file where the real call writes),
// and a system call this kernel lacks is not provided. This program links
// the platform library alone, so any model answering here is one left in it.
#include <fcntl.h>
#include <linux/hdreg.h>
#include <linux/raid/md_u.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/ata.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/md.h"
#include "platform/mtd.h"
#include "platform/pm_gpio.h"
#include "platform/vfs.h"
#include "vlibc/owner.h"

namespace {

std::string ScratchTemplate(const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
}

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PlatformWithoutModels, DeviceCallsRefuseARegularFile)
{
    struct Case {
        const char *name;
        std::function<int(int fd)> call;
        int err;
    };
    const Case cases[] = {
        {.name = "flash info",
         .call =
             [](int fd) {
                 mtd_info_user info{};
                 return VPLATMtdIoctl(fd, MEMGETINFO, &info);
             },
         .err = ENOTTY},
        {.name = "ATA identity",
         .call =
             [](int fd) {
                 unsigned char id[512] = {};
                 return VPLATAtaIoctl(fd, HDIO_GET_IDENTITY, id);
             },
         .err = ENOTTY},
        {.name = "md array info",
         .call =
             [](int fd) {
                 mdu_array_info_t info{};
                 return VPLATMdIoctl(fd, GET_ARRAY_INFO, &info);
             },
         .err = ENOTTY},
        {.name = "md device numbers",
         .call =
             [](int fd) {
                 unsigned int major = 0, minor = 0;
                 return VPLATMdDeviceGet(fd, &major, &minor);
             },
         .err = ENOTTY},
        {.name = "hardware driver request",
         .call = [](int fd) { return VPLATBiosIoctl(fd, VPLAT_BIOS_EUP_QUERY, nullptr); },
         .err = ENOTTY},
    };
    for (const Case &c : cases) {
        vlibc::ScratchFile file(ScratchTemplate("device"));
        ASSERT_TRUE(file.Fd() >= 0) << c.name;
        ASSERT_TRUE(file.Write("bytes a model would read\n")) << c.name;
        errno = 0;
        EXPECT_EQ(-1, c.call(file.Fd())) << c.name;
        EXPECT_EQ(c.err, errno) << c.name;
    }
}

TEST(PlatformWithoutModels, FlashWriteAndSyncOnARegularFileArePlainFileCalls)
{
    vlibc::ScratchFile file(ScratchTemplate("mtd"));
    ASSERT_TRUE(file.Fd() >= 0);
    // No flash rule applies: a byte with bits to set is written as given.
    ASSERT_TRUE(file.Write(std::string(4, '\0')));
    ASSERT_EQ(0, lseek(file.Fd(), 0, SEEK_SET));
    EXPECT_EQ(4, VPLATMtdWrite(file.Fd(), "\xFF\x0F\xF0\x55", 4));
    EXPECT_EQ(std::string("\xFF\x0F\xF0\x55"), Read(file.Path()));
    EXPECT_EQ(0, VPLATMtdSync(file.Path().c_str()));
    EXPECT_EQ(std::string("\xFF\x0F\xF0\x55"), Read(file.Path()));
}

TEST(PlatformWithoutModels, GpioRequestIsWrittenToTheFileAsTheDriverTakesIt)
{
    vlibc::ScratchDir dir(ScratchTemplate("pm_gpio"));
    ASSERT_FALSE(dir.Path().empty());
    const std::string gpio = dir.Path() + "/vexa_pm_gpio";
    {
        std::ofstream(gpio) << "";
    }
    EXPECT_EQ(0, VPLATPmGpioWrite(gpio.c_str(), 0x380));
    EXPECT_EQ("0x380", Read(gpio));
    // No register model kept its state beside the file.
    EXPECT_NE(0, access((dir.Path() + "/gpio_model").c_str(), F_OK));
}

// Calls this build never makes on this machine: the flash buffer's and the
// ACL system calls it lacks, and the machine-wide time zone.
TEST(PlatformWithoutModels, CallsThisBuildDoesNotMakeAreNotProvided)
{
    errno = 0;
    EXPECT_EQ(-1, VPLATMtdBufferCall(1));
    EXPECT_EQ(ENOSYS, errno);
    errno = 0;
    EXPECT_EQ(-1, PlatformAclSupport("/", 0, PLATFORM_ACL_SUPPORT_VOLUME));
    EXPECT_EQ(ENOSYS, errno);
    errno = 0;
    EXPECT_EQ(-1, VPLATTimeZoneSet(-60, 0));
    EXPECT_EQ(ENOSYS, errno);
}

} // namespace
