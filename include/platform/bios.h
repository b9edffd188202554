// The appliance's hardware driver "/dev/vexabios", behind one function.
//
// The driver belongs to the appliance's kernel. The system sends it six
// requests, all of type 'K', each with a record of a fixed size (checked
// below against the size coded in the request number):
//
//   VPLAT_BIOS_EBOX_SUPPORT      int32 filled by the driver: expansion units
//                                are supported unless it is 0 or 3
//   VPLAT_BIOS_AUTOPOWERON_SET   VPLAT_BIOS_AUTOPOWERON: the hardware power-on
//                                times, in UTC; a negative result fails
//   VPLAT_BIOS_EUP_QUERY         no argument: the result itself is the answer
//   VPLAT_BIOS_SUPERIO_READ      VPLAT_BIOS_SUPERIO, value filled by the driver
//   VPLAT_BIOS_SUPERIO_WRITE     VPLAT_BIOS_SUPERIO, value written
//   VPLAT_BIOS_PANEL_SEND        VPLAT_BIOS_PANEL: a front-panel request
//
// Every caller opens the device, sends one request and closes it again.
//
// On the appliance "/dev/vexabios" is the driver's character device and the
// call is the real ioctl (always so in a build for the appliance's kernel).
// In the simulated appliance (models linked in, sim_kernel.h) the device is a
// regular file; a scripted driver answers from "/sys/kernel/vexabios_model/":
//
//   answers/0x<REQUEST>   the answers to that request (its number as
//                         "0x%08lX"), one line each, used in turn, the
//                         last one repeating: "RESULT [HEX]". RESULT is the
//                         call's result (a negative -E makes the call fail
//                         with errno E); HEX, an even number of hexadecimal
//                         digits, are the bytes the driver stores at the
//                         start of the record, as many as the record holds.
//                         Without a file the call answers 0 and leaves the
//                         record alone.
//   calls                 one line per request received, oldest first:
//                         "0x<REQUEST> HEX" with the record's bytes as the
//                         caller passed them, or "0x<REQUEST> -" when no
//                         record was passed.
//
// Any other request is refused with ENOTTY, by the scripted driver as by the
// real one, and so is a descriptor of anything but the driver's device.
#pragma once

#include <stdint.h>
#include <sys/ioctl.h>

enum : int {
    VPLAT_BIOS_AUTOPOWERON_MAX = 100, // power-on times of one request
    VPLAT_BIOS_PANEL_DATA = 128,      // data bytes of a panel request, the last one always 0
    VPLAT_BIOS_SUPERIO_BANK = 4,      // the two address bytes of the super-I/O
    VPLAT_BIOS_SUPERIO_REG = 0xFA,    // register of the energy-saving mode
};

extern "C" {

// One hardware power-on time (UTC).
struct VPLAT_BIOS_AUTOPOWERON_ENTRY {
    uint8_t minute;
    uint8_t hour;
    uint8_t weekdays; // bit 0 Sunday .. bit 6 Saturday
};

// The power-on request: count entries follow; enabled 1 when the hardware
// power-on is on. Unused bytes are 0.
struct VPLAT_BIOS_AUTOPOWERON {
    int32_t count;
    int32_t enabled;
    VPLAT_BIOS_AUTOPOWERON_ENTRY entries[VPLAT_BIOS_AUTOPOWERON_MAX];
};

// A super-I/O register: two address bytes and its value.
struct VPLAT_BIOS_SUPERIO {
    uint8_t bank;
    uint8_t reg;
    uint8_t value;
};

// A front-panel request: the panel code, the data length and the data.
struct VPLAT_BIOS_PANEL {
    int32_t code;
    int32_t length;
    char data[VPLAT_BIOS_PANEL_DATA];
};

// The device's path.
#define VPLAT_BIOS_DEVICE "/dev/vexabios"

// The six requests, as the driver numbers them.
#define VPLAT_BIOS_EBOX_SUPPORT 0x80044B29UL
#define VPLAT_BIOS_AUTOPOWERON_SET 0xC1344B13UL
#define VPLAT_BIOS_EUP_QUERY 0xC0044BDAUL
#define VPLAT_BIOS_SUPERIO_READ 0xC0034BD8UL
#define VPLAT_BIOS_SUPERIO_WRITE 0xC0034BD9UL
#define VPLAT_BIOS_PANEL_SEND 0xC0884B01UL

// One request on a descriptor of the device: the driver's result (0 or
// more), or -1 with errno. pArg is the request's record, or NULL for
// VPLAT_BIOS_EUP_QUERY.
int VPLATBiosIoctl(int fd, unsigned long ulRequest, void *pArg);
}

// Each number codes the type 'K', its direction and the size of the record
// that passes: a record of another size would make the driver copy too few
// or too many bytes.
static_assert(VPLAT_BIOS_EBOX_SUPPORT == _IOR('K', 0x29, int32_t), "the support query reads one int32");
static_assert(VPLAT_BIOS_AUTOPOWERON_SET == _IOWR('K', 0x13, VPLAT_BIOS_AUTOPOWERON),
              "the power-on request is the 308-byte record");
static_assert(sizeof(VPLAT_BIOS_AUTOPOWERON) == 308, "the power-on request carries 308 bytes");
static_assert(VPLAT_BIOS_EUP_QUERY == _IOWR('K', 0xDA, int32_t), "the energy-saving query is sized as one int32");
static_assert(VPLAT_BIOS_SUPERIO_READ == _IOWR('K', 0xD8, VPLAT_BIOS_SUPERIO), "the super-I/O read carries 3 bytes");
static_assert(VPLAT_BIOS_SUPERIO_WRITE == _IOWR('K', 0xD9, VPLAT_BIOS_SUPERIO), "the super-I/O write carries 3 bytes");
static_assert(sizeof(VPLAT_BIOS_SUPERIO) == 3, "a super-I/O request carries 3 bytes");
static_assert(VPLAT_BIOS_PANEL_SEND == _IOWR('K', 0x01, VPLAT_BIOS_PANEL), "the panel request is the 136-byte record");
static_assert(sizeof(VPLAT_BIOS_PANEL) == 136, "a panel request carries 136 bytes");
