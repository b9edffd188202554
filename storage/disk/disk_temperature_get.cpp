// The temperature of a disk, from its SMART attributes.
#include <fcntl.h>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vexa/smartctl.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// Readings above this are a sensor's nonsense, not degrees.
constexpr int kHighestReading = 200;

} // namespace

int VEXADiskTemperatureGet(const char *szDevPath)
{
    if (VEXADiskIsRunning(szDevPath) != 1) {
        return -1;
    }
    int degrees = -1;
    if (VEXADiskTransportTypeGet(szDevPath) == SMART_TRANSPORT_SAS) {
        // Byte 9 of the SAS temperature answer, which this system's SAS
        // interface never gives.
        unsigned char answer[SMART_SECTOR_SIZE] = {};
        const vlibc::UniqueFd fd(open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd || sas_command_interface(fd.get(), SMART_CMD_SAS_TEMPERATURE, answer) != 0) {
            VLIBC_LOG("sas_command_interface get temp failed.");
            return -1;
        }
        degrees = answer[9];
    } else {
        SMART_VALUES values{};
        if (SmartDataRead(&values, szDevPath, nullptr) != 0) {
            VLIBC_LOG("read value %s fail", szDevPath);
            return -1;
        }
        degrees = SmartAttrTemperatureGet(&values);
        if (degrees < 0) {
            degrees = SmartAttrAirflowTempGet(&values);
        }
    }
    return degrees > kHighestReading ? 0 : degrees;
}
