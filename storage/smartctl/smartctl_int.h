// What the SMART functions share: the ATA registers of each numbered
// command, which the three pass-through layouts carry each in their own
// places.
#pragma once

#include <cstdint>

#include "vexa/smartctl.h"

namespace storage::internal {

inline constexpr uint8_t kAtaSmart = 0xB0;
// The signature SMART commands carry in the LBA mid and high registers.
inline constexpr uint8_t kSmartLbaMid = 0x4F;
inline constexpr uint8_t kSmartLbaHigh = 0xC2;
// Bit 15 of the first IDENTIFY word: an ATAPI (packet) device.
inline constexpr uint16_t kIdentifyPacketDevice = 0x8000;
// Byte 510 of an IDENTIFY sector announcing the checksum in byte 511.
inline constexpr uint8_t kIdentifyChecksumSignature = 0xA5;

struct SmartRegisters {
    uint8_t command = 0;
    uint8_t feature = 0;
    uint8_t count = 0;
    uint8_t lbaLow = 0;
    bool dataIn = false; // 512 bytes come back
};

// The registers of commands 0 to 9; false for any other command. The idle
// command takes its count from the caller's first byte.
constexpr bool SmartCommandRegisters(int iCmd, SmartRegisters &regs)
{
    switch (iCmd) {
    case SMART_CMD_ENABLE:
        regs = {kAtaSmart, 0xD8, 0, 1, false};
        return true;
    case SMART_CMD_READ_VALUES:
        regs = {kAtaSmart, 0xD0, 1, 0, true};
        return true;
    case SMART_CMD_READ_THRESHOLDS:
        regs = {kAtaSmart, 0xD1, 1, 1, true};
        return true;
    case SMART_CMD_READ_LOG_6:
        regs = {kAtaSmart, 0xD5, 1, 6, true};
        return true;
    case SMART_CMD_READ_LOG_0:
        regs = {kAtaSmart, 0xD5, 1, 0, true};
        return true;
    case SMART_CMD_CHECK_POWER_MODE:
        regs = {0xE5, 0, 0, 0, false};
        return true;
    case SMART_CMD_IDLE:
        regs = {0xE3, 0, 0, 0, false};
        return true;
    case SMART_CMD_STANDBY_IMMEDIATE:
        regs = {0xE0, 0, 0, 0, false};
        return true;
    case SMART_CMD_IDENTIFY:
        regs = {0xEC, 0, 1, 0, true};
        return true;
    case SMART_CMD_IDENTIFY_PACKET:
        regs = {0xA1, 0, 1, 0, true};
        return true;
    default:
        return false;
    }
}

// Opens a disk for the pass-through calls (read-only, not waiting for a
// medium): the descriptor, or -1.
int SmartOpenDevice(const char *szDevPath);

} // namespace storage::internal
