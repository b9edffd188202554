// The space map writer: the map rebuilt from the arrays, the VGs, the
// per-disk blocks and the pool meta stores, written as the golden document,
// read back by the map reader to the same spaces; its meta file; the
// history copies and their retention; the modes of what it creates; and
// the rebuild that waits for lock_space before it reads the disks.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "loop_disk.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_dump_fixture.h"
#include "vexa/lvm.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace {

using storage_test::Array;
using storage_test::kLvs;
using storage_test::VgsOf;
using storage_test::WriteArrayWithUuid;
using storage_test::WriteBlock;
using storage_test::WriteDisk;
using storage_test::WritePoolStore;
using vexasim::Appliance;
using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;
using storage_test::Block;

constexpr const char *kMap = "/tmp/space/space_mapping.xml";

class SpaceMapDumpTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults("supportraid=\"yes\"\n");
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/dev/mapper");
        storage_test::InstallExamineMdadm();
    }

    // A pool vg1 over md2 and md3 on sda and sdb, a volume directly on md4
    // on sdc and sdd, and md101 of whole disks without a VG. The LUN name
    // and the descriptions hold the characters that XML gives a meaning.
    void WriteFixture()
    {
        for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
            WriteDisk(disk);
        }
        WriteArrayWithUuid(Array(2, {"sda3", "sdb3"}, 5), "aaaa0002:00000000:00000000:00000000");
        WriteArrayWithUuid(Array(3, {"sda4", "sdb4"}, 1), "aaaa0003:00000000:00000000:00000000");
        WriteArrayWithUuid(Array(4, {"sdc3", "sdd3"}, 1), "aaaa0004:00000000:00000000:00000000");
        WriteArrayWithUuid(Array(101, {"sdg", "sdh"}, 0), "aaaa0101:00000000:00000000:00000000");
        WriteBlock({"/dev/sda", "/dev/sdb"}, {.spaceType = SPACE_TYPE_POOL,
                                              .reference = "@storage_pool",
                                              .reuse = "reuse_1",
                                              .description = "pool one",
                                              .vgPath = "/dev/vg1",
                                              .vgUuid = "VG-UUID-1",
                                              .pvCount = 2});
        WriteBlock({"/dev/sdc", "/dev/sdd"}, {.spaceType = SPACE_TYPE_VOLUME,
                                              .reference = "/volume3",
                                              .reuse = "reuse_2",
                                              .description = "say \"cheese\" & <smile>"});
        WritePoolStore("/dev/vg1", {{"iscsi_0", "LUN \"A\" & <B>"}, {"volume_1", "family photos"}});
        app.InstallFake("/sbin/vgs", VgsOf(kLvs));
    }

    static int Dump() { return VEXASpaceMapFileDump(); }

    static std::vector<std::string> HistoryFiles()
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(kSpaceHistoryDir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t ModeOf(const char *szPath)
    {
        struct stat st {};
        return stat(szPath, &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

// Arrays are listed md101, md4, md3, md2 (the first found stays the head,
// the others follow it in reverse), so the pool is made from md3 and md2
// is added to it.
const char *const kGoldenMap =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<spaces>\n"
    "\t<space path=\"/dev/md101\" reference=\"/volumeX1\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md101\" uuid=\"aaaa0101:00000000:00000000:00000000\" level=\"raid0\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volumeX1\" dev_path=\"/dev/md101\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md4\" reference=\"/volume3\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md4\" uuid=\"aaaa0004:00000000:00000000:00000000\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volume3\" dev_path=\"/dev/md4\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"VG-UUID-1\" designed_pv_counts=\"2\" status=\"normal\" "
    "total_size=\"4294967296\" free_size=\"1073741824\" pe_size=\"4194304\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"aaaa0003:00000000:00000000:00000000\" level=\"raid1\" "
    "version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"aaaa0002:00000000:00000000:00000000\" level=\"raid5\" "
    "version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"LUN &quot;A&quot; &amp; &lt;B&gt;\" dev_path=\"/dev/vg1/iscsi_0\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "</spaces>\n";

TEST_F(SpaceMapDumpTest, MapOfTheFixtureIsTheGoldenDocument)
{
    WriteFixture();
    EXPECT_EQ(3, Dump());
    EXPECT_EQ(kGoldenMap, Appliance::ReadFile(kMap));
    // The meta file: the pool's "volume_" key, the pool's own section and
    // the volume's, with the values as the blocks carry them.
    EXPECT_EQ("[/dev/md101]\n\t desc=\"\"\n\t reuse_space_id=\"\"\n"
              "[/dev/md4]\n\t desc=\"say \"cheese\" & <smile>\"\n\t reuse_space_id=\"reuse_2\"\n"
              "[/dev/vg1/volume_1]\n\t desc=\"family photos\"\n\t reuse_space_id=\"\"\n"
              "[/dev/vg1]\n\t desc=\"pool one\"\n\t reuse_space_id=\"reuse_1\"\n",
              Appliance::ReadFile(kSpaceMetaPath));
}

std::string Summary(const SPACE_INFO *pList)
{
    std::string text;
    for (const SPACE_INFO *p = pList; p; p = p->pNext) {
        text += std::string(p->path) + " type=" + std::to_string(p->spaceType) + " ref=" + p->reference;
        for (const RAID_LIST *r = p->pRaidList; r; r = r->pNext) {
            text +=
                std::string(" raid=") + r->pInfo->path + "/" + r->pInfo->uuid + "/" + std::to_string(r->pInfo->level);
        }
        if (p->pVgInfo) {
            text += std::string(" vg=") + p->pVgInfo->path + "/" + p->pVgInfo->uuid + "/" +
                    std::to_string(p->pVgInfo->totalSize) + "/" + std::to_string(p->pVgInfo->status);
            for (const LVM_LV_INFO *lv = p->pVgInfo->pLvList; lv; lv = lv->pNext) {
                text += std::string(" lv=") + lv->path + "(" + lv->reference + ")" + std::to_string(lv->kind);
            }
        }
        text += "\n";
    }
    return text;
}

TEST_F(SpaceMapDumpTest, WrittenMapReadsBackToTheSameSpaces)
{
    WriteFixture();
    ASSERT_EQ(3, Dump());
    SpaceList read;
    ASSERT_EQ(3, VEXASpaceMapFileParse(kMap, read.ptr()));
    EXPECT_EQ("/dev/md101 type=1 ref=/volumeX1 raid=/dev/md101/aaaa0101:00000000:00000000:00000000/1\n"
              "/dev/md4 type=1 ref=/volume3 raid=/dev/md4/aaaa0004:00000000:00000000:00000000/2\n"
              "/dev/vg1 type=4 ref=@storage_pool raid=/dev/md3/aaaa0003:00000000:00000000:00000000/2"
              " raid=/dev/md2/aaaa0002:00000000:00000000:00000000/4 vg=/dev/vg1/VG-UUID-1/4294967296/1"
              " lv=/dev/vg1/volume_1(/volume1)1 lv=/dev/vg1/iscsi_0(LUN \"A\" & <B>)2\n",
              Summary(read.get()));
}

TEST_F(SpaceMapDumpTest, HistoryCopyListsTheMemberDisks)
{
    WriteFixture();
    ASSERT_EQ(3, Dump());
    const std::vector<std::string> names = HistoryFiles();
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(0, names[0].rfind("space_history_", 0));
    EXPECT_EQ(std::string::npos, std::string(names[0]).find(' '));
    const std::string copy = Appliance::ReadFile(std::string(kSpaceHistoryDir) + "/" + names[0]);
    // Everything of the map is in it, and each array holds its disks.
    EXPECT_NE(std::string::npos, copy.find("\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"aaaa0002:00000000:00000000:"
                                           "00000000\" level=\"raid5\" version=\"1.2\">\n\t\t\t\t\t\t<disks>\n"));
    EXPECT_NE(std::string::npos, copy.find("<iscsitrg path=\"LUN &quot;A&quot; &amp; &lt;B&gt;\""));
    SpaceList read;
    EXPECT_EQ(3, VEXASpaceMapFileParse((std::string(kSpaceHistoryDir) + "/" + names[0]).c_str(), read.ptr()));
}

TEST_F(SpaceMapDumpTest, TwentyOneRebuildsKeepTheNewestTwentyCopies)
{
    WriteFixture();
    // Each rebuild's copy is moved to a stamp of its own, older than any
    // real one: rebuilds within one second would otherwise share a name.
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(3, Dump()) << i;
        const std::vector<std::string> names = HistoryFiles();
        const auto fresh = std::find_if(names.begin(), names.end(),
                                        [](const std::string &n) { return n.rfind("space_history_2000", 0) != 0; });
        ASSERT_NE(names.end(), fresh) << i;
        char stamp[64];
        std::snprintf(stamp, sizeof(stamp), "space_history_20000101_0000%02d.xml", i);
        const std::string dir = std::string(kSpaceHistoryDir) + "/";
        ASSERT_EQ(0, rename((dir + *fresh).c_str(), (dir + stamp).c_str()));
    }
    // The 21st copy has been renamed after its own rebuild trimmed the
    // folder; one more rebuild trims again.
    Appliance::WriteFile(std::string(kSpaceHistoryDir) + "/notes.txt", "kept");
    ASSERT_EQ(3, Dump());
    const std::vector<std::string> names = HistoryFiles();
    // Twenty copies and the file that is no copy.
    ASSERT_EQ(21u, names.size());
    EXPECT_EQ("notes.txt", names.front());
    // The two oldest went: 00 by the 21st rebuild, 01 by the 22nd.
    EXPECT_EQ("space_history_20000101_000002.xml", names[1]);
    EXPECT_EQ("space_history_20000101_000020.xml", names[19]);
    EXPECT_EQ(0u, names[20].rfind("space_history_2", 0)); // the newest, with today's stamp
    EXPECT_NE("space_history_20000101_000021.xml", names[20]);
}

TEST_F(SpaceMapDumpTest, WhatItCreatesHasItsOwnModeAndTheUmaskStays)
{
    WriteFixture();
    std::filesystem::remove_all("/tmp/space");
    const mode_t saved = umask(077);
    const int count = Dump();
    const mode_t after = umask(saved);
    ASSERT_EQ(3, count);
    EXPECT_EQ(077u, after);
    EXPECT_EQ(0755u, ModeOf("/tmp/space"));
    EXPECT_EQ(0644u, ModeOf(kMap));
    EXPECT_EQ(0700u, ModeOf(kSpaceHistoryDir));
    const std::vector<std::string> names = HistoryFiles();
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(0600u, ModeOf((std::string(kSpaceHistoryDir) + "/" + names[0]).c_str()));
}

TEST_F(SpaceMapDumpTest, FailedVgListingKeepsTheOldMap)
{
    WriteFixture();
    Appliance::WriteFile(kMap, "old map\n");
    vexasim::FakeSpec failing;
    failing.responses = {vexasim::FakeResponse{.status = 5, .out = "", .err = ""}};
    app.InstallFake("/sbin/vgs", failing);
    EXPECT_EQ(-1, Dump());
    EXPECT_EQ("old map\n", Appliance::ReadFile(kMap));
    EXPECT_FALSE(Appliance::Exists(kSpaceHistoryDir));
}

TEST_F(SpaceMapDumpTest, ArrayWithoutBlockIsLeftOutAndTwoBlocksOfOneVgMakeOnePool)
{
    WriteFixture();
    // md4's disks lose their blocks: the array is skipped, the rest stays.
    vlibc::OwnedList disks(VLIBCSzListAlloc(128));
    VLIBCSzListPush(disks.ptr(), "/dev/sdc");
    VLIBCSzListPush(disks.ptr(), "/dev/sdd");
    ASSERT_EQ(0, VEXASpaceDiskBlockRemove(disks.get()));
    ASSERT_EQ(2, Dump());
    SpaceList read;
    ASSERT_EQ(2, VEXASpaceMapFileParse(kMap, read.ptr()));
    EXPECT_STREQ("/dev/md101", read->path);
    ASSERT_NE(nullptr, read->pNext);
    EXPECT_STREQ("/dev/vg1", read->pNext->path);
    EXPECT_EQ(2, VEXARaidListCount(read->pNext->pRaidList));
}

// A rebuild that has to wait for lock_space reads the disks only once it
// holds it: what changed while it waited is in the map it writes.
TEST_F(SpaceMapDumpTest, RebuildReadsTheDisksOnlyUnderTheLock)
{
    WriteFixture();
    int toHolder[2];
    int fromHolder[2];
    ASSERT_EQ(0, pipe(toHolder));
    ASSERT_EQ(0, pipe(fromHolder));
    const pid_t holder = fork();
    if (holder == 0) {
        char c = VLIBCFileLock(VLIBC_LOCK_SPACE | VLIBC_LOCK_EX, 5) == 0 ? 'y' : 'n';
        (void)!write(fromHolder[1], &c, 1);
        (void)!read(toHolder[0], &c, 1);
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(1, read(fromHolder[0], &held, 1));
    ASSERT_EQ('y', held);
    const pid_t rebuild = fork();
    if (rebuild == 0) {
        _exit(Dump() == 3 ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(app.Calls("/sbin/vgs").empty()) << "the VGs were read before the lock was held";
    // A new volume LV appears while the rebuild waits.
    app.InstallFake("/sbin/vgs", VgsOf(kLvs + "  volume_2|LV-4|1073741824\n"));
    char go = 'g';
    ASSERT_EQ(1, write(toHolder[1], &go, 1));
    int status = 0;
    waitpid(holder, &status, 0);
    ASSERT_EQ(rebuild, waitpid(rebuild, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_NE(std::string::npos,
              Appliance::ReadFile(kMap).find("<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\">"));
    for (int fd : {toHolder[0], toHolder[1], fromHolder[0], fromHolder[1]}) {
        close(fd);
    }
}

// A pool on /dev/md2 with a volume LV and a LUN LV, and a volume directly
// on /dev/md4: between them every attribute of the map.
SpaceList EveryAttributeList()
{
    SpaceList list;
    SPACE_INFO *pPool = VEXASpaceInfoAlloc();
    SPACE_INFO *pVolume = VEXASpaceInfoAlloc();
    EXPECT_EQ(0, VEXASpaceInfoPush(list.ptr(), pPool));
    EXPECT_EQ(0, VEXASpaceInfoPush(list.ptr(), pVolume));
    pPool->spaceType = SPACE_TYPE_POOL;
    std::strcpy(pPool->path, "/dev/vg1");
    std::strcpy(pPool->reference, "@storage_pool");
    pPool->pVgInfo = VEXALvmVgInfoAlloc();
    std::strcpy(pPool->pVgInfo->path, "/dev/vg1");
    std::strcpy(pPool->pVgInfo->uuid, "VG-UUID-1");
    const struct {
        int kind;
        const char *reference;
        const char *path;
    } lvs[] = {{LVM_LV_KIND_VOLUME, "/volume1", "/dev/vg1/volume_1"}, {LVM_LV_KIND_LUN, "LUN-A", "/dev/vg1/iscsi_0"}};
    for (const auto &lv : lvs) {
        LVM_LV_INFO *pLv = VEXALvmLvInfoAlloc();
        pLv->kind = lv.kind;
        std::strcpy(pLv->reference, lv.reference);
        std::strcpy(pLv->path, lv.path);
        VEXALvmLvInfoListAppend(&pPool->pVgInfo->pLvList, pLv);
    }
    pVolume->spaceType = SPACE_TYPE_VOLUME;
    std::strcpy(pVolume->path, "/dev/md4");
    std::strcpy(pVolume->reference, "/volume3");
    for (SPACE_INFO *pSpace : {pPool, pVolume}) {
        RAID_INFO *pRaid = VEXARaidInfoAlloc();
        std::strcpy(pRaid->path, pSpace == pPool ? "/dev/md2" : "/dev/md4");
        std::strcpy(pRaid->uuid, pSpace == pPool ? "aaaa0002" : "aaaa0004");
        pRaid->level = RAID_LEVEL_RAID1;
        EXPECT_EQ(0, VEXARaidListPush(&pSpace->pRaidList, pRaid));
    }
    return list;
}

// The pool's first LV of the kind; an empty one when it has none.
const LVM_LV_INFO &LvOf(const SPACE_INFO *pPool, int kind)
{
    static const LVM_LV_INFO kNone{};
    for (const LVM_LV_INFO *pLv = pPool && pPool->pVgInfo ? pPool->pVgInfo->pLvList : nullptr; pLv; pLv = pLv->pNext) {
        if (pLv->kind == kind) {
            return *pLv;
        }
    }
    return kNone;
}

// Where each attribute's value lies in the written list, where the map
// reader puts it back, and the text it carries in the fixture (which stays
// in front of the value under test, so that the reader still sees the
// same kind of space).
struct Attribute {
    const char *name;
    const char *logged; // the attribute and its element, as the refusal names them
    char *(*field)(SPACE_INFO *pList);
    std::string (*readBack)(const SPACE_INFO *pList);
};

const Attribute kAttributes[] = {
    {.name = "space path",
     .logged = "path of <space>",
     .field = [](SPACE_INFO *l) { return l->pNext->path; },
     .readBack = [](const SPACE_INFO *l) { return std::string(l->pNext->path); }},
    {.name = "space reference",
     .logged = "reference of <space>",
     .field = [](SPACE_INFO *l) { return l->pNext->reference; },
     .readBack = [](const SPACE_INFO *l) { return std::string(l->pNext->reference); }},
    {.name = "VG path",
     .logged = "path of <lvm>",
     .field = [](SPACE_INFO *l) { return l->pVgInfo->path; },
     .readBack = [](const SPACE_INFO *l) { return std::string(l->pVgInfo ? l->pVgInfo->path : "-"); }},
    {.name = "VG UUID",
     .logged = "uuid of <lvm>",
     .field = [](SPACE_INFO *l) { return l->pVgInfo->uuid; },
     .readBack = [](const SPACE_INFO *l) { return std::string(l->pVgInfo ? l->pVgInfo->uuid : "-"); }},
    {.name = "array path",
     .logged = "path of <raid>",
     .field = [](SPACE_INFO *l) { return l->pRaidList->pInfo->path; },
     .readBack = [](const SPACE_INFO *l) { return std::string(l->pRaidList ? l->pRaidList->pInfo->path : "-"); }},
    {.name = "array UUID",
     .logged = "uuid of <raid>",
     .field = [](SPACE_INFO *l) { return l->pRaidList->pInfo->uuid; },
     .readBack = [](const SPACE_INFO *l) { return std::string(l->pRaidList ? l->pRaidList->pInfo->uuid : "-"); }},
    {.name = "volume path",
     .logged = "path of <volume>",
     .field = [](SPACE_INFO *l) { return l->pVgInfo->pLvList->reference; },
     .readBack = [](const SPACE_INFO *l) { return std::string(LvOf(l, LVM_LV_KIND_VOLUME).reference); }},
    {.name = "volume device",
     .logged = "dev_path of <volume>",
     .field = [](SPACE_INFO *l) { return l->pVgInfo->pLvList->path; },
     .readBack = [](const SPACE_INFO *l) { return std::string(LvOf(l, LVM_LV_KIND_VOLUME).path); }},
    {.name = "LUN name",
     .logged = "path of <iscsitrg>",
     .field = [](SPACE_INFO *l) { return l->pVgInfo->pLvList->pNext->reference; },
     .readBack = [](const SPACE_INFO *l) { return std::string(LvOf(l, LVM_LV_KIND_LUN).reference); }},
    {.name = "LUN device",
     .logged = "dev_path of <iscsitrg>",
     .field = [](SPACE_INFO *l) { return l->pVgInfo->pLvList->pNext->path; },
     .readBack = [](const SPACE_INFO *l) { return std::string(LvOf(l, LVM_LV_KIND_LUN).path); }},
};

// Values as they may come from a pool meta store, a block or a tool: those
// XML 1.0 can carry, and those it cannot carry at all.
const struct {
    const char *name;
    const char *value;
    bool carried;
} kValues[] = {
    {.name = "quotes and markup", .value = "\"<&>'", .carried = true},
    {.name = "tab, line feed, carriage return", .value = "\t\n\r", .carried = true},
    {.name = "delete", .value = "\x7f", .carried = true},
    {.name = "letters beyond ASCII", .value = "\xc3\xa9\xe2\x82\xac", .carried = true},
    {.name = "start of heading", .value = "\x01", .carried = false},
    {.name = "escape", .value = "\x1b", .carried = false},
    {.name = "unit separator", .value = "\x1f", .carried = false},
    {.name = "a byte that is no UTF-8", .value = "\xff", .carried = false},
    {.name = "a cut sequence", .value = "\xc3", .carried = false},
    {.name = "a surrogate", .value = "\xed\xa0\x80", .carried = false},
    {.name = "U+FFFE", .value = "\xef\xbf\xbe", .carried = false},
};

// Every attribute with every value: a value XML cannot carry is refused
// with nothing written; any other is written and the map reader gives it
// back unchanged.
TEST_F(SpaceMapDumpTest, ValuesXmlCannotCarryAreRefusedAndTheRestReadBack)
{
    for (const Attribute &attr : kAttributes) {
        for (const auto &v : kValues) {
            SCOPED_TRACE(std::string(attr.name) + ": " + v.name);
            SpaceList list = EveryAttributeList();
            char *field = attr.field(list.get());
            const std::string expected = std::string(field) + v.value;
            std::strcat(field, v.value);
            vlibc::UniqueFile out(std::fopen(kMap, "w"));
            ASSERT_TRUE(out);
            const SPACE_XML_CONTEXT context = {out.get(), SPACE_XML_MODE_MAP};
            VLIBCErrorCodeSet(0);
            app.ClearLog();
            const int rc = VEXASpaceXmlWrite(&context, list.get());
            ASSERT_EQ(0, out.CloseChecked());
            if (!v.carried) {
                EXPECT_EQ(-1, rc);
                EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
                EXPECT_TRUE(app.Logged(std::string("Refused ") + attr.logged));
                EXPECT_EQ("", Appliance::ReadFile(kMap));
                continue;
            }
            ASSERT_EQ(0, rc);
            SpaceList read;
            ASSERT_EQ(2, VEXASpaceMapFileParse(kMap, read.ptr())) << Appliance::ReadFile(kMap);
            EXPECT_EQ(expected, attr.readBack(read.get()));
        }
    }
}

// A LUN name the map cannot carry fails the rebuild before anything is
// written: the map, the history and the meta file stay as they were.
TEST_F(SpaceMapDumpTest, RefusedValueKeepsTheOldMapByteForByte)
{
    WriteFixture();
    ASSERT_EQ(3, Dump());
    const std::string oldMap = Appliance::ReadFile(kMap);
    const std::string oldMeta = Appliance::ReadFile(kSpaceMetaPath);
    const std::vector<std::string> oldHistory = HistoryFiles();
    WritePoolStore("/dev/vg1", {{"iscsi_0", "LUN\x01"
                                            "A"},
                                {"volume_1", "family photos, renamed"}});
    app.ClearLog();
    EXPECT_EQ(-1, Dump());
    EXPECT_TRUE(app.Logged("Refused path of <iscsitrg>"));
    EXPECT_TRUE(app.Logged("Failed to write '/tmp/space/space_mapping.xml'"));
    EXPECT_EQ(oldMap, Appliance::ReadFile(kMap));
    EXPECT_EQ(oldMeta, Appliance::ReadFile(kSpaceMetaPath));
    EXPECT_EQ(oldHistory, HistoryFiles());
    // No temporary file is left beside the map.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator("/tmp/space")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"space_mapping.xml", "space_meta.status"}), names);
    SpaceList read;
    EXPECT_EQ(3, VEXASpaceMapFileParse(kMap, read.ptr()));
}

// A disk's model is whatever its firmware says: one the history copy
// cannot carry is left out, like one that cannot be read, and the copy is
// still written and reads back.
TEST_F(SpaceMapDumpTest, HistoryLeavesOutADiskModelXmlCannotCarry)
{
    const vexasim::LoopDisk disk("/dev/sdb", 1 << 20);
    Appliance::MakeDirs("/sys/block/sdb/device");
    Appliance::WriteFile("/sys/block/sdb/device/model", "DATA\x02"
                                                        "DISK\n");
    SpaceList list = EveryAttributeList();
    RAID_DISK *pMember = VEXARaidDiskListAlloc();
    std::strcpy(pMember->path, "/dev/sdb3");
    pMember->status = RAID_DISK_IN_SYNC;
    VEXARaidDiskListPush(&list->pRaidList->pInfo->pDisks, pMember);
    const std::string path = std::string(kSpaceHistoryDir) + "/space_history_test.xml";
    Appliance::MakeDirs(kSpaceHistoryDir);
    vlibc::UniqueFile out(std::fopen(path.c_str(), "w"));
    ASSERT_TRUE(out);
    const SPACE_XML_CONTEXT context = {out.get(), SPACE_XML_MODE_HISTORY};
    ASSERT_EQ(0, VEXASpaceXmlWrite(&context, list.get()));
    ASSERT_EQ(0, out.CloseChecked());
    EXPECT_TRUE(app.Logged("Model of [/dev/sdb] is no text XML 1.0 can carry: \"DATA\\x02DISK\""));
    const std::string copy = Appliance::ReadFile(path);
    EXPECT_NE(std::string::npos, copy.find("<disk status=\"normal\" dev_path=\"/dev/sdb3\" model=\"\" serial=\"\""))
        << copy;
    SpaceList read;
    EXPECT_EQ(2, VEXASpaceMapFileParse(path.c_str(), read.ptr()));
}

} // namespace
