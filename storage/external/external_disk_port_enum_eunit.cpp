// The disks that the expansion units' chips report.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>

#include <cstdlib>
#include <cstring>

#include "external_int.h"
#include "storage_int.h"
#include "vexa/external.h"
#include "vlibc/file.h"

namespace {

struct DirList {
    dirent **entries = nullptr;
    int count = 0;
    ~DirList()
    {
        for (int i = 0; i < count; ++i) {
            std::free(entries[i]);
        }
        std::free(entries);
    }
};

} // namespace

int VEXAExternalDiskPortEnumEunit(int blOpenTest, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    std::memset(szBuf, 0, static_cast<size_t>(cbBuf));

    DirList hosts;
    hosts.count = scandir(vexa_storage::kScsiHostDir, &hosts.entries, nullptr, alphasort);
    if (hosts.count < 0) {
        hosts.count = 0;
        return -1;
    }
    int added = 0;
    size_t used = 0;
    for (int i = 0; i < hosts.count; ++i) {
        if (fnmatch("host*", hosts.entries[i]->d_name, 0) != 0) {
            continue;
        }
        char infoPath[512];
        char list[256] = "";
        if (!vexa_storage::FormatInto(infoPath, sizeof(infoPath), "%s%s/vexa_pm_info", vexa_storage::kScsiHostDir,
                                      hosts.entries[i]->d_name) ||
            VLIBCFileGetKeyValue(infoPath, "vexa_device_list", list, sizeof(list), 0) <= 0) {
            continue;
        }
        // "/dev/sdga,/dev/sdgb": the walk ends at the first item that does
        // not parse or is not followed by a comma.
        const char *p = list;
        for (;;) {
            char name[32];
            int consumed = 0;
            if (std::sscanf(p, "/dev/%31[a-zA-Z]%n", name, &consumed) != 1) {
                break;
            }
            char devPath[64];
            bool usable = true;
            if (blOpenTest) {
                usable = false;
                if (vexa_storage::FormatInto(devPath, sizeof(devPath), "/dev/%s", name)) {
                    const vlibc::UniqueFd fd(open(devPath, O_RDWR | O_CLOEXEC));
                    usable = static_cast<bool>(fd);
                }
            }
            if (usable) {
                if (!vexa_storage::FormatInto(szBuf + used, cbBuf - static_cast<long>(used), "%s ", name)) {
                    szBuf[used] = '\0';
                    VLIBC_ERR(0xBE00);
                    return -1;
                }
                used += std::strlen(szBuf + used);
                ++added;
            }
            p += consumed;
            if (*p != ',') {
                break;
            }
            ++p;
        }
    }
    return added > 0 ? 0 : -1;
}
