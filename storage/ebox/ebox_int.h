// What the expansion-unit functions share: the driver's file names, the
// support answer kept for the process, the readers of the driver's texts,
// error-handling mode, the read-modify-write of the chips' registers, the
// operation slots of each chip and the model table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "vexa/ebox.h"
#include "vlibc/list.h"

namespace storage::internal {

inline constexpr const char *kEBoxInfoName = "vexa_pm_info";
inline constexpr const char *kEBoxGpioName = "vexa_pm_gpio";
inline constexpr const char *kEBoxHostPathFormat = "/sys/class/scsi_host/%s/";
inline constexpr const char *kEBoxUnitSeqFile = "/tmp/eunitseq";
inline constexpr const char *kEBoxUnitSeqKey = "eunitseq";
// The host semaphores: one set of one semaphore per SCSI host.
inline constexpr int kEBoxSemKeyBase = 0x10953726;
// What UniqueGet puts before a model's code.
inline constexpr const char *kEBoxModelPrefix = "Vexamark-";

// The buffers the driver's values are read into.
inline constexpr int kEBoxKeyBytes = 32;
inline constexpr int kEBoxListBytes = 128;
inline constexpr int kEBoxNewListBytes = 512;
// Between the words of a pulse on an output (the buzzer mute).
inline constexpr long kPulseGapUs = 10;

// Forgets a yes of VEXAEBoxIsSupported, so that the next call asks the
// driver again (for a caller that has just changed the platform).
void EBoxSupportForget();

// ---- Texts of the driver ----------------------------------------------------

// The value of a GPIO answer: the text of the key "gpio", hexadecimal with
// or without "0x", at most 32 bits; false when it does not parse.
bool EBoxParseGpioText(std::string_view text, unsigned int &value);
// Reads the answer of the chip's GPIO file; false when it is missing or
// does not parse.
bool EBoxGpioAnswerRead(const char *szGpioFile, unsigned int &value);
// An EMID: decimal digits only; false otherwise.
bool EBoxParseEmid(std::string_view text, unsigned long &value);
// Pushes the device paths of a "vexa_device_list" value (split at commas,
// empty items skipped) onto the list: the number pushed, or -1 (nothing
// pushed then).
int EBoxDeviceListSplit(const char *szList, VLIBC_SZ_LIST **ppList);
// The host number of a host folder's name ("host12": 12); false when the
// name is not "host" and a decimal number.
bool EBoxHostNumberParse(const char *szHostDir, int &number);
// The 1-based position in the unit order of a unit whose first device is
// szFirstDevice: 1 + the index of the first order item that begins its name
// without "/dev/", or 0 when none does.
int EBoxUnitNumberFromSeq(const VLIBC_SZ_LIST *pSeq, const char *szFirstDevice);

// ---- Error-handling mode and locking ------------------------------------------

// 1 in error-handling mode, 0 not (or no such operation), -1 when the chip
// cannot tell.
int EBoxErrorMode(EBOX_HANDLE *pHandle);
// A GPIO read between the chip's Wait and Signal.
bool EBoxLockedRead(EBOX_HANDLE *pHandle, int iGpio, unsigned int &value);
// One bit of a GPIO read between Wait and Signal: 1 set, 0 clear, -1 when
// it cannot be read; errorModeAnswer in error-handling mode (-1 when the
// chip cannot tell its mode).
int EBoxLockedBit(EBOX_HANDLE *pHandle, int iGpio, unsigned int bit, int errorModeAnswer);
void EBoxSleepMicroseconds(long us);
// Writes base with the bits of each value of `sets` in `field`, one word
// after the other 10 microseconds apart, inside the hold of the host
// semaphore the caller has: 1 when every word was written, 0 at the first
// that was not.
int EBoxFieldWrites(EBOX_HANDLE *pHandle, unsigned int base, unsigned int field,
                    std::initializer_list<unsigned int> sets);

// Sets the bits of each value of `sets` in turn (10 microseconds apart)
// into `field` of the 3xxx chip's output word, the other outputs written
// back as the inputs show them, all inside one hold of the host semaphore:
// 1 when every word was written (or in error-handling mode), 0.
int EBox3xxxOutputSet(EBOX_HANDLE *pHandle, unsigned int field, std::initializer_list<unsigned int> sets);
// The same on one 8-bit register of a 9705 chip; in error-handling mode the
// answer is errorModeAnswer.
int EBox9705RegisterSet(EBOX_HANDLE *pHandle, int iGpio, unsigned int field, std::initializer_list<unsigned int> sets,
                        int errorModeAnswer);

// ---- Chip families and models -------------------------------------------------

enum class EBoxFamily { None, Chip3xxx, Chip9705 };
EBoxFamily EBoxFamilyOf(const char *szDeviceId);

// The operations of a chip of that family, position and model ("Unique").
void EBoxChipSlotsSet(EBOX_HANDLE *pHandle, EBoxFamily family, bool blPrimary, const char *szUnique);
// The operations of a unit handle.
void EBoxUnitSlotsSet(EBOX_HANDLE *pHandle);

struct EBoxModel {
    const char *name; // as UniqueGet answers
    int disks;        // per chip
    int fans;
};
// A row of a chip family's names: the "Unique" code and the model name;
// a table ends with a row without code.
struct EBoxModelName {
    const char *unique;
    const char *name;
};
// The name of the handle's "Unique" in the table, else "Unknown".
const char *EBoxUniqueName(EBOX_HANDLE *pHandle, const EBoxModelName *pTable);

// The model of a UniqueGet answer, or NULL.
const EBoxModel *EBoxModelFind(const char *szName);

// The handle's paths and host number, for hostPath.
bool EBoxHandlePathsSet(EBOX_HANDLE *pHandle, const char *szHostPath, int hostNumber);

// The unit operations that are the primary chip's forward to the first chip
// of the unit's chain; `none` when the unit has no chip or the chip lacks
// the operation.
template <auto Slot, typename Result, typename... Args>
Result EBoxFirstChip(EBOX_HANDLE *pUnit, Result none, Args... args)
{
    EBOX_HANDLE *chip = pUnit ? pUnit->next : nullptr;
    if (!chip || !(chip->*Slot)) {
        return none;
    }
    return (chip->*Slot)(chip, args...);
}

} // namespace storage::internal
