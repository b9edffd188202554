// The crash-state check itself (crash_states.h): the recorder follows the
// programs a run starts, and each state it builds keeps exactly what was
// made lasting, under the crash model it stands for.
#include <stdexcept>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "crash_states.h"

namespace {

using vexasim::Appliance;
using vexasim::CrashState;

class CrashStatesTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::WriteFile("/volume1/old", "old bytes\n");
        Appliance::WriteFile("/volume1/kept/inner", "inner bytes\n");
    }

    // Runs the shell text under the recorder: its states, the start's first.
    std::vector<CrashState> StatesOf(const std::string &script, int *pSyncs = nullptr,
                                     std::vector<vexasim::SyncRoot> roots = {{"/volume1"}})
    {
        vexasim::SyncRecording rec(std::move(roots));
        const vexasim::RunResult run = app.Run({"/bin/sh", "-c", script}, "", 60, rec.RunEnv());
        rec.Stop();
        EXPECT_EQ(0, run.status) << run.err;
        if (pSyncs) {
            *pSyncs = rec.Syncs();
        }
        return rec.States();
    }
};

// File, or "absent", "torn", "folder" in one state.
std::string Show(const CrashState &state, const std::string &path)
{
    if (!state.Has(path)) {
        return "absent";
    }
    if (state.entries.at(path).folder) {
        return "folder";
    }
    if (state.entries.at(path).torn) {
        return "torn";
    }
    return *state.File(path);
}

TEST_F(CrashStatesTest, TheStartHoldsWhatWasThere)
{
    const std::vector<CrashState> states = StatesOf("true");
    ASSERT_EQ(1u, states.size());
    EXPECT_EQ("at the start", states[0].point);
    EXPECT_EQ("old bytes\n", Show(states[0], "/volume1/old"));
    EXPECT_EQ("inner bytes\n", Show(states[0], "/volume1/kept/inner"));
    EXPECT_EQ((std::vector<std::string>{"kept", "old"}), states[0].List("/volume1"));
}

struct Case {
    const char *name;
    const char *script;
    const char *path;
    // The path in each state, the start's first (a state equal to the one
    // before it is not repeated).
    std::vector<std::string> seen;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class CrashStatesCaseTest : public CrashStatesTest, public testing::WithParamInterface<Case> {};

TEST_P(CrashStatesCaseTest, EachStateKeepsWhatWasMadeLasting)
{
    const Case &c = GetParam();
    std::vector<std::string> seen;
    for (const CrashState &state : StatesOf(c.script)) {
        seen.push_back(Show(state, c.path));
    }
    EXPECT_EQ(c.seen, seen);
}

const Case kCases[] = {
    // Data synced, then the folder: only then does the new file last.
    {"new_file_lasts_with_its_folder",
     "echo new > /volume1/new && sync /volume1/new && sync /volume1",
     "/volume1/new",
     {"absent", "new\n"}},
    // The folder synced first: the entry lasts, the unsynced data does not.
    {"new_file_entry_without_its_data", "echo new > /volume1/new && sync /volume1", "/volume1/new", {"absent", "torn"}},
    // A file rewritten in place is torn until synced.
    {"rewrite_is_torn_until_synced",
     "echo changed > /volume1/old && sync /volume1/old",
     "/volume1/old",
     {"old bytes\n", "torn", "changed\n"}},
    // A rewrite: a scratch file synced, renamed over the old file, the
    // folder synced. Without the data's sync the new name holds a torn file.
    {"rewrite_by_rename",
     "t=$(mktemp /volume1/old.XXXXXX) && echo new > $t && sync $t && mv $t /volume1/old && sync /volume1",
     "/volume1/old",
     {"old bytes\n", "new\n"}},
    {"rewrite_by_rename_without_the_data_sync",
     "t=$(mktemp /volume1/old.XXXXXX) && echo new > $t && mv $t /volume1/old && sync /volume1",
     "/volume1/old",
     {"old bytes\n", "torn"}},
    // A rename by mv is undone until the folder (here the file system) is
    // synced, and the old name keeps its bytes.
    {"rename_undone_until_syncfs_old_name",
     "mv /volume1/old /volume1/moved && sync -f /volume1/moved",
     "/volume1/old",
     {"old bytes\n", "absent"}},
    {"rename_undone_until_syncfs_new_name",
     "mv /volume1/old /volume1/moved && sync -f /volume1/moved",
     "/volume1/moved",
     {"absent", "old bytes\n"}},
    // A removal is undone until its folder is synced; a sync of another
    // folder does not make it last.
    {"removal_lasts_with_its_own_folder",
     "rm /volume1/kept/inner && sync /volume1 && sync /volume1/kept",
     "/volume1/kept/inner",
     {"inner bytes\n", "absent"}},
    // A whole sync makes a tool's copy last at once.
    {"copy_lasts_with_sync", "cp /volume1/old /volume1/copy && sync", "/volume1/copy", {"absent", "old bytes\n"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CrashStatesCaseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A file that keeps no cache (a flash chip's image) holds each write as it
// lands, whatever is synced, and a cut in the middle of a write leaves its
// first half; its states come in order with those of the volume. A change
// the recorder does not follow (a truncation) is no record to judge.
TEST_F(CrashStatesTest, AFileThatKeepsNoCacheHoldsEachWriteAsItLands)
{
    Appliance::WriteFile("/chip.img", "........");
    const std::vector<vexasim::SyncRoot> roots = {{"/volume1"}, {.path = "/chip.img", .noCache = true}};
    std::vector<std::string> seen;
    for (const CrashState &state : StatesOf("printf ABCD | dd of=/chip.img bs=2 conv=notrunc status=none && "
                                            "echo new > /volume1/new && sync && "
                                            "printf EF | dd of=/chip.img bs=2 seek=3 conv=notrunc status=none",
                                            nullptr, roots)) {
        seen.push_back(Show(state, "/chip.img") + " " + Show(state, "/volume1/new"));
    }
    EXPECT_EQ((std::vector<std::string>{"........ absent", "A....... absent", "AB...... absent", "ABC..... absent",
                                        "ABCD.... absent", "ABCD.... new\n", "ABCD..E. new\n", "ABCD..EF new\n"}),
              seen);

    vexasim::SyncRecording rec(roots);
    const vexasim::RunResult run = app.Run({"/bin/sh", "-c", "printf AB > /chip.img"}, "", 60, rec.RunEnv());
    rec.Stop();
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_THROW(rec.States(), std::runtime_error);
}

TEST_F(CrashStatesTest, CountsTheSyncsOfEveryProgram)
{
    int syncs = 0;
    StatesOf("sync /volume1/old; sync -f /volume1; sync; sh -c 'sync /volume1'", &syncs);
    EXPECT_EQ(4, syncs);
}

} // namespace
