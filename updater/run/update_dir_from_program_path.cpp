// Where the unpacked patch is: beside the program, or "upd@te" on the target
// volume when the program was started without a directory part.
#include <cstdio>
#include <cstring>

#include "updt/updater.h"
#include "vlibc/log.h"

namespace {

// A path that does not fit the field is refused whole, instead of running
// from a cut, different directory.
int RefuseTooLong()
{
    gUpdtRun.szUpdateDir[0] = '\0';
    VLIBC_LOG("updater: the program path is too long for the update directory (%zu bytes at most)",
              sizeof(gUpdtRun.szUpdateDir) - 1);
    VLIBC_ERR(0xC300);
    return -1;
}

} // namespace

int UPDTUpdateDirFromProgramPath(const char *szProgramPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szProgramPath, -1);
    gUpdtRun.szUpdateDir[0] = '\0';

    if (std::strlen(szProgramPath) >= sizeof(gUpdtRun.szUpdateDir)) {
        return RefuseTooLong();
    }

    const char *slash = std::strrchr(szProgramPath, '/');
    int n;
    if (!slash) {
        n = std::snprintf(gUpdtRun.szUpdateDir, sizeof(gUpdtRun.szUpdateDir), "%s/upd@te",
                          gUpdtRun.szTargetVolume);
    } else if (slash == szProgramPath) {
        n = std::snprintf(gUpdtRun.szUpdateDir, sizeof(gUpdtRun.szUpdateDir), "/");
    } else {
        const std::size_t len = static_cast<std::size_t>(slash - szProgramPath);
        n = len >= sizeof(gUpdtRun.szUpdateDir)
                ? static_cast<int>(len)
                : std::snprintf(gUpdtRun.szUpdateDir, sizeof(gUpdtRun.szUpdateDir), "%.*s",
                                static_cast<int>(len), szProgramPath);
    }
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(gUpdtRun.szUpdateDir)) {
        return RefuseTooLong();
    }
    return 0;
}
