// Locking a whole unit: the semaphores of all its chips. A GPIO access that
// asks for the lock through a unit handle reaches the first chip's
// registers, so it must hold what every program that drives that chip
// holds. The chips are taken in chain order and given back the other way,
// so that two units' holders never wait on each other.
#include <vector>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

// Gives back the semaphores of the chips from `first` up to (not
// including) `end`, the last first: true when all were given back.
bool Release(EBOX_HANDLE *first, EBOX_HANDLE *end)
{
    std::vector<EBOX_HANDLE *> held;
    for (EBOX_HANDLE *chip = first; chip != end; chip = chip->next) {
        if (chip->Signal) {
            held.push_back(chip);
        }
    }
    bool ok = true;
    for (auto chip = held.rbegin(); chip != held.rend(); ++chip) {
        ok = (*chip)->Signal(*chip) == 1 && ok;
    }
    return ok;
}

} // namespace

int VEXAEBoxUnitWait(EBOX_HANDLE *pUnit)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        if (chip->Wait && chip->Wait(chip) != 1) {
            Release(pUnit->next, chip);
            return 0;
        }
    }
    return 1;
}

int VEXAEBoxUnitSignal(EBOX_HANDLE *pUnit)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    return Release(pUnit->next, nullptr) ? 1 : 0;
}
