// Partition layouts and the partitioning tool: what the tool is asked, how
// its answers are read, and which layout a disk carries.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "child_process.h"
#include "closedlib_fixture.h"
#include "loop_disk.h"
#include "vexa/partition.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"

namespace {

using vexasim::Appliance;
using Args = std::vector<std::string>;

constexpr const char *kTool = "/sbin/sfdisk";

// Responses are used in order, one for each start, and the last one repeats. Their members are the
// status, the standard output and the error stream.
vexasim::FakeSpec Answers(std::vector<vexasim::FakeResponse> responses)
{
    vexasim::FakeSpec spec;
    spec.responses = std::move(responses);
    return spec;
}

// Formats a line as the tool reports a partition: device, first sector, last sector, size and
// type. The last sector is inclusive, so start 256 and size 4980480 give 256 + 4980480 - 1 =
// 4980735. The type is hexadecimal without a prefix.
std::string Line(const char *dev, unsigned long long start, unsigned long long size, int type)
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), "%s %llu %llu %llu %x\n", dev, start, start + size - 1, size, type);
    return buf;
}

// A disk whose partitions 1 and 2 the tool reports; an empty text stands
// for a partition it does not have.
void InstallDisk(const std::string &p1, const std::string &p2)
{
    // A listing is started as "-l -uS -N1 disk", so the third argument names the partition. The
    // texts pass through single quotes and printf in the script, so they must contain no quote and
    // no percent sign.
    Appliance::InstallScript(kTool, "case \"$3\" in\n"
                                    "-N1) printf '" +
                                        p1 +
                                        "' ;;\n"
                                        "-N2) printf '" +
                                        p2 +
                                        "' ;;\n"
                                        "esac\n");
}

// Switched off, the file is written empty, so that the setting of an earlier case does not stay.
// The cases change it within one process, which works because the code under test reads it anew
// for each call.
void SetBuildinStorage(bool on)
{
    Appliance::MakeDirs("/etc.defaults");
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", on ? "support_buildin_storage=\"yes\"\n" : "");
}

std::vector<Args> CallArgs(const vexasim::Appliance &app, const char *path = kTool)
{
    std::vector<Args> args;
    for (const vexasim::FakeCall &call : app.Calls(path)) {
        args.push_back(call.args);
    }
    return args;
}

// A directory that cannot be opened gives an empty list, just like an empty one. The order is that
// of readdir and must not be relied on.
std::vector<std::string> FilesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

using PartitionTest = vexasim::ApplianceTest;

TEST_F(PartitionTest, ReadsOnePartitionLine)
{
    // The fields are device, start, end, size and type, with any mix of blanks and tabs between
    // them. The end is not checked against the others: in the third case it is 1 while the start
    // is 9437184. A line with four fields is refused, as its type is missing.
    struct Case {
        const char *name;
        std::string out;
        long long size;
        uint64_t start;
        int type;
    } cases[] = {
        {"blanks", "/dev/sda1 256 4980735 4980480 83\n", 4980480, 256, 0x83},
        {"tabs and blanks", "/dev/sda2\t4980736 \t9175039\t4194304  fd\n", 4194304, 4980736, 0xfd},
        {"only the first line", "/dev/sda3 9437184 1 2 f\n/dev/sda5 1 2 3 83\n", 2, 9437184, 0xf},
        {"four fields", "/dev/sda1 256 4980735 4980480\n", -1, 0, 0},
        {"no output", "", -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What the tool says on its error stream is never taken for a line.
        app.InstallFake(kTool, Answers({{0, c.out, "/dev/sda9 1 2 3 83\n"}}));
        uint64_t start = 0;
        int type = 0;
        EXPECT_EQ(c.size, RCPartitionConfigs(1, "sda", &start, &type));
        // The outputs are compared only after a successful read; for the refused lines the result
        // of -1 is what counts.
        if (c.size >= 0) {
            EXPECT_EQ(c.start, start);
            EXPECT_EQ(c.type, type);
        }
    }
}

TEST_F(PartitionTest, ReadingAsksTheToolForOnePartitionInSectors)
{
    app.InstallFake(kTool, Answers({{0, Line("/dev/sdb3", 9437184, 100000, 0x83), ""}}));
    // Both output pointers may be null when just the size is wanted. The disk may be given with or
    // without "/dev/", and the argument lists below show the same path for both.
    EXPECT_EQ(100000, RCPartitionConfigs(3, "/dev/sdb", nullptr, nullptr));
    EXPECT_EQ(100000, RCPartitionConfigs(12, "sdb", nullptr, nullptr));
    // A name that a shell would split reaches the tool as one argument.
    EXPECT_EQ(100000, RCPartitionConfigs(1, "sdb;touch /tmp/owned", nullptr, nullptr));
    EXPECT_FALSE(Appliance::Exists("/tmp/owned"));
    EXPECT_EQ((std::vector<Args>{{"-l", "-uS", "-N3", "/dev/sdb"},
                                 {"-l", "-uS", "-N12", "/dev/sdb"},
                                 {"-l", "-uS", "-N1", "/dev/sdb;touch /tmp/owned"}}),
              CallArgs(app));
}

TEST_F(PartitionTest, ReadingRefusesBadArguments)
{
    app.InstallFake(kTool);
    EXPECT_EQ(-1, RCPartitionConfigs(1, nullptr, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // Partition numbers begin at 1, so 0 is refused before the tool is started.
    EXPECT_EQ(-1, RCPartitionConfigs(0, "sda", nullptr, nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (1 <= iPartNum)=[0]"));
    EXPECT_TRUE(app.Calls(kTool).empty());
}

// A layout is recognised from the start, size and type of partitions 1 and 2 together with the
// RAID flag and the built-in storage setting. One wrong sector is enough for a refusal.
TEST_F(PartitionTest, RecognisesTheLayoutOfADisk)
{
    // In each known layout partition 2 begins where partition 1 ends: for version 7, 256 + 4980480
    // = 4980736. Both partitions have to be compared, since versions 2 and 6 share partition 1 and
    // differ only in the size of partition 2, 1044225 against 4192965 sectors. Plain disks carry
    // types 83 and 82, RAID members fd twice.
    struct Case {
        const char *name;
        std::string p1;
        std::string p2;
        int raid;
        bool buildin;
        int result;
        int version;
    } cases[] = {
        {"version 7", Line("/dev/sda1", 256, 4980480, 0x83), Line("/dev/sda2", 4980736, 4194304, 0x82), 0, false, 1, 7},
        {"version 7 on a platform with built-in storage", Line("/dev/sda1", 256, 4980480, 0x83),
         Line("/dev/sda2", 4980736, 4194304, 0x82), 0, true, 0, 0},
        {"built-in storage version 7", Line("/dev/sda1", 256, 2097152, 0x83), Line("/dev/sda2", 2097408, 3145728, 0x82),
         0, true, 1, 7},
        {"built-in storage layout elsewhere", Line("/dev/sda1", 256, 2097152, 0x83),
         Line("/dev/sda2", 2097408, 3145728, 0x82), 0, false, 0, 0},
        {"version 1", Line("/dev/sda1", 63, 273042, 0x83), Line("/dev/sda2", 273105, 787185, 0x82), 0, false, 1, 1},
        {"version 2", Line("/dev/sda1", 63, 4980087, 0x83), Line("/dev/sda2", 4980150, 1044225, 0x82), 0, false, 1, 2},
        {"version 3", Line("/dev/sda1", 63, 530082, 0x83), Line("/dev/sda2", 530145, 787185, 0x82), 0, false, 1, 3},
        {"version 5", Line("/dev/sda1", 63, 722862, 0x83), Line("/dev/sda2", 722925, 594405, 0x82), 0, false, 1, 5},
        {"version 6", Line("/dev/sda1", 63, 4980087, 0x83), Line("/dev/sda2", 4980150, 4192965, 0x82), 0, false, 1, 6},
        {"RAID version 1", Line("/dev/sda1", 63, 1574307, 0xfd), Line("/dev/sda2", 1574370, 787185, 0xfd), 1, false, 1,
         1},
        {"RAID version 2", Line("/dev/sda1", 63, 4980087, 0xfd), Line("/dev/sda2", 4980150, 1044225, 0xfd), 1, false, 1,
         2},
        {"RAID version 6", Line("/dev/sda1", 63, 4980087, 0xfd), Line("/dev/sda2", 4980150, 4192965, 0xfd), 1, false, 1,
         6},
        {"RAID version 7", Line("/dev/sda1", 256, 4980480, 0xfd), Line("/dev/sda2", 4980736, 4194304, 0xfd), 1, false,
         1, 7},
        {"RAID layout asked without RAID", Line("/dev/sda1", 256, 4980480, 0xfd),
         Line("/dev/sda2", 4980736, 4194304, 0xfd), 0, false, 0, 0},
        {"plain layout asked with RAID", Line("/dev/sda1", 256, 4980480, 0x83),
         Line("/dev/sda2", 4980736, 4194304, 0x82), 1, false, 0, 0},
        {"partition 2 one sector short", Line("/dev/sda1", 256, 4980480, 0x83),
         Line("/dev/sda2", 4980736, 4194303, 0x82), 0, false, 0, 0},
        {"partition 1 moved", Line("/dev/sda1", 63, 4980480, 0x83), Line("/dev/sda2", 4980736, 4194304, 0x82), 0, false,
         0, 0},
        {"no partition 2", Line("/dev/sda1", 256, 4980480, 0x83), "", 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetBuildinStorage(c.buildin);
        InstallDisk(c.p1, c.p2);
        // Reset for each case, because an unrecognised layout is expected to leave 0 here.
        int version = 0;
        EXPECT_EQ(c.result, VEXAPartitionCheckLayout("/dev/sda", c.raid, &version));
        EXPECT_EQ(c.version, version);
    }
    EXPECT_TRUE(app.Logged("/dev/sda: dont contain partition [2]"));
}

TEST_F(PartitionTest, LayoutRows)
{
    // The rows are positions in the layout table, so a layout inserted before others would shift
    // them and break this test. Version 0 stands for the system's own layout: row 5, the same as
    // version 7, or row 10 with built-in storage. A combination without a layout gives -1, such as
    // version 3 with RAID.
    struct Case {
        int version;
        int raid;
        bool buildin;
        int row;
    } cases[] = {
        {0, 0, false, 5}, {7, 0, false, 5}, {7, 1, false, 9}, {0, 0, true, 10},  {7, 1, true, -1},
        {1, 0, false, 0}, {1, 1, false, 6}, {6, 1, false, 8}, {3, 1, false, -1}, {4, 0, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.raid) + (c.buildin ? " built-in" : ""));
        SetBuildinStorage(c.buildin);
        EXPECT_EQ(c.row, VEXAPartitionLayoutIndexGet(c.version, c.raid));
    }
}

TEST_F(PartitionTest, LayoutCommonToSeveralDisks)
{
    // sda and sdb carry version 7, sdc version 6, sdd nothing known.
    Appliance::InstallScript(kTool, "case \"$4$3\" in\n"
                                    "/dev/sd[ab]-N1) echo '/dev/sdx1 256 0 4980480 83' ;;\n"
                                    "/dev/sd[ab]-N2) echo '/dev/sdx2 4980736 0 4194304 82' ;;\n"
                                    "/dev/sdc-N1) echo '/dev/sdc1 63 0 4980087 83' ;;\n"
                                    "/dev/sdc-N2) echo '/dev/sdc2 4980150 0 4192965 82' ;;\n"
                                    "/dev/sdd-N1) echo '/dev/sdd1 63 0 1000 83' ;;\n"
                                    "/dev/sdd-N2) echo '/dev/sdd2 1063 0 1000 82' ;;\n"
                                    "esac\n");
    // The first disk sets the version and the later ones must agree with it: sda gives 7, then sdc
    // with 6 is named in the log. On any failure the version handed back is 0, even though the
    // first disk was recognised.
    struct Case {
        const char *name;
        std::vector<const char *> disks;
        int result;
        int version;
        const char *logged;
    } cases[] = {
        {"all alike", {"/dev/sda", "/dev/sdb"}, 0, 7, nullptr},
        {"one other version",
         {"/dev/sda", "/dev/sdc"},
         -1,
         0,
         "Partition layout is not the same of disk '/dev/sdc' (layout version: 6), last version layout is '7'"},
        {"one not recognised",
         {"/dev/sdc", "/dev/sdd"},
         -1,
         0,
         "Partition layout is not recognized on disk '/dev/sdd'"},
        {"empty list", {}, -1, 0, "BAD PARAMETERS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBC_SZ_LIST *list = VLIBCSzListAlloc(512);
        ASSERT_NE(nullptr, list);
        for (const char *disk : c.disks) {
            // The push takes the address of the list pointer, so the variable itself has to be
            // used for the later call and the free.
            VLIBCSzListPush(&list, disk);
        }
        int version = 0;
        EXPECT_EQ(c.result, VEXAPartitionLayoutGetByDisk(list, &version));
        EXPECT_EQ(c.version, version);
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
        VLIBCSzListFree(list);
    }
    // Checks the error left by the empty list, which therefore has to stay the last case.
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(PartitionTest, WritingAndResettingOnePartition)
{
    // The members of the specification are number, type, start and size, so {1, 0x83, 256,
    // 4980480} becomes -N1, -t83, -j256 and -z4980480. A size of 0 is passed as -z-1, the rest of
    // the disk. Only partition 1 is preceded by the signature. A reset uses the number alone and
    // writes zeros for the rest, whatever the specification holds.
    struct Case {
        const char *name;
        int operation;
        PARTITION_SPEC spec;
        std::vector<Args> calls;
    } cases[] = {
        {"partition 1 after a signature",
         PARTITION_EXEC_WRITE,
         {1, 0x83, 256, 4980480},
         {{"-M1", "/dev/sdb"}, {"-N1", "-uS", "-q", "-f", "-j256", "-z4980480", "-t83", "-F", "/dev/sdb"}}},
        {"data partition to the end",
         PARTITION_EXEC_WRITE,
         {3, 0xfd, 262144, 0},
         {{"-N3", "-uS", "-q", "-f", "-j262144", "-z-1", "-tfd", "-F", "/dev/sdb"}}},
        {"reset",
         PARTITION_EXEC_RESET,
         {5, 0x83, 16096, 1000},
         {{"-N5", "-q", "-f", "--no-reread", "-o0", "-z0", "-t0", "-F", "-D", "/dev/sdb"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.InstallFake(kTool);
        EXPECT_EQ(0, VEXAPartitionExec(c.operation, "/dev/sdb", &c.spec));
        EXPECT_EQ(c.calls, CallArgs(app));
        // Removes the record of this case, since the next one compares the complete list of calls.
        unlink(vexasim::kCallLog);
    }
    // Nothing is left behind, and nothing at the old fixed names in /tmp.
    EXPECT_TRUE(FilesIn("/var/run").empty());
    EXPECT_FALSE(Appliance::Exists("/tmp/partition.sdb"));
    EXPECT_FALSE(Appliance::Exists("/tmp/partition_create.sdb"));
}

TEST_F(PartitionTest, FailedWriteKeepsTheToolsOutputInAFreshFile)
{
    // The fake writes to both streams, so the kept file can show that neither is lost.
    app.InstallFake(kTool, Answers({{1, "Checking that no-one is using this disk\n", "sfdisk: bad start\n"}}));
    // A planted file or link at the old fixed name is not written through.
    Appliance::WriteFile("/tmp/partition.sdb", "planted\n");
    const PARTITION_SPEC spec = {3, 0x83, 262144, 0};
    EXPECT_EQ(-1, VEXAPartitionExec(PARTITION_EXEC_WRITE, "/dev/sdb", &spec));
    EXPECT_TRUE(app.Logged("Failed to [/sbin/sfdisk -N3 -uS -q -f -j262144 -z-1 -t83 -F /dev/sdb], err=1"));
    EXPECT_EQ("planted\n", Appliance::ReadFile("/tmp/partition.sdb"));
    const std::vector<std::string> kept = FilesIn("/var/run");
    // An assertion, because the name of the single file is used below.
    ASSERT_EQ(1u, kept.size());
    // rfind with position 0 can match only at the beginning, so this tests the prefix. What
    // follows it differs from run to run.
    EXPECT_EQ(0u, kept[0].rfind("partition.sdb.", 0)) << kept[0];
    // Standard output and error stream end up in one file, in the order in which the tool wrote
    // them.
    EXPECT_EQ("Checking that no-one is using this disk\nsfdisk: bad start\n",
              Appliance::ReadFile("/var/run/" + kept[0]));
}

TEST_F(PartitionTest, ExecRefusesBadArguments)
{
    app.InstallFake(kTool);
    const PARTITION_SPEC spec = {3, 0x83, 0, 0};
    // 3 is neither the write nor the reset operation. All three calls must be refused before the
    // tool starts, as the empty call list below confirms.
    EXPECT_EQ(-1, VEXAPartitionExec(3, "/dev/sdb", &spec));
    EXPECT_EQ(-1, VEXAPartitionExec(PARTITION_EXEC_WRITE, nullptr, &spec));
    EXPECT_EQ(-1, VEXAPartitionExec(PARTITION_EXEC_WRITE, "/dev/sdb", nullptr));
    EXPECT_TRUE(app.Calls(kTool).empty());
}

TEST_F(PartitionTest, CleaningDeletesARangeThenWritesASignature)
{
    // The system partitions are 1 and 2, data begins at 3 and runs to 128, and -1 stands for the
    // whole table.
    struct Case {
        int mode;
        const char *range;
    } cases[] = {{PARTITION_CLEAN_SYSTEM, "1:2"}, {PARTITION_CLEAN_DATA, "3:128"}, {PARTITION_CLEAN_ALL, "-1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        app.InstallFake(kTool);
        EXPECT_EQ(0, VEXAPartitionClean("/dev/sdc", c.mode));
        EXPECT_EQ((std::vector<Args>{{"--fast-delete", c.range, "/dev/sdc"}, {"-M1", "/dev/sdc"}}), CallArgs(app));
        unlink(vexasim::kCallLog);
    }
}

TEST_F(PartitionTest, CleaningReportsAFailedTool)
{
    // The answers belong to the delete and the signature, in that order. In the first case the
    // second step succeeds, yet the result must still be -1: a later success does not hide an
    // earlier failure.
    struct Case {
        const char *name;
        std::vector<vexasim::FakeResponse> answers;
        int result;
    } cases[] = {
        {"delete fails", {{1, "", ""}, {0, "", ""}}, -1},
        {"signature fails", {{0, "", ""}, {1, "", ""}}, -1},
        {"both work", {{0, "", ""}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(vexasim::kCallLog);
        app.InstallFake(kTool, Answers(c.answers));
        EXPECT_EQ(c.result, VEXAPartitionClean("/dev/sdc", PARTITION_CLEAN_DATA));
        // The signature is written even after a failed delete.
        EXPECT_EQ(2u, app.Calls(kTool).size());
    }
    EXPECT_TRUE(app.Logged("Failed to do '/sbin/sfdisk --fast-delete 3:128 /dev/sdc'"));
    EXPECT_TRUE(app.Logged("Failed to add ms-dos signature to /dev/sdc, err=1"));
    EXPECT_EQ(-1, VEXAPartitionClean(nullptr, PARTITION_CLEAN_ALL));
    EXPECT_EQ(-1, VEXAPartitionClean("/dev/sdc", 4));
}

TEST_F(PartitionTest, SuperblockOfOnePartitionIsZeroed)
{
    app.InstallFake("/sbin/mdadm");
    EXPECT_EQ(0, VEXAPartitionSuperblockZero("/dev/sdb", 3));
    // The partition's device is the disk path with the number appended, /dev/sdb and 3 giving
    // /dev/sdb3.
    EXPECT_EQ((std::vector<Args>{{"--zero-superblock", "/dev/sdb3"}}), CallArgs(app, "/sbin/mdadm"));
    app.InstallFake("/sbin/mdadm", Answers({{1, "", ""}}));
    EXPECT_EQ(-1, VEXAPartitionSuperblockZero("/dev/sdb", 3));
}

TEST_F(PartitionTest, TableTypeFromTheFirstSector)
{
    // Builds a sector of zeros with single bytes set. The offsets follow the MS-DOS partition
    // table: four entries of 16 bytes from offset 446, each with its type at byte 4, and the
    // signature 55 AA at 510 and 511.
    auto sector = [](std::initializer_list<std::pair<int, unsigned char>> bytes) {
        std::string s(512, '\0');
        for (const auto &[offset, value] : bytes) {
            s[offset] = static_cast<char>(value);
        }
        return s;
    };
    // The type bytes lie at 450, 466, 482 and 498, so the two GPT cases cover the first and the
    // last entry: 446 + 3 * 16 + 4 = 498. The type 0xEE counts only when the signature is there,
    // and the signature only in the right byte order.
    struct Case {
        const char *name;
        std::string sector;
        int type;
    } cases[] = {
        {"blank disk", sector({}), PARTITION_TABLE_NONE},
        {"signature reversed", sector({{510, 0xAA}, {511, 0x55}}), PARTITION_TABLE_NONE},
        {"MS-DOS", sector({{510, 0x55}, {511, 0xAA}, {450, 0x83}}), PARTITION_TABLE_MSDOS},
        {"GPT in the first entry", sector({{510, 0x55}, {511, 0xAA}, {450, 0xEE}}), PARTITION_TABLE_GPT},
        {"GPT in the last entry", sector({{510, 0x55}, {511, 0xAA}, {498, 0xEE}}), PARTITION_TABLE_GPT},
        {"0xEE without a signature", sector({{450, 0xEE}}), PARTITION_TABLE_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file goes on past the first sector with other bytes, as a disk does, so the answer
        // has to come from the first 512 bytes.
        Appliance::WriteFile("/dev/sdq", c.sector + std::string(4096, 'x'));
        int type = 0;
        EXPECT_EQ(0, VEXAPartitionTableTypeGet("/dev/sdq", &type));
        EXPECT_EQ(c.type, type);
    }
    int type = 0;
    EXPECT_EQ(-1, VEXAPartitionTableTypeGet("/dev/sdz", &type));
    EXPECT_TRUE(app.Logged("VEXAReadOneSectorFromDev failed. szDevPath=[/dev/sdz]"));
    EXPECT_EQ(-1, VEXAPartitionTableTypeGet("/dev/sdq", nullptr));
}

// High availability on, with the size its library imposes on partitions
// (0: none).
void HaPartitionSize(const char *size)
{
    // Three parts make up the running state: the library, the marker file and the size it answers.
    // A caller must first remove /tmp/.ha.not.running, which the tests create for the opposite
    // state.
    vexasim::closedlib::InstallHaLibrary();
    Appliance::WriteFile("/tmp/.ha.running", "");
    vexasim::closedlib::SetHaAnswer("VEXAHAGetPartitionSize.ret", size);
}

TEST_F(PartitionTest, CreateWritesTheLayoutsPartitions)
{
    // Partition 2 is written with -j0, directly behind partition 1, while partition 3 gets the
    // layout's gap: 262144 sectors for version 7, 257040 for version 6. The type follows the
    // platform's RAID setting, not a parameter. A size from the HA library replaces "to the end",
    // unless it is 0.
    struct Case {
        const char *name = {};
        bool raid = {};
        const char *haSize = {}; // none: HA does not run
        int flags = {};
        int version = {}; // 0: the system's
        std::vector<Args> calls = {};
        Args haCall = {}; // what the HA library is asked, if anything
    } cases[] = {
        {.name = "system partitions",
         .flags = PARTITION_CREATE_SYSTEM,
         .version = 7,
         .calls = {{"-M1", "/dev/sdb"},
                   {"-N1", "-uS", "-q", "-f", "-j256", "-z4980480", "-t83", "-F", "/dev/sdb"},
                   {"-N2", "-uS", "-q", "-f", "-j0", "-z4194304", "-t82", "-F", "/dev/sdb"}}},
        {.name = "system partitions of RAID members",
         .raid = true,
         .flags = PARTITION_CREATE_SYSTEM,
         .version = 1,
         .calls = {{"-M1", "/dev/sdb"},
                   {"-N1", "-uS", "-q", "-f", "-j63", "-z1574307", "-tfd", "-F", "/dev/sdb"},
                   {"-N2", "-uS", "-q", "-f", "-j0", "-z787185", "-tfd", "-F", "/dev/sdb"}}},
        {.name = "data partition to the end",
         .raid = true,
         .flags = PARTITION_CREATE_DATA,
         .version = 7,
         .calls = {{"-N3", "-uS", "-q", "-f", "-j262144", "-z-1", "-tfd", "-F", "/dev/sdb"}}},
        {.name = "data partition of the system's layout",
         .flags = PARTITION_CREATE_DATA,
         .calls = {{"-N3", "-uS", "-q", "-f", "-j262144", "-z-1", "-t83", "-F", "/dev/sdb"}}},
        {.name = "data partition as large as HA wants it",
         .raid = true,
         .haSize = "123456",
         .flags = PARTITION_CREATE_DATA,
         .version = 7,
         .calls = {{"-N3", "-uS", "-q", "-f", "-j262144", "-z123456", "-tfd", "-F", "/dev/sdb"}},
         .haCall = {"/dev/sdb", "3"}},
        {.name = "HA without a size of its own",
         .haSize = "0",
         .flags = PARTITION_CREATE_DATA,
         .version = 6,
         .calls = {{"-N3", "-uS", "-q", "-f", "-j257040", "-z-1", "-t83", "-F", "/dev/sdb"}},
         .haCall = {"/dev/sdb", "3"}},
        {.name = "both: the system partitions first",
         .flags = PARTITION_CREATE_SYSTEM | PARTITION_CREATE_DATA,
         .version = 7,
         .calls = {{"-M1", "/dev/sdb"},
                   {"-N1", "-uS", "-q", "-f", "-j256", "-z4980480", "-t83", "-F", "/dev/sdb"},
                   {"-N2", "-uS", "-q", "-f", "-j0", "-z4194304", "-t82", "-F", "/dev/sdb"},
                   {"-N3", "-uS", "-q", "-f", "-j262144", "-z-1", "-t83", "-F", "/dev/sdb"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call log, both markers and the library's record outlast a case, so all are reset
        // here. A leftover running marker would make a later case ask the HA library.
        unlink(vexasim::kCallLog);
        unlink("/tmp/.ha.running");
        vexasim::closedlib::ClearCalls();
        Appliance::WriteFile("/tmp/.ha.not.running", "");
        if (c.haSize) {
            unlink("/tmp/.ha.not.running");
            HaPartitionSize(c.haSize);
        }
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.raid ? "supportraid=\"yes\"\n" : "");
        app.InstallFake(kTool);
        const int version = c.version;
        const int flags = c.flags;
        // Run in a child because the RAID setting is read once in a process; in the parent the
        // value of the first case would stick. The lambda copies what it needs, and a version of 0
        // is passed on as null to ask for the system's layout.
        EXPECT_EQ(0, storage_test::InChild([=] {
                      return VEXAPartitionCreate("/dev/sdb", flags, version ? &version : nullptr) == 0 ? 0 : 1;
                  }));
        EXPECT_EQ(c.calls, CallArgs(app));
        const std::vector<vexasim::closedlib::LibraryCall> ha = vexasim::closedlib::HaCalls();
        if (c.haCall.empty()) {
            EXPECT_TRUE(ha.empty());
        } else {
            // The library is called twice and the size question is the second call. This is an
            // assertion because that call is read by its index.
            ASSERT_EQ(2u, ha.size());
            EXPECT_EQ("VEXAHAGetPartitionSize", ha[1].name);
            EXPECT_EQ(c.haCall, ha[1].args);
        }
    }
}

TEST_F(PartitionTest, CreateStopsAtTheFirstFailedStep)
{
    // Where steps remain after the failing one, the answers go on with a success. Code that
    // continued would therefore get through, and the number of starts would give it away.
    struct Case {
        const char *name = {};
        std::vector<vexasim::FakeResponse> answers = {};
        size_t calls = {};
        const char *logged = {};
    } cases[] = {
        {.name = "signature",
         .answers = {{1, "", ""}, {0, "", ""}},
         .calls = 1,
         .logged = "Failed to partition disk /dev/sdb"},
        // Partition 2 written after a failed partition 1 would be reported
        // as a good system layout.
        {.name = "partition 1",
         .answers = {{0, "", ""}, {1, "", ""}, {0, "", ""}},
         .calls = 2,
         .logged = "Failed to [/sbin/sfdisk -N1 -uS -q -f -j256 -z4980480 -t83 -F /dev/sdb], err=1"},
        {.name = "partition 2",
         .answers = {{0, "", ""}, {0, "", ""}, {3, "", ""}},
         .calls = 3,
         .logged = "Failed to [/sbin/sfdisk -N2 -uS -q -f -j0 -z4194304 -t82 -F /dev/sdb], err=3"},
    };
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(vexasim::kCallLog);
        app.InstallFake(kTool, Answers(c.answers));
        // The messages of earlier cases are dropped, so the expected text must come from this one.
        app.ClearLog();
        const int version = 7;
        EXPECT_EQ(-1, VEXAPartitionCreate("/dev/sdb", PARTITION_CREATE_SYSTEM, &version));
        EXPECT_EQ(c.calls, app.Calls(kTool).size());
        EXPECT_TRUE(app.Logged(c.logged));
    }
}

TEST_F(PartitionTest, CreateRefusesWhatItCannotWrite)
{
    app.InstallFake(kTool);
    const int version = 7;
    // No layout has version 4. Such a version is refused before the first write, so the disk keeps
    // what it has.
    const int unknown = 4;
    EXPECT_EQ(-1, VEXAPartitionCreate(nullptr, PARTITION_CREATE_DATA, &version));
    // Without a flag there is nothing to create, and this is treated as a bad argument and not as
    // an empty success.
    EXPECT_EQ(-1, VEXAPartitionCreate("/dev/sdb", 0, &version));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAPartitionCreate("/dev/sdb", PARTITION_CREATE_DATA, &unknown));
    EXPECT_TRUE(app.Logged("Failed to get partition layout: version=4"));
    EXPECT_TRUE(app.Calls(kTool).empty());
}

// The partitioning tool of a disk: it reports the partitions given (lines
// by partition number) and logs every write to "/.vexasim/sfdisk.writes";
// the first `failures` writes fail.
void InstallPartitioner(const std::vector<std::pair<int, std::string>> &partitions, int failures = 0)
{
    // A first argument of -l marks a listing, which is answered and ends the script. Listings
    // therefore never reach the record of writes and never use up a failure.
    std::string body = "if [ \"$1\" = -l ]; then\ncase \"$3\" in\n";
    for (const auto &[number, line] : partitions) {
        // The line is placed in a printf format, so the callers write its line end as a backslash
        // and an n for printf to turn into a newline.
        body += "-N" + std::to_string(number) + ") printf '" + line + "' ;;\n";
    }
    // The count of failures is kept in a file because each start is a new process. A write is
    // recorded before it can fail, so failed tries appear in Writes as well.
    body += "esac\nexit 0\nfi\n"
            "echo \"$*\" >> /.vexasim/sfdisk.writes\n"
            "n=$(cat /.vexasim/sfdisk.failures)\n"
            "if [ \"$n\" -gt 0 ]; then echo $((n - 1)) > /.vexasim/sfdisk.failures; echo \"device busy\"; exit 1; fi\n";
    Appliance::WriteFile("/.vexasim/sfdisk.failures", std::to_string(failures) + "\n");
    // Each installation starts with an empty record, so tests that loop over cases need no
    // clean-up of their own.
    unlink("/.vexasim/sfdisk.writes");
    Appliance::InstallScript(kTool, body);
}

std::vector<std::string> Writes()
{
    std::vector<std::string> lines;
    // Before the first write the file does not exist, which means an empty list.
    std::string text =
        Appliance::Exists("/.vexasim/sfdisk.writes") ? Appliance::ReadFile("/.vexasim/sfdisk.writes") : "";
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        // A last line without a newline is still taken: substr cuts the overlong count to the rest
        // of the text, and the position then moves to the end so that the loop stops.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Sector 0 of a disk with the MS-DOS signature, and with a GPT's
// protective entry when asked.
void WriteTable(const std::string &dev, bool gpt)
{
    std::string sector(512, '\0');
    sector[510] = '\x55';
    sector[511] = '\xAA';
    // The type byte of the first table entry. 0xEE makes the disk read as GPT and 0x83 as MS-DOS.
    sector[450] = gpt ? '\xEE' : '\x83';
    // Opened without O_CREAT, so the loop disk or the plain file has to exist before this is
    // called.
    const int fd = open(dev.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_LE(0, fd);
    // Replaces the first 512 bytes and leaves the rest of the disk as it is.
    ASSERT_EQ(512, pwrite(fd, sector.data(), sector.size(), 0));
    fsync(fd);
    close(fd);
}

// The type off_t keeps disk sizes from overflowing an int: 10485760 * 512 is 5368709120 bytes.
constexpr off_t kSector = 512;
constexpr int kRaidType = 0xfd;

TEST_F(PartitionTest, FirstLogicalPartitionOfAnMsDosDiskGetsTheExtendedPartition)
{
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    // 5 GiB: after the 9437184 reserved sectors of layout 7, 1048576
    // sectors are 65 cylinders of 16065, cut to a multiple of 32.
    vexasim::LoopDisk disk("/dev/sdb", 10485760 * kSector);
    WriteTable("/dev/sdb", false);
    // The fake does not remember what is written, so it has to report the extended partition as it
    // would look afterwards. The logical partition is placed from this line: 9437184 + 16096 =
    // 9453280.
    InstallPartitioner({{3, "/dev/sdb3 9437184 10481407 1044224 f\\n"}});
    const int version = 7;
    EXPECT_EQ(0, VEXAPartitionLogicalCreate("/dev/sdb", &version, 5, 2097152, kRaidType));
    // The order matters: the old partitions go first, then the signature, then the extended
    // partition, marked by -E, which must exist before partition 5 can be put inside it.
    EXPECT_EQ((std::vector<std::string>{"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb",
                                        "-N3 -E -uS -q -f -j262144 -z1044224 -tf -F /dev/sdb",
                                        "-N5 -uS -q -f -o9453280 -z2097152 -tfd -F /dev/sdb"}),
              Writes());
    EXPECT_TRUE(app.Logged("disk /dev/sdb, size: 10485760, reserved: 9437184, after cylin: 1044224"));
}

TEST_F(PartitionTest, ExtendedPartitionAfterTheReservedSectorsOfTheLayout)
{
    // The rest behind the reserved sectors is cut to whole cylinders of 16065 sectors and then to
    // a multiple of 32. For layout 1 that is 84 * 16065 = 1349460, cut to 1349440. With 16064
    // sectors left there is not one whole cylinder, so the size is 0 and the request is refused.
    struct Case {
        const char *name = {};
        int version = {};
        off_t sectors = {};
        const char *extended = {}; // none: refused
    } cases[] = {
        {.name = "layout 6", .version = 6, .sectors = 10485760, .extended = "-z1044224"},
        {.name = "layout 1", .version = 1, .sectors = 4000000, .extended = "-z1349440"},
        {.name = "less than a cylinder left", .version = 7, .sectors = 9437184 + 16064},
        {.name = "nothing left", .version = 7, .sectors = 9437184},
    };
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vexasim::LoopDisk disk("/dev/sdb", c.sectors * kSector);
        WriteTable("/dev/sdb", false);
        InstallPartitioner({{3, "/dev/sdb3 9437184 10481407 1044224 f\\n"}});
        app.ClearLog();
        // The requested size of 0 means the rest of the extended partition and appears as -z-1 in
        // the last write.
        EXPECT_EQ(c.extended ? 0 : -1, VEXAPartitionLogicalCreate("/dev/sdb", &c.version, 5, 0, 0x83));
        const std::vector<std::string> writes = Writes();
        if (c.extended) {
            ASSERT_EQ(4u, writes.size());
            EXPECT_NE(std::string::npos, writes[2].find(c.extended)) << writes[2];
            EXPECT_NE(std::string::npos, writes[3].find("-z-1")) << writes[3];
        } else {
            // The refusal comes after the clearing: the old data partitions are already deleted
            // and the signature is written when the size is found to be 0.
            EXPECT_EQ((std::vector<std::string>{"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb"}), writes);
            EXPECT_TRUE(app.Logged("Failed to get ext partition size [/dev/sdb], size=0"));
        }
    }
}

TEST_F(PartitionTest, LogicalPartitionsFollowTheirPredecessor)
{
    // A logical partition starts 16096 sectors behind the end of the one before: 9453280 + 1000000
    // + 16096 = 10469376. The first one on a GPT disk adds the layout's gap behind partition 2:
    // 9175040 + 262144 + 16096 = 9453280. GPT has no extended partition, so none is written. The
    // clearing belongs to number 5 alone; number 6 must leave its neighbours in place.
    struct Case {
        const char *name = {};
        bool gpt = {};
        int number = {};
        uint64_t size = {};
        const char *haSize = {}; // none: HA does not run
        std::vector<std::string> writes = {};
    } cases[] = {
        {.name = "first on a GPT disk: after partition 2 and the layout's gap",
         .gpt = true,
         .number = 5,
         .writes = {"--fast-delete 3:128 /dev/sdb", "-M1 /dev/sdb", "-N5 -uS -q -f -o9453280 -z-1 -tfd -F /dev/sdb"}},
        {.name = "partition 6 after the end of partition 5",
         .number = 6,
         .size = 500000,
         .writes = {"-N6 -uS -q -f -o10469376 -z500000 -tfd -F /dev/sdb"}},
        {.name = "HA's size wins over the caller's",
         .gpt = true,
         .number = 6,
         .size = 500000,
         .haSize = "777",
         .writes = {"-N6 -uS -q -f -o10469376 -z777 -tfd -F /dev/sdb"}},
        {.name = "HA without a size of its own",
         .number = 6,
         .size = 500000,
         .haSize = "0",
         .writes = {"-N6 -uS -q -f -o10469376 -z500000 -tfd -F /dev/sdb"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/tmp/.ha.running");
        vexasim::closedlib::ClearCalls();
        Appliance::WriteFile("/tmp/.ha.not.running", "");
        if (c.haSize) {
            unlink("/tmp/.ha.not.running");
            HaPartitionSize(c.haSize);
        }
        // Creates the disk as a plain file, which WriteTable needs to find. This is enough here,
        // while the cases that compute an extended partition from the disk's size use a loop disk.
        Appliance::WriteFile("/dev/sdb", std::string(4096, '\0'));
        WriteTable("/dev/sdb", c.gpt);
        InstallPartitioner(
            {{2, "/dev/sdb2 4980736 9175039 4194304 fd\\n"}, {5, "/dev/sdb5 9453280 10453279 1000000 fd\\n"}});
        const int version = 7;
        EXPECT_EQ(0, VEXAPartitionLogicalCreate("/dev/sdb", &version, c.number, c.size, kRaidType));
        EXPECT_EQ(c.writes, Writes());
        if (c.haSize) {
            const std::vector<vexasim::closedlib::LibraryCall> ha = vexasim::closedlib::HaCalls();
            ASSERT_EQ(2u, ha.size());
            // For a logical partition the library is asked with "2", whatever the partition
            // number, whereas the plain data partition is asked for with "3".
            EXPECT_EQ((Args{"/dev/sdb", "2"}), ha[1].args);
        }
    }
}

TEST_F(PartitionTest, LogicalWriteIsTriedTwice)
{
    // The failures count down over the writes of a case, so 1 makes the first try fail and lets
    // the second succeed. Partition 6 is used because it needs one write, without the clearing
    // that partition 5 brings.
    struct Case {
        const char *name = {};
        int failures = {};
        int result = {};
    } cases[] = {
        {.name = "first try", .failures = 0, .result = 0},
        {.name = "second try", .failures = 1, .result = 0},
        {.name = "both fail", .failures = 2, .result = -1},
    };
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    Appliance::WriteFile("/dev/sdb", std::string(4096, '\0'));
    WriteTable("/dev/sdb", false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/var/log/partition");
        InstallPartitioner({{5, "/dev/sdb5 9453280 10453279 1000000 fd\\n"}}, c.failures);
        app.ClearLog();
        const int version = 7;
        EXPECT_EQ(c.result, VEXAPartitionLogicalCreate("/dev/sdb", &version, 6, 0, 0x83));
        // One try more than there are failures, but two at most: 0, 1 and 2 failures give 1, 2 and
        // 2 writes.
        EXPECT_EQ(static_cast<size_t>(std::min(c.failures + 1, 2)), Writes().size());
        // The error is logged when both tries failed; a first failure made good by the second
        // leaves no such message.
        EXPECT_EQ(c.result != 0,
                  app.Logged("Failed to [/sbin/sfdisk -N6 -uS -q -f -o10469376 -z-1 -t83 -F /dev/sdb], err=1"));
        // The tool's output goes to the partitioning log.
        const std::string log =
            Appliance::Exists("/var/log/partition") ? Appliance::ReadFile("/var/log/partition") : "";
        // The tool's output is kept even when the second try succeeds, so the log can show a
        // failure the caller never hears of.
        EXPECT_EQ(c.failures > 0, log.find("device busy") != std::string::npos) << log;
    }
}

TEST_F(PartitionTest, LogicalCreateRefusesWhatItCannotWrite)
{
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    Appliance::WriteFile("/dev/sdb", std::string(4096, '\0'));
    InstallPartitioner({});
    const int version = 7;
    const int unknown = 4;
    // Cleared first, so that the code checked after the three refusals must come from them.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate(nullptr, &version, 5, 0, 0x83));
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdb", nullptr, 5, 0, 0x83));
    // Numbers up to 4 are primary partitions in an MS-DOS table; logical ones begin at 5.
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdb", &version, 4, 0, 0x83));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Bad parameters"));
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdb", &unknown, 5, 0, 0x83));
    EXPECT_TRUE(app.Logged("Failed to get partition layout: version=4"));
    // A disk without a partition table: nothing is cleared.
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdb", &version, 5, 0, 0x83));
    EXPECT_TRUE(app.Logged("bad partition type: 1"));
    // Partition 6 without a partition 5.
    WriteTable("/dev/sdb", false);
    // The fake reports no partitions, so there is no end of partition 5 to start from, and the
    // request fails without a write.
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdb", &version, 6, 0, 0x83));
    EXPECT_TRUE(app.Logged("Failed to RCPartitionConfigs: 5"));
    // Covers all the refusals so far, including the disk without a table: each was decided by
    // reading alone.
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdz", &version, 5, 0, 0x83));
    EXPECT_TRUE(app.Logged("Failed to get partition layout of '/dev/sdz'"));
}

TEST_F(PartitionTest, FirstLogicalPartitionNeedsTheOldOnesGone)
{
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    Appliance::WriteFile("/dev/sdb", std::string(4096, '\0'));
    WriteTable("/dev/sdb", true);
    // The delete fails; the signature and the new partition are not written
    // over partitions that may still be there.
    InstallPartitioner({{2, "/dev/sdb2 4980736 9175039 4194304 fd\\n"}}, 1);
    const int version = 7;
    // Just one failure is set up, so any write after the failed delete would succeed and be
    // recorded. The checks below can therefore tell whether the code went on to partition 5.
    EXPECT_EQ(-1, VEXAPartitionLogicalCreate("/dev/sdb", &version, 5, 0, 0x83));
    const std::vector<std::string> writes = Writes();
    // An assertion, since the first entry is read next. Only that entry is compared in full; the
    // loop below looks through all the writes for partition 5.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ("--fast-delete 3:128 /dev/sdb", writes[0]);
    for (const std::string &w : writes) {
        EXPECT_EQ(std::string::npos, w.find("-N5")) << w;
    }
}

} // namespace
