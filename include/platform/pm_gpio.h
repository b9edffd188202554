// The GPIO port "vexa_pm_gpio" of an expansion unit's port-multiplier chip,
// behind one function.
//
// On the appliance every SCSI host of such a chip has the driver's sysfs
// file "vexa_pm_gpio": a request is the text "0x%x" of a number written to
// it (the file opened anew for each request), and the answer is read back
// from the same file as the line "gpio=0x<hex>". What the number means is
// the chip family's. In a build for the appliance's kernel, and wherever the
// file is on sysfs, the request is that write.
//
// In the simulated appliance (its models linked in, sim_kernel.h) the file is
// a regular file, and a register model of the chip takes the request. The chip is the one the
// host's "vexa_pm_info" beside the file describes ("deviceid" with "9705":
// the 9705 family, else the 3xxx family; "Unique" and "EMID"); its state is
// kept in the folder "gpio_model" beside the file:
//
//   requests    every word taken, one "0x%x" line each, oldest first
//   gpio<N>     the inputs of GPIO N (decimal or 0x hex; missing: 0), and
//               the registers of a 9705 chip as it holds them
//   outputs     the last output word of a 3xxx chip
//   power       "off" while the unit is off; anything else (or none): on
//   fail        "COUNT [ERRNO [AFTER]]": after AFTER requests that go
//               through, the next COUNT requests fail (EIO unless ERRNO is
//               given) and are not taken
//
// After a request that reads, the file holds "gpio=0x%x\n" with the value
// read; other requests leave it as it was.
//
// 3xxx words: a word of bits 0x380 alone reads GPIO (word >> 7); any other
// word is the chip's whole output word (0x1F disk LEDs, 0x20 and 0x400 fan,
// 0x800 and 0x1000 RAID-ready LED, 0x2000 buzzer mute, 0x8000 power-button
// lock, 0x40 the power button). The outputs read back as the operations
// expect: the LEDs at bits 0x7C of the status GPIO (6 on a secondary chip of
// QF3433, QF3433rp or QE3433, else 3), the fan at GPIO 4 bits 0x08 (0x20)
// and 0x10 (0x400), the RAID-ready LED at GPIO 5 bits 0x0C, the lock at
// GPIO 5 bit 0x10. Bit 0x02 of GPIO 1, 3, 4 and 6 is set while the unit is
// off.
//
// 9705 words: data bits 0-7, the write strobe 0x100 and the read strobe
// 0x200 (both active low), the register (GPIO N - 16) from bit 10. The read
// strobe latches the register as the answer (the file's value whole, so
// that a test can give a register stray high bits); the write strobe stores
// the data (registers 18 and 19 are inputs and keep their value). Both strobes
// at once, or a register past GPIO 30, is refused (EINVAL). Register 18 bit
// 0x20 is set while the unit is on.
//
// The power button (3xxx: 0x40 of the output word; 9705: bit 0x10 of
// register 20) acts when it is released: it switches a unit that is off on;
// held for 4 seconds or more, it switches a unit that is on off.
#pragma once

extern "C" {

// Sends one request word to the chip's GPIO file: 0, or -1 with errno.
int VPLATPmGpioWrite(const char *szGpioFile, unsigned int uiRequest);
}
