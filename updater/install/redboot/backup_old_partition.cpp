// The dump of every flash partition, taken before anything is written so
// that a rollback can put the flash back as it was.
#include <sys/stat.h>

#include <cerrno>

#include "redboot_int.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/proc.h"

using namespace updater::internal;

int UPDTBackupOldPartition(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    // The update directory comes from the program's path: no shell sees it.
    const std::string dir = DumpDir();
    VLIBC_LOG_TEXT("szCmd=[/bin/rm -rf %s; /bin/mkdir %s]", dir.c_str(), dir.c_str());
    if (VLIBCExec("/bin/rm", "-rf", dir.c_str(), nullptr, nullptr) != 0 || mkdir(dir.c_str(), 0755) != 0) {
        VLIBC_LOG_FN("failed to make %s, errno = %d", dir.c_str(), errno);
        return -1;
    }
    for (int i = 0; i < cEntries; ++i) {
        const std::string name = EntryName(pEntries[i]);
        const char *dev = SzUPDTGetDeviceByName(name.c_str());
        if (dev == nullptr) {
            VLIBC_LOG_FN("fail to get device path");
            return -1;
        }
        if (!RunLogged(__func__, {"/bin/dd", std::string("if=") + dev, "of=" + DumpPath(name), "bs=16384"})) {
            return -1;
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 30 + 5 * i);
    }
    return 0;
}
