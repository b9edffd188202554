// The share lists of the backup task files made folder lists in one walk:
// the bytes and results of the conversion a section at a time, and a file
// that cannot be rewritten reported and left as it was.
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "tests/core/file_fixture.h"
#include "vexa/migration.h"
#include "vexa/migration_backup.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using namespace backup_test;

constexpr const char *kFile = "/etc/vexalocalbkp.conf";

// The conversion a section at a time, each section read, changed in one
// hash used for all of them, and written back alone: what the step did
// before it walked a file once, kept as the measure of the walk.
int ConvertOneAtATime(const char *file)
{
    vlibc::OwnedHash section(VLIBCSzHashAlloc(1024));
    vlibc::OwnedList names(VLIBCSzListAlloc(1024));
    if (VLIBCFileEnumSection(file, names.ptr()) <= 0) {
        return 0;
    }
    for (int i = 0; i < names->count; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        VLIBCSzHashReset(section.get());
        bool ok = VLIBCFileGetSection(file, name.c_str(), section.ptr()) >= 0;
        const char *shares = ok ? VLIBCSzHashGetValue(section.get(), "bkp_shares") : nullptr;
        if (ok && !VLIBCSzHashGetValue(section.get(), "bkp_folders")) {
            std::string folders;
            if (shares && *shares) {
                folders = "/";
                for (const char *p = shares; *p; ++p) {
                    folders += *p == ',' ? std::string(":/") : std::string(1, *p);
                }
            }
            ok = shares && folders.size() <= 4094 &&
                 VLIBCSzHashSetValue(section.ptr(), "bkp_folders", folders.c_str()) >= 0;
        }
        if (!ok) {
            return -1;
        }
        if (!shares) {
            continue;
        }
        VLIBCSzHashRemoveKey(section.get(), "bkp_shares");
        VLIBCFileSetSection(file, name.c_str(), nullptr, section.get(), "\t%s=\"%s\"\n");
    }
    return 0;
}

class BkpFoldersWalkTest : public BackupApplianceTest {};

TEST_F(BkpFoldersWalkTest, TheWalkLeavesWhatTheConversionOfEachSectionLeaves)
{
    // "ah" and "bd" share the last home slot of a hash of 31 slots: which
    // of them wraps round to the first slot, and so which is written first,
    // depends on what the hash held before.
    struct Case {
        const char *name;
        std::string file;
        int ret;
    } cases[] = {
        {.name = "sections to convert, converted and half converted",
         .file = "[A]\n\tbkp_shares=\"music,photo\"\n\tdest_share=\"USB\"\n[B]\n\tbkp_folders=\"/x\"\n"
                 "[C]\n\tbkp_shares=\"old\"\n\tbkp_folders=\"/new\"\n[D]\n\tbkp_shares=\"\"\n",
         .ret = 0},
        {.name = "pairs whose order the hash's history decides",
         .file = "[A]\n\tah=\"1\"\n\tbkp_shares=\"a\"\n[B]\n\tbd=\"1\"\n\tah=\"2\"\n\tbkp_shares=\"b\"\n"
                 "[C]\n\tbd=\"1\"\n\tbkp_shares=\"c\"\n\tah=\"3\"\n",
         .ret = 0},
        {.name = "comment lines and a section named twice",
         .file = "# head\n[A]\n# note\n\tbkp_shares=\"a\"\n; more\n[B]\n\tbkp_shares=\"b\"\n[A]\n\tbkp_shares=\"z\"\n",
         .ret = 0},
        {.name = "a section with neither key: the sections before it stay converted",
         .file = "[A]\n\tbkp_shares=\"a\"\n[Broken]\n\tbkp_ip=\"x\"\n[C]\n\tbkp_shares=\"c\"\n",
         .ret = -1},
        {.name = "a list too long for the readers",
         .file = "[A]\n\tbkp_shares=\"a\"\n[Long]\n\tbkp_shares=\"" + std::string(4094, 's') + "\"\n",
         .ret = -1},
        {.name = "no section", .file = "# none\n", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kFile, c.file);
        EXPECT_EQ(c.ret, ConvertOneAtATime(kFile));
        const std::string one = Appliance::ReadFile(kFile);
        Appliance::WriteFile(kFile, c.file);
        app.ClearLog();
        EXPECT_EQ(c.ret, UpdateBkpSharesToFolders(kFile));
        EXPECT_EQ(one, Appliance::ReadFile(kFile));
        EXPECT_EQ(c.ret != 0, app.Logged("Fail to convert bkp_share to bkp_folder in /etc/vexalocalbkp.conf"));
    }
}

// A carriage return inside an old value ends no line for the readers of
// the task file: its section is converted all the same, every value as it
// stands, the share list that holds one included. One that the readers
// would trim off the end of a value is still refused: that section keeps
// its share list, the others are converted.
TEST_F(BkpFoldersWalkTest, ACarriageReturnInsideAnOldValueIsCarriedOver)
{
    Appliance::WriteFile(kFile, "[A]\n\tbkp_shares=\"mu\rsic,photo\"\n"
                                "[B]\n\tbkp_shares=\"b\"\n\tdest_share=\"US\rB\"\n"
                                "[C]\n\tbkp_shares=\"c\"\n"
                                "[D]\n\tbkp_shares=\"d\"\n\tnote=\" x\r\"\n"
                                "[B]\n\tbkp_shares=\"other\"\n"); // replaced by the first B's conversion
    const Sections converted = {
        {"A", {{"bkp_folders", "\"/mu\rsic:/photo\""}}},
        {"B", {{"bkp_folders", "\"/b\""}, {"dest_share", "\"US\rB\""}}},
        {"C", {{"bkp_folders", "\"/c\""}}},
        {"D", {{"bkp_shares", "\"d\""}, {"note", "\" x\r\""}}},
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        app.ClearLog();
        EXPECT_EQ(0, UpdateBkpSharesToFolders(kFile));
        EXPECT_EQ(converted, RawSections(kFile));
        EXPECT_FALSE(app.Logged("Fail to convert"));
        char folders[64] = "";
        ASSERT_EQ(0, VLIBCFileGetSectionValue(kFile, "A", "bkp_folders", folders, sizeof(folders)));
        EXPECT_STREQ("/mu\rsic:/photo", folders);
    }
}

TEST_F(BkpFoldersWalkTest, AFileThatCannotBeRewrittenIsAFailedConversion)
{
    // A task file on a file system with no room for its rewrite: nothing is
    // converted, and the step says so, where the conversion a section at a
    // time reported success with nothing written.
    const std::string file = "[A]\n\tbkp_shares=\"a\"\n[B]\n\tbkp_shares=\"b\"\n";
    filetest::MountTmpfs("/full", 64 * 1024);
    Appliance::WriteFile("/full/bkp.conf", file, 0600);
    filetest::FillUp("/full");
    app.ClearLog();
    EXPECT_EQ(-1, UpdateBkpSharesToFolders("/full/bkp.conf"));
    EXPECT_TRUE(app.Logged("Fail to convert bkp_share to bkp_folder in /full/bkp.conf"));
    EXPECT_EQ(file, Appliance::ReadFile("/full/bkp.conf"));
    EXPECT_EQ(0600u, filetest::StatOf("/full/bkp.conf").st_mode & 07777);
    EXPECT_TRUE(filetest::TempFilesIn("/full").empty());
}

} // namespace
