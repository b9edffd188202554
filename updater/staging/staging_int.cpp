// Paths and the move command of the staging functions.
#include "staging_int.h"

#include <unistd.h>

#include "run/run_int.h"
#include "updt/updater.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace updt_stage {

std::string PatchPath(const char *szFile)
{
    return UpdtPatchPath(szFile);
}

std::string VolumePath(const char *szFile)
{
    return std::string(gUpdtRun.szTargetVolume) + "/" + szFile;
}

int Move(const std::string &src, const std::string &dst)
{
    const int ret = VLIBCExec("/bin/mv", "-f", src.c_str(), dst.c_str(), nullptr);
    if (ret != 0) {
        const std::string cmd = "/bin/mv -f " + src + " " + dst;
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", VLIBC_SRC_FILE, __LINE__,
               "UPDTExecute", __LINE__, cmd.c_str(), ret);
        return -1;
    }
    return 0;
}

} // namespace updt_stage
