// What every appliance of a suite that links vexasim_updater carries beside
// the generic harness: the built updater, the appliance's checksum tool, its
// flash tools and the kill point of the updater's kill tests.
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "crash_states.h"
#include "flash_fixtures.h"
#include "kill_point.h"
#include "standard_tools.h"
#include "ubi_appliance.h"
#include "vexasim.h"

#ifndef VEXASIM_UPDATER_HOST_PATH
#error "VEXASIM_UPDATER_HOST_PATH must name the built updater"
#endif

namespace vexasim {
namespace {

void AddUpdaterTools(const std::string &root)
{
    BindProgram(VEXASIM_UPDATER_HOST_PATH, root + kUpdaterBinary);
    InstallCksumTool(root);
    InstallFlashTools(root);
    InstallKillPoint(root);
    InstallSyncRecorder(root);
}

[[maybe_unused]] const bool gAdded = AddRootStep(AddUpdaterTools);

std::string Dirname(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

} // namespace

void Appliance::InstallUpdater(const std::string &path)
{
    MakeDirs(Dirname(path));
    unlink(path.c_str());
    // A link keeps the program's own path, from which it finds its patch.
    if (symlink(kUpdaterBinary, path.c_str()) != 0) {
        throw std::runtime_error("simulated appliance: symlink " + path);
    }
}

} // namespace vexasim
