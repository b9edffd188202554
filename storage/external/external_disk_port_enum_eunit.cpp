// The disks that the expansion units' chips report.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "external_int.h"
#include "vexa/external.h"
#include "vlibc/file.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Fills szBuf with names that are each followed by a space, such as "sdga sdgb ", the form in
// which VEXAExternalDiskPortTypeGet searches it. Returns 0 only when at least one name was added,
// so -1 also means that no disk was found. A nonzero blOpenTest keeps only disks whose device node
// can be opened.
int VEXAExternalDiskPortEnumEunit(int blOpenTest, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    std::memset(szBuf, 0, static_cast<size_t>(cbBuf));

    dirent **entries = nullptr;
    const int count = scandir(storage::internal::kScsiHostDir, &entries, nullptr, alphasort);
    if (count < 0) {
        return -1;
    }
    // scandir hands over the array and every entry in it.
    const vlibc::UniqueMalloc<dirent *> array(entries);
    std::vector<vlibc::UniqueMalloc<dirent>> hosts;
    hosts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        hosts.emplace_back(entries[i]);
    }
    int added = 0;
    size_t used = 0;
    for (const vlibc::UniqueMalloc<dirent> &host : hosts) {
        const char *hostName = host.get()->d_name;
        if (fnmatch("host*", hostName, 0) != 0) {
            continue;
        }
        // A host without this file, or without the key in it, is passed over and the scan goes on.
        char infoPath[512];
        char list[256] = "";
        if (!vlibc::FormatInto(infoPath, sizeof(infoPath), "%s%s/vexa_pm_info", storage::internal::kScsiHostDir,
                               hostName) ||
            VLIBCFileGetKeyValue(infoPath, "vexa_device_list", list, sizeof(list), 0) <= 0) {
            continue;
        }
        // "/dev/sdga,/dev/sdgb": the walk ends at the first item that does
        // not parse or is not followed by a comma.
        const char *p = list;
        for (;;) {
            char name[32];
            int consumed = 0;
            // The width 31 leaves room for the terminator in name[32]. %n is not counted in the
            // result, so 1 means that a name was read. For "/dev/sdga,/dev/sdgb" consumed becomes
            // 9 and p then stands on the comma. For "/dev/sdga1" the name "sdga" is taken, but the
            // walk ends at the digit.
            if (std::sscanf(p, "/dev/%31[a-zA-Z]%n", name, &consumed) != 1) {
                break;
            }
            char devPath[64];
            bool usable = true;
            if (blOpenTest) {
                usable = false;
                if (vlibc::FormatInto(devPath, sizeof(devPath), "/dev/%s", name)) {
                    // Opening for read and write is the whole test; the descriptor is closed at
                    // the end of this block.
                    const vlibc::UniqueFd fd(open(devPath, O_RDWR | O_CLOEXEC));
                    usable = static_cast<bool>(fd);
                }
            }
            if (usable) {
                if (!vlibc::FormatInto(szBuf + used, cbBuf - static_cast<long>(used), "%s ", name)) {
                    // Cuts off the name that did not fit. The complete names before it stay in
                    // szBuf although the call returns -1.
                    szBuf[used] = '\0';
                    VLIBC_ERR(VEXA_ERR_EXTERNAL_PORT_LIST_FULL);
                    return -1;
                }
                // Moves to the terminator, which the next name overwrites: "sdga " advances used
                // by 5.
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
