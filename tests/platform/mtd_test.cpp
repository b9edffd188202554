// The flash calls on partitions of the simulated appliance: the NOR flash
// model behind them, its windows onto one chip, fault injection, and the MTD
// driver's buffer call.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "mtd_fixtures.h"
#include "platform/mtd.h"

namespace {

using vexasim::Appliance;
using vexasim::FisEntryBytes;

// The erase block of every partition here except the M-Systems one. Offsets and sizes are written
// as multiples of it, because erases, locks and partition changes are refused when they do not
// fall on block borders.
constexpr uint32_t kBlock = 4096;

// Owns one descriptor for the length of a scope. A failed open leaves -1, which the destructor
// skips; the object has to live until the last call that uses fd().
class Partition {
public:
    explicit Partition(const std::string &path, int flags = O_RDWR) : fd_(open(path.c_str(), flags | O_CLOEXEC)) {}
    ~Partition()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens the device for this one request only. What a test builds up over several calls, such as
// locks, counters and contents, therefore belongs to the partition and not to a descriptor.
int Call(const char *dev, unsigned long request, void *arg)
{
    Partition p(dev);
    return VPLATMtdIoctl(p.fd(), request, arg);
}

int EraseRange(const char *dev, uint32_t start, uint32_t length)
{
    erase_info_user range{start, length};
    return Call(dev, MEMERASE, &range);
}

int LockRange(const char *dev, unsigned long request, uint32_t start, uint32_t length)
{
    erase_info_user range{start, length};
    return Call(dev, request, &range);
}

// Returns the number of bytes taken, which can be fewer than given at the end of the partition, or
// -1. Seeking to the end itself succeeds, so a write there is refused by the write call and not by
// the seek.
ssize_t WriteAt(const char *dev, off_t at, const std::string &bytes)
{
    Partition p(dev);
    if (lseek(p.fd(), at, SEEK_SET) != at) {
        return -1;
    }
    return VPLATMtdWrite(p.fd(), bytes.data(), bytes.size());
}

using MtdModelTest = vexasim::ApplianceTest;

TEST_F(MtdModelTest, InformationComesFromTheKernelAttributes)
{
    vexasim::AddMtdPartition(2, "rd.gz", 8 * kBlock, kBlock);
    // One attribute is written in hexadecimal and the next in decimal, and both must be
    // understood: 0x200 is 512, while "16" is sixteen.
    Appliance::WriteFile("/sys/class/mtd/mtd2/writesize", "0x200\n");
    Appliance::WriteFile("/sys/class/mtd/mtd2/oobsize", "16\n");

    mtd_info_user info{};
    Partition p("/dev/mtd2", O_RDONLY);
    ASSERT_EQ(0, VPLATMtdIoctl(p.fd(), MEMGETINFO, &info));
    EXPECT_EQ(MTD_NORFLASH, info.type);
    EXPECT_EQ(static_cast<uint32_t>(MTD_CAP_NORFLASH), info.flags);
    EXPECT_EQ(8 * kBlock, info.size);
    EXPECT_EQ(kBlock, info.erasesize);
    EXPECT_EQ(0x200u, info.writesize);
    EXPECT_EQ(16u, info.oobsize);

    // The descriptor opened earlier is still in use, so this also shows that the geometry is read
    // anew for each call and not kept from the first.
    unlink("/sys/class/mtd/mtd2/erasesize");
    errno = 0;
    EXPECT_EQ(-1, VPLATMtdIoctl(p.fd(), MEMGETINFO, &info)) << "a partition without its geometry is no device";
    EXPECT_EQ(ENODEV, errno);
}

// A benchmark that makes the file learns how long the model took: the sum
// over the calls, within the time the calls took from outside, and only
// where the file was made.
TEST_F(MtdModelTest, TheModelsTimeIsSummedWhereTheFileIsMade)
{
    constexpr const char *kTime = "/sys/class/mtd/model_ns";
    vexasim::AddMtdPartition(1, "zImage", 4 * kBlock, kBlock, std::string(4 * kBlock, 'k'));
    // An erase before the file exists must not create it: the time is kept only once someone has
    // asked for it.
    ASSERT_EQ(0, EraseRange("/dev/mtd1", 0, kBlock));
    EXPECT_FALSE(Appliance::Exists(kTime));

    Appliance::WriteFile(kTime, "0\n");
    const auto nanoseconds = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    };
    // The outer clock starts before the first timed call and is read after the last, so it covers
    // both calls and must be at least as large as the model's sum.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, EraseRange("/dev/mtd1", kBlock, kBlock));
    const long long afterOne = std::atoll(Appliance::ReadFile(kTime).c_str());
    ASSERT_EQ(4, WriteAt("/dev/mtd1", 0, "data"));
    const long long afterTwo = std::atoll(Appliance::ReadFile(kTime).c_str());
    const long long outside = nanoseconds(std::chrono::steady_clock::now() - start);
    EXPECT_GT(afterOne, 0);
    EXPECT_GT(afterTwo, afterOne);
    EXPECT_LE(afterTwo, outside);
}

TEST_F(MtdModelTest, EraseFillsWholeBlocksInsideThePartition)
{
    vexasim::AddMtdPartition(1, "zImage", 4 * kBlock, kBlock, std::string(4 * kBlock, 'k'));
    struct Case {
        const char *name;
        uint32_t start, length;
        int err; // 0: erased
    } cases[] = {
        {"second block", kBlock, kBlock, 0},
        {"not at a block start", kBlock / 2, kBlock, EINVAL},
        {"part of a block", 0, kBlock - 1, EINVAL},
        {"past the end", 3 * kBlock, 2 * kBlock, EINVAL},
        {"nothing", 0, 0, EINVAL},
    };
    for (const Case &c : cases) {
        // The partition is filled afresh for each case, since a successful erase would otherwise
        // leave 0xFF where the next case expects 'k'.
        vexasim::AddMtdPartition(1, "zImage", 4 * kBlock, kBlock, std::string(4 * kBlock, 'k'));
        errno = 0;
        const int rc = EraseRange("/dev/mtd1", c.start, c.length);
        // Saved at once, because reading the content back makes further system calls that may
        // change errno.
        const int err = errno;
        const std::string content = vexasim::MtdContent(1);
        if (c.err == 0) {
            EXPECT_EQ(0, rc) << c.name;
            EXPECT_EQ(std::string(kBlock, 'k') + std::string(kBlock, '\xFF') + std::string(2 * kBlock, 'k'), content)
                << c.name;
        } else {
            EXPECT_EQ(-1, rc) << c.name;
            EXPECT_EQ(c.err, err) << c.name;
            EXPECT_EQ(std::string(4 * kBlock, 'k'), content) << c.name << ": a refused erase changes nothing";
        }
    }
}

TEST_F(MtdModelTest, ProgrammingOnlyClearsBitsAndCountsUnerasedBytes)
{
    vexasim::AddMtdPartition(3, "vendor", 2 * kBlock, kBlock);
    ASSERT_EQ(5, WriteAt("/dev/mtd3", 10, "hello"));
    EXPECT_EQ(0u, vexasim::MtdCounter(3, "unerased_bytes")) << "erased flash takes any byte";
    EXPECT_EQ("hello", vexasim::MtdContent(3).substr(10, 5));

    // 'h' (0x68) over 'w' (0x77) needs bits set that programming cannot set.
    ASSERT_EQ(1, WriteAt("/dev/mtd3", 10, "w"));
    EXPECT_EQ(1u, vexasim::MtdCounter(3, "unerased_bytes"));
    EXPECT_EQ(static_cast<char>('h' & 'w'), vexasim::MtdContent(3)[10]);

    // Writing the same bytes again is no fault; past the end there is no room.
    ASSERT_EQ(4, WriteAt("/dev/mtd3", 11, "ello"));
    EXPECT_EQ(1u, vexasim::MtdCounter(3, "unerased_bytes"));
    errno = 0;
    EXPECT_EQ(-1, WriteAt("/dev/mtd3", 2 * kBlock, "x"));
    EXPECT_EQ(ENOSPC, errno);
    // Two of the four bytes fit, so 2 is returned. The attempt just before began exactly at the
    // end, where not even one byte fits, and gave an error instead.
    EXPECT_EQ(2, WriteAt("/dev/mtd3", 2 * kBlock - 2, "tail")) << "a write at the end is cut to the partition";

    ASSERT_EQ(0, EraseRange("/dev/mtd3", 0, kBlock));
    ASSERT_EQ(1, WriteAt("/dev/mtd3", 10, "w"));
    // The counter still shows the one earlier fault: an erase makes the block writable again but
    // does not reset what was counted.
    EXPECT_EQ(1u, vexasim::MtdCounter(3, "unerased_bytes")) << "after an erase the block takes new bytes";
    EXPECT_EQ(1u, vexasim::MtdCounter(3, "erase_count"));
}

TEST_F(MtdModelTest, WritesAroundTheLayerAreJudgedByTheSameRule)
{
    vexasim::AddMtdPartition(2, "rd.gz", 2 * kBlock, kBlock, "old data");
    // This look must come before the direct writes. The model can judge them only against content
    // it has already seen, and here that is "old data" followed by erased flash.
    ASSERT_EQ(0u, vexasim::MtdCounter(2, "unerased_bytes")); // the model's first look

    // A tool writing the device file directly, as dd does.
    {
        const int fd = open("/dev/mtd2", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(3, pwrite(fd, "new", 3, 0));
        ASSERT_EQ(3, pwrite(fd, "abc", 3, kBlock));
        close(fd);
    }
    // 'n' only clears bits of 'o'; 'e' over 'l' and 'w' over 'd' need bits set.
    EXPECT_EQ(2u, vexasim::MtdCounter(2, "unerased_bytes")) << "'old' was not erased before 'new'";
    const std::string content = vexasim::MtdContent(2);
    // Worked out, 'o' & 'n' is 'n', 'l' & 'e' is 'd' and 'd' & 'w' is 'd', so the flash holds
    // "ndd" although the tool wrote "new".
    EXPECT_EQ(std::string({static_cast<char>('o' & 'n'), static_cast<char>('l' & 'e'), static_cast<char>('d' & 'w')}),
              content.substr(0, 3));
    EXPECT_EQ("abc", content.substr(kBlock, 3)) << "erased flash took the bytes";
}

TEST_F(MtdModelTest, LockedBlocksRefuseEraseAndWrite)
{
    vexasim::AddMtdPartition(4, "RedBoot Config", 4 * kBlock, kBlock, "config");
    // Locks the second and third of four blocks. The attribute then shows the start 0x1000 and the
    // length 0x2000, both in bytes.
    ASSERT_EQ(0, LockRange("/dev/mtd4", MEMLOCK, kBlock, 2 * kBlock));
    EXPECT_EQ("0x00001000 0x00002000\n", Appliance::ReadFile("/sys/class/mtd/mtd4/locked"));

    errno = 0;
    // The range also covers the unlocked first block, which holds "config". That it survives shows
    // that the whole range is checked before anything is erased.
    EXPECT_EQ(-1, EraseRange("/dev/mtd4", 0, 4 * kBlock));
    EXPECT_EQ(EROFS, errno);
    EXPECT_EQ("config", vexasim::MtdContent(4).substr(0, 6)) << "a refused erase erases no block";
    errno = 0;
    EXPECT_EQ(-1, WriteAt("/dev/mtd4", kBlock + 5, "x"));
    EXPECT_EQ(EROFS, errno);
    EXPECT_EQ(1, WriteAt("/dev/mtd4", 100, "x")) << "an unlocked block takes the write";

    {
        const int fd = open("/dev/mtd4", O_WRONLY | O_CLOEXEC);
        // Writing the device file directly bypasses the refusal, so pwrite itself succeeds. The
        // model puts the two bytes back to 0xFF and counts them as locked_bytes instead.
        ASSERT_EQ(2, pwrite(fd, "zz", 2, 2 * kBlock));
        close(fd);
    }
    EXPECT_EQ(2u, vexasim::MtdCounter(4, "locked_bytes"));
    EXPECT_EQ(std::string(2, '\xFF'), vexasim::MtdContent(4).substr(2 * kBlock, 2)) << "locked bytes are kept";

    // The unlock spans all four blocks although only the middle two were locked; unlocking a block
    // that is not locked is no error.
    ASSERT_EQ(0, LockRange("/dev/mtd4", MEMUNLOCK, 0, 4 * kBlock));
    EXPECT_EQ(0, EraseRange("/dev/mtd4", 0, 4 * kBlock));
    EXPECT_EQ(std::string(4 * kBlock, '\xFF'), vexasim::MtdContent(4));
    errno = 0;
    EXPECT_EQ(-1, LockRange("/dev/mtd4", MEMLOCK, 1, kBlock));
    EXPECT_EQ(EINVAL, errno);
}

TEST_F(MtdModelTest, InjectedFaultsFailTheNextCallsThenClear)
{
    // Each call gets a different error, so the check proves that the injected one is passed on and
    // not some fixed value.
    struct Case {
        const char *call;
        int err;
    } cases[] = {{"erase", EIO}, {"write", ETIMEDOUT}, {"getinfo", ENXIO}, {"lock", EPERM}};
    for (const Case &c : cases) {
        vexasim::AddMtdPartition(1, "zImage", 2 * kBlock, kBlock);
        vexasim::InjectMtdFault(1, c.call, 2, c.err);
        const auto attempt = [&] {
            mtd_info_user info{};
            const std::string call = c.call;
            if (call == "erase") {
                return EraseRange("/dev/mtd1", 0, kBlock);
            }
            if (call == "write") {
                // A write returns the number of bytes, unlike the other calls. One byte written is
                // turned into 0 so that the loop can treat all four calls alike.
                return static_cast<int>(WriteAt("/dev/mtd1", 0, "x")) == 1 ? 0 : -1;
            }
            if (call == "lock") {
                return LockRange("/dev/mtd1", MEMLOCK, 0, kBlock);
            }
            return Call("/dev/mtd1", MEMGETINFO, &info);
        };
        for (int i = 0; i < 2; ++i) {
            errno = 0;
            EXPECT_EQ(-1, attempt()) << c.call << " attempt " << i;
            EXPECT_EQ(c.err, errno) << c.call << " attempt " << i;
        }
        EXPECT_EQ(0, attempt()) << c.call << ": the third attempt succeeds";
        // Removes the fault file of this call, so that nothing of it remains for the next case,
        // which uses the same partition number.
        unlink(("/sys/class/mtd/mtd1/fail_" + std::string(c.call)).c_str());
    }
}

TEST_F(MtdModelTest, PartitionsAreWindowsOntoOneChip)
{
    // The chip has 16 blocks: mtd1 shows blocks 2 to 5 and mtd2 blocks 6 to 9, so the windows
    // touch but do not overlap at first.
    vexasim::AddMtdChip("/.vexasim/flash.img", 16 * kBlock);
    vexasim::AddMtdWindow(1, "zImage", "/.vexasim/flash.img", 2 * kBlock, 4 * kBlock, kBlock);
    vexasim::AddMtdWindow(2, "rd.gz", "/.vexasim/flash.img", 6 * kBlock, 4 * kBlock, kBlock);

    ASSERT_EQ(4, WriteAt("/dev/mtd2", 0, "RAMD"));
    EXPECT_EQ("RAMD", Appliance::ReadFile("/.vexasim/flash.img").substr(6 * kBlock, 4));

    // The kernel grows by one block into the ramdisk's first one: both
    // windows now show the same bytes there.
    VPLAT_MTD_PARTITION grown{2 * kBlock, 5 * kBlock};
    ASSERT_EQ(0, Call("/dev/mtd1", VPLAT_MTD_SET_PARTITION, &grown));
    EXPECT_EQ(std::to_string(5 * kBlock), vexasim::MtdAttribute(1, "size"));
    EXPECT_EQ(std::to_string(2 * kBlock), vexasim::MtdAttribute(1, "offset"));
    EXPECT_EQ(5 * kBlock, vexasim::MtdContent(1).size());
    // Block 4 of the grown mtd1 is block 6 of the chip, the first one of mtd2, so the text written
    // through mtd2 appears here.
    EXPECT_EQ("RAMD", vexasim::MtdContent(1).substr(4 * kBlock, 4));

    ASSERT_EQ(0, EraseRange("/dev/mtd1", 0, 5 * kBlock));
    EXPECT_EQ(std::string(4, '\xFF'), vexasim::MtdContent(2).substr(0, 4)) << "the overlap was erased through mtd1";

    // The ramdisk moves up by one block: its window starts where it was
    // before plus one block, over bytes it did not carry along.
    ASSERT_EQ(4, WriteAt("/dev/mtd2", kBlock, "NEXT"));
    VPLAT_MTD_PARTITION moved{7 * kBlock, 4 * kBlock};
    ASSERT_EQ(0, Call("/dev/mtd2", VPLAT_MTD_SET_PARTITION, &moved));
    // "NEXT" was written to block 1 of mtd2, which is block 7 of the chip. The moved window starts
    // at that block, so the text is now at its beginning.
    EXPECT_EQ("NEXT", vexasim::MtdContent(2).substr(0, 4));

    // The last case starts inside the chip, but 12 + 8 is 20 blocks and the chip has 16. The check
    // after the loop shows that no refused change moved the window.
    struct Bad {
        const char *name;
        VPLAT_MTD_PARTITION geometry;
    } bad[] = {
        {"offset not on a block", {kBlock + 1, kBlock}},
        {"size not in blocks", {0, kBlock + 1}},
        {"no size", {0, 0}},
        {"beyond the chip", {12 * kBlock, 8 * kBlock}},
    };
    for (const Bad &b : bad) {
        VPLAT_MTD_PARTITION g = b.geometry;
        errno = 0;
        EXPECT_EQ(-1, Call("/dev/mtd2", VPLAT_MTD_SET_PARTITION, &g)) << b.name;
        EXPECT_EQ(EINVAL, errno) << b.name;
    }
    EXPECT_EQ(std::to_string(7 * kBlock), vexasim::MtdAttribute(2, "offset"));
}

// Partitions of many blocks, at offsets that are no round numbers, written
// in pieces that run across block after block: every window and the chip
// show exactly what a byte-for-byte flash would, also right after writes
// made around the layer and a chip image replaced between calls.
TEST_F(MtdModelTest, LargeWindowsShowEveryByteAsTheFlashHoldsIt)
{
    constexpr uint32_t kChipSize = 160 * kBlock;
    const std::string chipPath = "/.vexasim/large.img";
    const std::string old = [] {
        std::string bytes(kChipSize, '\0');
        for (uint32_t i = 0; i < kChipSize; ++i) {
            // Without the term i / 4096 every block would look the same, since 7 * 4096 is a
            // multiple of 256, and a window shifted by whole blocks would go unnoticed.
            bytes[i] = static_cast<char>((i * 7 + i / 4096) | 0x80);
        }
        return bytes;
    }();
    vexasim::AddMtdChip(chipPath, kChipSize);
    Appliance::WriteFile(chipPath, old, 0600);
    // mtd2 overlaps the end of mtd1 by three blocks.
    struct Window {
        int number;
        uint32_t offset, size;
    } windows[] = {{1, 3 * kBlock, 50 * kBlock}, {2, 50 * kBlock, 100 * kBlock}, {3, 150 * kBlock, 9 * kBlock}};
    for (const Window &w : windows) {
        vexasim::AddMtdWindow(w.number, "part", chipPath, w.offset, w.size, kBlock);
    }
    // The expected chip, kept by hand. Every operation on the flash is repeated on this string,
    // and expectWindows cuts each window out of it, so a step added to the test must change both.
    std::string chip = old;
    const auto expectWindows = [&](const char *when) {
        for (const Window &w : windows) {
            // Compared with == inside EXPECT_TRUE, so that a failure names the window and the
            // moment instead of printing hundreds of kilobytes.
            EXPECT_TRUE(vexasim::MtdContent(w.number) == chip.substr(w.offset, w.size))
                << when << ": /dev/mtd" << w.number;
        }
        EXPECT_TRUE(Appliance::ReadFile(chipPath) == chip) << when << ": the chip";
    };
    expectWindows("as made");

    // Erased from its 2nd block to its end, then programmed from the middle
    // of its 5th block with bytes that run on into the part mtd2 shows.
    ASSERT_EQ(0, EraseRange("/dev/mtd1", kBlock, 49 * kBlock));
    // Block 1 of mtd1 is block 4 of the chip, because the window starts at block 3. The 49 erased
    // blocks reach block 52, and the last three of them are also the first three of mtd2.
    chip.replace(4 * kBlock, 49 * kBlock, 49 * kBlock, '\xFF');
    std::string image(45 * kBlock + 123, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 13 + 5);
    }
    const off_t at = 4 * kBlock + 1000;
    ASSERT_EQ(static_cast<ssize_t>(image.size()), WriteAt("/dev/mtd1", at, image));
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Programming only clears bits, so the expected byte is the old one ANDed with the new.
        // The offset adds the three blocks that lie before mtd1.
        chip[3 * kBlock + at + i] = static_cast<char>(chip[3 * kBlock + at + i] & image[i]);
    }
    expectWindows("after the erase and the write");
    EXPECT_EQ(0u, vexasim::MtdCounter(1, "unerased_bytes")) << "every byte went to erased flash";

    // Bytes written around the layer into mtd2 straight after a call, over
    // the part both windows show and past it.
    ASSERT_EQ(static_cast<ssize_t>(image.size()), WriteAt("/dev/mtd1", at, image));
    {
        const int fd = open("/dev/mtd2", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string around(20 * kBlock, 'A');
        ASSERT_EQ(static_cast<ssize_t>(around.size()), pwrite(fd, around.data(), around.size(), kBlock));
        close(fd);
        for (std::size_t i = 0; i < around.size(); ++i) {
            // Block 1 of mtd2 is block 51 of the chip. The first two of the 20 blocks are also
            // visible through mtd1, and the bytes are ANDed although they were written directly.
            chip[51 * kBlock + i] = static_cast<char>(chip[51 * kBlock + i] & 'A');
        }
    }
    expectWindows("after a write around the layer");

    // A chip image replaced between calls is what every window shows next.
    std::string replaced(kChipSize, '\x5A');
    // Unlike the direct write above, a replaced image counts as new content and is not ANDed with
    // the old: every window must show 0x5A throughout.
    Appliance::WriteFile(chipPath, replaced, 0600);
    chip = replaced;
    expectWindows("after the chip image was replaced");
}

TEST_F(MtdModelTest, LonePartitionGrowsErasedAndShrinksCut)
{
    vexasim::AddMtdPartition(3, "vendor", 2 * kBlock, kBlock, "vendor data");
    VPLAT_MTD_PARTITION grown{8 * kBlock, 3 * kBlock};
    // No chip lies behind this partition, so the new offset is only recorded and the content keeps
    // its place. The added third block appears as erased flash.
    ASSERT_EQ(0, Call("/dev/mtd3", VPLAT_MTD_SET_PARTITION, &grown));
    const std::string content = vexasim::MtdContent(3);
    ASSERT_EQ(3 * kBlock, content.size());
    EXPECT_EQ("vendor data", content.substr(0, 11));
    EXPECT_EQ(std::string(kBlock, '\xFF'), content.substr(2 * kBlock));
    EXPECT_EQ(std::to_string(8 * kBlock), vexasim::MtdAttribute(3, "offset"));

    VPLAT_MTD_PARTITION shrunk{8 * kBlock, kBlock};
    ASSERT_EQ(0, Call("/dev/mtd3", VPLAT_MTD_SET_PARTITION, &shrunk));
    EXPECT_EQ(kBlock, vexasim::MtdContent(3).size());
}

TEST_F(MtdModelTest, DirectoryEntryIsRewrittenByName)
{
    const std::string dir =
        FisEntryBytes("RedBoot", 0, 0x40000, 0x30000) + FisEntryBytes("zImage", 0x40000, 0x200000, 0x1F0000);
    vexasim::AddMtdPartition(5, "FIS Directory", kBlock, kBlock, dir);

    VPLAT_MTD_FIS_ENTRY entry{};
    std::strcpy(entry.szName, "zImage");
    entry.ulFlashBase = 0x40000;
    entry.ulSize = 0x240000;
    entry.ulDataLength = 0x230001;
    // The name picks the entry, here the second, at byte 256 of the directory. Its size goes from
    // 0x200000 to 0x240000, which sets a bit without an erase, yet this must not count as an
    // unerased write.
    ASSERT_EQ(0, Call("/dev/mtd5", VPLAT_MTD_SET_FIS_ENTRY, &entry));
    const std::string content = vexasim::MtdContent(5);
    EXPECT_EQ(FisEntryBytes("zImage", 0x40000, 0x240000, 0x230001), content.substr(256, 256));
    EXPECT_EQ(dir.substr(0, 256), content.substr(0, 256)) << "other entries stay";
    EXPECT_EQ(0u, vexasim::MtdCounter(5, "unerased_bytes")) << "the driver rewrites its directory itself";

    std::strcpy(entry.szName, "vendor");
    errno = 0;
    EXPECT_EQ(-1, Call("/dev/mtd5", VPLAT_MTD_SET_FIS_ENTRY, &entry)) << "no entry of that name";
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(MtdModelTest, MsysTableFollowsFormatAndPartition)
{
    constexpr uint32_t kMsysBlock = 16384;
    vexasim::AddMtdPartition(0, "msys", 1024 * kMsysBlock, kMsysBlock);
    uint32_t table[16];
    uint32_t blocks = 967;
    // The eight counts add up to 967, exactly the number of blocks formatted below, so this
    // partitioning uses the space to the last block.
    uint32_t counts[8] = {16, 200, 400, 8, 1, 1, 300, 41};

    errno = 0;
    EXPECT_EQ(-1, Call("/dev/mtd0", VPLAT_MTD_MSYS_PARTITION, counts)) << "partitioning needs a format first";
    EXPECT_EQ(EINVAL, errno);
    ASSERT_EQ(0, Call("/dev/mtd0", VPLAT_MTD_MSYS_FORMAT, &blocks));
    ASSERT_EQ(0, Call("/dev/mtd0", VPLAT_MTD_MSYS_PARTITION, counts));
    ASSERT_EQ(0, Call("/dev/mtd0", VPLAT_MTD_MSYS_TABLE_GET, table));
    for (int i = 0; i < 8; ++i) {
        // The table holds two numbers for each partition, both its size in bytes: for the first
        // one 16 * 16384 = 262144.
        EXPECT_EQ(counts[i] * kMsysBlock, table[2 * i]) << i;
        EXPECT_EQ(counts[i] * kMsysBlock, table[2 * i + 1]) << i;
    }

    // 900 + 68 is 968, one block more than was formatted. The flash itself has 1024, so the limit
    // tested is that of the format and not of the chip.
    uint32_t tooMany[8] = {900, 68, 0, 0, 0, 0, 0, 0};
    errno = 0;
    EXPECT_EQ(-1, Call("/dev/mtd0", VPLAT_MTD_MSYS_PARTITION, tooMany));
    EXPECT_EQ(EINVAL, errno);
    uint32_t huge = 2000;
    EXPECT_EQ(-1, Call("/dev/mtd0", VPLAT_MTD_MSYS_FORMAT, &huge)) << "more blocks than the flash has";
}

TEST_F(MtdModelTest, OnlyMtdPartitionsTakeTheCalls)
{
    mtd_info_user info{};
    // A character device and a regular file both open without trouble, so the refusal must come
    // from the check of what kind of file the descriptor belongs to.
    struct Case {
        const char *path;
    } cases[] = {{"/dev/null"}, {"/etc/passwd"}};
    for (const Case &c : cases) {
        Partition p(c.path, O_RDONLY);
        ASSERT_GE(p.fd(), 0) << c.path;
        errno = 0;
        EXPECT_EQ(-1, VPLATMtdIoctl(p.fd(), VPLAT_MTD_SET_PARTITION, &info)) << c.path;
        EXPECT_EQ(ENOTTY, errno) << c.path;
    }
    vexasim::AddMtdPartition(1, "zImage", kBlock, kBlock);
    errno = 0;
    // Here the device is a real partition and only the request is unknown; the error is the same
    // ENOTTY.
    EXPECT_EQ(-1, Call("/dev/mtd1", 0x4D99, &info)) << "a call the driver lacks";
    EXPECT_EQ(ENOTTY, errno);
}

TEST_F(MtdModelTest, DriverBufferCallIsNotProvidedUnlessTheKernelSaysSo)
{
    struct Case {
        const char *name;
        int reserveAnswer; // -1: no answer file
        int expectRc;
        int expectErrno;
    } cases[] = {
        {"kernel without the call", -1, -1, ENOSYS},
        {"refused", EPERM, -1, EPERM},
        {"out of memory", ENOMEM, -1, ENOMEM},
        {"granted", 0, 0, 0},
    };
    Appliance::MakeDirs("/sys/class/mtd/buffer");
    for (const Case &c : cases) {
        // Removes the answer of the case before. Without this, a case with -1 placed after another
        // would find an old answer instead of none.
        unlink("/sys/class/mtd/buffer/reserve_errno");
        if (c.reserveAnswer >= 0) {
            vexasim::SetMtdBufferAnswer(1, c.reserveAnswer);
        }
        errno = 0;
        EXPECT_EQ(c.expectRc, VPLATMtdBufferCall(1)) << c.name;
        EXPECT_EQ(c.expectErrno, errno) << c.name;
    }
    errno = 0;
    // The answer left by the last case grants the reservation, but it does not apply to the
    // release, which has no answer of its own and fails with ENOSYS.
    EXPECT_EQ(-1, VPLATMtdBufferCall(0)) << "the release has its own answer";
    EXPECT_EQ(ENOSYS, errno);
    // Refused calls are recorded too: four reservations, of which only the last was granted, and
    // then the release, in the order they were made.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 0}), vexasim::MtdBufferCalls());
}

} // namespace
