// The command interface of disks on the SoC's own SATA driver ("mvSata"):
// its ATA layout through SCSI_IOCTL_SEND_COMMAND.
#include <scsi/scsi_ioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/ata.h"
#include "smartctl_int.h"
#include "vlibc/log.h"

namespace {

// The driver reads and writes this many bytes of the block.
constexpr uint32_t kBlockBytes = 540;
// Byte 0 names the driver's ATA command, byte 4 its register count; the
// registers follow from byte 6, and the answer comes back from there.
constexpr unsigned char kAtaOperation = 0x0C;
constexpr unsigned char kRegisterCount = 6;
constexpr std::size_t kRegisters = 6;
constexpr std::size_t kCountByte = 9;

struct MarvellCommand {
    uint32_t inLen;
    uint32_t outLen;
    unsigned char block[kBlockBytes];
};

} // namespace

int marvell_command_interface(int fd, int iCmd, unsigned char *pbBuf)
{
    if (iCmd == SMART_CMD_PROBE) {
        if (VPLATAtaIoctl(fd, SCSI_IOCTL_SEND_COMMAND, nullptr) == 0 || errno == EINVAL) {
            return 0;
        }
        VLIBC_LOG("marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    storage::internal::SmartRegisters regs;
    // The driver has no log of selector 0.
    if (iCmd == SMART_CMD_READ_LOG_0 || !storage::internal::SmartCommandRegisters(iCmd, regs) || !pbBuf) {
        return -1;
    }
    if (iCmd == SMART_CMD_IDLE) {
        regs.count = pbBuf[0];
    }
    MarvellCommand cmd{};
    cmd.inLen = kBlockBytes;
    cmd.outLen = kBlockBytes;
    cmd.block[0] = kAtaOperation;
    cmd.block[4] = kRegisterCount;
    cmd.block[kRegisters] = regs.command;
    cmd.block[kRegisters + 1] = regs.lbaLow;
    cmd.block[kRegisters + 2] = regs.feature;
    cmd.block[kRegisters + 3] = regs.count;
    if (VPLATAtaIoctl(fd, SCSI_IOCTL_SEND_COMMAND, &cmd) != 0) {
        VLIBC_LOG("marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    if (iCmd == SMART_CMD_CHECK_POWER_MODE) {
        pbBuf[0] = cmd.block[kCountByte];
    } else if (regs.dataIn) {
        std::memcpy(pbBuf, cmd.block + kRegisters, SMART_SECTOR_SIZE);
    }
    return 0;
}
