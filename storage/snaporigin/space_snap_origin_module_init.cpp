// The once-per-boot removal of origin nodes that a previous boot left.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "snaporigin_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

constexpr const char *kMapperDir = "/dev/mapper";

// Names "vol" anything "-origin", as the nodes of origin targets are named.
bool IsOriginNode(const char *szName)
{
    constexpr char kHead[] = "vol";
    constexpr char kTail[] = "-origin";
    const size_t len = std::strlen(szName);
    return len >= sizeof(kHead) - 1 + sizeof(kTail) - 1 && std::strncmp(szName, kHead, sizeof(kHead) - 1) == 0 &&
           std::strcmp(szName + len - (sizeof(kTail) - 1), kTail) == 0;
}

// Unlinks every origin node of the folder: 0, or -1 when one stays.
int RemoveOriginNodes()
{
    DIR *dir = opendir(kMapperDir);
    if (!dir) {
        return 0; // no folder, no stale node
    }
    int ret = 0;
    while (const dirent *entry = readdir(dir)) {
        if (!IsOriginNode(entry->d_name)) {
            continue;
        }
        const std::string path = std::string(kMapperDir) + "/" + entry->d_name;
        if (unlink(path.c_str()) != 0) {
            VLIBC_LOG("failed to remove %s, errno=%m", path.c_str());
            ret = -1;
        }
    }
    closedir(dir);
    return ret;
}

} // namespace

int VEXASpaceSnapOriginModuleInit(void)
{
    if (VLIBCFileIsRegFile(kSnapOriginModuleInitMarker)) {
        return 0;
    }
    if (RemoveOriginNodes() != 0) {
        return -1;
    }
    return VLIBCFileTouch(kSnapOriginModuleInitMarker) == 0 ? 0 : -1;
}
