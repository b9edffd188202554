// Writes an image file to an MTD device with the appliance's write tool.
#include <string>

#include "updt/ubifs_volume.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

int UPDTWriteMtd(const char *szDevice, const char *szFile)
{
    if (!szDevice || !szFile) {
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    // "-p" pads the last page: the device takes whole pages only. The file
    // is one argument, whatever its name holds.
    if (VLIBCExec(UPDT_NAND_WRITE_TOOL, "-p", szDevice, szFile, nullptr) != 0) {
        const std::string cmd = std::string(UPDT_NAND_WRITE_TOOL) + " -p " + szDevice + " " + szFile;
        VLIBC_LOG("Failed do command [%s]", cmd.c_str());
        return -1;
    }
    return 0;
}
