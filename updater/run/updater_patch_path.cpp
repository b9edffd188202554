// Files of the unpacked patch, named for the commands and the checks alike.
#include "run_int.h"

namespace updater::internal {

std::string PatchPath(const char *szFile)
{
    return std::string(gRun.szUpdateDir) + "/" + szFile;
}

} // namespace updater::internal
