// Erases a whole MTD device with the appliance's erase tool.
#include <string>

#include "updt/ubifs_volume.h"
#include "vlibc/log_forms.h"
#include "vlibc/proc.h"

int UPDTEraseMtd(const char *szDevice)
{
    if (!szDevice) {
        VLIBC_LOG("Bad parameter");
        return -1;
    }
    // Start 0 and a count of 0 blocks: the tool's way of naming the whole
    // device.
    if (VLIBCExec(UPDT_FLASH_ERASE_TOOL, szDevice, "0", "0", nullptr) != 0) {
        const std::string cmd = std::string(UPDT_FLASH_ERASE_TOOL) + " " + szDevice + " 0 0";
        VLIBC_LOG_TEXT("Fail to do command [%s]", cmd.c_str());
        return -1;
    }
    return 0;
}
