// The command line: "hgxv:r:c:p:d:".
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "updt/updater.h"
#include "vlibc/log.h"

namespace {

// Option arguments go into fixed fields. One that does not fit is refused
// rather than cut: a cut volume or file name would name another place.
bool CopyOptionArg(char *field, std::size_t cbField, const char *arg, int opt)
{
    const int n = std::snprintf(field, cbField, "%s", arg);
    if (n < 0 || static_cast<std::size_t>(n) >= cbField) {
        VLIBC_LOG("updater: argument of option [%c] is longer than %zu bytes", opt, cbField - 1);
        field[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

int UPDTParseOptions(int argc, char *argv[])
{
    optind = 1;
    int opt;
    while ((opt = getopt(argc, argv, "hgxv:r:c:p:d:")) != -1) {
        bool ok = true;
        switch (opt) {
        case 'h':
            gUpdtRun.isHelp = 1;
            break;
        case 'g':
            gUpdtRun.isGroupUpdate = 1;
            break;
        case 'x':
            gUpdtRun.isExtract = 1;
            break;
        case 'r':
            gUpdtRun.isRepair = 1;
            [[fallthrough]];
        case 'v':
            ok = CopyOptionArg(gUpdtRun.szTargetVolume, sizeof(gUpdtRun.szTargetVolume), optarg, opt);
            break;
        case 'c':
            gUpdtRun.isConfigUpdate = 1;
            ok = CopyOptionArg(gUpdtRun.szEvent, sizeof(gUpdtRun.szEvent), optarg, opt);
            break;
        case 'p':
            ok = CopyOptionArg(gUpdtRun.szVersionFile, sizeof(gUpdtRun.szVersionFile), optarg, opt);
            break;
        case 'd':
            gUpdtRun.isDiskCheck = 1;
            ok = CopyOptionArg(gUpdtRun.szDiskCheckDir, sizeof(gUpdtRun.szDiskCheckDir), optarg, opt);
            break;
        default:
            VLIBC_LOG("updater: invalid option [%c]", opt);
            return -1;
        }
        if (!ok) {
            return -1;
        }
    }
    return 0;
}
