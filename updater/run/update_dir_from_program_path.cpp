// Where the unpacked patch is: beside the program, or "upd@te" on the target
// volume when the program was started without a directory part.
#include <cstdio>
#include <cstring>

#include "run_int.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace updater::internal {
namespace {

// A path that does not fit the field is refused whole, instead of running
// from a cut, different directory.
int RefuseTooLong()
{
    gRun.szUpdateDir[0] = '\0';
    VLIBC_LOG("updater: the program path is too long for the update directory (%zu bytes at most)",
              sizeof(gRun.szUpdateDir) - 1);
    VLIBC_ERR(UPDT_ERR_PATH_TOO_LONG);
    return -1;
}

} // namespace

int UpdateDirFromProgramPath(const char *szProgramPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szProgramPath, -1);
    gRun.szUpdateDir[0] = '\0';

    if (std::strlen(szProgramPath) >= sizeof(gRun.szUpdateDir)) {
        return RefuseTooLong();
    }

    const char *slash = std::strrchr(szProgramPath, '/');
    int n;
    if (!slash) {
        n = std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s/upd@te", gRun.szTargetVolume);
    } else if (slash == szProgramPath) {
        n = std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "/");
    } else {
        const std::size_t len = static_cast<std::size_t>(slash - szProgramPath);
        n = len >= sizeof(gRun.szUpdateDir) ? static_cast<int>(len)
                                            : std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%.*s",
                                                            static_cast<int>(len), szProgramPath);
    }
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(gRun.szUpdateDir)) {
        return RefuseTooLong();
    }
    return 0;
}

} // namespace updater::internal
