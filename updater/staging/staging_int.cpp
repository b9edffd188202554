// Paths and the move command of the staging functions.
#include "staging_int.h"

#include "run/run_int.h"
#include "status/status_int.h"
#include "vlibc/proc.h"

namespace updater::internal {

std::string VolumePath(const char *szFile)
{
    return std::string(gRun.szTargetVolume) + "/" + szFile;
}

int Move(const std::string &src, const std::string &dst)
{
    // The step runs /bin/mv -f itself; its failure is reported as the command's.
    const int ret = VLIBCExec("/bin/mv", "-f", src.c_str(), dst.c_str(), nullptr);
    if (ret != 0) {
        CommandFailureLog("/bin/mv -f " + src + " " + dst, ret);
        return -1;
    }
    return 0;
}

} // namespace updater::internal
