// The SMART values and thresholds of a disk.
#include "smartctl_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// The values as the host reads them: on a processor of the other byte
// order the words of the sector would be swapped here.
void SwapValues(SMART_VALUES *pValues)
{
    // SmartNeedSwap answers 0 here, so the sector stays as it was read.
    if (!SmartNeedSwap()) {
        return;
    }
    // Only the 16-bit fields are swapped, 0x1234 becoming 0x3412. A second pass would undo the
    // first, so this must run once for each read.
    SmartWordSwap(&pValues->revision);
    SmartWordSwap(&pValues->offlineSeconds);
    SmartWordSwap(&pValues->smartCapability);
    for (SMART_ATTRIBUTE &attr : pValues->attributes) {
        SmartWordSwap(&attr.flags);
    }
}

} // namespace

// The sector lands directly in the structure, so pValues must span SMART_SECTOR_SIZE bytes. SAS
// disks are turned away before a command is sent.
int SmartReadValues(const char *szDevPath, int fd, SMART_VALUES *pValues)
{
    const SMART_COMMAND_INTERFACE pfnInterface = command_interface_get(szDevPath);
    if (pfnInterface == sas_command_interface) {
        return -1;
    }
    return pfnInterface(fd, SMART_CMD_READ_VALUES, reinterpret_cast<unsigned char *>(pValues));
}

// pThresholds may be null when only the values are wanted. If the thresholds fail, the result is
// -1 although pValues has already been filled.
int SmartDataRead(SMART_VALUES *pValues, const char *szDevPath, SMART_THRESHOLDS *pThresholds)
{
    if (!pValues || !szDevPath) {
        VLIBC_LOG_TEXT("%s(%d) Bad parameter", __func__, __LINE__);
        return -1;
    }
    const vlibc::UniqueFd fd(storage::internal::SmartOpenDevice(szDevPath));
    if (!fd) {
        VLIBC_LOG_TEXT("%s(%d) open device %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    // A failed read gets one more try; the second call runs only when the first did not return 0.
    if (SmartReadValues(szDevPath, fd.get(), pValues) != 0 && SmartReadValues(szDevPath, fd.get(), pValues) != 0) {
        VLIBC_LOG_TEXT("%s(%d) read value %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    SwapValues(pValues);
    if (!pThresholds) {
        return 0;
    }
    unsigned char *thresholds = reinterpret_cast<unsigned char *>(pThresholds);
    // The sum is taken only after a successful read. A sound sector adds up to 0 modulo 256: if
    // the other bytes sum to 0x1F0, a checksum byte of 0x10 makes 0x200, whose low byte is 0.
    if (command_interface_get(szDevPath)(fd.get(), SMART_CMD_READ_THRESHOLDS, thresholds) != 0 ||
        SmartSectorChecksum(thresholds) != 0) {
        VLIBC_LOG_TEXT("%s(%d) read threshhold %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    return 0;
}
