// Which images the patch carries, and how much room each takes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "install/install_int.h"
#include "vlibc/log.h"

int VEXABootInitPatch(void)
{
    for (int i = 0; i < gUpdtPartCount; ++i) {
        UPDT_PART_ENTRY &row = gUpdtPartTable[i];
        struct stat st;
        if (access(row.szFile, F_OK) == 0) {
            if (stat(row.szFile, &st) != 0) {
                VLIBC_LOG_FN("failed to stat file %s", row.szFile);
                return -1;
            }
            row.flag = 1;
            row.length = static_cast<uint32_t>(st.st_blocks * 512);
            continue;
        }
        row.flag = 0;
        if (row.required) {
            VLIBC_LOG("Lake of %s for upgrade", row.szFile);
            return -1;
        }
        // An image the patch leaves alone keeps the room of the installed
        // copy.
        const std::string installed = updt_boot::BootPath(row.szFile);
        if (stat(installed.c_str(), &st) == 0) {
            row.length = static_cast<uint32_t>(st.st_blocks * 512);
        } else if (errno == ENOENT) {
            row.length = 0;
        } else {
            VLIBC_LOG("Failed to stat file %s", installed.c_str());
            return -1;
        }
    }
    return 0;
}
