// Storage spaces: the space map read into space records, the building files
// of spaces under construction and the space meta file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

// The .xml ending is part of the contract: MapArgumentsAndMissingFile stores a valid map under the
// same name without it and expects the parser to refuse that path with VLIBC_ERR_BAD_ARGUMENT.
constexpr const char *kMap = "/tmp/space/space_mapping.xml";

// Tests talk to the library through real files in /tmp/space, so a test's input is whatever it has
// written there before the call.
class SpaceTest : public vexasim::ApplianceTest {
protected:
    // The folder has to exist before a test writes its map, building or meta file.
    // NoSpaceFolderNoBuildingFiles removes it again to cover the case without it.
    void SetUp() override { Appliance::MakeDirs("/tmp/space"); }
};

// A level outside the switch comes out as its number, so a level the parser did not recognise
// stays visible in a summary: raid7 in MapCases is expected as "0".
std::string LevelName(int level)
{
    switch (level) {
    case RAID_LEVEL_RAID0:
        return "raid0";
    case RAID_LEVEL_RAID1:
        return "raid1";
    case RAID_LEVEL_RAID5:
        return "raid5";
    case RAID_LEVEL_RAID6:
        return "raid6";
    case RAID_LEVEL_RAID10:
        return "raid10";
    case RAID_LEVEL_LINEAR:
        return "linear";
    default:
        return std::to_string(level);
    }
}

// Every space of a list as one line of text: type, path, reference, device
// path, the group with its PVs and LVs, the arrays.
std::string Summary(const SPACE_INFO *pList)
{
    std::string text;
    // An empty list gives an empty string, which is what the cases with no spaces compare against.
    for (const SPACE_INFO *p = pList; p; p = p->pNext) {
        text += std::to_string(p->spaceType) + "|" + p->path + "|" + p->reference + "|" + p->devicePath;
        // A space without a group leaves out the whole "|vg:" part. That tells a dropped group
        // ("4|/dev/vg2|@storage_pool|/dev/vg2") from one that was read but is empty
        // ("...|vg:vg2,/dev/vg2,,0,0,0,0,0,pv=").
        if (const LVM_VG_INFO *pVg = p->pVgInfo) {
            text += "|vg:" + std::string(pVg->name) + "," + pVg->path + "," + pVg->uuid + "," +
                    std::to_string(pVg->designedPvCount) + "," + std::to_string(pVg->status) + "," +
                    std::to_string(pVg->totalSize) + "," + std::to_string(pVg->freeSize) + "," +
                    std::to_string(pVg->extentSize) + ",pv=";
            // The PV list is used without a null check, so a group has to carry one even when it
            // has no PVs.
            for (int i = 0; i < pVg->pPvList->count; ++i) {
                text += std::string(i ? " " : "") + VLIBCSzListGet(pVg->pPvList, i);
            }
            for (const LVM_LV_INFO *pLv = pVg->pLvList; pLv; pLv = pLv->pNext) {
                text += "|lv:" + std::to_string(pLv->kind) + "," + pLv->reference + "," + pLv->name + "," + pLv->path +
                        "," + pLv->dmPath;
            }
        }
        // Arrays are printed in list order, unsorted, so each expected string also fixes the order
        // in which the parser links them.
        for (const RAID_LIST *pNode = p->pRaidList; pNode; pNode = pNode->pNext) {
            text += "|md:" + std::string(pNode->pInfo->path) + "," + pNode->pInfo->uuid + "," +
                    LevelName(pNode->pInfo->level);
        }
        text += "\n";
    }
    return text;
}

// Wraps the spaces in the root element the parser insists on. An empty argument gives a
// well-formed map without spaces, which reads as 0 and not as an error.
std::string MapOf(const std::string &spaces)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces + "</spaces>\n";
}

// The device element stands before the reference on purpose: volumes attach to the group read from
// it, and with the two swapped the parser logs a complaint and attaches none. The hyphen in
// volume-2 and the "+spare" behind raid10 are there to exercise name escaping and level matching.
const char *const kPoolSpace =
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\">\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"VgUu-1\" designed_pv_counts=\"2\" status=\"normal\" "
    "total_size=\"3992977408\" free_size=\"1073741824\" pe_size=\"4194304\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"aa:bb\" level=\"raid10+spare\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"cc:dd\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume-2\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"LUN-1\" dev_path=\"/dev/vg1/iscsi_3\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n";

// What kPoolSpace must turn into. The group name is the last part of its path, the PVs are the
// paths of its arrays, and status "normal" becomes 1. Device mapper names join group and volume
// with one hyphen, so a hyphen inside a name is doubled: vg1 and volume-2 give vg1-volume--2.
// Volumes are kind 1 and iSCSI targets kind 2.
const char *const kPoolSummary =
    "4|/dev/vg1|@storage_pool|/dev/vg1|vg:vg1,/dev/vg1,VgUu-1,2,1,3992977408,1073741824,4194304,pv=/dev/md2 /dev/md3"
    "|lv:1,/volume1,volume_1,/dev/vg1/volume_1,/dev/mapper/vg1-volume_1"
    "|lv:1,/volume2,volume-2,/dev/vg1/volume-2,/dev/mapper/vg1-volume--2"
    "|lv:2,LUN-1,iscsi_3,/dev/vg1/iscsi_3,/dev/mapper/vg1-iscsi_3"
    "|md:/dev/md2,aa:bb,raid10|md:/dev/md3,cc:dd,raid1\n";

// Covers three shapes of space in one map: a pool with a group, a cache on a bare array, and a
// volume directly on an array. The cache keeps only the text behind "@ssd_cache:" as its
// reference, and the last space has its volume element directly under reference, without a volumes
// wrapper.
TEST_F(SpaceTest, MapOfAPoolACacheAndAVolumeReadsIntoSpaces)
{
    Appliance::WriteFile(kMap, MapOf(std::string(kPoolSpace) +
                                     "\t<space path=\"/dev/md5\" reference=\"@ssd_cache:7f3a-uuid\">\n"
                                     "\t\t<device>\n"
                                     "\t\t\t<raid path=\"/dev/md5\" uuid=\"ee:ff\" level=\"raid0\" version=\"1.2\">\n"
                                     "\t\t\t</raid>\n"
                                     "\t\t</device>\n"
                                     "\t\t<reference>\n"
                                     "\t\t</reference>\n"
                                     "\t</space>\n"
                                     "\t<space path=\"/dev/md4\" reference=\"/volume3\">\n"
                                     "\t\t<device>\n"
                                     "\t\t\t<raid path=\"/dev/md4\" uuid=\"11:22\" level=\"raid5\" version=\"1.2\">\n"
                                     "\t\t\t</raid>\n"
                                     "\t\t</device>\n"
                                     "\t\t<reference>\n"
                                     "\t\t\t<volume path=\"/volume3\" dev_path=\"/dev/md4\">\n"
                                     "\t\t\t</volume>\n"
                                     "\t\t</reference>\n"
                                     "\t</space>\n"));
    SPACE_INFO *pList = nullptr;
    // The return value is the number of spaces, so 0 is a valid answer for an empty map and only
    // -1 means failure.
    ASSERT_EQ(3, VEXASpaceMapFileParse(kMap, &pList));
    // The owner frees the whole list when the test ends, whichever way it leaves.
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(pList);
    EXPECT_EQ(std::string(kPoolSummary) + "8|/dev/md5|7f3a-uuid|/dev/md5|md:/dev/md5,ee:ff,raid0\n"
                                          "1|/dev/md4|/volume3|/dev/md4|md:/dev/md4,11:22,raid5\n",
              Summary(pList));
}

// A map that is not XML or has the wrong root fails as a whole with -1. Trouble inside a space
// costs only the part concerned: total_size="12x" or an extra lvm attribute drops the group, a
// volume that cannot be attached is skipped, and the space itself is still returned and counted.
// Elements in the reference can also change a space: a bare iscsitrg turns the /volume7 space into
// type 2 with reference LUN-7.
TEST_F(SpaceTest, MapCases)
{
    // Fields left out of an initializer keep their defaults: 0 spaces, an empty summary and no log
    // text to look for.
    struct Case {
        const char *name;
        std::string file;
        int expect = 0;
        std::string summary = "";
        std::string logged = "";
    } cases[] = {
        {.name = "root other than spaces",
         .file = "<?xml version=\"1.0\"?>\n<pools>\n" + std::string(kPoolSpace) + "</pools>\n",
         .expect = -1,
         .logged = "Bad root tag name pools"},
        {.name = "not XML",
         .file = "<spaces><space></spaces>\n",
         .expect = -1,
         .logged = "Failed to parse " + std::string(kMap)},
        {.name = "empty map", .file = MapOf(""), .expect = 0},
        {.name = "reference before device attaches no volumes",
         .file = MapOf(
             "<space path=\"/dev/vg2\" reference=\"@storage_pool\">"
             "<reference><volumes><volume path=\"/volume4\" dev_path=\"/dev/vg2/volume_4\"/></volumes></reference>"
             "<device><lvm path=\"/dev/vg2\" uuid=\"U2\"><raids><raid path=\"/dev/md6\" level=\"raid5\"/>"
             "</raids></lvm></device></space>\n"),
         .expect = 1,
         .summary = "4|/dev/vg2|@storage_pool|/dev/vg2|vg:vg2,/dev/vg2,U2,0,0,0,0,0,pv=/dev/md6|md:/dev/md6,,raid5\n",
         .logged = "<reference> SHOULD not be in front of <devices>"},
        {.name = "lvm with an extra attribute loses its group, the space stays",
         .file =
             MapOf("<space path=\"/dev/vg2\" reference=\"@storage_pool\"><device>"
                   "<lvm path=\"/dev/vg2\" extra=\"1\"><raids><raid path=\"/dev/md6\" level=\"raid5\"/></raids></lvm>"
                   "</device></space>\n"),
         .expect = 1,
         .summary = "4|/dev/vg2|@storage_pool|/dev/vg2\n",
         .logged = "Unknown attr: 'extra'"},
        {.name = "raid levels by their first letters",
         .file = MapOf("<space path=\"/dev/md2\" reference=\"LUN-A\"><device>"
                       "<raid path=\"/dev/md2\" level=\"raid1+spare\"/><raid path=\"/dev/md3\" level=\"linear\"/>"
                       "<raid path=\"/dev/md4\" level=\"raid6\"/><raid path=\"/dev/md5\" level=\"raid7\"/>"
                       "<raid path=\"/dev/md6\" bogus=\"x\"/></device></space>\n"),
         .expect = 1,
         .summary =
             "2|/dev/md2|LUN-A|/dev/md2|md:/dev/md2,,raid1|md:/dev/md5,,0|md:/dev/md4,,raid6|md:/dev/md3,,linear\n",
         .logged = "bad parameters: raid_level='raid7'"},
        {.name = "a volume under unused disks is refused",
         .file = MapOf("<space path=\"/dev/sdc\" reference=\"@unused\"><reference><volumes>"
                       "<volume path=\"/volume9\" dev_path=\"/dev/sdc\"/></volumes></reference></space>\n"),
         .expect = 1,
         .summary = "16|/dev/sdc|@unused|/dev/sdc\n",
         .logged = "can not distinguish which space it is referenced: 16"},
        {.name = "a bare iscsitrg makes the space a LUN",
         .file = MapOf("<space path=\"/dev/md7\" reference=\"/volume7\"><reference>"
                       "<iscsitrg path=\"LUN-7\" dev_path=\"/dev/md7\"/></reference></space>\n"),
         .expect = 1,
         .summary = "2|/dev/md7|LUN-7|/dev/md7\n"},
        {.name = "a pool volume whose dev_path has no slash",
         .file = MapOf(
             "<space path=\"/dev/vg2\" reference=\"@storage_pool\"><device><lvm path=\"/dev/vg2\"/></device>"
             "<reference><volumes><volume path=\"/volume4\" dev_path=\"volume_4\"/>"
             "<volume path=\"/volume5\" dev_path=\"/dev/vg2/volume_5\" size=\"1\"/></volumes></reference></space>\n"),
         .expect = 1,
         .summary = "4|/dev/vg2|@storage_pool|/dev/vg2|vg:vg2,/dev/vg2,,0,0,0,0,0,pv=\n",
         .logged = "not lv path: volume_4"},
        {.name = "a size that is no number drops the group",
         .file = MapOf("<space path=\"/dev/vg2\" reference=\"@storage_pool\"><device>"
                       "<lvm path=\"/dev/vg2\" total_size=\"12x\"/></device></space>\n"),
         .expect = 1,
         .summary = "4|/dev/vg2|@storage_pool|/dev/vg2\n",
         .logged = "Bad value of attr 'total_size': '12x'"},
        {.name = "an ssd cache reference too short for a UUID",
         .file = MapOf("<space path=\"/dev/md9\" reference=\"@ssd_cache\"/><other/>\n"),
         .expect = 1,
         .summary = "8|/dev/md9||/dev/md9\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, as a message left by an earlier one could otherwise
        // satisfy the check below.
        app.ClearLog();
        Appliance::WriteFile(kMap, c.file);
        SPACE_INFO *pList = nullptr;
        EXPECT_EQ(c.expect, VEXASpaceMapFileParse(kMap, &pList));
        // This pins the order of the arrays too. In the raid levels case the map lists md2, md3,
        // md4, md5 and the list must read md2, md5, md4, md3: each new array goes in right behind
        // the first one. md6 is missing from it because of its unknown attribute.
        EXPECT_EQ(c.summary, Summary(pList));
        // Runs for the failing cases as well, where the list is still null, so the free function
        // has to accept null.
        VEXASpaceInfoListFree(pList);
        if (!c.logged.empty()) {
            // Checked for successful parses too, since a dropped part shows up only in the log
            // while the return value still counts the space.
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
}

// A map that does not exist is no error: it reads as 0 spaces and leaves the list null. A bad path
// gives -1, and the list must stay null then as well.
TEST_F(SpaceTest, MapArgumentsAndMissingFile)
{
    SPACE_INFO *pList = nullptr;
    EXPECT_EQ(0, VEXASpaceMapFileParse(kMap, &pList));
    EXPECT_EQ(nullptr, pList);
    // The content is a valid map, so the name without its ending is the only thing left for the
    // parser to object to.
    Appliance::WriteFile("/tmp/space/space_mapping", MapOf(kPoolSpace));
    EXPECT_EQ(-1, VEXASpaceMapFileParse("/tmp/space/space_mapping", &pList));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Bad parameters"));
    EXPECT_EQ(nullptr, pList);
}

// ---- Building files --------------------------------------------------------

// A pid that no process has any more.
int DeadPid()
{
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio flushing that the child inherited from the test
        // process, which would otherwise run twice.
        _exit(0);
    }
    // An exited child keeps its pid as a zombie until it is waited for, so without this call the
    // pid would still count as taken.
    waitpid(pid, nullptr, 0);
    return pid;
}

// The name itself carries data: the builder's pid and then the number of the file, which comes
// back as fileNumber.
std::string BuildingName(int pid, int n)
{
    return "/tmp/space/space_building_" + std::to_string(pid) + "_" + std::to_string(n);
}

std::vector<std::string> Paths(const SPACE_BUILDING *pList)
{
    std::vector<std::string> paths;
    for (; pList; pList = pList->pNext) {
        paths.emplace_back(pList->path);
    }
    return paths;
}

// The one file belongs to this test process, so its builder is alive and the record is returned.
// No key in the content holds the 3 expected as fileNumber, so it has to come from the file name.
// The unknown key at the end must not make the read fail.
TEST_F(SpaceTest, BuildingFileIntoItsRecord)
{
    const int self = getpid();
    Appliance::WriteFile(BuildingName(self, 3), "pid=" + std::to_string(self) +
                                                    "\npath=/volume2\nspace_type=1\ndevice_type=2\nstep=4\n"
                                                    "build_task=15\nis_add_spare=1\npool_path=/dev/vg1\n"
                                                    "building_devices=/dev/md2,,/dev/md3\ndisks=/dev/sda,/dev/sdb,\n"
                                                    "raid_level=4\nreuse_space_id=reuse_2\n"
                                                    "target_space_path=/dev/vg1/volume_2\nunknown=1\n");
    SPACE_BUILDING *pList = nullptr;
    ASSERT_EQ(0, VEXASpaceBuildFileGet(&pList));
    const vlibc::Owned<SPACE_BUILDING, VEXASpaceBuildFileObjectFree> owner(pList);
    ASSERT_NE(nullptr, pList);
    EXPECT_EQ(nullptr, pList->pNext);
    EXPECT_EQ(self, pList->pid);
    EXPECT_EQ(3, pList->fileNumber);
    EXPECT_EQ(SPACE_TYPE_VOLUME, pList->spaceType);
    EXPECT_EQ(2, pList->deviceType);
    EXPECT_EQ(4, pList->step);
    EXPECT_EQ(15, pList->buildTask);
    EXPECT_EQ(1, pList->isAddSpare);
    EXPECT_STREQ("/volume2", pList->path);
    EXPECT_STREQ("/dev/vg1", pList->poolPath);
    // The 4 in the file is a stored code and not the RAID number itself: it has to come back as
    // RAID_LEVEL_RAID5.
    EXPECT_EQ(RAID_LEVEL_RAID5, pList->raidLevel);
    EXPECT_STREQ("reuse_2", pList->reuseSpaceId);
    EXPECT_STREQ("/dev/vg1/volume_2", pList->targetSpacePath);
    // Empty parts of a comma list are dropped: "/dev/md2,,/dev/md3" gives two entries with md3 at
    // index 1, and the trailing comma in disks adds no third disk.
    ASSERT_EQ(2, pList->pBuildingDevices->count);
    EXPECT_STREQ("/dev/md3", VLIBCSzListGet(pList->pBuildingDevices, 1));
    ASSERT_EQ(2, pList->pDisks->count);
    EXPECT_STREQ("/dev/sdb", VLIBCSzListGet(pList->pDisks, 1));
}

// Mixes three files of a live builder with one of a dead builder and two whose names do not fit
// the pattern, to show which are returned, which are deleted and which are left alone.
TEST_F(SpaceTest, BuildingFilesOfLiveBuildersInReadOrder)
{
    const int self = getpid();
    const int dead = DeadPid();
    for (int n : {1, 2, 3}) {
        Appliance::WriteFile(BuildingName(self, n), "path=/volume" + std::to_string(n) + "\n");
    }
    Appliance::WriteFile(BuildingName(dead, 9), "path=/volume9\n");
    // This name lacks the second number and the next one ends in a letter. Neither may be read,
    // and neither may be deleted as a leftover of a dead builder.
    Appliance::WriteFile("/tmp/space/space_building_12", "path=/volume12\n");
    Appliance::WriteFile("/tmp/space/space_building_1_2x", "path=/volume13\n");

    // The order the folder lists them in is the reading order.
    std::vector<std::string> read;
    // readdir promises no particular order, so the test lists the folder itself and derives the
    // expected order from that. Nothing may be added or removed between this listing and the call,
    // or the two could differ.
    if (DIR *d = opendir("/tmp/space")) {
        while (const dirent *e = readdir(d)) {
            for (int n : {1, 2, 3}) {
                if (std::string("/tmp/space/") + e->d_name == BuildingName(self, n)) {
                    read.push_back("/volume" + std::to_string(n));
                }
            }
        }
        closedir(d);
    }
    // Guards the indexes 0 to 2 used below.
    ASSERT_EQ(3u, read.size());

    SPACE_BUILDING *pList = nullptr;
    ASSERT_EQ(0, VEXASpaceBuildFileGet(&pList));
    const vlibc::Owned<SPACE_BUILDING, VEXASpaceBuildFileObjectFree> owner(pList);
    // Each record after the first is linked right behind the head. For files read as A, B, C the
    // list grows from A to A, B and then to A, C, B, hence the indexes 0, 2, 1.
    EXPECT_EQ((std::vector<std::string>{read[0], read[2], read[1]}), Paths(pList));
    // Reading has a side effect: the file of a builder that no longer runs is removed from the
    // folder.
    EXPECT_FALSE(Appliance::Exists(BuildingName(dead, 9)));
    EXPECT_TRUE(Appliance::Exists("/tmp/space/space_building_12"));
    EXPECT_TRUE(Appliance::Exists("/tmp/space/space_building_1_2x"));
}

// One bad file fails the whole read with -1 and leaves the list null. An overlong path is refused
// and not shortened, since a cut path would name a different place.
TEST_F(SpaceTest, BuildingFileFailures)
{
    struct Case {
        const char *name;
        std::string content;
    } cases[] = {
        {.name = "a file without pairs", .content = "\n"},
        {.name = "a number that is none", .content = "path=/volume1\nstep=4a\n"},
        {.name = "a path too long for its field", .content = "path=/" + std::string(300, 'v') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one name, so only a single file is present at a time. The pid has to
        // be a live one, or the file would be taken for a leftover and deleted.
        Appliance::WriteFile(BuildingName(getpid(), 1), c.content);
        SPACE_BUILDING *pList = nullptr;
        EXPECT_EQ(-1, VEXASpaceBuildFileGet(&pList));
        EXPECT_EQ(nullptr, pList);
    }
    SPACE_BUILDING *pNotEmpty = VEXASpaceBuildFileObjectAlloc();
    ASSERT_NE(nullptr, pNotEmpty);
    EXPECT_EQ(-1, VEXASpaceBuildFileGet(&pNotEmpty));
    // The record still belongs to the caller after the failed call.
    VEXASpaceBuildFileObjectFree(pNotEmpty);
}

TEST_F(SpaceTest, NoSpaceFolderNoBuildingFiles)
{
    // rmdir removes only an empty folder, so this relies on nothing having been written there yet.
    // A missing folder then reads as no building files, not as an error.
    rmdir("/tmp/space");
    SPACE_BUILDING *pList = nullptr;
    EXPECT_EQ(0, VEXASpaceBuildFileGet(&pList));
    EXPECT_EQ(nullptr, pList);
}

// ---- Space meta file -------------------------------------------------------

constexpr const char *kMeta = "/tmp/space/space_meta.status";

// Builds one record for the caller to free or to hand to a list. snprintf always terminates the
// fields and cuts values that are too long.
SPACE_META *Meta(const char *section, const char *desc, const char *reuse)
{
    SPACE_META *pMeta = VEXASpaceMetaAlloc();
    std::snprintf(pMeta->section, sizeof(pMeta->section), "%s", section);
    std::snprintf(pMeta->desc, sizeof(pMeta->desc), "%s", desc);
    std::snprintf(pMeta->reuseSpaceId, sizeof(pMeta->reuseSpaceId), "%s", reuse);
    return pMeta;
}

// Writes one line per record, so the number of line breaks equals the number of records.
// MetaEnumFilterGetAndSearch derives its expected counts from that.
std::string Sections(const SPACE_META *pList)
{
    std::string text;
    for (; pList; pList = pList->pNext) {
        text += std::string(pList->section) + "|" + pList->desc + "|" + pList->reuseSpaceId + "\n";
    }
    return text;
}

TEST_F(SpaceTest, MetaFileRoundTripThroughARewrite)
{
    Appliance::WriteFile(kMeta, "[old]\n\t desc=\"x\"\n\t reuse_space_id=\"reuse_9\"\n");
    // A reader that holds the old file keeps reading it whole.
    const vlibc::UniqueFd old(open(kMeta, O_RDONLY));
    SPACE_META *pList = nullptr;
    VEXASpaceMetaPush(&pList, Meta("/dev/vg1", "My pool", "reuse_1"));
    VEXASpaceMetaPush(&pList, Meta("/dev/md2", "", "reuse_2"));
    // Taken after both pushes, because the first one changes pList from null to the head of the
    // list. Later records go to the end and leave the head where it is.
    const vlibc::Owned<SPACE_META, VEXASpaceMetaFree> owner(pList);
    ASSERT_EQ(0, VEXASpaceMetaDump2file(pList));
    // The layout is compared byte for byte. An empty description is still written, as desc="", and
    // has to read back as empty.
    EXPECT_EQ("[/dev/vg1]\n\t desc=\"My pool\"\n\t reuse_space_id=\"reuse_1\"\n"
              "[/dev/md2]\n\t desc=\"\"\n\t reuse_space_id=\"reuse_2\"\n",
              Appliance::ReadFile(kMeta));
    char buf[64] = "";
    // Six bytes are exactly "[old]" and its line break. buf starts out zeroed, so the text is
    // terminated for the comparison below.
    EXPECT_EQ(6, pread(old.get(), buf, 6, 0));
    EXPECT_STREQ("[old]\n", buf);

    SPACE_META *pRead = nullptr;
    ASSERT_EQ(2, VEXASpaceMetaEnum(nullptr, &pRead));
    EXPECT_EQ("/dev/vg1|My pool|reuse_1\n/dev/md2||reuse_2\n", Sections(pRead));
    VEXASpaceMetaFree(pRead);
}

// The meta file is line based, so a line break inside a value would start a line of its own and be
// read as another key or section.
TEST_F(SpaceTest, MetaDescriptionsWithLineBreaksAreRefused)
{
    Appliance::WriteFile(kMeta, "[old]\n\t desc=\"x\"\n");
    for (const char *desc : {"two\nlines", "cr\rhere"}) {
        SCOPED_TRACE(desc);
        SPACE_META *pMeta = Meta("/dev/vg1", desc, "reuse_1");
        EXPECT_EQ(-1, VEXASpaceMetaDump2file(pMeta));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        VEXASpaceMetaFree(pMeta);
    }
    // Written as it stands, this one name would become two headers, "[/dev/vg1]" and "[evil]".
    SPACE_META *pSection = Meta("/dev/vg1]\n[evil", "", "reuse_1");
    EXPECT_EQ(-1, VEXASpaceMetaDump2file(pSection));
    VEXASpaceMetaFree(pSection);
    // The refused dumps must not have touched the file, so the values have to be checked before
    // the old content is replaced.
    EXPECT_EQ("[old]\n\t desc=\"x\"\n", Appliance::ReadFile(kMeta));
}

// Filter fields that are set must all match the same record, and a null field matches anything. A
// section without pairs yields no record, so four headers in the file give three records.
TEST_F(SpaceTest, MetaEnumFilterGetAndSearch)
{
    Appliance::WriteFile(kMeta, "[/dev/vg1]\n\t desc=\"pool\"\n\t reuse_space_id=\"reuse_1\"\n"
                                "[empty]\n"
                                "[/dev/md2]\n\t desc=\"vol\"\n\t reuse_space_id=\"reuse_3\"\n"
                                "[/dev/md3]\n\t desc=\"vol\"\n\t reuse_space_id=\"reuse_4\"\n");
    struct Case {
        const char *name;
        SPACE_META_FILTER filter;
        std::string sections;
    } cases[] = {
        {.name = "all; a section without pairs gives no record",
         .filter = {.szSection = nullptr, .szReuseSpaceId = nullptr, .szDesc = nullptr},
         .sections = "/dev/vg1|pool|reuse_1\n/dev/md2|vol|reuse_3\n/dev/md3|vol|reuse_4\n"},
        {.name = "by description",
         .filter = {.szSection = nullptr, .szReuseSpaceId = nullptr, .szDesc = "vol"},
         .sections = "/dev/md2|vol|reuse_3\n/dev/md3|vol|reuse_4\n"},
        {.name = "by description and reuse id",
         .filter = {.szSection = nullptr, .szReuseSpaceId = "reuse_4", .szDesc = "vol"},
         .sections = "/dev/md3|vol|reuse_4\n"},
        {.name = "by section",
         .filter = {.szSection = "/dev/vg1", .szReuseSpaceId = nullptr, .szDesc = nullptr},
         .sections = "/dev/vg1|pool|reuse_1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SPACE_META *pList = nullptr;
        // Counts the line breaks in the expected text: the filter on "vol" expects two lines and
        // so a return value of 2.
        EXPECT_EQ(static_cast<int>(std::count(c.sections.begin(), c.sections.end(), '\n')),
                  VEXASpaceMetaEnum(&c.filter, &pList));
        EXPECT_EQ(c.sections, Sections(pList));
        VEXASpaceMetaFree(pList);
    }
    // Without a list to fill, the call still returns the number of records.
    EXPECT_EQ(3, VEXASpaceMetaEnum(nullptr, nullptr));

    SPACE_META *pList = nullptr;
    // Get treats a miss as a failure with its own error code, whereas Enum reports no match as 0.
    // The section without pairs, asked for next, fails as well.
    EXPECT_EQ(-1, VEXASpaceMetaGet("/dev/md9", &pList));
    EXPECT_EQ(VLIBC_ERR_SECTION_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXASpaceMetaGet("empty", &pList));
    ASSERT_EQ(0, VEXASpaceMetaGet("/dev/md2", &pList));
    EXPECT_EQ("/dev/md2|vol|reuse_3\n", Sections(pList));
    VEXASpaceMetaFree(pList);
    EXPECT_EQ(-1, VEXASpaceMetaGet(nullptr, &pList));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    ASSERT_EQ(3, VEXASpaceMetaEnum(nullptr, &pList));
    const vlibc::Owned<SPACE_META, VEXASpaceMetaFree> owner(pList);
    SPACE_META *pFound = nullptr;
    const SPACE_META_FILTER byReuse{.szSection = nullptr, .szReuseSpaceId = "reuse_4", .szDesc = nullptr};
    // Search works on a list already in memory and does not read the file. Its result is not freed
    // here, unlike the lists that Enum and Get hand out.
    EXPECT_EQ(1, VEXASpaceMetaSearch(&byReuse, pList, &pFound));
    EXPECT_STREQ("/dev/md3", pFound->section);
    // Both values exist in the list but in different records: reuse_4 belongs to /dev/md3 and
    // /dev/md2 has reuse_3, so nothing matches.
    const SPACE_META_FILTER mismatch{.szSection = "/dev/md2", .szReuseSpaceId = "reuse_4", .szDesc = nullptr};
    EXPECT_EQ(0, VEXASpaceMetaSearch(&mismatch, pList, &pFound));
    // Null means every record to Enum but is a bad argument here. The return value is 0 just as
    // for no match, so only the error code tells the two apart.
    EXPECT_EQ(0, VEXASpaceMetaSearch(nullptr, pList, &pFound));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(SpaceTest, MetaAddTakesTheBlocksDescriptionAndReuseId)
{
    const vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> block(VEXASpaceBlockAlloc());
    ASSERT_TRUE(block);
    std::snprintf(block->description, sizeof(block->description), "Photos");
    std::snprintf(block->reuseSpaceId, sizeof(block->reuseSpaceId), "reuse_7");
    // The reference is set to show that it is not used: the new record takes its section from the
    // first argument of the call.
    std::snprintf(block->reference, sizeof(block->reference), "/volume1");
    SPACE_META *pList = Meta("/dev/vg1", "pool", "reuse_1");
    // Taking ownership before the add works because the new record goes behind the existing head,
    // so pList does not change.
    const vlibc::Owned<SPACE_META, VEXASpaceMetaFree> owner(pList);
    ASSERT_EQ(0, VEXASpaceMetaAdd("/dev/vg1/volume_1", block.get(), &pList));
    EXPECT_EQ("/dev/vg1|pool|reuse_1\n/dev/vg1/volume_1|Photos|reuse_7\n", Sections(pList));

    // What the map writer makes of it reads back the same.
    ASSERT_EQ(0, VEXASpaceMetaDump2file(pList));
    SPACE_META *pRead = nullptr;
    ASSERT_EQ(0, VEXASpaceMetaGet("/dev/vg1/volume_1", &pRead));
    EXPECT_EQ("/dev/vg1/volume_1|Photos|reuse_7\n", Sections(pRead));
    VEXASpaceMetaFree(pRead);

    // A description read from a disk without its NUL is not cut into the file.
    std::memset(block->description, 'd', sizeof(block->description));
    EXPECT_EQ(-1, VEXASpaceMetaAdd("/dev/md2", block.get(), &pList));
    const std::string longSection(200, 's');
    // Emptying the description makes the block valid again, so the overlong section is the only
    // reason left to refuse the next call.
    block->description[0] = '\0';
    EXPECT_EQ(-1, VEXASpaceMetaAdd(longSection.c_str(), block.get(), &pList));
    EXPECT_EQ(-1, VEXASpaceMetaAdd("/dev/md2", nullptr, &pList));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // None of the three refused adds may leave a partly filled record in the list.
    EXPECT_EQ("/dev/vg1|pool|reuse_1\n/dev/vg1/volume_1|Photos|reuse_7\n", Sections(pList));
}

// The lowest free number wins, so gaps are reused: with 1 and 3 taken the answer is 2. The
// unordered case guards against a single pass in file order: over 3, 1, 2 a counter starting at 1
// would skip the 3, move on to 2 and then to 3, and stop at an id that is taken.
TEST_F(SpaceTest, FirstFreeReuseId)
{
    struct Case {
        const char *name;
        std::string meta;
        std::string id;
    } cases[] = {
        {.name = "no meta file", .meta = "", .id = "reuse_1"},
        {.name = "1 and 3 taken",
         .meta = "[a]\n\t reuse_space_id=\"reuse_1\"\n[b]\n\t reuse_space_id=\"reuse_3\"\n",
         .id = "reuse_2"},
        {.name = "1 to 3 taken, out of order",
         .meta = "[a]\n\t reuse_space_id=\"reuse_3\"\n[b]\n\t reuse_space_id=\"reuse_1\"\n"
                 "[c]\n\t reuse_space_id=\"reuse_2\"\n",
         .id = "reuse_4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case, as the one with empty content is about the file
        // being absent.
        unlink(kMeta);
        if (!c.meta.empty()) {
            Appliance::WriteFile(kMeta, c.meta);
        }
        char buf[128] = "";
        ASSERT_EQ(0, VEXASpaceReuseIdUnusedGet(buf, sizeof(buf)));
        EXPECT_EQ(c.id, buf);
    }
    // The last case's file is still in place, so the answer would be "reuse_4", which needs 8
    // bytes with its terminator. Four are too few, and the call has to fail instead of returning a
    // cut id.
    char small[4];
    EXPECT_EQ(-1, VEXASpaceReuseIdUnusedGet(small, sizeof(small)));
    EXPECT_EQ(-1, VEXASpaceReuseIdUnusedGet(nullptr, 0));
}

// A box without a meta file simply has no records: the result is 0 with a null list, not -1.
TEST_F(SpaceTest, MetaFileMissingIsNoRecords)
{
    SPACE_META *pList = nullptr;
    EXPECT_EQ(0, VEXASpaceMetaEnum(nullptr, &pList));
    EXPECT_EQ(nullptr, pList);
}

} // namespace
