// Tearing down the LVM stack on one physical volume: the mounts of its
// snapshots, the volumes, the group and the label.
#include <mntent.h>
#include <unistd.h>

#include <cstring>

#include "lvm_int.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

void RunLogged(const std::vector<std::string> &argv)
{
    // The teardown goes on past a failed step; the log tells what is left.
    const int status = storage::internal::LvmToolRun(argv);
    if (status > 0) {
        VLIBC_LOG("Failed to %s", storage::internal::LvmCommandText(argv).c_str());
    }
}

} // namespace

int VEXALvmRmLvpath(const char *szPvDevice)
{
    if (!szPvDevice) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char lvPath[256] = "";
    if (VEXALvmGetLvpath(szPvDevice, lvPath, sizeof(lvPath)) != 0) {
        return 0;
    }
    constexpr const char *kMounts = "/proc/mounts";
    struct Mount {
        std::string dir;
        std::string device;
    };
    std::vector<Mount> snapshots;
    {
        const vlibc::Owned<FILE, endmntent> table(setmntent(kMounts, "r"));
        if (!table) {
            VLIBC_LOG("Failed to open %s", kMounts);
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return -1;
        }
        // The snapshots of a volume are named after it with an "s" behind.
        const std::string snapPrefix = std::string(lvPath) + "s";
        mntent entry{};
        char buf[4096];
        while (getmntent_r(table.get(), &entry, buf, sizeof(buf))) {
            if (std::strcmp(entry.mnt_type, "aufs") != 0 &&
                std::strncmp(entry.mnt_fsname, snapPrefix.c_str(), snapPrefix.size()) == 0) {
                snapshots.push_back({entry.mnt_dir, entry.mnt_fsname});
            }
        }
    }
    for (const Mount &m : snapshots) {
        RunLogged({storage::internal::kUmount, "-f", "-k", m.dir});
        vlibc::Pause(std::chrono::seconds(1));
        if (rmdir(m.dir.c_str()) != 0) {
            VLIBC_LOG("Failed to rmdir(%s)", m.dir.c_str());
        }
        RunLogged({storage::internal::kLvremove, "-f", m.device});
    }
    RunLogged({storage::internal::kLvremove, "-f", lvPath});
    const char *lastSlash = std::strrchr(lvPath, '/');
    if (!lastSlash || lastSlash == lvPath) {
        VLIBC_LOG("szLVPath=[%s]", lvPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string vgPath(lvPath, static_cast<std::size_t>(lastSlash - lvPath));
    RunLogged({storage::internal::kVgremove, "-f", vgPath});
    RunLogged({storage::internal::kPvremove, "-f", szPvDevice});
    return 0;
}
