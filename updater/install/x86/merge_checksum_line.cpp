// A repair run of the installed build replaces one image's line of the
// installed checksum list.
#include <unistd.h>

#include <cstdio>

#include "install/install_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace updater::internal;

int UPDTMergeChecksumLine(const char *szNewList, const char *szInstalledList, const char *szName)
{
    if (!szNewList || !szInstalledList || !szName) {
        VLIBC_LOG("Bad parameter");
        return -1;
    }
    std::vector<std::string> found;
    if (!ChecksumLinesOf(szNewList, szName, &found)) {
        VLIBC_LOG("Failed to open %s [%m]", szNewList);
        return -1;
    }
    if (found.empty()) {
        VLIBC_LOG("Pattern [%s] doesn't present in [%s]", szName, szNewList);
        return -1;
    }

    const vlibc::UniqueFile installed(std::fopen(szInstalledList, "re"));
    if (!installed) {
        VLIBC_LOG("Failed to open %s [%m]", szInstalledList);
        return -1;
    }
    // The other images' lines stay as they are, in their order; the new
    // line goes last.
    std::vector<std::string> kept;
    char line[512];
    while (std::fgets(line, sizeof(line), installed.get())) {
        if (!IsLineOf(line, szName)) {
            kept.push_back(line);
        }
    }
    kept.push_back(found.front());

    vlibc::ScratchFile scratch(std::string(szInstalledList) + ".tmp.XXXXXX");
    if (!scratch.Ok() || !WriteLines(scratch, kept)) {
        VLIBC_LOG("Failed to open %s [%m]", scratch.Path().c_str());
        return -1;
    }
    const int ret = VLIBCExec("/bin/mv", "-f", scratch.Path().c_str(), szInstalledList, nullptr);
    if (ret != 0) {
        VLIBC_LOG("Cmd [%s] fail, ret = %d", ("/bin/mv -f " + scratch.Path() + " " + szInstalledList).c_str(), ret);
        return -1;
    }
    return 0;
}
