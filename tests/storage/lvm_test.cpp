// LVM volume groups and logical volumes: the records read from recorded
// outputs of the lvm2 tools, what each change asks the tools for, and the
// teardown of groups, device-mapper nodes and snapshot mounts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "child_process.h"
#include "port_fixture.h"
#include "storage/lvm/lvm_int.h"
#include "vexa/lvm.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

using storage_test::InChild;
using vexasim::Appliance;
using Args = std::vector<std::string>;

// Builds the answer a fake tool gives to one start: the text on its standard output and its
// status, where 0 is success and anything else makes the caller see a failed tool.
vexasim::FakeResponse Reply(const std::string &out, int status = 0)
{
    vexasim::FakeResponse r;
    r.status = status;
    r.out = out;
    return r;
}

// The child in EnumInChild writes its records here and the test reads them back, because memory
// filled in a child process is not visible to the parent.
constexpr const char *kDump = "/tmp/lvm_dump.txt";

// Global because the pause hook is a plain function without a context argument. SetUp empties it,
// so a test sees the pauses of its own run alone.
std::vector<std::chrono::microseconds> gPauses;

// Notes the requested length and returns without sleeping itself, so a test can check the pauses
// as values.
void RecordPause(std::chrono::microseconds pause)
{
    gPauses.push_back(pause);
}

// The fixture puts the recording pause hook in place around each test and offers two views of the
// call log: ArgsOf keeps the arguments of one tool apart, Starts shows the order across all tools.
class LvmTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        gPauses.clear();
        // The previous hook is kept for TearDown. Without the restore, code run by later tests
        // would go on adding to gPauses.
        saved_ = vlibc::PauseHookSet(RecordPause);
    }
    void TearDown() override
    {
        vlibc::PauseHookSet(saved_);
        PortTest::TearDown();
    }

    // Returns the argument vectors of one tool in call order, without the tool's own path. Use it
    // where the boundaries between arguments matter, since Starts joins them with blanks.
    std::vector<Args> ArgsOf(const std::string &path) const
    {
        std::vector<Args> args;
        for (const vexasim::FakeCall &call : app.Calls(path)) {
            args.push_back(call.args);
        }
        return args;
    }

    // Every tool start in order, as "tool arg arg".
    std::vector<std::string> Starts() const
    {
        std::vector<std::string> starts;
        for (const vexasim::FakeCall &call : app.Calls()) {
            std::string line = call.path;
            for (const std::string &a : call.args) {
                line += " " + a;
            }
            starts.push_back(line);
        }
        return starts;
    }

    // Gives the tools that change things one shared status and no output. The reading tools pvs,
    // vgs and lvs are left out, because their text decides what the code does next and each test
    // supplies its own. Installing a tool again replaces its answers, so a test calls this first
    // and then overrides single tools.
    void InstallLvmFakes(int status = 0)
    {
        for (const char *tool :
             {"/sbin/vgchange", "/sbin/pvcreate", "/sbin/pvremove", "/sbin/vgextend", "/sbin/lvextend",
              "/sbin/lvremove", "/sbin/vgremove", "/sbin/lvm", "/sbin/dmsetup", "/bin/rm", "/bin/umount"}) {
            app.InstallFake(tool, Answers({Reply("", status)}));
        }
    }

    // The responses are handed out in order, one for each start of the tool, and the last one
    // serves all further starts. A single response therefore answers any number of calls.
    static vexasim::FakeSpec Answers(std::vector<vexasim::FakeResponse> responses)
    {
        vexasim::FakeSpec spec;
        spec.responses = std::move(responses);
        return spec;
    }

private:
    vlibc::PauseHook saved_ = nullptr;
};

// The records of a VG list as text, one line a group.
std::string DumpVgList(const LVM_VG_SB_LIST *pList)
{
    std::string text;
    // A null list gives an empty text, so the dump file is written even when the enumeration
    // yields nothing.
    for (; pList; pList = pList->pNext) {
        const LVM_VG_SB *pVg = pList->pVg;
        text += std::string(pVg->name) + "|" + pVg->path + "|" + pVg->uuid + "|" + std::to_string(pVg->size) + "|" +
                std::to_string(pVg->freeSize) + "|" + std::to_string(pVg->extentSize) + "|pv:";
        for (int i = 0; i < pVg->pPvList->count; ++i) {
            // The comma goes before every name but the first, while each volume below ends in a
            // semicolon. The expected strings depend on this: two PVs read "a,b", one volume reads
            // "name,path,uuid,size;".
            text += std::string(i ? "," : "") + VLIBCSzListGet(pVg->pPvList, i);
        }
        text += "|lv:";
        for (const LVM_LV_INFO *pLv = pVg->pLvList; pLv; pLv = pLv->pNext) {
            text += std::string(pLv->name) + "," + pLv->path + "," + pLv->uuid + "," + std::to_string(pLv->size) + ";";
        }
        text += "\n";
    }
    return text;
}

// The VG list read in a child, since the platform switch is read once a
// process: its result, and the records in the dump file.
int EnumInChild()
{
    return InChild([] {
        LVM_VG_SB_LIST *pList = nullptr;
        const int count = VEXALvmVgSbEnum(&pList);
        // The dump is written before the list is freed, since the text is made from the records
        // themselves.
        Appliance::WriteFile(kDump, DumpVgList(pList));
        VEXALvmVgSbListFree(pList);
        // An exit status holds 0 to 255, so a negative result cannot travel as it is. It becomes
        // 200, far from the small group counts the tests expect.
        return count < 0 ? 200 : count;
    });
}

TEST_F(LvmTest, RecordedVgsOutputsGiveTheGroupRecords)
{
    // Without this setting the enumeration starts no tool and finds no group, as the first case of
    // VgListEdges shows.
    WriteDefaults("supportraid=\"yes\"\n");
    // The order of the answers follows the order of the starts: the group list, then for each
    // group its PVs and its volumes. The second and third answers belong to vg1, the fourth and
    // fifth to vg2, which has no volumes. Group sizes end in "B"; volume sizes do not, as they are
    // asked for with --nosuffix.
    app.InstallFake("/sbin/vgs", Answers({
                                     Reply("  vg1|AbCd-1111|3992977408B|1073741824B|4194304B\n"
                                           "  vg2|EfGh-2222|1996488704B|0B|4194304B\n"),
                                     Reply("  /dev/md2\n  /dev/md3\n"),
                                     Reply("  volume_1|LvUu-0001|1073741824\n  iscsi_2|LvUu-0002|2147483648\n"),
                                     Reply("  /dev/md4\n"),
                                     Reply(""),
                                 }));
    EXPECT_EQ(2, EnumInChild());
    // The list is the reverse of the tool's order.
    EXPECT_EQ("vg2|/dev/vg2|EfGh-2222|1996488704|0|4194304|pv:/dev/md4|lv:\n"
              "vg1|/dev/vg1|AbCd-1111|3992977408|1073741824|4194304|pv:/dev/md2,/dev/md3|lv:"
              "volume_1,/dev/vg1/volume_1,LvUu-0001,1073741824;iscsi_2,/dev/vg1/iscsi_2,LvUu-0002,2147483648;\n",
              Appliance::ReadFile(kDump));
    const std::vector<Args> vgs = ArgsOf("/sbin/vgs");
    // One start for the list and two for each of the two groups: 1 + 2 * 2 = 5. It is an assertion
    // because the checks below index into the vector.
    ASSERT_EQ(5u, vgs.size());
    EXPECT_EQ((Args{"--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size", "--separator", "|", "--unit",
                    "b"}),
              vgs[0]);
    EXPECT_EQ((Args{"--noheading", "-o", "pv_name", "/dev/vg1"}), vgs[1]);
    EXPECT_EQ((Args{"--noheading", "/dev/vg1", "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
                    "--separator", "|"}),
              vgs[2]);
}

// Walks the enumeration through its switch, its parser and its failures. The number of vgs starts
// tells how far it got: 0 when switched off, 1 when no group was accepted, 3 when one group was
// asked for its PVs and volumes.
TEST_F(LvmTest, VgListEdges)
{
    // A line that does not parse costs nothing but itself: after "garbage" the good vg1 line still
    // counts, giving 1 group and 1 + 2 starts. A size of "big" drops its line, so the result is 0
    // groups and not an error. A group with an empty PV answer is different, as it fails the whole
    // list.
    struct Case {
        const char *name;
        bool supported;
        std::vector<vexasim::FakeResponse> answers;
        int expect;
        size_t vgsStarts;
    } cases[] = {
        {.name = "no supportraid: no tool runs",
         .supported = false,
         .answers = {Reply("  vg1|U|1B|0B|1B\n")},
         .expect = 0,
         .vgsStarts = 0},
        {.name = "a group whose PVs cannot be named fails the list",
         .supported = true,
         .answers = {Reply("  vg1|U|1B|0B|1B\n"), Reply(""), Reply("")},
         .expect = 200,
         .vgsStarts = 3},
        {.name = "a line that does not parse is skipped",
         .supported = true,
         .answers = {Reply("  garbage\n  vg1|U|1B|0B|1B\n"), Reply("  /dev/md2\n"), Reply("")},
         .expect = 1,
         .vgsStarts = 3},
        {.name = "a size that is no number does not parse",
         .supported = true,
         .answers = {Reply("  vg1|U|big|0B|1B\n")},
         .expect = 0,
         .vgsStarts = 1},
        {.name = "vgs fails", .supported = true, .answers = {Reply("", 5)}, .expect = 200, .vgsStarts = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteDefaults(c.supported ? "supportraid=\"yes\"\n" : "");
        app.InstallFake("/sbin/vgs", Answers(c.answers));
        // The call log grows over the whole test, so it is deleted before each case; otherwise the
        // starts of earlier cases would be counted too.
        unlink(vexasim::kCallLog);
        EXPECT_EQ(c.expect, EnumInChild());
        EXPECT_EQ(c.vgsStarts, app.Calls("/sbin/vgs").size());
    }
}

// The PV names are chosen so that "/dev/md2" is a prefix of "/dev/md20" and stands earlier in the
// list. A prefix match in either direction would return the wrong group.
TEST_F(LvmTest, VgListSearchByUuidOrPhysicalVolume)
{
    LVM_VG_SB *pA = VEXALvmVgSbAlloc();
    LVM_VG_SB *pB = VEXALvmVgSbAlloc();
    ASSERT_TRUE(pA && pB);
    std::snprintf(pA->uuid, sizeof(pA->uuid), "UA");
    std::snprintf(pB->uuid, sizeof(pB->uuid), "UB");
    VLIBCSzListPush(&pA->pPvList, "/dev/md2");
    VLIBCSzListPush(&pB->pPvList, "/dev/md20");
    // The nodes live on the stack and only the records come from the allocator. The records are
    // therefore freed one by one at the end, and the list is never passed to VEXALvmVgSbListFree.
    LVM_VG_SB_LIST nodeB{pB, nullptr};
    LVM_VG_SB_LIST nodeA{pA, &nodeB};
    struct Case {
        const char *name;
        LVM_VG_SB_FILTER filter;
        int expect;
        LVM_VG_SB *found;
    } cases[] = {
        {.name = "uuid", .filter = {.szUuid = "UB", .szPvName = nullptr}, .expect = 1, .found = pB},
        {.name = "pv exact", .filter = {.szUuid = nullptr, .szPvName = "/dev/md20"}, .expect = 1, .found = pB},
        {.name = "pv prefix only", .filter = {.szUuid = nullptr, .szPvName = "/dev/md"}, .expect = 0, .found = nullptr},
        {.name = "nothing asked", .filter = {.szUuid = nullptr, .szPvName = nullptr}, .expect = 0, .found = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a valid record so that the cases without a match prove the search writes null
        // and does not leave the caller's old pointer in place.
        LVM_VG_SB *pFound = pA;
        EXPECT_EQ(c.expect, VEXALvmVgSbListSearch(&nodeA, &c.filter, &pFound));
        EXPECT_EQ(c.found, pFound);
    }
    LVM_VG_SB *pFound = nullptr;
    // A missing filter is an error, whereas a filter with both fields null is a valid question
    // that matches nothing and gives 0.
    EXPECT_EQ(-1, VEXALvmVgSbListSearch(&nodeA, nullptr, &pFound));
    VEXALvmVgSbFree(pA);
    VEXALvmVgSbFree(pB);
}

TEST_F(LvmTest, RecordedPvsOutputGivesThePhysicalVolumes)
{
    // The four lines cover two PVs of one group, a group whose name is not of the vgN form, and a
    // PV that belongs to no group and has three empty fields.
    app.InstallFake("/sbin/pvs", Answers({Reply("  /dev/md2|vg1|AbCd-1111|2\n"
                                                "  /dev/md3|vg1|AbCd-1111|2\n"
                                                "  /dev/sdf1|backup|XyZ|1\n"
                                                "  /dev/sdg1|||\n")}));
    LVM_PV_SB_LIST *pList = nullptr;
    ASSERT_EQ(4, VEXALvmPvSbEnum(&pList));
    // Frees the list when the scope ends, so no path through the checks below has to do it.
    const vlibc::Owned<LVM_PV_SB_LIST, VEXALvmPvSbListFree> owner(pList);
    std::vector<std::string> got;
    for (const LVM_PV_SB_LIST *p = pList; p; p = p->pNext) {
        got.push_back(std::string(p->pPv->name) + "|" + p->pPv->vgPath + "|" + p->pPv->vgUuid + "|" +
                      std::to_string(p->pPv->pvCount));
    }
    // The list comes out in the reverse of the tool's order. The group "backup" leaves vgPath
    // empty but keeps its UUID and count, and the empty count of /dev/sdg1 reads as 0.
    EXPECT_EQ((std::vector<std::string>{"/dev/sdg1|||0", "/dev/sdf1||XyZ|1", "/dev/md3|/dev/vg1|AbCd-1111|2",
                                        "/dev/md2|/dev/vg1|AbCd-1111|2"}),
              got);
    EXPECT_EQ((std::vector<Args>{{"--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"}}),
              ArgsOf("/sbin/pvs"));
}

TEST_F(LvmTest, LvPathOfAPhysicalVolumeMatchesTheWholeName)
{
    // /dev/md20 is listed before /dev/md2 on purpose: a comparison by prefix would stop at the
    // first line and answer /dev/vg3/volume_9 for /dev/md2. The last field, the origin, is empty
    // in all three lines.
    app.InstallFake("/sbin/pvs", Answers({Reply("  /dev/md20:vg3:volume_9:\n"
                                                "  /dev/md2:vg1:volume_1:\n"
                                                "  /dev/md4:vg4::\n")}));
    struct Case {
        const char *name;
        const char *pv;
        int expect;
        std::string path;
    } cases[] = {
        {.name = "md2 is not md20", .pv = "/dev/md2", .expect = 0, .path = "/dev/vg1/volume_1"},
        {.name = "md20", .pv = "/dev/md20", .expect = 0, .path = "/dev/vg3/volume_9"},
        {.name = "a PV without a volume", .pv = "/dev/md4", .expect = -1, .path = ""},
        {.name = "a PV not listed", .pv = "/dev/md", .expect = -1, .path = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so a refused lookup must leave it empty to match the expected
        // path.
        char buf[256] = "";
        EXPECT_EQ(c.expect, VEXALvmGetLvpath(c.pv, buf, sizeof(buf)));
        EXPECT_EQ(c.path, buf);
    }
    EXPECT_EQ((Args{"-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"}),
              ArgsOf("/sbin/pvs").at(0));
}

TEST_F(LvmTest, LvUuidIsTheTrimmedFirstLine)
{
    // One answer for each of the three calls below: a UUID with blanks around it and a second
    // line, no output at all, and a failing tool.
    app.InstallFake("/sbin/lvs", Answers({Reply("  Q1w2-E3r4  \nsecond\n"), Reply(""), Reply("", 5)}));
    char buf[64] = "unchanged";
    EXPECT_EQ(0, VEXALvmLvUuidGet("/dev/vg1/volume_1", buf, sizeof(buf)));
    EXPECT_STREQ("Q1w2-E3r4", buf);
    std::snprintf(buf, sizeof(buf), "unchanged");
    // Empty output counts as success and leaves the buffer untouched. A caller that must tell this
    // from a real UUID has to initialise its buffer first.
    EXPECT_EQ(0, VEXALvmLvUuidGet("/dev/vg1/volume_1", buf, sizeof(buf)));
    EXPECT_STREQ("unchanged", buf);
    EXPECT_EQ(-1, VEXALvmLvUuidGet("/dev/vg1/volume_1", buf, sizeof(buf)));
    EXPECT_EQ((Args{"--noheading", "-o", "lv_uuid", "/dev/vg1/volume_1"}), ArgsOf("/sbin/lvs").at(0));
}

TEST_F(LvmTest, PathParse)
{
    // The refused paths rely on the member defaults, since their outputs are not compared. A group
    // path without a volume is accepted with an empty lvName, but a trailing slash is refused. So
    // is a leading zero, as in vg01, and a number such as 99999999999, which is above the
    // 2147483647 a 32-bit int can hold.
    struct Case {
        const char *path = "";
        int expect = 0;
        int number = 0;
        const char *vgPath = "";
        const char *vgName = "";
        const char *lvName = "";
    } cases[] = {
        {.path = "/dev/vg2/volume_3",
         .expect = 0,
         .number = 2,
         .vgPath = "/dev/vg2",
         .vgName = "vg2",
         .lvName = "volume_3"},
        {.path = "/dev/vg1000", .expect = 0, .number = 1000, .vgPath = "/dev/vg1000", .vgName = "vg1000", .lvName = ""},
        {.path = "/dev/md2", .expect = -1},
        {.path = "/dev/vg", .expect = -1},
        {.path = "/dev/vgx/volume_1", .expect = -1},
        {.path = "/dev/vg01", .expect = -1},
        {.path = "/dev/vg1/", .expect = -1},
        {.path = "/dev/vg1/../../etc", .expect = -1},
        {.path = "/dev/vg99999999999", .expect = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        LVM_PATH_INFO info{};
        // An assertion, because the fields of info mean something only when the parse gave the
        // expected result.
        ASSERT_EQ(c.expect, VEXALvmPathParse(c.path, &info));
        if (c.expect == 0) {
            EXPECT_EQ(c.number, info.vgNumber);
            EXPECT_STREQ(c.vgPath, info.vgPath);
            EXPECT_STREQ(c.vgName, info.vgName);
            EXPECT_STREQ(c.lvName, info.lvName);
        }
    }
    EXPECT_TRUE(app.Logged("Unsupported vg path: /dev/md2"));
}

// Runs the same table twice: once with tools that succeed, to compare the exact command line, and
// once with tools that fail, to see that each change reports -1.
TEST_F(LvmTest, ChangesAskTheToolsWithoutAShell)
{
    InstallLvmFakes();
    // The lambdas capture nothing, so they convert to plain function pointers and each case
    // carries its own call. For the activation a null name means all groups, and the argument is
    // left out. For lvextend the size is in megabytes, 2048 giving "2048M", while 0 means all free
    // space.
    struct Case {
        const char *name;
        int (*call)();
        std::string start;
    } cases[] = {
        {.name = "activate", .call = [] { return VEXALvmVgActivate("vg1"); }, .start = "/sbin/vgchange -ay vg1"},
        {.name = "activate all", .call = [] { return VEXALvmVgActivate(nullptr); }, .start = "/sbin/vgchange -ay"},
        {.name = "deactivate",
         .call = [] { return VEXALvmVgDeactivate("/dev/vg2"); },
         .start = "/sbin/vgchange -an /dev/vg2"},
        {.name = "pvcreate",
         .call = [] { return VEXALvmPvCreate("/dev/md2"); },
         .start = "/sbin/pvcreate -ff -y --metadatasize 512K /dev/md2"},
        {.name = "pvremove",
         .call = [] { return VEXALvmPvRemove("/dev/md2"); },
         .start = "/sbin/pvremove -ff -y /dev/md2"},
        {.name = "vgextend",
         .call = [] { return VEXALvmVgExpand("/dev/vg1", "/dev/md3"); },
         .start = "/sbin/vgextend /dev/vg1 /dev/md3"},
        {.name = "lvextend by a size",
         .call = [] { return VEXALvmLvExpand("/dev/vg1", "volume_1", 2048); },
         .start = "/sbin/lvextend --alloc inherit /dev/vg1/volume_1 --size 2048M"},
        {.name = "lvextend over all free space",
         .call = [] { return VEXALvmLvExpand("/dev/vg1", "volume_1", 0); },
         .start = "/sbin/lvextend --alloc inherit /dev/vg1/volume_1 -l +100%FREE"},
        {.name = "lvremove",
         .call = [] { return VEXALvmLvRemove("/dev/vg1", "iscsi_2"); },
         .start = "/sbin/lvremove -f /dev/vg1/iscsi_2"},
        {.name = "a name with shell text stays one argument",
         .call = [] { return VEXALvmPvCreate("/dev/md2; touch /tmp/owned"); },
         .start = "/sbin/pvcreate -ff -y --metadatasize 512K /dev/md2; touch /tmp/owned"},
        {.name = "pvscan", .call = [] { return VEXALvmPvscan(); }, .start = "/sbin/lvm pvscan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(vexasim::kCallLog);
        EXPECT_EQ(0, c.call());
        // Compares the whole log with a single entry, so an extra tool start fails the case as
        // well.
        EXPECT_EQ(std::vector<std::string>{c.start}, Starts());
    }
    // The file would exist if the text after the semicolon had been run as a command of its own.
    EXPECT_FALSE(Appliance::Exists("/tmp/owned"));

    InstallLvmFakes(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, c.call());
    }
    EXPECT_TRUE(app.Logged("Failed to do '/sbin/lvextend --alloc inherit /dev/vg1/volume_1 -l +100%FREE > "
                           "/var/log/lv_log_expand 2>&1'"));
    // The number is the raw wait status, which keeps the exit code in its second byte: 5 * 256 =
    // 1280.
    EXPECT_TRUE(app.Logged("Failed to '/sbin/lvm pvscan > /dev/null 2>&1', errno=[1280]"));
}

TEST_F(LvmTest, LvExpandKeepsTheToolsMessages)
{
    app.InstallFake("/sbin/lvextend", Answers({Reply("Insufficient free space\n", 5)}));
    // Old content that must be gone afterwards: the log is replaced by each run and not appended
    // to.
    Appliance::WriteFile("/var/log/lv_log_expand", "older run\n");
    EXPECT_EQ(-1, VEXALvmLvExpand("/dev/vg1", "volume_1", 0));
    EXPECT_EQ("Insufficient free space\n", Appliance::ReadFile("/var/log/lv_log_expand"));
}

// The path ends up as an argument of "rm -rf", so the form check has to come before any tool
// start. The refused paths try a volume, a parent directory, a second word and a leading zero.
TEST_F(LvmTest, VgRemoveTakesOnlyAGroupOfTheSystemsForm)
{
    InstallLvmFakes();
    EXPECT_EQ(0, VEXALvmVgRemove("/dev/vg1"));
    EXPECT_EQ((std::vector<std::string>{"/sbin/vgremove -f /dev/vg1", "/bin/rm -rf /dev/vg1"}), Starts());
    for (const char *bad :
         {"/dev/md2", "/dev/vg", "/dev/vg1/volume_1", "/dev/vg1/../../etc", "/dev/vg1 /etc", "/dev/vg01", "/dev/vgx"}) {
        SCOPED_TRACE(bad);
        unlink(vexasim::kCallLog);
        // Clears the error state, so that the code checked below must come from this call and not
        // from an earlier refusal.
        VLIBCErrorSet(VLIBC_ERR_NONE, "", 0);
        EXPECT_EQ(-1, VEXALvmVgRemove(bad));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(Starts().empty());
    }
    // A failed vgremove leaves the folder.
    InstallLvmFakes(5);
    unlink(vexasim::kCallLog);
    EXPECT_EQ(-1, VEXALvmVgRemove("/dev/vg1"));
    EXPECT_EQ((std::vector<std::string>{"/sbin/vgremove -f /dev/vg1"}), Starts());
}

TEST_F(LvmTest, RemoveDevTakesTheGroupsMapperNodesOnly)
{
    InstallLvmFakes();
    // Mapper nodes are named group, dash, volume, with dashes inside a name doubled. vg10-volume_1
    // shares the letters "vg1" but not the dash after them, and "control" belongs to no group;
    // both must survive.
    for (const char *node : {"vg1-volume_1", "vg1-iscsi--lun", "vg10-volume_1", "control"}) {
        Appliance::WriteFile(std::string("/dev/mapper/") + node, "");
    }
    EXPECT_EQ(0, VEXALvmRemoveDev("/dev/vg1"));
    std::vector<std::string> starts = Starts();
    // The nodes come from a directory, whose reading order is not fixed, so the starts are sorted
    // before they are compared.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ((std::vector<std::string>{"/bin/rm -rf /dev/vg1", "/sbin/dmsetup remove vg1-iscsi--lun",
                                        "/sbin/dmsetup remove vg1-volume_1"}),
              starts);
    // The fake dmsetup and rm delete nothing, so a vanished node shows that the code removes the
    // file itself after asking dmsetup.
    EXPECT_FALSE(Appliance::Exists("/dev/mapper/vg1-volume_1"));
    EXPECT_FALSE(Appliance::Exists("/dev/mapper/vg1-iscsi--lun"));
    EXPECT_TRUE(Appliance::Exists("/dev/mapper/vg10-volume_1"));
    EXPECT_TRUE(Appliance::Exists("/dev/mapper/control"));

    // Not a group path: nothing; a path that only begins like one: refused.
    unlink(vexasim::kCallLog);
    EXPECT_EQ(0, VEXALvmRemoveDev("/dev/md2"));
    EXPECT_EQ(-1, VEXALvmRemoveDev("/dev/vg1/../../etc"));
    EXPECT_TRUE(Starts().empty());
}

TEST_F(LvmTest, RemoveGoesOnPastFailures)
{
    InstallLvmFakes();
    // Replaces just the vgremove fake; the other tools keep succeeding, so the steps after the
    // failure can be seen.
    app.InstallFake("/sbin/vgremove", Answers({Reply("", 5)}));
    vlibc::OwnedList pvs(VLIBCSzListAlloc(128));
    VLIBCSzListPush(pvs.ptr(), "/dev/md2");
    VLIBCSzListPush(pvs.ptr(), "/dev/md3");
    // The result is 0 although vgremove failed; the failure shows in the log alone. The PVs are
    // still wiped in list order and the group's folder goes last.
    EXPECT_EQ(0, VEXALvmRemove("/dev/vg1", pvs.get()));
    EXPECT_EQ((std::vector<std::string>{"/sbin/vgremove -f /dev/vg1", "/sbin/pvremove -ff -y /dev/md2",
                                        "/sbin/pvremove -ff -y /dev/md3", "/bin/rm -rf /dev/vg1"}),
              Starts());
    EXPECT_TRUE(app.Logged("failed to remove VG /dev/vg1"));
    EXPECT_EQ(-1, VEXALvmRemove(nullptr, nullptr));
}

// Follows one PV to its volume and takes the stack down from the top: snapshot mount, snapshot,
// volume, group, PV label. Each layer rests on the next, so the order of the starts is part of
// what is checked.
TEST_F(LvmTest, RmLvpathTearsDownSnapshotsVolumeGroupAndLabel)
{
    InstallLvmFakes();
    app.InstallFake("/sbin/pvs", Answers({Reply("  /dev/md20:vg3:volume_9:\n  /dev/md2:vg1:volume_1:\n")}));
    // A real directory, so that its removal can be observed. The blank in its name tests the
    // unescaping of the mount table.
    Appliance::MakeDirs("/volume1/@snap one");
    // In /proc/mounts a blank in a path is written as octal \040. The table also holds lines that
    // must be left alone: the volume's own mount, an aufs mount of a snapshot, and a snapshot of
    // another group.
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n"
                                    "/dev/vg1/volume_1 /volume1 ext4 rw 0 0\n"
                                    "/dev/vg1/volume_1snap1 /volume1/@snap\\040one ext4 ro 0 0\n"
                                    "/dev/vg1/volume_1snap2 /volume1/@aufs aufs ro 0 0\n"
                                    "/dev/vg3/volume_9snap1 /volume9/@snap ext4 ro 0 0\n");
    EXPECT_EQ(0, VEXALvmRmLvpath("/dev/md2"));
    EXPECT_EQ((std::vector<std::string>{
                  "/sbin/pvs -o pv_name,vg_name,lv_name,origin --noheading --separator :",
                  "/bin/umount -f -k /volume1/@snap one", "/sbin/lvremove -f /dev/vg1/volume_1snap1",
                  "/sbin/lvremove -f /dev/vg1/volume_1", "/sbin/vgremove -f /dev/vg1", "/sbin/pvremove -f /dev/md2"}),
              Starts());
    // One snapshot was unmounted, and exactly one pause of a second was asked for. The comparison
    // is in microseconds, to which the second converts by itself.
    EXPECT_EQ(std::vector<std::chrono::microseconds>{std::chrono::seconds(1)}, gPauses);
    EXPECT_FALSE(Appliance::Exists("/volume1/@snap one"));
}

TEST_F(LvmTest, RmLvpathOfAPvWithoutVolumesDoesNothing)
{
    InstallLvmFakes();
    // The PV has a group but an empty volume field, so no volume path can be formed. The one start
    // counted below is this pvs query.
    app.InstallFake("/sbin/pvs", Answers({Reply("  /dev/md2:vg1::\n")}));
    EXPECT_EQ(0, VEXALvmRmLvpath("/dev/md2"));
    EXPECT_EQ(1u, Starts().size());
    EXPECT_EQ(-1, VEXALvmRmLvpath(nullptr));
}

// Each round lists the PVs, then removes the groups and PVs on internal disks. The rounds end when
// none is found or when none could be removed.
TEST_F(LvmTest, RemoveAllRunsRoundsOverTheAppliancesDisks)
{
    WriteDefaults();
    struct Case {
        const char *name;
        int pvremoveStatus;
        // With a working pvremove the second listing is empty and ends the loop after 2 starts.
        // With a failing one the first round removes nothing, so there is no second listing; the
        // result is 0 in both cases.
        size_t pvsStarts;
    } cases[] = {
        {.name = "a round removes a PV, the next finds none", .pvremoveStatus = 0, .pvsStarts = 2},
        {.name = "a PV that keeps failing ends the rounds", .pvremoveStatus = 5, .pvsStarts = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstallLvmFakes();
        app.InstallFake("/sbin/pvremove", Answers({Reply("", c.pvremoveStatus)}));
        // sda is an internal bay, sdi a cache port, md2 no disk of a port.
        app.InstallFake("/sbin/pvs", Answers({Reply("  /dev/sda3|vg1|U1|1\n  /dev/sdi3|vg2|U2|1\n"
                                                    "  /dev/md2|vg3|U3|1\n"),
                                              Reply("")}));
        unlink(vexasim::kCallLog);
        EXPECT_EQ(0, VEXALvmInternalVgRemoveAll());
        EXPECT_EQ(c.pvsStarts, app.Calls("/sbin/pvs").size());
        // One group and one PV exactly: neither the disk on the cache port nor the md device may
        // lead to a removal.
        EXPECT_EQ((std::vector<Args>{{"-f", "/dev/vg1"}}), ArgsOf("/sbin/vgremove"));
        EXPECT_EQ((std::vector<Args>{{"-ff", "-y", "/dev/sda3"}}), ArgsOf("/sbin/pvremove"));
    }
    // /sbin/lvm is the tool behind VEXALvmPvscan; its failure, unlike that of pvremove, makes the
    // whole run fail.
    app.InstallFake("/sbin/lvm", Answers({Reply("", 3)}));
    EXPECT_EQ(-1, VEXALvmInternalVgRemoveAll());
}

// pvremove that reports success while the PV stays listed must not keep
// the rounds going for ever.
TEST_F(LvmTest, RemoveAllGivesUpOnAPvThatStaysListed)
{
    WriteDefaults();
    InstallLvmFakes();
    // A single answer is repeated for each start, so the PV stays listed however often its removal
    // succeeds.
    app.InstallFake("/sbin/pvs", Answers({Reply("  /dev/sda3|vg1|U1|1\n")}));
    unlink(vexasim::kCallLog);
    // Run in a child because alarm would kill the whole test program. If the rounds never ended,
    // SIGALRM would end the child after 20 seconds and the test would fail instead of hanging.
    EXPECT_EQ(0, InChild([] {
                  alarm(20);
                  return VEXALvmInternalVgRemoveAll() == -1 ? 0 : 1;
              }));
    EXPECT_TRUE(app.Logged("Reach PV remove round limit"));
    const size_t rounds = app.Calls("/sbin/pvs").size();
    EXPECT_GT(rounds, 1u);
    // Each listing is followed by one removal. The limit itself is not fixed here, only that more
    // than one round is tried.
    EXPECT_EQ(rounds, app.Calls("/sbin/pvremove").size());
}

TEST_F(LvmTest, RecordsAndTheirSharedRelease)
{
    LVM_VG_INFO *pVg = VEXALvmVgInfoAlloc();
    ASSERT_NE(nullptr, pVg);
    ASSERT_NE(nullptr, pVg->pPvList);
    for (const char *name : {"volume_1", "iscsi_2", "volume_3"}) {
        LVM_LV_INFO *pLv = VEXALvmLvInfoAlloc();
        ASSERT_NE(nullptr, pLv);
        std::snprintf(pLv->name, sizeof(pLv->name), "%s", name);
        pLv->pNext = pLv; // cleared on append
        VEXALvmLvInfoListAppend(&pVg->pLvList, pLv);
    }
    // The copy must keep the order and have nodes of its own. It is freed before the original is
    // used again, so shared nodes would show up in the checks below.
    LVM_LV_INFO *pCopy = VEXALvmLvInfoListDup(pVg->pLvList);
    std::string names;
    for (const LVM_LV_INFO *p = pCopy; p; p = p->pNext) {
        names += std::string(p->name) + ";";
    }
    EXPECT_EQ("volume_1;iscsi_2;volume_3;", names);
    EXPECT_NE(pVg->pLvList, pCopy);
    VEXALvmLvInfoListFree(pCopy);
    // Two holders: the first free only counts down (the sanitizer build
    // sees a use after free otherwise).
    pVg->useCount = 2;
    VEXALvmVgInfoFree(pVg);
    // Reading the record after a free is valid here only because one holder is left. The next free
    // releases it, and pVg must not be touched after that.
    EXPECT_EQ(1, pVg->useCount);
    EXPECT_STREQ("volume_1", pVg->pLvList->name);
    VEXALvmVgInfoFree(pVg);
    VEXALvmVgInfoFree(nullptr);
}

} // namespace
