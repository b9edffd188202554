// Partition layouts and the partitioning tool: what the tool is asked, how
// its answers are read, and which layout a disk carries.
#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/partition.h"
#include "vlibc/error.h"
#include "vlibc/list.h"

namespace {

using vexasim::Appliance;
using Args = std::vector<std::string>;

constexpr const char *kTool = "/sbin/sfdisk";

vexasim::FakeSpec Answers(std::vector<vexasim::FakeResponse> responses)
{
    vexasim::FakeSpec spec;
    spec.responses = std::move(responses);
    return spec;
}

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
    Appliance::InstallScript(kTool, "case \"$3\" in\n"
                                    "-N1) printf '" + p1 + "' ;;\n"
                                    "-N2) printf '" + p2 + "' ;;\n"
                                    "esac\n");
}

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
        if (c.size >= 0) {
            EXPECT_EQ(c.start, start);
            EXPECT_EQ(c.type, type);
        }
    }
}

TEST_F(PartitionTest, ReadingAsksTheToolForOnePartitionInSectors)
{
    app.InstallFake(kTool, Answers({{0, Line("/dev/sdb3", 9437184, 100000, 0x83), ""}}));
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
    EXPECT_EQ(-1, RCPartitionConfigs(0, "sda", nullptr, nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (1 <= iPartNum)=[0]"));
    EXPECT_TRUE(app.Calls(kTool).empty());
}

TEST_F(PartitionTest, RecognisesTheLayoutOfADisk)
{
    struct Case {
        const char *name;
        std::string p1;
        std::string p2;
        int raid;
        bool buildin;
        int result;
        int version;
    } cases[] = {
        {"version 7", Line("/dev/sda1", 256, 4980480, 0x83), Line("/dev/sda2", 4980736, 4194304, 0x82), 0, false,
         1, 7},
        {"version 7 on a platform with built-in storage", Line("/dev/sda1", 256, 4980480, 0x83),
         Line("/dev/sda2", 4980736, 4194304, 0x82), 0, true, 0, 0},
        {"built-in storage version 7", Line("/dev/sda1", 256, 2097152, 0x83),
         Line("/dev/sda2", 2097408, 3145728, 0x82), 0, true, 1, 7},
        {"built-in storage layout elsewhere", Line("/dev/sda1", 256, 2097152, 0x83),
         Line("/dev/sda2", 2097408, 3145728, 0x82), 0, false, 0, 0},
        {"version 1", Line("/dev/sda1", 63, 273042, 0x83), Line("/dev/sda2", 273105, 787185, 0x82), 0, false, 1, 1},
        {"version 2", Line("/dev/sda1", 63, 4980087, 0x83), Line("/dev/sda2", 4980150, 1044225, 0x82), 0, false, 1,
         2},
        {"version 3", Line("/dev/sda1", 63, 530082, 0x83), Line("/dev/sda2", 530145, 787185, 0x82), 0, false, 1, 3},
        {"version 5", Line("/dev/sda1", 63, 722862, 0x83), Line("/dev/sda2", 722925, 594405, 0x82), 0, false, 1, 5},
        {"version 6", Line("/dev/sda1", 63, 4980087, 0x83), Line("/dev/sda2", 4980150, 4192965, 0x82), 0, false, 1,
         6},
        {"RAID version 1", Line("/dev/sda1", 63, 1574307, 0xfd), Line("/dev/sda2", 1574370, 787185, 0xfd), 1, false,
         1, 1},
        {"RAID version 2", Line("/dev/sda1", 63, 4980087, 0xfd), Line("/dev/sda2", 4980150, 1044225, 0xfd), 1, false,
         1, 2},
        {"RAID version 6", Line("/dev/sda1", 63, 4980087, 0xfd), Line("/dev/sda2", 4980150, 4192965, 0xfd), 1, false,
         1, 6},
        {"RAID version 7", Line("/dev/sda1", 256, 4980480, 0xfd), Line("/dev/sda2", 4980736, 4194304, 0xfd), 1, false,
         1, 7},
        {"RAID layout asked without RAID", Line("/dev/sda1", 256, 4980480, 0xfd),
         Line("/dev/sda2", 4980736, 4194304, 0xfd), 0, false, 0, 0},
        {"plain layout asked with RAID", Line("/dev/sda1", 256, 4980480, 0x83),
         Line("/dev/sda2", 4980736, 4194304, 0x82), 1, false, 0, 0},
        {"partition 2 one sector short", Line("/dev/sda1", 256, 4980480, 0x83),
         Line("/dev/sda2", 4980736, 4194303, 0x82), 0, false, 0, 0},
        {"partition 1 moved", Line("/dev/sda1", 63, 4980480, 0x83), Line("/dev/sda2", 4980736, 4194304, 0x82), 0,
         false, 0, 0},
        {"no partition 2", Line("/dev/sda1", 256, 4980480, 0x83), "", 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetBuildinStorage(c.buildin);
        InstallDisk(c.p1, c.p2);
        int version = 0;
        EXPECT_EQ(c.result, VEXAPartitionCheckLayout("/dev/sda", c.raid, &version));
        EXPECT_EQ(c.version, version);
    }
    EXPECT_TRUE(app.Logged("/dev/sda: dont contain partition [2]"));
}

TEST_F(PartitionTest, LayoutRows)
{
    struct Case {
        int version;
        int raid;
        bool buildin;
        int row;
    } cases[] = {
        {0, 0, false, 5}, {7, 0, false, 5}, {7, 1, false, 9}, {0, 0, true, 10}, {7, 1, true, -1},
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
    Appliance::InstallScript(kTool,
                             "case \"$4$3\" in\n"
                             "/dev/sd[ab]-N1) echo '/dev/sdx1 256 0 4980480 83' ;;\n"
                             "/dev/sd[ab]-N2) echo '/dev/sdx2 4980736 0 4194304 82' ;;\n"
                             "/dev/sdc-N1) echo '/dev/sdc1 63 0 4980087 83' ;;\n"
                             "/dev/sdc-N2) echo '/dev/sdc2 4980150 0 4192965 82' ;;\n"
                             "/dev/sdd-N1) echo '/dev/sdd1 63 0 1000 83' ;;\n"
                             "/dev/sdd-N2) echo '/dev/sdd2 1063 0 1000 82' ;;\n"
                             "esac\n");
    struct Case {
        const char *name;
        std::vector<const char *> disks;
        int result;
        int version;
        const char *logged;
    } cases[] = {
        {"all alike", {"/dev/sda", "/dev/sdb"}, 0, 7, nullptr},
        {"one other version", {"/dev/sda", "/dev/sdc"}, -1, 0,
         "Partition layout is not the same of disk '/dev/sdc' (layout version: 6), last version layout is '7'"},
        {"one not recognised", {"/dev/sdc", "/dev/sdd"}, -1, 0, "Partition layout is not recognized on disk '/dev/sdd'"},
        {"empty list", {}, -1, 0, "BAD PARAMETERS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBC_SZ_LIST *list = VLIBCSzListAlloc(512);
        ASSERT_NE(nullptr, list);
        for (const char *disk : c.disks) {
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
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(PartitionTest, WritingAndResettingOnePartition)
{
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
        unlink(vexasim::kCallLog);
    }
    // Nothing is left behind, and nothing at the old fixed names in /tmp.
    EXPECT_TRUE(FilesIn("/var/run").empty());
    EXPECT_FALSE(Appliance::Exists("/tmp/partition.sdb"));
    EXPECT_FALSE(Appliance::Exists("/tmp/partition_create.sdb"));
}

TEST_F(PartitionTest, FailedWriteKeepsTheToolsOutputInAFreshFile)
{
    app.InstallFake(kTool, Answers({{1, "Checking that no-one is using this disk\n", "sfdisk: bad start\n"}}));
    // A planted file or link at the old fixed name is not written through.
    Appliance::WriteFile("/tmp/partition.sdb", "planted\n");
    const PARTITION_SPEC spec = {3, 0x83, 262144, 0};
    EXPECT_EQ(-1, VEXAPartitionExec(PARTITION_EXEC_WRITE, "/dev/sdb", &spec));
    EXPECT_TRUE(app.Logged("Failed to [/sbin/sfdisk -N3 -uS -q -f -j262144 -z-1 -t83 -F /dev/sdb], err=1"));
    EXPECT_EQ("planted\n", Appliance::ReadFile("/tmp/partition.sdb"));
    const std::vector<std::string> kept = FilesIn("/var/run");
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(0u, kept[0].rfind("partition.sdb.", 0)) << kept[0];
    EXPECT_EQ("Checking that no-one is using this disk\nsfdisk: bad start\n",
              Appliance::ReadFile("/var/run/" + kept[0]));
}

TEST_F(PartitionTest, ExecRefusesBadArguments)
{
    app.InstallFake(kTool);
    const PARTITION_SPEC spec = {3, 0x83, 0, 0};
    EXPECT_EQ(-1, VEXAPartitionExec(3, "/dev/sdb", &spec));
    EXPECT_EQ(-1, VEXAPartitionExec(PARTITION_EXEC_WRITE, nullptr, &spec));
    EXPECT_EQ(-1, VEXAPartitionExec(PARTITION_EXEC_WRITE, "/dev/sdb", nullptr));
    EXPECT_TRUE(app.Calls(kTool).empty());
}

TEST_F(PartitionTest, CleaningDeletesARangeThenWritesASignature)
{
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
    EXPECT_EQ((std::vector<Args>{{"--zero-superblock", "/dev/sdb3"}}), CallArgs(app, "/sbin/mdadm"));
    app.InstallFake("/sbin/mdadm", Answers({{1, "", ""}}));
    EXPECT_EQ(-1, VEXAPartitionSuperblockZero("/dev/sdb", 3));
}

TEST_F(PartitionTest, TableTypeFromTheFirstSector)
{
    auto sector = [](std::initializer_list<std::pair<int, unsigned char>> bytes) {
        std::string s(512, '\0');
        for (const auto &[offset, value] : bytes) {
            s[offset] = static_cast<char>(value);
        }
        return s;
    };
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

} // namespace
