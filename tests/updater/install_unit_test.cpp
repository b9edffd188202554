// The platform a run works on, chosen once from the two switches read at
// its start; the bytes of the record of a run in progress.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "install/install_int.h"
#include "run/run_int.h"
#include "tests/support/crc32.h"
#include "vlibc/owner.h"

namespace {

using namespace updater::internal;

// Each case is tried twice: on the pure choice, PlatformSelect, and on PlatformChoose, which
// stores the choice and both switches in the shared gRun.
TEST(PlatformSelect, TheSwitchesChooseOnePlatform)
{
    // The expected flag is false for the UBI platform alone; the other two keep their root on the
    // system partition.
    const struct {
        int usbBoot, ubifs;
        const PlatformOps *platform;
        bool rootOnSystemPartition;
    } cases[] = {
        {.usbBoot = 1, .ubifs = 0, .platform = &gX86Platform, .rootOnSystemPartition = true},
        // The USB-boot switch wins over the UBI switch.
        {.usbBoot = 1, .ubifs = 1, .platform = &gX86Platform, .rootOnSystemPartition = true},
        {.usbBoot = 0, .ubifs = 1, .platform = &gUbiPlatform, .rootOnSystemPartition = false},
        {.usbBoot = 0, .ubifs = 0, .platform = &gRedBootPlatform, .rootOnSystemPartition = true},
        // Any non-zero value of a switch is on.
        {.usbBoot = 2, .ubifs = 0, .platform = &gX86Platform, .rootOnSystemPartition = true},
        {.usbBoot = 0, .ubifs = -1, .platform = &gUbiPlatform, .rootOnSystemPartition = false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("USB boot " + std::to_string(c.usbBoot) + ", UBI " + std::to_string(c.ubifs));
        EXPECT_EQ(c.platform, PlatformSelect(c.usbBoot, c.ubifs));
        // gRun outlives a case, so it is reset first: the platform left by the case before could
        // otherwise satisfy the checks below.
        RunStateReset();
        PlatformChoose(c.usbBoot, c.ubifs);
        EXPECT_EQ(c.platform, gRun.platform);
        // The switches are kept as given, not reduced to 0 or 1: 2 stays 2 and -1 stays -1. With
        // both on, isUbifs is still 1 although the x86 platform was chosen.
        EXPECT_EQ(c.usbBoot, gRun.isUsbBoot);
        EXPECT_EQ(c.ubifs, gRun.isUbifs);
        EXPECT_EQ(c.rootOnSystemPartition, gRun.platform->rootOnSystemPartition);
    }
}

TEST(PlatformSelect, EveryPlatformHasEveryOperation)
{
    // A platform with nothing to do for a step still has to supply a function for it; a new entry
    // left null fails here.
    for (const PlatformOps *ops : {&gX86Platform, &gUbiPlatform, &gRedBootPlatform}) {
        SCOPED_TRACE(ops->szName);
        EXPECT_NE(nullptr, ops->SetUp);
        EXPECT_NE(nullptr, ops->InstallBootImages);
        EXPECT_NE(nullptr, ops->RollBack);
        EXPECT_NE(nullptr, ops->RemoveRunRecord);
        EXPECT_NE(nullptr, ops->Release);
        EXPECT_NE(nullptr, ops->MountInstalledRoot);
    }
}

TEST(PlatformSelect, AFreshRunIsOnThePlatformOfBothSwitchesOff)
{
    // Both switches on first, so that the platform and both stored values differ from what the
    // reset must bring back.
    PlatformChoose(1, 1);
    RunStateReset();
    EXPECT_EQ(&gRedBootPlatform, gRun.platform);
    EXPECT_EQ(0, gRun.isUsbBoot);
    EXPECT_EQ(0, gRun.isUbifs);
}

// A record as the disk holds it: the lines, then the CRC-32 of all of them.
std::string Closed(const std::string &lines)
{
    // The sum covers every byte before "end=", the last newline included, and is written in
    // decimal.
    return lines + "end=" + std::to_string(vexasim::Crc32Ethernet(lines.data(), lines.size())) + "\n";
}

// A copy line is size, CRC, name. 305419896 is 0x12345678 in decimal, and the name comes last
// because it may hold a space, as "mtd_FIS Directory" does.
const std::string kLines = "patch=25556\ninstalled=25426\nimage=zImage\nimage=rd.bin\n"
                           "copy=17 305419896 zImage\ncopy=4096 0 mtd_FIS Directory\n";

// Writer and reader are both held to the same literal text, not just to each other, so a change of
// format made alike in both still fails.
TEST(RunRecord, TheBytesOfARecordAndBack)
{
    RunRecord record;
    record.patchBuild = "25556";
    record.installedBuild = "25426";
    record.planned = {"zImage", "rd.bin"};
    // The second copy gives no CRC, which stands as 0 in its line: "copy=4096 0 mtd_FIS
    // Directory".
    record.copies = {{.name = "zImage", .size = 17, .crc = 0x12345678}, {.name = "mtd_FIS Directory", .size = 4096}};
    EXPECT_EQ(Closed(kLines), RunRecordText(record));

    const std::optional<RunRecord> read = RunRecordParse(Closed(kLines));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ("25556", read->patchBuild);
    EXPECT_EQ("25426", read->installedBuild);
    EXPECT_EQ((std::vector<std::string>{"zImage", "rd.bin"}), read->planned);
    ASSERT_EQ(2u, read->copies.size());
    EXPECT_EQ("zImage", read->copies[0].name);
    EXPECT_EQ(17u, read->copies[0].size);
    EXPECT_EQ(0x12345678u, read->copies[0].crc);
    // Only the first two spaces of the line separate fields; the one inside the name belongs to
    // it.
    EXPECT_EQ("mtd_FIS Directory", read->copies[1].name);

    // Builds that could not be read are kept as empty texts.
    const std::optional<RunRecord> empty = RunRecordParse(Closed("patch=\ninstalled=\n"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ("", empty->installedBuild);
    // Image and copy lines may be missing altogether, while the two build lines must be there even
    // when their values are empty.
    EXPECT_TRUE(empty->copies.empty());
}

// The CRC closing a record, and that of a saved copy, for texts and files of
// short lengths and, for files, around the reader's chunk of 64 KiB.
// A planned image the partition did not hold is marked after the images;
// the records written before the mark are read as before.
TEST(RunRecord, AMissingImageIsMarkedAndReadBack)
{
    RunRecord record;
    record.patchBuild = "25556";
    record.installedBuild = "25426";
    record.planned = {"zImage", "vendor"};
    // An absent image stays in the planned list too, so "vendor" gives both an image line and a
    // none line, but no copy line.
    record.absent = {"vendor"};
    record.copies = {{.name = "zImage", .size = 17, .crc = 7}};
    const std::string lines = "patch=25556\ninstalled=25426\nimage=zImage\nimage=vendor\nnone=vendor\n"
                              "copy=17 7 zImage\n";
    EXPECT_EQ(Closed(lines), RunRecordText(record));
    const std::optional<RunRecord> read = RunRecordParse(Closed(lines));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((std::vector<std::string>{"vendor"}), read->absent);
    EXPECT_EQ(1u, read->copies.size());
    EXPECT_TRUE(RunRecordParse(Closed(kLines))->absent.empty());
    // The CRC is right here, so the lines themselves are refused: the mark stands before the
    // builds, and no image line names "vendor".
    EXPECT_FALSE(RunRecordParse(Closed("none=vendor\npatch=25556\ninstalled=25426\n")).has_value());
}

// Only a name of a file directly in the record's folder names a copy.
TEST(RunRecord, PlainNames)
{
    // "..x" is plain: two leading dots alone do not make a name climb out of the folder.
    for (const char *name : {"zImage", "mtd_FIS Directory", "rd.bin", "..x"}) {
        EXPECT_TRUE(IsPlainName(name)) << name;
    }
    // Refused are the empty name, the two folder names "." and "..", and whatever holds a slash.
    for (const char *name : {"", ".", "..", "../zImage", "a/b", "/dev/zero"}) {
        EXPECT_FALSE(IsPlainName(name)) << name;
    }
    // The length of 8 takes in the NUL and the "x" after it. Passed as a C string, the name would
    // end at the NUL and pass as "zImage".
    EXPECT_FALSE(IsPlainName(std::string_view("zImage\0x", 8)));
}

TEST(RunRecord, TheCrcOfEveryLength)
{
    std::string bytes;
    // The i / 7 term keeps the 64 KiB chunks from starting alike: byte 0 is 0, byte 65536 is 9362
    // & 0xFF = 146. A reader that summed the first chunk's bytes again would get another CRC. The
    // 65560 bytes cover the longest file below, 65559.
    for (std::size_t i = 0; i < 65536 + 24; ++i) {
        bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);
    }
    // The summed text is 18 bytes plus the build, so it runs from 18 to 42 bytes and meets every
    // remainder of a division by 8 or 16.
    for (std::size_t length = 0; length <= 24; ++length) {
        SCOPED_TRACE("record with a build of " + std::to_string(length) + " characters");
        RunRecord record;
        record.patchBuild = std::string(length, '7');
        EXPECT_EQ(Closed("patch=" + record.patchBuild + "\ninstalled=\n"), RunRecordText(record));
    }
    const char *tmp = std::getenv("TMPDIR");
    vlibc::ScratchDir dir(std::string(tmp ? tmp : "/tmp") + "/runrecordcrc.XXXXXX");
    ASSERT_TRUE(dir.Ok());
    // Lengths on and beside 8, 16, 32 and 65536, where a sum taken in blocks passes from whole
    // blocks to a remainder, and the empty file.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{15},
          std::size_t{16}, std::size_t{17}, std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{65535},
          std::size_t{65536}, std::size_t{65536 + 1}, std::size_t{65536 + 23}}) {
        SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
        const std::string path = dir.File("copy");
        {
            // The bytes are written and closed under a scratch name, then renamed over the "copy"
            // of the length before, so no longer file leaves a tail behind.
            vlibc::ScratchFile file(path + ".XXXXXX");
            ASSERT_TRUE(file.Write(bytes.substr(0, length)) && file.CloseFd());
            ASSERT_EQ(0, std::rename(file.c_str(), path.c_str()));
            file.Keep();
        }
        // Starts at 1 so that the empty file's size of 0 must have been written by the call.
        uint64_t size = 1;
        uint32_t crc = 0;
        ASSERT_TRUE(FileSizeAndCrc(path, UINT64_MAX, &size, &crc));
        EXPECT_EQ(length, size);
        EXPECT_EQ(vexasim::Crc32Ethernet(bytes.data(), length), crc);
    }
    uint64_t size = 0;
    uint32_t crc = 0;
    EXPECT_FALSE(FileSizeAndCrc(dir.File("missing"), UINT64_MAX, &size, &crc));
}

// A record cut anywhere, as a write stopped midway leaves it, is none.
TEST(RunRecord, EveryTornRecordIsNone)
{
    const std::string whole = Closed(kLines);
    // Stops one short of the whole text, which is valid. The last cut loses only the final
    // newline, and even that makes the record none; cuts at the end of a line leave well-formed
    // lines without their closing one.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(RunRecordParse(whole.substr(0, length)).has_value()) << "cut after " << length << " bytes";
    }
}

// The first four cases break the closing line or what it vouches for. The other seven are closed
// with a right CRC, so only the check of the lines can refuse them.
TEST(RunRecord, ChangedOrStrangeRecordsAreNone)
{
    const std::string whole = Closed(kLines);
    std::string flipped = whole;
    // The first "17" is the size in "copy=17", which becomes 77: still a well-formed line, so only
    // the CRC gives the change away.
    flipped[whole.find("17")] = '7';
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {.name = "a size changed after the record was closed", .text = flipped},
        {.name = "a line after the end", .text = whole + "copy=1 1 vendor\n"},
        {.name = "the end's CRC wrong", .text = kLines + "end=1\n"},
        {.name = "the end's CRC not a number", .text = kLines + "end=x\n"},
        {.name = "a line of another key", .text = Closed("patch=1\ninstalled=1\nsize=3\n")},
        {.name = "the installed build first", .text = Closed("installed=1\npatch=1\n")},
        {.name = "no installed build", .text = Closed("patch=1\n")},
        {.name = "a copy without its name", .text = Closed("patch=1\ninstalled=1\ncopy=1 2\n")},
        {.name = "a copy's size not a number", .text = Closed("patch=1\ninstalled=1\ncopy=1k 2 zImage\n")},
        {.name = "a size with a leading zero", .text = Closed("patch=1\ninstalled=1\ncopy=017 2 zImage\n")},
        {.name = "a copy's CRC past 32 bits", .text = Closed("patch=1\ninstalled=1\ncopy=1 4294967296 zImage\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the numbers are refused although a lenient parser would take them: 017, so that a
        // size has a single spelling, and 4294967296, which is 2^32 and would wrap to 0 in 32
        // bits.
        EXPECT_FALSE(RunRecordParse(c.text).has_value());
    }
}

} // namespace
