// The updater's start-up and command line, run as the real program inside
// the simulated appliance.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "run/run_int.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

class UpdaterCmdlineTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { Appliance::InstallUpdater(kProgram); }

    // Puts kProgram in front, so callers pass just the options. The vector is taken by value, so a
    // caller's own list stays unchanged.
    vexasim::RunResult RunUpdater(std::vector<std::string> args) const
    {
        args.insert(args.begin(), kProgram);
        return app.Run(args);
    }

    static constexpr const char *kProgram = "/volume1/upd@te/updater";
};

TEST_F(UpdaterCmdlineTest, HelpPrintsBannerAndUsage)
{
    const vexasim::RunResult r = RunUpdater({"-h"});
    EXPECT_EQ(0, r.status);
    const std::string usage =
        "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]\n"
        " -g: for group update\n"
        " -c: Do configuration upgrade\n"
        " -p: version file path for '-c' option \n"
        " -v: specify an avaible volume for upgrade task.\n"
        " -x: decompress hda1.tgz to VexaUpgrade.tar, default to mv hda1.tgz to VexaUpgrade.tar.gz\n"
        " -d: specify an upd@ter path and check version of system on disk.\n";
    // Guards the subtractions below: sizes are unsigned, so output shorter than the usage text
    // would wrap round to a huge offset and make substr throw. Being strict, it also demands some
    // text before the usage.
    ASSERT_GT(r.out.size(), usage.size());
    EXPECT_EQ(usage, r.out.substr(r.out.size() - usage.size()));
    const std::string banner = r.out.substr(0, r.out.size() - usage.size());
    EXPECT_EQ(0u, banner.find("KRM updater")) << banner;
    EXPECT_TRUE(app.Logged("Start of the updater..."));
}

TEST_F(UpdaterCmdlineTest, BannerIsNotStoredAsPlainText)
{
    char banner[512];
    ASSERT_GT(BannerGet(banner, sizeof(banner)), 0);
    const std::string program = Appliance::ReadFile(vexasim::kUpdaterBinary);
    // Searches the updater binary for the first 24 characters of the banner. The length check
    // above matters, since an empty string would be found at offset 0.
    EXPECT_EQ(std::string::npos, program.find(std::string(banner).substr(0, 24)));
}

TEST_F(UpdaterCmdlineTest, InvalidOrIncompleteOptionsExit255)
{
    // One unknown option, then three that lack their value: -v and -d alone, and -c after a valid
    // -g.
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{"-q"}}, {{"-v"}}, {{"-g", "-c"}}, {{"-d"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front());
        // Every case expects the same two lines, so lines left from the run before would let a
        // silent run pass.
        app.ClearLog();
        const vexasim::RunResult r = RunUpdater(c.args);
        EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, r.status);
        EXPECT_TRUE(app.Logged("Start of the updater..."));
        EXPECT_TRUE(app.Logged("updater: invalid option [?]"));
    }
}

TEST_F(UpdaterCmdlineTest, ArgumentLongerThanItsFieldIsRefused)
{
    // The value is 7 + 40 = 47 characters long.
    const vexasim::RunResult r = RunUpdater({"-v", "/volume" + std::string(40, '1')});
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, r.status);
    EXPECT_TRUE(app.Logged("argument of option [v] is longer than 31 bytes"));
}

TEST_F(UpdaterCmdlineTest, ProgramPathTooLongForTheUpdateDirectoryIsRefused)
{
    // A program path of 256 characters: one more than the field holds.
    std::string dir = "/volume1";
    // dir grows from 8 to 69, 130, 191 and then 248: the last pass adds a slash and 247 - 191 = 56
    // characters. The 8 of "/updater" make it 256.
    while (dir.size() < 248) {
        dir += "/" + std::string(std::min<std::size_t>(60, 247 - dir.size()), 'd');
    }
    ASSERT_EQ(256u, (dir + "/updater").size());
    Appliance::InstallUpdater(dir + "/updater");
    const vexasim::RunResult r = app.Run({dir + "/updater"});
    EXPECT_EQ(UPDT_EXIT_CHDIR, r.status);
    EXPECT_TRUE(app.Logged("the program path is too long for the update directory"));
}

// A program path whose directory part does not fit the field is refused
// whole, with the field left empty, rather than cut to another folder.
TEST_F(UpdaterCmdlineTest, UpdateDirectoryTooLongForItsFieldIsRefusedInProcess)
{
    // Calling the function in this process lets the test read the field and the error code, which
    // a run of the separate program does not show.
    RunStateReset();
    // 248 + 8 = 256 characters, one over the 255 named in the message.
    const std::string tooLong = std::string(248, 'a') + "/updater";
    EXPECT_EQ(-1, UpdateDirFromProgramPath(tooLong.c_str()));
    EXPECT_STREQ("", gRun.szUpdateDir);
    EXPECT_TRUE(app.Logged("the program path is too long for the update directory (255 bytes at most)"));
    EXPECT_EQ(UPDT_ERR_PATH_TOO_LONG, VLIBCErrorCodeGet());
}

} // namespace
