// The checksum list of a set of boot images, checked with the appliance's
// checksum tool inside the simulated appliance.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "updt/checksum.h"

namespace {

using vexasim::Appliance;

// Checks the checksum-list reader against images written under kDir, with lists built by the tests
// themselves. The fixture writes two images before each test; Line and Totals turn the files now
// on disk into list text, and Check stores such a list beside them and returns the verdict. Later
// tests go below that level, to the sample rule, the comparison of the tool's output and the tool
// itself. Lines are computed from the files as they stand, so an image needs its final content
// before its line is made.
constexpr const char *kDir = "/volume1/img";
// 34 bytes long, which is the size column of zImage in the cases below.
const std::string kKernel = "kernel image 0123456789 abcdefghij";

class ChecksumTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::WriteFile(std::string(kDir) + "/zImage", kKernel);
        Appliance::WriteFile(std::string(kDir) + "/rd.bin", "ramdisk");
    }

    // Adds the line end so that results can be joined into a list; a caller that wants more tokens
    // on the same line must cut the last character first.
    static std::string Line(const std::string &name) { return vexasim::ChecksumLineFor(kDir, name).Text() + "\n"; }

    // Sums the size, offset and sample columns over the named files, so names must repeat the data
    // lines of the list. sampleExtra is added after the sums to spoil the sample total: 1 makes it
    // one too high.
    static std::string Totals(const std::vector<std::string> &names, long sampleExtra = 0)
    {
        // Unsigned 32-bit sums wrap modulo 2^32, as the totals of a list do; a wider type would
        // print other numbers once a sum passes 4294967295.
        uint32_t sizes = 0, offsets = 0, samples = 0;
        for (const std::string &name : names) {
            const vexasim::ChecksumLine l = vexasim::ChecksumLineFor(kDir, name);
            sizes += static_cast<uint32_t>(std::stoul(l.size));
            offsets += static_cast<uint32_t>(l.offset);
            samples += static_cast<uint32_t>(l.sample);
        }
        return "# Vexacksum " + std::to_string(sizes) + " " + std::to_string(offsets) + " " +
               std::to_string(samples + sampleExtra) + "\n";
    }

    // Overwrites the list on each call, so a case can't see the list of the one before. With
    // required set to 1, a list without a totals line is refused.
    static int Check(const std::string &list, int required)
    {
        Appliance::WriteFile(std::string(kDir) + "/checksum.vexa", list);
        return VEXAChecksumListCheck(kDir, required);
    }
};

unsigned long SumOf(const std::string &bytes)
{
    unsigned long sum = 0;
    // Taken as unsigned char, a byte of 0x80 or more adds 128 to 255 and never a negative number.
    for (unsigned char c : bytes) {
        sum += c;
    }
    return sum;
}

TEST_F(ChecksumTest, ListCases)
{
    // Opening a FIFO for reading waits for a writer, and there is none here, so its entry has to
    // be settled from the file type.
    ASSERT_EQ(0, mkfifo("/volume1/img/fifo", 0644));
    ASSERT_EQ(0, symlink("zImage", "/volume1/img/kernel.lnk"));
    const vexasim::ChecksumLine z = vexasim::ChecksumLineFor(kDir, "zImage");
    const std::string size = z.size;
    // The bytes of "kern": 107 + 101 + 114 + 110 = 432, the sample at position 0.
    const std::string firstFour = std::to_string(SumOf(kKernel.substr(0, 4)));
    // Flipping the lowest bit gives a different number that is still a well-formed CRC field.
    const std::string badCrc = std::to_string(std::stoul(z.crc) ^ 1u);

    // A listed offset is the sample position plus the file size: for the 34 bytes of zImage, 34
    // means position 0 and 33 is refused. A link counts the length of its target as its size, so
    // kernel.lnk has size 6, and offset 10 gives position 4, which is also its sample. The two
    // refused path names reach the same FIFO with the numbers that pass under its plain name, so
    // only the name can be the reason. In the last case 2 * 3000000006 - 2^32 = 1705032716.
    struct Case {
        const char *name;
        std::string list;
        int required;
        int expected;
    } cases[] = {
        {"one matching line, totals optional", Line("zImage"), 0, 0},
        {"one matching line, totals required", Line("zImage"), 1, VEXA_CKSUM_ERR_MISMATCH},
        {"totals line when required", Line("zImage") + Line("rd.bin") + Totals({"zImage", "rd.bin"}), 1, 0},
        {"empty line between data lines", Line("zImage") + "\n" + Line("rd.bin"), 0, VEXA_CKSUM_ERR_MISMATCH},
        {"line of blanks", Line("zImage") + " \t \n", 0, VEXA_CKSUM_ERR_MISMATCH},
        {"missing file", Line("zImage") + "1 1 vmlinux 1 1\n", 0, VEXA_CKSUM_ERR_STAT},
        {"FIFO", "0 0 fifo 51 1824\n", 0, 0},
        {"FIFO with another sample", "0 0 fifo 51 1825\n", 0, VEXA_CKSUM_ERR_MISMATCH},
        {"offset equal to the size", z.crc + " " + size + " zImage " + size + " " + firstFour + "\n", 0, 0},
        {"offset below the size", z.crc + " " + size + " zImage " + std::to_string(std::stoul(size) - 1) + " 0\n", 0,
         VEXA_CKSUM_ERR_POSITION},
        {"wrong sample total", Line("zImage") + Totals({"zImage"}, 1), 0, VEXA_CKSUM_ERR_MISMATCH},
        {"wrong CRC",
         badCrc + " " + size + " zImage " + std::to_string(z.offset) + " " + std::to_string(z.sample) + "\n", 0,
         VEXA_CKSUM_ERR_MISMATCH},
        {"wrong size",
         z.crc + " 9" + size + " zImage " + std::to_string(z.offset) + " " + std::to_string(z.sample) + "\n", 0,
         VEXA_CKSUM_ERR_MISMATCH},
        {"wrong sample",
         z.crc + " " + size + " zImage " + std::to_string(z.offset) + " " + std::to_string(z.sample + 1) + "\n", 0,
         VEXA_CKSUM_ERR_MISMATCH},
        {"other comment", Line("zImage") + "# generated 1 2 3\n", 0, VEXA_CKSUM_ERR_MISMATCH},
        {"totals without blank", Line("zImage") + "#" + Totals({"zImage"}).substr(2), 1, 0},
        {"data line of four tokens", "1 2 zImage 3\n", 0, VEXA_CKSUM_ERR_MISMATCH},
        {"totals line only", "# Vexacksum 0 0 0\n", 0, VEXA_CKSUM_ERR_MISMATCH},
        {"lines after the totals are not read", Line("zImage") + Totals({"zImage"}) + "anything\n\n", 1, 0},
        {"tokens after the fifth ignored", Line("zImage").substr(0, Line("zImage").size() - 1) + " extra more\n", 0, 0},
        {"symbolic link", "0 6 kernel.lnk 10 4\n", 0, 0},
        {"name leaving the folder", "0 0 ../img/fifo 51 1824\n", 0, VEXA_CKSUM_ERR_MISMATCH},
        {"absolute name", "0 0 /volume1/img/fifo 51 1824\n", 0, VEXA_CKSUM_ERR_MISMATCH},
        // Two links whose offsets and samples pass 2^31 and 2^32 in sum:
        // the totals wrap around as the producer's unsigned sums do.
        {"totals past 32 bits",
         "0 6 kernel.lnk 3000000006 3000000000\n0 6 kernel.lnk 3000000006 3000000000\n"
         "# Vexacksum 12 1705032716 1705032704\n",
         1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, Check(c.list, c.required)) << c.name << "\n" << c.list;
    }
}

// A null or empty folder name and a folder without a list have different codes. SetUp writes no
// checksum.vexa, so the last call finds the folder but not the list.
TEST_F(ChecksumTest, DirectoryAndListMustExist)
{
    EXPECT_EQ(VEXA_CKSUM_ERR_NO_DIR, VEXAChecksumVerify(nullptr));
    EXPECT_EQ(VEXA_CKSUM_ERR_NO_DIR, VEXAChecksumVerify(""));
    EXPECT_EQ(VEXA_CKSUM_ERR_NO_DIR, VEXAChecksumListCheck(nullptr, 1));
    EXPECT_EQ(VEXA_CKSUM_ERR_OPEN, VEXAChecksumVerify(kDir)) << "no checksum.vexa";
}

TEST_F(ChecksumTest, FailingToolIsReported)
{
    vexasim::FakeSpec spec;
    spec.responses = {{1, "", "cksum: broken\n"}};
    // Built before the fake replaces the tool, so the list itself is right and passes unchanged
    // once the tool is back.
    const std::string list = Line("zImage");
    app.InstallFake("/usr/bin/cksum", spec);
    EXPECT_EQ(VEXA_CKSUM_ERR_TOOL, Check(list, 0));
    const std::vector<vexasim::FakeCall> calls = app.Calls("/usr/bin/cksum");
    // Stops the test before calls[0] is read if the tool was not started. One data line means one
    // call.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-o", "3", "/volume1/img/zImage"}), calls[0].args);

    vexasim::InstallCksum();
    EXPECT_EQ(0, Check(list, 0)) << "the appliance's tool is back";
}

// CRC 7 and size 12 are expected throughout. Fields are compared whole, so 120 does not pass for
// 12; tabs around the fields and a name after them do no harm. An output file that can't be opened
// has a code of its own, apart from a mismatch.
TEST_F(ChecksumTest, ToolOutputNeedsBothFieldsExactly)
{
    struct Case {
        const char *name;
        std::string out;
        int expected;
    } cases[] = {
        {"empty output", "", VEXA_CKSUM_ERR_MISMATCH},
        {"empty first line", "\n1 2\n", VEXA_CKSUM_ERR_MISMATCH},
        {"CRC only", "7\n", VEXA_CKSUM_ERR_MISMATCH},
        {"longer size", "7 120\n", VEXA_CKSUM_ERR_MISMATCH},
        {"matching, with a name", "7 12 /volume1/img/zImage\n", 0},
        {"matching, tab separated", "\t7\t12\n", 0},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile("/tmp/out", c.out);
        EXPECT_EQ(c.expected, VEXAChecksumLineCompare("/tmp/out", "7", "12")) << c.name;
    }
    EXPECT_EQ(VEXA_CKSUM_ERR_OPEN, VEXAChecksumLineCompare("/tmp/none", "7", "12"));
}

TEST_F(ChecksumTest, SampleRule)
{
    Appliance::WriteFile("/volume1/img/ten", "0123456789");
    Appliance::WriteFile("/volume1/img/three", "abc");
    Appliance::WriteFile("/volume1/img/six", "abcdef");
    Appliance::WriteFile("/volume1/img/empty", "");
    ASSERT_EQ(0, mkfifo("/volume1/img/fifo", 0644));
    ASSERT_EQ(0, symlink("zImage", "/volume1/img/kernel.lnk"));
    // Making a device node needs privilege on Linux; without it the test ends here, before the
    // table is used.
    ASSERT_EQ(0, mknod("/volume1/img/blk", S_IFBLK | 0600, makedev(7, 200)));
    // For a regular file the position starts as listed - size. With 10 bytes, 17 gives 7, where
    // four bytes would pass the end, so it moves back to 3 and '3' to '6' add up to 210. With 6
    // bytes, 9 gives 3, too low to move back by four, so the last four bytes are taken, from 2.
    // Offset 110 gives 100, which is a read error. Devices, the FIFO and the empty file report
    // size 0 and a position that is not listed - size.
    struct Case {
        const char *name;
        const char *file;
        long listed;
        int rc;
        long position;
        unsigned long sample, size;
    } cases[] = {
        {"block device", "blk", 5, 0, 117, 2552, 0},
        {"character device", "/dev/null", 5, 0, 130, 1814, 0},
        {"FIFO", "fifo", 0, 0, 51, 1824, 0},
        {"empty file", "empty", 9, 0, 0, 2767, 0},
        {"four bytes inside", "ten", 11, 0, 1, '1' + '2' + '3' + '4', 10},
        {"near the end: moved back by four", "ten", 17, 0, 3, '3' + '4' + '5' + '6', 10},
        {"low position at the end: the last four", "six", 9, 0, 2, 'c' + 'd' + 'e' + 'f', 6},
        {"file under four bytes: all of it", "three", 3, 0, 0, 'a' + 'b' + 'c', 3},
        {"offset below the size", "ten", 9, VEXA_CKSUM_ERR_POSITION, 0, 0, 0},
        {"position past the end", "ten", 110, VEXA_CKSUM_ERR_READ, 0, 0, 0},
        {"missing file", "none", 0, VEXA_CKSUM_ERR_STAT, 0, 0, 0},
        {"symbolic link", "kernel.lnk", 10, 0, 4, 4, 6},
    };
    for (const Case &c : cases) {
        const std::string path = c.file[0] == '/' ? c.file : std::string(kDir) + "/" + c.file;
        // Goes in as the listed offset and comes back as the position sampled, so each case needs
        // a fresh copy.
        long position = c.listed;
        unsigned long sample = 0, size = 0;
        ASSERT_EQ(c.rc, VEXAChecksumSampleSum(path.c_str(), &position, &sample, &size)) << c.name;
        // The zeros in the failing rows are not compared.
        if (c.rc == 0) {
            EXPECT_EQ(c.position, position) << c.name;
            EXPECT_EQ(c.sample, sample) << c.name;
            EXPECT_EQ(c.size, size) << c.name;
        }
    }

    // A negative offset samples anywhere: the answer agrees with the bytes
    // at the position it reports.
    for (int i = 0; i < 20; ++i) {
        long position = -1;
        unsigned long sample = 0, size = 0;
        ASSERT_EQ(0, VEXAChecksumSampleSum("/volume1/img/ten", &position, &sample, &size));
        ASSERT_GE(position, 0);
        // Four bytes must fit into ten, so 6 is the last possible position.
        ASSERT_LE(position, 6);
        EXPECT_EQ(SumOf(std::string("0123456789").substr(static_cast<std::size_t>(position), 4)), sample);
    }
}

TEST_F(ChecksumTest, ScratchOutputIsPrivateToTheRun)
{
    Appliance::WriteFile("/etc/victim", "keep");
    // Output written through this fixed name would land in /etc/victim, whose content is checked
    // after the run.
    ASSERT_EQ(0, symlink("/etc/victim", "/tmp/cksum.tmp"));
    EXPECT_EQ(0, Check(Line("zImage") + Line("rd.bin"), 0));
    EXPECT_EQ("keep", Appliance::ReadFile("/etc/victim"));
    const vexasim::RunResult ls = app.Run({"/bin/ls", "-A", "/tmp"});
    // -A also lists names that begin with a dot, so a hidden scratch file would show up too.
    EXPECT_EQ("cksum.tmp\n", ls.out) << "no scratch file is left behind";
}

TEST_F(ChecksumTest, GeneratedListOfImagesPassesAndOneChangedByteFails)
{
    // The fixed seed gives the same image bytes on each run.
    std::mt19937 random(42);
    const std::vector<std::string> names = {"zImage", "rd.bin", "grub.conf", "VERSION", "empty"};
    // Paired with names by index. 3 and 0 are below the four bytes of a sample, and 90001 makes
    // 90000 the last index of rd.bin.
    const std::vector<std::size_t> sizes = {300000, 90001, 513, 3, 0};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string bytes(sizes[i], '\0');
        for (char &b : bytes) {
            b = static_cast<char>(random());
        }
        Appliance::WriteFile(std::string(kDir) + "/" + names[i], bytes);
    }
    // Written once, after the images; each check below holds the changed files against these same
    // sums.
    vexasim::WriteChecksumList(kDir, names);
    EXPECT_EQ(0, VEXAChecksumVerify(kDir));
    EXPECT_EQ(0, VEXAChecksumListCheck(kDir, 1));

    struct Case {
        const char *name;
        const char *file;
        std::size_t at;
    } cases[] = {{"kernel middle", "zImage", 150001},
                 {"ramdisk last byte", "rd.bin", 90000},
                 {"small file first byte", "VERSION", 0}};
    for (const Case &c : cases) {
        const std::string path = std::string(kDir) + "/" + c.file;
        std::string bytes = Appliance::ReadFile(path);
        // One flipped bit leaves the size as it was but always changes a CRC-32, so it is caught
        // even outside the sampled bytes. Flipping it again restores the image for the next case.
        bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x01);
        Appliance::WriteFile(path, bytes);
        EXPECT_EQ(VEXA_CKSUM_ERR_MISMATCH, VEXAChecksumVerify(kDir)) << c.name;
        bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x01);
        Appliance::WriteFile(path, bytes);
        EXPECT_EQ(0, VEXAChecksumVerify(kDir)) << c.name << ": restored";
    }
}

TEST_F(ChecksumTest, TheAppliancesChecksumTool)
{
    Appliance::WriteFile("/tmp/check", "123456789");
    // The Ethernet/zlib CRC-32 of "123456789" is 0xCBF43926.
    EXPECT_EQ("3421780262 9 /tmp/check\n", app.Run({"/usr/bin/cksum", "-o", "3", "/tmp/check"}).out);
    // Fed through standard input, the tool has no name to print, so the line ends after the size.
    EXPECT_EQ("3421780262 9\n", app.Run({"/usr/bin/cksum", "-o", "3"}, "123456789").out);

    // Without options: the POSIX CRC, as this machine's own cksum prints it.
    Appliance::WriteFile("/tmp/big", std::string(70000, 'x') + "end");
    // The POSIX CRC also takes in the length, which needs one octet for 9 bytes and three for the
    // 70003 of /tmp/big.
    for (const char *file : {"/tmp/check", "/tmp/big"}) {
        EXPECT_EQ(app.Run({"/.vexasim/host/usr/bin/cksum", file}).out, app.Run({"/usr/bin/cksum", file}).out) << file;
    }
    const vexasim::RunResult missing = app.Run({"/usr/bin/cksum", "-o", "3", "/tmp/none"});
    EXPECT_NE(0, missing.status);
    EXPECT_NE(0, app.Run({"/usr/bin/cksum", "-o", "1", "/tmp/check"}).status) << "only -o 3 is provided";
}

} // namespace
