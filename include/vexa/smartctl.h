// SMART and disk identity: the command interfaces that carry a small set of
// numbered ATA commands over the pass-through call a disk's driver
// understands (plain ATA, the SCSI/ATA translation of USB bridges, the SoC's
// SATA driver, SAS), the disk's serial number and firmware revision, and its
// SMART attribute and threshold tables with the temperatures taken from
// them.
#pragma once

#include <stdint.h>

// Error codes of the SMART functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_SMART_IO = 0x6C00, // the ATA pass-through call failed
};

// Commands of a command interface.
enum : int {
    SMART_CMD_ENABLE = 0,
    SMART_CMD_READ_VALUES = 1,
    SMART_CMD_READ_THRESHOLDS = 2,
    SMART_CMD_READ_LOG_6 = 3,       // SMART log, selector 6
    SMART_CMD_READ_LOG_0 = 4,       // SMART log, selector 0
    SMART_CMD_CHECK_POWER_MODE = 5, // answers the sector-count register in the first byte
    SMART_CMD_IDLE = 6,             // sector count from the first byte (Marvell interface only)
    SMART_CMD_STANDBY_IMMEDIATE = 7,
    SMART_CMD_IDENTIFY = 8,
    SMART_CMD_IDENTIFY_PACKET = 9,
    SMART_CMD_PROBE = 10, // no command: does the driver take the call at all
    SMART_CMD_SAS_FIRMWARE = 11,
    SMART_CMD_SAS_SERIAL = 12,
    SMART_CMD_SAS_TEMPERATURE = 16,
};

enum : int {
    SMART_SECTOR_SIZE = 512,
    SMART_ATTRIBUTE_COUNT = 30,
    SMART_ATTR_AIRFLOW_TEMPERATURE = 190,
    SMART_ATTR_TEMPERATURE = 194,
    SMART_FIRMWARE_SIZE = 9,  // the smallest firmware buffer: 8 characters and the NUL
    SMART_SERIAL_SIZE = 21,   // the smallest serial buffer: 20 characters and the NUL
    SMART_RAW_TEXT_SIZE = 32, // the text buffer of the raw-value functions
};

// Transport kinds of VEXADiskTransportTypeGet that choose an interface.
enum : int {
    SMART_TRANSPORT_SAT = 1,
    SMART_TRANSPORT_SAS = 2,
};

#pragma pack(push, 1)
// One entry of the SMART values sector.
typedef struct _tag_SMART_ATTRIBUTE {
    uint8_t id;
    uint16_t flags;
    uint8_t current;
    uint8_t worst;
    uint8_t raw[6]; // least significant first
    uint8_t reserved;
} SMART_ATTRIBUTE;

// The sector that SMART READ DATA answers.
typedef struct _tag_SMART_VALUES {
    uint16_t revision;
    SMART_ATTRIBUTE attributes[SMART_ATTRIBUTE_COUNT];
    uint8_t offlineStatus;
    uint8_t selfTestStatus;
    uint16_t offlineSeconds;
    uint8_t vendor366;
    uint8_t offlineCapability;
    uint16_t smartCapability;
    uint8_t errorLogCapability;
    uint8_t vendor371;
    uint8_t shortTestMinutes;
    uint8_t extendedTestMinutes;
    uint8_t vendor[137];
    uint8_t checksum;
} SMART_VALUES;

// One entry of the SMART thresholds sector.
typedef struct _tag_SMART_THRESHOLD {
    uint8_t id;
    uint8_t threshold;
    uint8_t reserved[10];
} SMART_THRESHOLD;

// The sector that SMART READ THRESHOLDS answers.
typedef struct _tag_SMART_THRESHOLDS {
    uint16_t revision;
    SMART_THRESHOLD thresholds[SMART_ATTRIBUTE_COUNT];
    uint8_t reserved[149];
    uint8_t checksum;
} SMART_THRESHOLDS;
#pragma pack(pop)

extern "C" {

// A command interface: carries command iCmd (SMART_CMD_*) over an open
// disk, with a 512-byte buffer for the data; 0, or -1.
typedef int (*SMART_COMMAND_INTERFACE)(int fd, int iCmd, unsigned char *pbBuf);

// The interface for a disk: SAT for a USB disk or a SAT-only transport, SAS
// for the SAS transport, Marvell for a disk on the "mvSata" driver, ATA
// otherwise.
SMART_COMMAND_INTERFACE command_interface_get(const char *szDevPath);
int ata_command_interface(int fd, int iCmd, unsigned char *pbBuf);
int sat_command_interface(int fd, int iCmd, unsigned char *pbBuf);
int marvell_command_interface(int fd, int iCmd, unsigned char *pbBuf);
// This system speaks no SAS: always -1.
int sas_command_interface(int fd, int iCmd, unsigned char *pbBuf);

// The firmware revision (at least SMART_FIRMWARE_SIZE bytes) and serial
// number (at least SMART_SERIAL_SIZE bytes) of a disk: 0, or -1.
int SmartFirmAndSerialRead(const char *szDevPath, char *szFirmware, int cbFirmware, char *szSerial, int cbSerial);
int AtaSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnInterface, int fd, char *szFirmware, char *szSerial);
int SasSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnInterface, int fd, char *szFirmware, char *szSerial,
                              int cbSerial);
// Copies cbSrc (at most 64) bytes of an IDENTIFY text field into szDst
// (cbSrc + 1 bytes), each pair of bytes swapped, without leading and
// trailing white space: szDst.
char *SmartIdentifyStrCopy(char *szDst, const unsigned char *pbSrc, int cbSrc);

// Reads the SMART values of a disk and, when pThresholds is given, its
// thresholds (whose checksum must hold): 0, or -1.
int SmartDataRead(SMART_VALUES *pValues, const char *szDevPath, SMART_THRESHOLDS *pThresholds);
// The SMART values through the disk's interface: its result.
int SmartReadValues(const char *szDevPath, int fd, SMART_VALUES *pValues);

// Degrees Celsius of attribute 194 and of attribute 190; -1 when absent.
int SmartAttrTemperatureGet(const SMART_VALUES *pValues);
int SmartAttrAirflowTempGet(const SMART_VALUES *pValues);

// The raw value of an attribute as the system reads it (first byte of the
// temperatures, 48 bits of the others), also written into szText
// (SMART_RAW_TEXT_SIZE bytes); -1 for missing arguments.
long long SmartAttribRawValueParse(const void *pUnused, char *szText, const SMART_ATTRIBUTE *pAttr);
// The raw value in the byte order a format name ("raw64", "hex64",
// "msec24hour32", ...) picks, cut as the attribute needs, also written into
// szText (SMART_RAW_TEXT_SIZE bytes); -1 for missing arguments.
long long SmartAttribRawValueFormat(const SMART_ATTRIBUTE *pAttr, char *szText, const char *szFormat);

// The 8-bit sum of a 512-byte sector (0 when its checksum byte holds).
unsigned char SmartSectorChecksum(const unsigned char *pbSector);
// Swaps the two bytes of a 16-bit word in place.
void SmartWordSwap(uint16_t *pWord);
// Whether SMART data must be byte-swapped on this processor: 0.
int SmartNeedSwap(void);
}

static_assert(sizeof(SMART_ATTRIBUTE) == 12, "an attribute entry has 12 bytes");
static_assert(sizeof(SMART_VALUES) == 512, "the values fill one sector");
static_assert(sizeof(SMART_THRESHOLDS) == 512, "the thresholds fill one sector");
