// Fan failures of a 3xxx unit: one fan on GPIO 4, or several fan sensors on
// GPIO 1 or 6. A sensor is sampled three times, 100 ms apart, so that one
// slow turn of a fan is not taken for a failure and a failed fan shows in
// at least one sample.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

constexpr int kSamples = 3;
constexpr long kSampleGapUs = 100 * 1000;

} // namespace

int VEXAEBox3xxxFanErrGet(EBOX_HANDLE *pHandle, unsigned int *puValue)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 0 : -1;
    }
    for (int sample = 0; sample < kSamples; ++sample) {
        if (sample > 0) {
            storage::internal::EBoxSleepMicroseconds(kSampleGapUs);
        }
        unsigned int value = 0;
        if (puValue) {
            value = *puValue;
        } else if (!storage::internal::EBoxLockedRead(pHandle, 4, value)) {
            return sample == 0 ? -1 : 0;
        }
        // A fan is failed only while the unit is on.
        if (!(value & 0x02) && (value & 0x01)) {
            return 1;
        }
    }
    return 0;
}

int VEXAEBox3xxxWhichFanErr(EBOX_HANDLE *pHandle, unsigned int *puValue)
{
    (void)puValue;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    const int errorMode = storage::internal::EBoxErrorMode(pHandle);
    if (errorMode != 0) {
        return errorMode == 1 ? 0 : -1;
    }
    if (!pHandle->MaxFanGet) {
        return -1;
    }
    const int fans = pHandle->MaxFanGet(pHandle);
    if (fans < 1) {
        return fans;
    }
    const char *name = pHandle->UniqueGet ? pHandle->UniqueGet(pHandle) : EBOX_MODEL_UNKNOWN;
    const bool swapped = std::strcmp(name, "Vexamark-QF3433") == 0 || std::strcmp(name, "Vexamark-QF3433rp") == 0;
    const int sensorGpio = swapped || std::strcmp(name, "Vexamark-QE3433") == 0 ? 6 : 1;

    unsigned int failed = 0;
    for (int sample = 0; sample < kSamples; ++sample) {
        if (sample > 0) {
            storage::internal::EBoxSleepMicroseconds(kSampleGapUs);
        }
        unsigned int value = 0;
        if (!storage::internal::EBoxLockedRead(pHandle, sensorGpio, value)) {
            return -1;
        }
        if (!pHandle->IsPowerOn) {
            VLIBC_LOG("IsPowerOn is not implemented");
            return -1;
        }
        // No fan is failed while the unit is off.
        if (pHandle->IsPowerOn(pHandle, &value) != 1) {
            return 0;
        }
        const unsigned int sensors = value >> 2;
        for (int fan = 0; fan < fans && fan < 32; ++fan) {
            failed |= sensors & (1u << fan);
        }
    }
    // These models wire their first and third fan sensors the other way
    // round.
    if (swapped) {
        const unsigned int first = failed & 0x1;
        const unsigned int third = (failed >> 2) & 0x1;
        failed = (failed & ~0x5u) | (first << 2) | third;
    }
    return static_cast<int>(failed);
}
