// The command interface of disks on a plain ATA driver: HDIO_DRIVE_CMD.
#include <linux/hdreg.h>

#include <cerrno>
#include <cstring>

#include "platform/ata.h"
#include "smartctl_int.h"
#include "vlibc/log.h"

namespace {

// The driver's buffer: command, sector number (LBA low), feature and sector
// count, then the data of one sector.
constexpr std::size_t kRegisterBytes = 4;

} // namespace

int ata_command_interface(int fd, int iCmd, unsigned char *pbBuf)
{
    using storage::internal::SmartRegisters;
    if (iCmd == SMART_CMD_PROBE) {
        // A driver that takes the call answers EINVAL for the missing buffer.
        if (VPLATAtaIoctl(fd, HDIO_DRIVE_CMD, nullptr) == 0 || errno == EINVAL) {
            return 0;
        }
        VLIBC_ERR(VEXA_ERR_SMART_IO);
        return -1;
    }
    SmartRegisters regs;
    if (iCmd == SMART_CMD_IDLE || !storage::internal::SmartCommandRegisters(iCmd, regs) || !pbBuf) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (iCmd == SMART_CMD_IDENTIFY || iCmd == SMART_CMD_IDENTIFY_PACKET) {
        // The driver knows whether the disk is a packet device; the other
        // IDENTIFY is the one such a disk answers.
        unsigned char identity[SMART_SECTOR_SIZE] = {};
        if (VPLATAtaIoctl(fd, HDIO_GET_IDENTITY, identity) == 0) {
            uint16_t word0 = 0;
            std::memcpy(&word0, identity, sizeof(word0));
            if (word0 & storage::internal::kIdentifyPacketDevice) {
                const int other = iCmd == SMART_CMD_IDENTIFY ? SMART_CMD_IDENTIFY_PACKET : SMART_CMD_IDENTIFY;
                storage::internal::SmartCommandRegisters(other, regs);
            }
        }
    }

    unsigned char buf[kRegisterBytes + SMART_SECTOR_SIZE] = {};
    buf[0] = regs.command;
    buf[1] = regs.lbaLow;
    buf[2] = regs.feature;
    buf[3] = regs.count;
    if (VPLATAtaIoctl(fd, HDIO_DRIVE_CMD, buf) != 0) {
        VLIBC_ERR(VEXA_ERR_SMART_IO);
        return -1;
    }
    if (iCmd == SMART_CMD_CHECK_POWER_MODE) {
        // The driver hands back status, error and the sector count.
        pbBuf[0] = buf[2];
    } else if (regs.dataIn) {
        std::memcpy(pbBuf, buf + kRegisterBytes, SMART_SECTOR_SIZE);
    }
    return 0;
}
