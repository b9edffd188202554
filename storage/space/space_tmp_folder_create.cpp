// The folder of the space map and the building files.
#include <sys/stat.h>

#include <cerrno>

#include "space_int.h"

int VEXASpaceTmpFolderCreate(void)
{
    // The mode is set explicitly rather than through a cleared umask, which
    // would stay cleared for every file the process makes after this.
    if (storage::internal::SpaceFolderMake(kSpaceDir, 0755) != 0) {
        VLIBC_LOG("Failed to mkdir : /tmp/space , errno=%m");
        return -1;
    }
    return 0;
}
