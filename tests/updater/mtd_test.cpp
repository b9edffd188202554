// The updater's MTD functions on partitions of the simulated appliance, the
// system patch file table, and the MTD driver's buffer around a run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "mtd/mtd_int.h"
#include "updt/boot.h"
#include "updt/mtd.h"
#include "updt/status.h"
#include "updt/updater.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;
using vexasim::FisEntryBytes;

// Erase block size, 65536 bytes. Partition sizes and flash offsets in the tests are mostly
// multiples of it, so 34 * kBlock is 0x220000.
constexpr uint32_t kBlock = 0x10000;

// Reads four bytes in host byte order. The copy through memcpy keeps it valid at offsets that are
// not aligned for a uint32_t. There is no bounds check, so the caller must ensure that at + 4 lies
// within the string.
uint32_t U32At(const std::string &bytes, std::size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The six partitions of a RedBoot flash directory.
std::string SixEntries()
{
    // Each base is the previous base plus the previous size, for example 0x40000 + 0x200000 =
    // 0x240000 for rd.gz. An entry takes 256 bytes, so the order matters: the round trip test
    // expects zImage second, at byte 256.
    return FisEntryBytes("RedBoot", 0x0, 0x40000, 0x3F000) + FisEntryBytes("zImage", 0x40000, 0x200000, 0x1E0000) +
           FisEntryBytes("rd.gz", 0x240000, 0x400000, 0x3A0000) + FisEntryBytes("vendor", 0x640000, 0x10000, 0x8000) +
           FisEntryBytes("RedBoot Config", 0x650000, 0x10000, 0x1000) +
           FisEntryBytes("FIS Directory", 0x660000, 0x10000, 0x10000);
}

using MtdTest = vexasim::ApplianceTest;

TEST_F(MtdTest, FlashDirectoryIsCountedThenCopied)
{
    // The directory fills only 1536 bytes of the block. The space after it counts as erased, and
    // that is what ends the list of entries.
    vexasim::AddMtdPartition(5, "FIS Directory", kBlock, kBlock, SixEntries());

    int needed = -1;
    // A null buffer together with size 0 is the counting form: the result is the number of
    // entries, and needed receives the bytes for them, 6 * 256 = 1536.
    ASSERT_EQ(6, VEXAMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, &needed));
    EXPECT_EQ(1536, needed);

    std::vector<char> copy(static_cast<std::size_t>(needed));
    // Reset so that the next check proves the copying call also writes the size, instead of seeing
    // the value left by the counting call.
    needed = -1;
    ASSERT_EQ(6, VEXAMTDGetPartitionInfo("/dev/mtd5", copy.data(), static_cast<int>(copy.size()), &needed));
    EXPECT_EQ(1536, needed);
    EXPECT_EQ(SixEntries(), std::string(copy.data(), copy.size()));

    // One byte less than the directory needs is refused outright; a partial copy is not reported
    // as success.
    EXPECT_EQ(-1, VEXAMTDGetPartitionInfo("/dev/mtd5", copy.data(), 1535, &needed));
    EXPECT_TRUE(app.Logged("VEXAMTDGetPartitionInfo(")) << "not enough memory is logged";
    EXPECT_TRUE(app.Logged("not enough memory"));
}

TEST_F(MtdTest, FlashDirectoryFailures)
{
    // Room for two entries, though the only case that passes it gives size 0. Buffer and size must
    // be both set or both absent, and the table tries each mismatch.
    char buf[512];
    int needed = 0;
    struct Case {
        const char *name;
        const char *dev;
        void *buf;
        int cb;
        int *needed;
        const char *logged;
    } cases[] = {
        {"no device", nullptr, nullptr, 0, &needed, "parameter error"},
        {"no out pointer", "/dev/mtd5", nullptr, 0, nullptr, "parameter error"},
        {"buffer without size", "/dev/mtd5", buf, 0, &needed, "parameter error"},
        {"size without buffer", "/dev/mtd5", nullptr, 512, &needed, "parameter error"},
        {"missing device", "/dev/mtd4", nullptr, 0, &needed, "fail to open mtd device, errno = 2"},
        {"directory without end", "/dev/mtd5", nullptr, 0, &needed, "failed to read from /dev/mtd5(errno = 0)"},
    };
    // A directory that fills its partition: no erased entry ends it.
    vexasim::AddMtdPartition(5, "FIS Directory", 512, 512, FisEntryBytes("a", 0, 1, 1) + FisEntryBytes("b", 0, 1, 1));
    // Several cases expect the same "parameter error" text, so the log is emptied before each
    // call; otherwise a line from an earlier case would satisfy the check.
    for (const Case &c : cases) {
        app.ClearLog();
        EXPECT_EQ(-1, VEXAMTDGetPartitionInfo(c.dev, c.buf, c.cb, c.needed)) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
    }
}

TEST_F(MtdTest, DeviceInformationRecord)
{
    vexasim::AddMtdPartition(1, "zImage", 32 * kBlock, kBlock);
    // Twice the 32 bytes of the record, filled with 0xAA, so that a write past the end shows up at
    // info[32].
    unsigned char info[64];
    std::memset(info, 0xAA, sizeof(info));
    ASSERT_EQ(0, VEXAMTDGetDeviceInfo("/dev/mtd1", info, VEXA_MTD_INFO_SIZE));
    mtd_info_user parsed{};
    std::memcpy(&parsed, info, sizeof(parsed));
    EXPECT_EQ(32 * kBlock, parsed.size);
    EXPECT_EQ(kBlock, parsed.erasesize);
    EXPECT_EQ(0xAA, info[VEXA_MTD_INFO_SIZE]) << "nothing past the 32 bytes";

    // A buffer of 31 bytes is one short of the record. That case checks only for the function name
    // in the log, while the others check the reason as well.
    struct Case {
        const char *name;
        const char *dev;
        int cb;
        const char *logged;
    } cases[] = {
        {"buffer under 32 bytes", "/dev/mtd1", 31, "VEXAMTDGetDeviceInfo("},
        {"no device", nullptr, 32, "parameter error"},
        {"missing device", "/dev/mtd2", 32, "fail to open mtd device, errno = 2"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        EXPECT_EQ(-1, VEXAMTDGetDeviceInfo(c.dev, info, c.cb)) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
    }
    // The partition exists and opens, so this failure can only come from the information request
    // itself. EIO is 5, the number expected in the log.
    vexasim::InjectMtdFault(1, "getinfo", 1, EIO);
    EXPECT_EQ(-1, VEXAMTDGetDeviceInfo("/dev/mtd1", info, 32));
    EXPECT_TRUE(app.Logged("fail to get mtd size, errno = 5"));
}

TEST_F(MtdTest, EraseLockAndUnlockCoverTheWholePartition)
{
    vexasim::AddMtdPartition(3, "vendor", 4 * kBlock, kBlock, "vendor data");
    // Locking comes first so that the erase has something to fail on: the driver answers with
    // errno 30, a read-only error, and the content must survive.
    ASSERT_EQ(0, VEXAMTDILock("/dev/mtd3", 1));
    EXPECT_EQ(-1, VEXAMTDErasePartition("/dev/mtd3"));
    EXPECT_TRUE(app.Logged("Could not erase MTD device: /dev/mtd3, errno = 30"));
    EXPECT_EQ("vendor data", vexasim::MtdContent(3).substr(0, 11));

    // The unlock has to precede the second erase, since the lock from above is still in force.
    ASSERT_EQ(0, VEXAMTDUnlock("/dev/mtd3"));
    ASSERT_EQ(0, VEXAMTDErasePartition("/dev/mtd3"));
    // Erased flash reads as 0xFF. Comparing all four blocks, 262144 bytes, shows that the erase
    // went beyond the first block, which holds the eleven bytes of data.
    EXPECT_EQ(std::string(4 * kBlock, '\xFF'), vexasim::MtdContent(3));

    struct Case {
        const char *name;
        // Lambdas without captures convert to plain function pointers, which lets a case set up
        // its own driver fault immediately before the call it is meant for.
        int (*call)();
        const char *logged;
    } cases[] = {
        {"erase without device", [] { return VEXAMTDErasePartition(nullptr); }, "VEXAMTDErasePartition("},
        {"lock without device", [] { return VEXAMTDILock(nullptr, 1); }, "VEXAMTDILock("},
        {"erase of a missing device", [] { return VEXAMTDErasePartition("/dev/mtd4"); },
         "fail to open mtd device /dev/mtd4, errno = 2"},
        {"lock failing in the driver",
         [] {
             vexasim::InjectMtdFault(3, "lock", 1, EIO);
             return VEXAMTDILock("/dev/mtd3", 1);
         },
         "Could not lock/unlock MTD device: /dev/mtd3, errno = 5"},
        {"information failing",
         [] {
             // Unlocking asks the driver for the device information, so a fault there makes the
             // unlock fail with its own message. ENXIO is 6.
             vexasim::InjectMtdFault(3, "getinfo", 1, ENXIO);
             return VEXAMTDUnlock("/dev/mtd3");
         },
         "Could not get MTD device info for /dev/mtd3, errno = 6"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        EXPECT_EQ(-1, c.call()) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
    }
}

TEST_F(MtdTest, GeometryAndEntryRoundTripThroughTheDriver)
{
    // RedBoot's layout: kernel and ramdisk windows onto one chip, the flash
    // directory in its own partition.
    vexasim::AddMtdChip("/.vexasim/chip.img", 128 * kBlock);
    // The window offsets repeat the bases in SixEntries: 4 blocks is 0x40000 and 36 blocks is
    // 0x240000. The first window ends at block 36, where the second begins.
    vexasim::AddMtdWindow(1, "zImage", "/.vexasim/chip.img", 4 * kBlock, 32 * kBlock, kBlock);
    vexasim::AddMtdWindow(2, "rd.gz", "/.vexasim/chip.img", 36 * kBlock, 64 * kBlock, kBlock);
    vexasim::AddMtdPartition(5, "FIS Directory", kBlock, kBlock, SixEntries());

    // Grows the kernel partition from 32 to 34 blocks at the same offset. It now ends at block 38,
    // past the start of the rd.gz window at 36, and the call still succeeds.
    ASSERT_EQ(0, VEXAMTDModifyPartitionSize("/dev/mtd1", 4 * kBlock, 34 * kBlock));
    EXPECT_EQ(std::to_string(34 * kBlock), vexasim::MtdAttribute(1, "size"));
    unsigned char info[VEXA_MTD_INFO_SIZE];
    ASSERT_EQ(0, VEXAMTDGetDeviceInfo("/dev/mtd1", info, sizeof(info)));
    mtd_info_user parsed{};
    std::memcpy(&parsed, info, sizeof(parsed));
    EXPECT_EQ(34 * kBlock, parsed.size) << "the driver reports the new geometry";

    // Zeroed first, so the strncpy below, which leaves out the last byte, always yields a
    // terminated name.
    VPLAT_MTD_FIS_ENTRY entry{};
    std::strncpy(entry.szName, "zImage", sizeof(entry.szName) - 1);
    entry.ulFlashBase = 4 * kBlock;
    entry.ulSize = 34 * kBlock;
    // The data length is 0x1000 below the size of 34 blocks: 0x220000 - 0x1000 = 0x21F000.
    entry.ulDataLength = 0x21F000;
    // The directory entry is found by its name. Changing the partition geometry above is a
    // separate step that goes to another device.
    ASSERT_EQ(0, VEXAMTDModifyFISEntry("/dev/mtd5", &entry));

    int needed = 0;
    std::vector<char> copy(1536);
    ASSERT_EQ(6, VEXAMTDGetPartitionInfo("/dev/mtd5", copy.data(), 1536, &needed));
    const std::string dir(copy.data(), copy.size());
    // Byte 256 starts the second entry. Going through c_str stops at the name's terminator, and
    // the fields are then read at 16 for the base, 24 for the size and 32 for the data length.
    EXPECT_EQ("zImage", std::string(dir.c_str() + 256));
    EXPECT_EQ(4 * kBlock, U32At(dir, 256 + 16));
    EXPECT_EQ(34 * kBlock, U32At(dir, 256 + 24));
    EXPECT_EQ(0x21F000u, U32At(dir, 256 + 32));
    EXPECT_EQ(SixEntries().substr(512), dir.substr(512)) << "the other entries stay";

    struct Case {
        const char *name;
        int (*call)();
        const char *logged;
    } cases[] = {
        {"geometry off the blocks", [] { return VEXAMTDModifyPartitionSize("/dev/mtd2", 1, kBlock); },
         "Failed to set the mtd info of /dev/mtd2 by ioctl, errno = 22"},
        {"geometry without device", [] { return VEXAMTDModifyPartitionSize(nullptr, 0, kBlock); },
         "VEXAMTDModifyPartitionSize("},
        {"entry unknown to the directory",
         [] {
             // No entry in the directory has this name, so the driver answers with errno 2 and
             // nothing is added.
             VPLAT_MTD_FIS_ENTRY e{};
             std::strcpy(e.szName, "extra");
             return VEXAMTDModifyFISEntry("/dev/mtd5", &e);
         },
         "VEXAMTDModifyFISEntry: Failed to set the mtd info of /dev/mtd5 by ioctl, errno = 2"},
        {"entry without record", [] { return VEXAMTDModifyFISEntry("/dev/mtd5", nullptr); }, "parameter error"},
        {"entry on a missing device",
         [] {
             // The empty name does not matter here, because opening the device fails before the
             // entry is used.
             VPLAT_MTD_FIS_ENTRY e{};
             return VEXAMTDModifyFISEntry("/dev/mtd6", &e);
         },
         "fail to open mtd device /dev/mtd6, errno = 2"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        EXPECT_EQ(-1, c.call()) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
    }
}

TEST_F(MtdTest, SystemPatchFilesAsFarAsTheBufferHolds)
{
    // The table holds four names of 64 bytes, 256 in all. The copy takes the smaller of cb and
    // 256, while count covers whole names only: with cb 100, 100 bytes are copied but count is 100
    // / 64 = 1.
    struct Case {
        const char *name;
        int cb;
        int count;
        std::size_t copied;
    } cases[] = {
        {"exactly the table", 256, 4, 256},
        {"larger than the table", 1000, 4, 256},
        {"one name", 64, 1, 64},
        {"one name and a part", 100, 1, 100},
        {"three names", 192, 3, 192},
    };
    for (const Case &c : cases) {
        // Larger than the biggest cb of 1000 and filled with a marker, so the byte right after the
        // copy can be checked in each case.
        std::vector<char> buf(1024, '#');
        int count = -1;
        ASSERT_EQ(0, VEXASystemPatchFileGet(buf.data(), c.cb, &count)) << c.name;
        EXPECT_EQ(c.count, count) << c.name;
        EXPECT_EQ('#', buf[c.copied]) << c.name << ": nothing past the copy";
        const char *expected[] = {"zImage", "rd.bin", "updater", "VERSION"};
        // Only the names that count reports are compared. A name cut off by the buffer, as in the
        // 100 byte case, is not read as a string.
        for (int i = 0; i < count; ++i) {
            EXPECT_STREQ(expected[i], buf.data() + i * VEXA_SYSTEM_PATCH_NAME_SIZE) << c.name;
        }
    }
    char buf[256];
    int count = 0;
    EXPECT_EQ(-1, VEXASystemPatchFileGet(nullptr, 256, &count));
    EXPECT_EQ(-1, VEXASystemPatchFileGet(buf, 256, nullptr));
    EXPECT_EQ(-1, VEXASystemPatchFileGet(buf, 0, &count));
    EXPECT_TRUE(app.Logged("system_patch_file_get.cpp:"));
    EXPECT_TRUE(app.Logged("parameter cannot be NULL"));
}

// The value of a key in the message file, as the user interface reads it.
std::string MessageValue(const std::string &key)
{
    // A missing file and a missing key return different markers, so a failed comparison tells
    // which of the two happened.
    if (!Appliance::Exists(SZF_UPDT_MESSAGE)) {
        return "<no message file>";
    }
    const std::string text = Appliance::ReadFile(SZF_UPDT_MESSAGE);
    // The key must stand at the start of the text or after a newline, so it does not match the
    // tail of a longer key. That anchor is group 1, which makes the value group 2. The key goes
    // into the pattern unescaped and must hold no regex characters.
    const std::regex line("(^|\\n)" + key + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(text, m, line) ? m[2].str() : "<no " + key + ">";
}

TEST_F(MtdTest, DriverBufferAroundTheRun)
{
    struct Case {
        const char *name;
        int op;  // 1 reserve, 0 release
        int err; // -1: the kernel lacks the call
        int code;
    } cases[] = {
        {"reserve on a kernel without the call", 1, -1, UPDT_EXIT_OK},
        {"release on a kernel without the call", 0, -1, UPDT_EXIT_OK},
        {"reserve granted", 1, 0, UPDT_EXIT_OK},
        {"reserve refused", 1, EPERM, UPDT_EXIT_MTD_BUFFER},
        {"release failing", 0, EIO, UPDT_EXIT_MTD_BUFFER},
    };
    // Created before the loop, because the files for the driver's answers and its record of calls
    // live in this directory.
    Appliance::MakeDirs("/sys/class/mtd/buffer");
    for (const Case &c : cases) {
        app.ClearLog();
        // The message, both answers and the call record are removed before each case. A leftover
        // answer would make a kernel without the call look as if it had one, and old records would
        // break the check for exactly one call.
        unlink(SZF_UPDT_MESSAGE);
        unlink("/sys/class/mtd/buffer/reserve_errno");
        unlink("/sys/class/mtd/buffer/release_errno");
        unlink("/sys/class/mtd/buffer/calls");
        // With -1 no answer is set, which stands for a kernel lacking the call. Both functions
        // count that as success, unlike a real error such as EPERM.
        if (c.err >= 0) {
            vexasim::SetMtdBufferAnswer(c.op, c.err);
        }
        EXPECT_EQ(c.code, c.op == 1 ? MtdBufferReserve() : MtdBufferRelease()) << c.name;
        // Exactly one call of the right kind is expected, even when the kernel does not support it
        // or refuses, so there is no retry.
        EXPECT_EQ(std::vector<int>{c.op}, vexasim::MtdBufferCalls()) << c.name;
        if (c.code == UPDT_EXIT_OK) {
            EXPECT_FALSE(Appliance::Exists(SZF_UPDT_MESSAGE)) << c.name;
            EXPECT_FALSE(app.Logged("fail to malloc mtd driver buffer")) << c.name;
        } else {
            // A failure must reach the user through the message file as well as the log; on
            // success neither may appear.
            EXPECT_EQ("Please reboot the system and upgrade immediately.", MessageValue("extramsg")) << c.name;
            const std::string logged =
                "fail to malloc mtd driver buffer, error = " + std::to_string(c.err) + ", " + std::strerror(c.err);
            EXPECT_TRUE(app.Logged(logged)) << c.name;
        }
    }
}

} // namespace
