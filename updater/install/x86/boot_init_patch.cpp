// Which images the patch carries, and how much room each takes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "install/install_int.h"
#include "run/run_int.h"
#include "vlibc/log.h"

using namespace updater::internal;

// Fills in flag and length of the partition table's rows; backup and verification pick their
// images by that flag, so this runs before them. A missing required image ends the loop with -1,
// later rows untouched.
int VEXABootInitPatch(void)
{
    for (int i = 0; i < gPartCount; ++i) {
        UPDT_PART_ENTRY &row = gPartTable[i];
        struct stat st;
        const std::string image = PatchPath(row.szFile);
        if (access(image.c_str(), F_OK) == 0) {
            if (stat(image.c_str(), &st) != 0) {
                VLIBC_LOG_FN("failed to stat file %s", row.szFile);
                return -1;
            }
            row.flag = 1;
            // st_blocks counts 512-byte units, so this is allocated room, not file length: 5000
            // bytes in 4096-byte blocks take 16 units, 8192 bytes.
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
        const std::string installed = BootPath(row.szFile);
        if (stat(installed.c_str(), &st) == 0) {
            row.length = static_cast<uint32_t>(st.st_blocks * 512);
        } else if (errno == ENOENT) {
            // Only a file that does not exist counts as zero room.
            row.length = 0;
        } else {
            VLIBC_LOG("Failed to stat file %s", installed.c_str());
            return -1;
        }
    }
    return 0;
}
