// The command line: "hgxv:r:c:p:d:".
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "run_int.h"
#include "vlibc/log.h"

namespace updater::internal {
namespace {

// Option arguments go into fixed fields. One that does not fit is refused
// rather than cut: a cut volume or file name would name another place.
bool CopyOptionArg(char *field, std::size_t cbField, const char *arg, int opt)
{
    // snprintf returns the length the whole argument needs, without its terminator, so a result
    // equal to cbField is already too long: a 16-byte field takes 15 characters and refuses 16.
    const int n = std::snprintf(field, cbField, "%s", arg);
    if (n < 0 || static_cast<std::size_t>(n) >= cbField) {
        VLIBC_LOG("updater: argument of option [%c] is longer than %zu bytes", opt, cbField - 1);
        field[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

// Fills gRun from the options and stops with -1 at the first bad one; what earlier options set
// stays set. A repeated option overwrites its field.
int ParseOptions(int argc, char *argv[])
{
    // getopt keeps its position in this global, so a second call in the same process would
    // otherwise start where the last one ended.
    optind = 1;
    int opt;
    while ((opt = getopt(argc, argv, "hgxv:r:c:p:d:")) != -1) {
        bool ok = true;
        switch (opt) {
        case 'h':
            gRun.isHelp = 1;
            break;
        case 'g':
            gRun.isGroupUpdate = 1;
            break;
        case 'x':
            gRun.isExtract = 1;
            break;
        case 'r':
            // The argument of -r is a volume too, so it shares the copy below; given both -r and
            // -v, the later one names the volume.
            gRun.isRepair = 1;
            [[fallthrough]];
        case 'v':
            ok = CopyOptionArg(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), optarg, opt);
            break;
        case 'c':
            gRun.isConfigUpdate = 1;
            ok = CopyOptionArg(gRun.szEvent, sizeof(gRun.szEvent), optarg, opt);
            break;
        case 'p':
            ok = CopyOptionArg(gRun.szVersionFile, sizeof(gRun.szVersionFile), optarg, opt);
            break;
        case 'd':
            gRun.isDiskCheck = 1;
            ok = CopyOptionArg(gRun.szDiskCheckDir, sizeof(gRun.szDiskCheckDir), optarg, opt);
            break;
        // getopt returns '?' for an unknown letter and for a missing argument alike.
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

} // namespace updater::internal
