// The device-mapper nodes of a volume group and its folder under "/dev".
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "lvm_int.h"
#include "vlibc/owner.h"

int VEXALvmRemoveDev(const char *szVgPath)
{
    if (!szVgPath) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (std::strncmp(szVgPath, "/dev/vg", std::strlen("/dev/vg")) != 0) {
        return 0;
    }
    // Nothing is removed for a path that is not exactly a group's: the
    // folder goes recursively.
    LVM_PATH_INFO info{};
    if (VEXALvmPathParse(szVgPath, &info) != 0 || info.lvName[0] != '\0') {
        VLIBC_LOG("Failed to parse '%s'", szVgPath);
        return -1;
    }
    // Node names are "<VG>-<LV>": "vg1-" never begins a node of vg10.
    const std::string prefix = std::string(info.vgName) + "-";
    vlibc::UniqueDir dir(opendir(storage::internal::kDevMapper));
    if (!dir) {
        VLIBC_LOG("Failed to opendir %s, errno=%m", storage::internal::kDevMapper);
    } else {
        std::vector<std::string> names;
        while (const dirent *entry = readdir(dir.get())) {
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
                names.emplace_back(entry->d_name);
            }
        }
        for (const std::string &name : names) {
            storage::internal::LvmToolRun({storage::internal::kDmsetup, "remove", name});
            const std::string node = std::string(storage::internal::kDevMapper) + "/" + name;
            unlink(node.c_str());
        }
    }
    // The step runs /bin/rm -rf itself, as the other LVM steps run their tools.
    const std::vector<std::string> rm = {storage::internal::kRm, "-rf", info.vgPath};
    if (storage::internal::LvmToolRun(rm) != 0) {
        VLIBC_LOG("Failed to rm -rf '%s'", info.vgPath);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
